#pragma once

#include <cstdio>

// Encodes every byte of in as Base64 text on out, the body laid out by the
// library, then ends it with CR LF.  Returns 0 on success; otherwise non-zero
// with the reason in the library error code (and errno for I/O).
int pump_encode(std::FILE *out, std::FILE *in);
