// Judges the pieces of a line: how many of their characters are Base64 for
// the decoder, and, for a line that feeds nothing, what kind of line it is.
// Inlined into the pump, so that the state of the line lives in registers.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// 1 for the 64 characters of the standard Base64 alphabet and the pad '=',
// else 0.  The character is taken as signed: bytes from 0x80 up are negative
// and in no range.
constexpr int is_alphabet_char(char c)
{
    const signed char s = static_cast<signed char>(c);
    return (s >= 'A' && s <= 'Z') || (s >= 'a' && s <= 'z') || (s >= '0' && s <= '9') || s == '+' ||
           s == '/' || s == '=';
}

// What each byte is to the filter: kept for the decoder, a blank (a space or
// a tab), the end of a line's usable part (a line break, or a NUL), or
// anything else.
enum class byte_kind : std::uint8_t { other, kept, blank, usable_end };

constexpr std::array<byte_kind, 256> kinds_of_bytes()
{
    std::array<byte_kind, 256> kinds{};
    for (int byte = 0; byte < 256; ++byte)
        if (is_alphabet_char(static_cast<char>(byte)))
            kinds[byte] = byte_kind::kept;
    kinds[' '] = kinds['\t'] = byte_kind::blank;
    kinds['\0'] = kinds['\n'] = kinds['\r'] = byte_kind::usable_end;
    return kinds;
}

inline constexpr std::array<byte_kind, 256> byte_kinds = kinds_of_bytes();

// The first byte from cursor that is not kept, its kind in stop: the plain
// walk, and the oracle of the sixteen-byte step below.
inline const unsigned char *skip_kept_bytewise(const unsigned char *cursor, byte_kind &stop)
{
    while ((stop = byte_kinds[*cursor]) == byte_kind::kept)
        ++cursor;
    return cursor;
}

// Sixteen bytes, for the compiler's generic vector operations: the same source
// builds on every architecture, as SSE2, NEON, AltiVec or plain words.
using block16 = signed char __attribute__((vector_size(16)));
using words4 = std::uint32_t __attribute__((vector_size(16)));
using words2 = std::uint64_t __attribute__((vector_size(16)));

// Whether each byte of the block at `at` is in the alphabet.  Each range test
// moves its range to the bottom of the signed bytes, so that one signed
// comparison takes it: letters of either case (folded by 0x20), '/' with the
// digits, then '+'.  The pad '=' comes only at a text's end: the byte walk
// keeps it.  Vectors pass by reference only: by value they would change the
// ABI where the architecture's baseline has no vector registers (i386).
inline void kept_in(const unsigned char *at, block16 &kept)
{
    block16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const block16 letters = ((bytes | 0x20) + static_cast<signed char>(0x80 - 'a')) < -128 + 26;
    const block16 digits = (bytes + static_cast<signed char>(0x80 - '/')) < -128 + 11;
    kept = letters | digits | (bytes == '+');
}

// Whether every byte of a mask is set: its halves are folded inside the
// vector, so that one word leaves it.
inline bool all_ones(const block16 &mask)
{
    const words4 quarters = reinterpret_cast<words4>(mask);
    const words2 folded = reinterpret_cast<words2>(
        quarters & __builtin_shufflevector(quarters, quarters, 2, 3, 0, 1));
    return folded[0] == ~std::uint64_t{0};
}

// skip_kept_bytewise, sixteen bytes a step while the blocks lie before
// limit.  The bytes past the text's NUL are never taken for text: the NUL's
// own block is not all kept.
inline const unsigned char *skip_kept(const unsigned char *cursor, const unsigned char *limit,
                                      byte_kind &stop)
{
    for (block16 kept; limit - cursor >= 16; cursor += 16) {
        kept_in(cursor, kept);
        if (!all_ones(kept))
            break;
    }
    return skip_kept_bytewise(cursor, stop);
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
// piece_end is part of the text.  The walk may read up to limit, past the
// piece's NUL.
inline long filter_piece(line_state &line, const char *piece, const char *piece_end,
                         const char *limit)
{
    long usable = 0;
    bool impure = false;
    if (!line.passed_over) {
        const auto *start = reinterpret_cast<const unsigned char *>(piece);
        byte_kind stop;
        const unsigned char *kept_end =
            skip_kept(start, reinterpret_cast<const unsigned char *>(limit), stop);
        // The common line, pure and whole in one piece, is done at once.
        if (!piece_end && !line.blanks_held && stop == byte_kind::usable_end) {
            line.fed = false; // the next line starts afresh: its other flags are clear
            return kept_end - start;
        }
        const unsigned char *cursor = kept_end;
        while (stop == byte_kind::blank)
            stop = byte_kinds[*++cursor];
        const auto *end = reinterpret_cast<const unsigned char *>(piece_end);
        // Text after blanks, or any byte but a line break or a NUL, makes the
        // line impure.
        impure = (line.blanks_held && kept_end != start) ||
                 (cursor != end && stop != byte_kind::usable_end);
        if (!impure) {
            usable = kept_end - start;
            if (cursor == end) // the line goes on: blanks at the end wait for what follows
                line.blanks_held = cursor != kept_end;
            else
                line.passed_over = true;
        }
    }
    if (impure) {
        if (line.fed) {
            line = line_state{};
            return impure_after_feeding;
        }
        line.passed_over = true;
    }
    line.fed |= usable > 0;
    if (!piece_end)
        line = line_state{};
    return usable;
}

// The same for a piece anywhere in memory: it is judged from a copy in a
// buffer like the pump's.
long filter_piece(line_state &line, const char *piece, const char *piece_end);

// What a line that fed nothing is, as far as the armour goes.
enum class line_kind : std::uint8_t { unknown, blank, begin, end, text };

// Notes a piece of a line that fed nothing from its first piece on: true at
// the line's last piece, with its kind in kind.  input_ended says whether the
// input has ended, which a last line without its LF shows.
bool note_unfed_piece(line_kind &kind, const char *piece, const char *piece_end, bool input_ended);
