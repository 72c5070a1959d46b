// What the rules of text_grammar.cpp and armour_rules.cpp share: how a
// verdict is made.
#pragma once

#include "text_grammar.h"

#include <secerr.h>

inline constexpr line_verdict dropped = {route::drop, {}};

// A fault found at the line being taken.
inline line_verdict failed(const text_grammar &text, const ::text &reason,
                           int error = SEC_ERROR_BAD_DATA)
{
    return {route::drop, {error, &reason, text.line, text.label, text.begun_at}};
}

// A line of text where every line counts: the byte that shows it.
inline line_verdict not_base64(const text_grammar &text, const line_facts &line)
{
    line_verdict verdict = failed(text, reasons::not_base64);
    verdict.failure.byte = line.reading->bad_byte;
    verdict.failure.column = line.reading->bad_column;
    return verdict;
}

// The armour lines, BEGIN and END.
line_verdict take_begin(text_grammar &text, const line_facts &line);
line_verdict take_end(text_grammar &text);
