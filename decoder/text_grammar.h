// The rules of a text as a whole, as a state machine fed whole lines: the
// only code that changes what the lines so far say of the text.
//
// Armour wins: once a BEGIN line has shown, lines outside blocks are
// commentary.  Until then Base64 lines are held back, since a BEGIN may yet
// make them commentary, and decoded as plain text when the input ends or the
// hold fills.  Plain text is one run: Base64 after text after Base64 fails.
// Inside a block, header lines come before the body, whose every line counts.
#pragma once

#include "line_classifier.h"
#include "texts.h"

#include <cstdint>

enum class text_place : std::uint8_t {
    plain_held,     // no BEGIN yet: Base64 lines are held
    plain_fed,      // no BEGIN yet, held lines decoded: Base64 lines are fed
    outside,        // after a BEGIN, outside blocks: commentary
    headers,        // in a block, before its body
    body,           // in a block's body
    after_checksum, // in an OpenPGP block, after its checksum line
    cleartext,      // in a clear-signed message, before its signature
};

// Why a run fails, and where: the library error code, the reason, the line
// it was found at, and what the reason names.
struct fault {
    int error = 0;
    const text *reason = nullptr; // null: no fault
    long line = 0;
    const char *label = ""; // the block's
    long begun_at = 0;      // the line its block or message began at
    unsigned char byte = 0; // the byte that is not Base64,
    long column = 0;        // and its column
};

struct text_grammar {
    text_place place = text_place::plain_held;
    long line = 0;              // the line being taken
    long begun_at = 0;          // the line that opened the block or the signed message
    char label[64] = "";        // the block's label, cut short
    fault held_fault;           // plain text: what fails the held lines if they are decoded
    long value_line = 0;        // the first held line that could stand alone as a value
    long first_text_line = 0;   // the first line of text
    const text *hint = nullptr; // what that text, or a later one, looks like
    bool openpgp = false;       // the block is OpenPGP armour, with a checksum line
    bool text_after = false;    // plain text: then a line of text
    bool fed = false;           // some line has reached the decoder
    bool common_feed = false;   // Base64 lines are fed as they come: the common line
    long taken = 0;             // Base64 characters taken, in the plain text or the block
};

// Where the Base64 characters of a line go.
enum class route : std::uint8_t { feed, hold, drop };

// What happens to a line that ended: where its Base64 characters go, or
// what fails the run.
struct line_verdict {
    route to = route::drop;
    fault failure = {};
};

// A text read from a terminal is decoded as it is typed: nothing is held.
inline text_grammar start_text(bool typed)
{
    text_grammar text;
    if (typed)
        text.place = text_place::plain_fed;
    return text;
}

// Where the pieces of a line go before it has ended.
inline route route_of_pieces(const text_grammar &text)
{
    switch (text.place) {
    case text_place::plain_held:
        return route::hold;
    case text_place::plain_fed:
    case text_place::headers:
    case text_place::body:
        return route::feed;
    default:
        return route::drop;
    }
}

// The common line: Base64 that starts with no pad, in a block's body or in
// plain text that is fed.  When it is, its characters are fed.
inline bool take_common_line(text_grammar &text, const char *chars, long length)
{
    if (!text.common_feed || *chars == '=')
        return false;
    text.taken += length;
    return true;
}

// Characters reach the decoder: true for the text's first.
bool take_feed(text_grammar &text);

// Line number ends.  block_crc is the CRC-24 of an OpenPGP block's bytes so
// far, which its checksum line must hold.
line_verdict take_line(text_grammar &text, const line_facts &line, long number,
                       std::uint32_t block_crc);

// The held lines are to be decoded: the hold filled, or the input ended.
// What fails the run then, if anything.
fault take_held_decoded(text_grammar &text);

// The end of the text, after line last: what fails the run, if anything.
fault take_text_end(const text_grammar &text, long last);
