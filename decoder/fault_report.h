// The words of a text's fault: the reason line decode64 prints before its
// lossage line.
#pragma once

#include "pump_decode.h"
#include "text_grammar.h"

// Says why the text fails, and where, unless the teller has no tool; then
// sets the library error code of the fault.
void tell_fault(const fault_teller &teller, const fault &failure);

// The reason the library's rejection of Base64 characters has: a '=' before
// their end, or none the pump can name.
const text &reason_for_rejected(const char *chars, long count);
