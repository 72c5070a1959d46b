// The armour rules of a decoded text, as a state machine fed whole lines:
// the only code that changes what the lines so far say of the text.
#pragma once

#include "line_classifier.h"

#include <utility>

struct text_grammar {
    bool in_block = false;   // after a BEGIN line, before its END line
    bool in_body = false;    // and after the block's first fed line
    bool fed = false;        // some line has reached the decoder
    bool text_unfed = false; // a line of text fed nothing
    bool first_feed = true;  // the next fed line is the text's first, or its block's
};

// A line reaches the decoder; the first of a block starts its body.  True
// for the text's very first.
inline bool take_fed_line(text_grammar &text)
{
    if (!text.first_feed)
        return false;
    text.first_feed = false;
    text.in_body = text.in_block;
    return !std::exchange(text.fed, true);
}

// A line that fed nothing: 0, or the library error that fails the run.
// Armour lines pair up; inside a block's body only blank lines may go
// unfed, since each body line is a fixed share of the object.
int take_unfed_line(text_grammar &text, line_kind line);

// The end of the text: 0, or the library error that fails the run.  A block
// the input ends inside was cut short, however its tail decodes; text that
// holds something, yet none of it Base64, is not an empty encoding.
int take_text_end(const text_grammar &text);
