#pragma once

#include <cstddef>
#include <cstdio>

// 1 for the 64 characters of the standard Base64 alphabet and the pad '=',
// else 0.  Bytes from 0x80 up are never in it.
int is_alphabet_char(char c);

// How many leading characters of one piece of input reach the decoder: all of
// them up to the first LF, CR or NUL, or none if any character before that is
// outside the alphabet.
std::size_t usable_length(const char *piece);

// Decodes the Base64 text of in onto out, line by line, feeding only the lines
// that are pure Base64.  Returns 0 on success; otherwise non-zero with the
// reason in the library error code (and errno for I/O).
int pump_decode(std::FILE *out, std::FILE *in);
