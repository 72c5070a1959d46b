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
    bool routed = false;      // some of its characters were fed or held
    bool blanks_held = false; // the last piece ended in blanks that may yet be trailing
    bool impure = false;      // it is text: a byte outside the alphabet, or Base64 after blanks
    bool after_end = false;   // past its usable part's CR or NUL: looked at only for damage
    bool damaged = false;     // text after that CR or NUL
};

// The verdict on a line found impure after some of it was routed.
constexpr long impure_after_routing = -1;

// Whether the bytes from cursor to the line's end, from a CR or NUL on, are
// only CRs, NULs, blanks and tabs.  The line ends at its LF, or at the piece's
// end; a piece that ends the input without an LF ends at its first NUL from
// cursor on, since fgets leaves older bytes after the NUL it writes.
inline bool only_line_end_after(const unsigned char *cursor, const unsigned char *end,
                                bool input_ended)
{
    for (; cursor != end && *cursor != '\n'; ++cursor) {
        if (*cursor == '\0' && input_ended && !end)
            return true;
        if (*cursor != '\0' && *cursor != '\r' && *cursor != ' ' && *cursor != '\t')
            return false;
    }
    return true;
}

// Judges one piece of a line: how many of its leading characters are Base64
// for the decoder.  A line's usable part ends at its first LF, CR or NUL;
// blanks and tabs at the end of it are ignored; any other byte outside the
// alphabet makes the line text, which returns impure_after_routing if an
// earlier piece of it was routed.  Text after the CR or NUL marks the line
// damaged.  piece_end is the piece's own NUL when the line goes on after it,
// or null when the piece ends the line; a NUL before piece_end is part of the
// text.  The walk may read up to limit, past the piece's NUL.  The caller
// clears line once the line has ended.  whole_and_pure is set for the common
// line: one piece, Base64 characters, then LF or CR LF.
inline long filter_piece(line_state &line, const char *piece, const char *piece_end,
                         const char *limit, bool input_ended, bool &whole_and_pure)
{
    const auto *start = reinterpret_cast<const unsigned char *>(piece);
    const auto *end = reinterpret_cast<const unsigned char *>(piece_end);
    if (line.after_end || line.impure) {
        line.damaged |= line.after_end && !only_line_end_after(start, end, input_ended);
        return 0;
    }
    byte_kind stop;
    const unsigned char *kept_end =
        skip_kept(start, reinterpret_cast<const unsigned char *>(limit), stop);
    // The common line, pure and whole in one piece, ending in LF or CR LF.
    if (!piece_end && !line.routed && !line.blanks_held && kept_end != start &&
        kept_end[*kept_end == '\r'] == '\n') {
        whole_and_pure = true;
        return kept_end - start;
    }
    const unsigned char *cursor = kept_end;
    while (stop == byte_kind::blank)
        stop = byte_kinds[*++cursor];
    // Text after blanks, or any byte but a line break or a NUL, makes the
    // line impure.
    if ((line.blanks_held && kept_end != start) ||
        (cursor != end && stop != byte_kind::usable_end)) {
        line.impure = true;
        return line.routed ? impure_after_routing : 0;
    }
    if (cursor == end) { // the line goes on: blanks at the end wait for what follows
        line.blanks_held = cursor != kept_end;
    } else if (*cursor != '\n') {
        line.after_end = true;
        line.damaged = !only_line_end_after(cursor, end, input_ended);
    }
    return kept_end - start;
}

// The same for a piece anywhere in memory, judged from a copy in a buffer
// like the pump's: a piece that ends its line ends at its first NUL.
long filter_piece(line_state &line, const char *piece, const char *piece_end);

// What a whole line is to the text's grammar.
enum class line_kind : std::uint8_t {
    base64,  // Base64 characters, then at most blanks, a CR, NULs
    damaged, // Base64 characters, then text after a CR or NUL
    blank,   // blanks, tabs and CRs only
    begin,   // -----BEGIN ...
    end,     // -----END ...
    text,    // anything else
};

// The kind of a line from its first piece, when that piece holds no Base64
// line: an armour line, a blank line so far, or text.  input_ended says
// whether the input has ended, which a last line without its LF shows.
line_kind kind_of_first_piece(const char *piece, const char *piece_end, bool input_ended);

// What an armour line's label says.
enum class armour_label : std::uint8_t {
    other,
    openpgp,        // PGP ..., whose block may end in a checksum line
    signed_message, // PGP SIGNED MESSAGE: cleartext, with no END of its own
    signature,      // PGP SIGNATURE, which ends the cleartext
};

// What the label of a BEGIN line, from its first piece, says.
armour_label label_of_begin(const char *first_piece);

// Whether a line of text, from its first piece, may be a header: it holds a
// ':' (RFC 1421 and OpenPGP headers) or starts with a blank or tab (a
// continuation).
bool is_header(const char *first_piece);

// Whether a later piece keeps a blank line blank.
bool is_blank_piece(const char *piece, const char *piece_end, bool input_ended);

// The kind of a line that ended: base64_first when its first piece held
// Base64 characters, else unfed_kind, its kind from its pieces' blanks.
inline line_kind kind_of_line(const line_state &line, bool base64_first, line_kind unfed_kind)
{
    if (!base64_first)
        return unfed_kind;
    return line.damaged ? line_kind::damaged : line.impure ? line_kind::text : line_kind::base64;
}
