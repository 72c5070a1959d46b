#include "text_grammar.h"

#include <secerr.h>

int take_unfed_line(text_grammar &text, line_kind line)
{
    switch (line) {
    case line_kind::unknown:
    case line_kind::blank:
        return 0;
    case line_kind::begin:
        if (text.in_block) // the block before lost its END
            return SEC_ERROR_INPUT_LEN;
        text.in_block = text.first_feed = true;
        return 0;
    case line_kind::end:
        if (!text.in_block) // the input lost its start
            return SEC_ERROR_INPUT_LEN;
        text.in_block = text.in_body = false;
        return 0;
    case line_kind::text:
        if (text.in_body)
            return SEC_ERROR_BAD_DATA;
        text.text_unfed = true;
        return 0;
    }
    return 0;
}

int take_text_end(const text_grammar &text)
{
    if (text.in_block)
        return SEC_ERROR_INPUT_LEN;
    if (!text.fed && text.text_unfed)
        return SEC_ERROR_BAD_DATA;
    return 0;
}
