#pragma once

#include <cstddef>
#include <cstdio>

// 1 for the 64 characters of the standard Base64 alphabet and the pad '=',
// else 0.  The character is taken as signed: bytes from 0x80 up are negative
// and in no range.
constexpr int is_alphabet_char(char c)
{
    const signed char s = static_cast<signed char>(c);
    return (s >= 'A' && s <= 'Z') || (s >= 'a' && s <= 'z') || (s >= '0' && s <= '9') || s == '+' ||
           s == '/' || s == '=';
}

// How many leading characters of one piece of input reach the decoder: all of
// them up to the first LF, CR or NUL, or none if any character before that is
// outside the alphabet.
std::size_t usable_length(const char *piece);

// Decodes the Base64 text of in onto out, line by line, feeding only the lines
// that are pure Base64.  Returns 0 on success; otherwise non-zero with the
// reason in the library error code (and errno for I/O).
int pump_decode(std::FILE *out, std::FILE *in);
