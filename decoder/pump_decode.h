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

// What is known of the line being read, across the pieces it arrives in.
struct line_state {
    bool fed = false;         // some of its characters have reached the decoder
    bool blanks_held = false; // the last piece ended in blanks that may yet be trailing
    bool passed_over = false; // the rest of it is not looked at: rejected, or after a CR or NUL
};

// The verdict on a line found impure after some of it reached the decoder.
constexpr long impure_after_feeding = -1;

// Judges one piece of a line: how many of its leading characters reach the
// decoder.  A line's usable part ends at its first LF, CR or NUL; blanks and
// tabs at the end of it are ignored; any other byte outside the alphabet
// rejects the line whole, which returns impure_after_feeding if an earlier
// piece of it was already fed.  piece_end is the piece's own NUL when the
// line goes on after it, or null when the piece ends the line; a NUL before
// piece_end is part of the text.
long filter_piece(line_state &line, const char *piece, const char *piece_end);

// What the pump calls once, just before the first characters reach the
// decoder, or at a successful end that fed nothing: decode64 empties its -o
// file there, so that a run that fails before decoding anything leaves it as
// it was.  A false return stops the run, the reason already given.
struct output_start {
    bool (*start)(void *context) = nullptr; // null: nothing to do
    void *context = nullptr;
};

// Decodes the Base64 text of in onto out, line by line, feeding only the lines
// that are pure Base64.  Armour lines pair up, a block's body is whole, and
// text that holds something must decode to something.  Returns 0 on success;
// otherwise non-zero with the reason in the library error code (and errno for
// I/O).
int pump_decode(std::FILE *out, std::FILE *in, output_start output);

inline int pump_decode(std::FILE *out, std::FILE *in)
{
    return pump_decode(out, in, output_start{});
}
