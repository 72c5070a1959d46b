// Judges the pieces of a line: how many of their characters are Base64 for
// the decoder, and, for a line that feeds nothing, what kind of line it is.
// Inlined into the pump, so that the state of the line lives in registers.
#pragma once

#include "kept_walk.h"
#include "texts.h"

#include <cstdint>
#include <cstring>

// The common line, taken at once: a line's first piece that holds Base64
// characters, then LF or CR LF.  Their count, or 0 for any other piece.  A
// full piece holds no LF, so it is never one.
inline long common_line_length(const char *piece)
{
    const auto *start = reinterpret_cast<const unsigned char *>(piece);
    byte_kind stop;
    const unsigned char *kept_end = skip_kept(start, stop);
    return kept_end != start && kept_end[*kept_end == '\r'] == '\n' ? kept_end - start : 0;
}

// What is known of the line being read, across the pieces it arrives in.
struct line_state {
    bool routed = false;      // some of its characters were fed or held
    bool blanks_held = false; // the last piece ended in blanks that may yet be trailing
    bool impure = false;      // it is text: a byte outside the alphabet, or Base64 after blanks
    bool after_end = false;   // past its usable part's CR or NUL: looked at only for damage
    bool damaged = false;     // text after that CR or NUL
    bool after_cr = false;    // the usable part ended at a CR, not a NUL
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
// text.  The piece lies in a buffer like the pump's, which the walk may read
// past the piece's NUL.  The caller clears line once the line has ended.
inline long filter_piece(line_state &line, const char *piece, const char *piece_end,
                         bool input_ended)
{
    const auto *start = reinterpret_cast<const unsigned char *>(piece);
    const auto *end = reinterpret_cast<const unsigned char *>(piece_end);
    if (line.after_end || line.impure) {
        line.damaged |= line.after_end && !only_line_end_after(start, end, input_ended);
        return 0;
    }
    byte_kind stop;
    const unsigned char *kept_end = skip_kept(start, stop);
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
        line.after_cr = *cursor == '\r';
        line.damaged = !only_line_end_after(cursor, end, input_ended);
    }
    return kept_end - start;
}

// The same for a piece of at most 4095 characters anywhere in memory, judged
// from a copy in a buffer like the pump's: a piece that ends its line ends at
// its first NUL.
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

// What a BEGIN line's label says.
enum class armour_label : std::uint8_t {
    other,
    openpgp,        // PGP ..., whose block may end in a checksum line
    signed_message, // PGP SIGNED MESSAGE: cleartext, with no END of its own
    signature,      // PGP SIGNATURE, which ends the cleartext
};

// A line as it is read, piece by piece.
struct line_reading {
    line_state state;
    long length = 0; // the Base64 characters of its pieces so far
    long pieces = 0;
    bool base64_first = false; // its first piece held Base64 characters
    line_kind unfed_kind = line_kind::blank;
    armour_label label = armour_label::other;
    bool header = false;
    unsigned char bad_byte = 0; // the first byte that shows it is text,
    long bad_column = 0;        // and its column from 1 (0: none shown)
    const text *hint = nullptr; // what text with nothing Base64 in it looks like
    char label_text[64] = "";   // a BEGIN line's label, cut short
};

// Notes a piece that filter_piece judged, length its verdict: what a line's
// first piece shows of its kind, and what later pieces change.  input_ended
// says whether the input has ended, which a last line without its LF shows.
void note_line_piece(line_reading &line, const char *piece, const char *piece_end, long length,
                     bool input_ended);

// What a whole line is, as the grammar needs it.
struct line_facts {
    line_kind kind;
    long length;          // its Base64 characters
    armour_label label;   // of a BEGIN line
    bool header;          // text: holds a ':' (RFC 1421 and OpenPGP) or starts with a blank or tab
    bool value;           // Base64 that could stand alone: 16 characters or more, '=' only last
    bool pad_only;        // Base64 of '=' alone
    const char *checksum; // Base64 of '=' and four characters: the line, else null
    const line_reading *reading; // the rest of what its pieces showed
};

// The facts of a line whose last piece, of length Base64 characters, is
// last_piece.  A line longer than a piece is taken for a value.
line_facts facts_of_line(const line_reading &line, const char *last_piece, long length);
