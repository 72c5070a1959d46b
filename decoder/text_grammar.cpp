#include "text_grammar.h"

#include "openpgp_checksum.h"

#include <cstring>
#include <secerr.h>

namespace
{
constexpr line_verdict dropped = {route::drop, 0};
constexpr line_verdict bad_data = {route::drop, SEC_ERROR_BAD_DATA};
constexpr line_verdict cut_short = {route::drop, SEC_ERROR_INPUT_LEN};

// A line of text, or of '=' that completes no group.
line_verdict take_text(text_grammar &text, const line_facts &line)
{
    switch (text.place) {
    case text_place::plain_held:
    case text_place::plain_fed:
        text.text_after |= text.taken != 0;
        text.text_unfed = true;
        return dropped;
    case text_place::outside:
        text.text_unfed = true;
        return dropped;
    case text_place::headers:
        return line.header ? dropped : bad_data;
    case text_place::cleartext:
        return dropped;
    default: // a body's every line counts
        return bad_data;
    }
}

line_verdict take_base64(text_grammar &text, const line_facts &line, std::uint32_t block_crc)
{
    // Padding on a line of its own only completes a group.
    const long group = text.taken & 3;
    if (line.pad_only && (group == 0 || group + line.length != 4))
        return take_text(text, line);
    switch (text.place) {
    case text_place::plain_held:
        text.run_broken |= text.text_after;
        text.value_held |= line.value;
        text.taken += line.length;
        return {route::hold, 0};
    case text_place::plain_fed:
        if (text.text_after) // a second value, or a damaged line before
            return bad_data;
        text.taken += line.length;
        return {route::feed, 0};
    case text_place::outside: // commentary, unless it is a value that would be lost
        return line.value ? bad_data : dropped;
    case text_place::headers:
    case text_place::body:
        if (text.openpgp && text.place == text_place::body && group == 0 && line.checksum) {
            text.place = text_place::after_checksum;
            return checksum_matches(line.checksum, block_crc) ? dropped : bad_data;
        }
        text.place = text_place::body;
        text.taken += line.length;
        return {route::feed, 0};
    case text_place::cleartext:
        return dropped;
    default: // only blank lines follow a checksum
        return bad_data;
    }
}

// Text after a CR or NUL that ends a Base64 part fails where the line would
// be decoded, and is commentary where text is.
line_verdict take_damaged(text_grammar &text)
{
    switch (text.place) {
    case text_place::plain_held:
        text.run_broken = true;
        return dropped;
    case text_place::outside:
    case text_place::cleartext:
        text.text_unfed = true;
        return dropped;
    default:
        return bad_data;
    }
}

void open_block(text_grammar &text, armour_label label)
{
    text.place =
        label == armour_label::signed_message ? text_place::cleartext : text_place::headers;
    text.openpgp = label == armour_label::openpgp || label == armour_label::signature;
    text.taken = 0;
}

line_verdict take_begin(text_grammar &text, armour_label label)
{
    switch (text.place) {
    case text_place::plain_held: // the held lines were commentary, unless one is a value
        if (text.value_held)
            return bad_data;
        break;
    case text_place::plain_fed: // plain text already decoded cannot be taken back
        if (text.fed)
            return bad_data;
        break;
    case text_place::outside:
        break;
    case text_place::cleartext:
        if (label != armour_label::signature)
            return dropped;
        break;
    default: // the block before lost its END
        return cut_short;
    }
    open_block(text, label);
    return dropped;
}

line_verdict take_end(text_grammar &text)
{
    switch (text.place) {
    case text_place::headers:
    case text_place::body:
    case text_place::after_checksum:
        text.place = text_place::outside;
        text.openpgp = false;
        return dropped;
    case text_place::cleartext:
        return dropped;
    default: // the input lost its start
        return cut_short;
    }
}

// Whether the next Base64 line is fed as it comes, once the output has
// started: OpenPGP bodies are not, since the pump checks their bytes.
void note_common_feed(text_grammar &text)
{
    text.common_feed = text.fed && ((text.place == text_place::body && !text.openpgp) ||
                                    (text.place == text_place::plain_fed && !text.text_after));
}

line_verdict take_kind(text_grammar &text, const line_facts &line, std::uint32_t block_crc)
{
    switch (line.kind) {
    case line_kind::base64:
        return take_base64(text, line, block_crc);
    case line_kind::damaged:
        return take_damaged(text);
    case line_kind::blank:
        return dropped;
    case line_kind::begin:
        return take_begin(text, line.label);
    case line_kind::end:
        return take_end(text);
    case line_kind::text:
        return take_text(text, line);
    }
    return dropped;
}

} // namespace

line_verdict take_line(text_grammar &text, const line_facts &line, std::uint32_t block_crc)
{
    const line_verdict verdict = take_kind(text, line, block_crc);
    note_common_feed(text);
    return verdict;
}

bool take_feed(text_grammar &text)
{
    if (text.fed)
        return false;
    text.fed = true;
    note_common_feed(text);
    return true;
}

int take_held_decoded(text_grammar &text)
{
    if (text.run_broken)
        return SEC_ERROR_BAD_DATA;
    text.place = text_place::plain_fed;
    note_common_feed(text);
    return 0;
}

int take_text_end(const text_grammar &text)
{
    switch (text.place) {
    case text_place::headers:
    case text_place::body:
    case text_place::after_checksum:
    case text_place::cleartext: // a block, or a signed message, cut short
        return SEC_ERROR_INPUT_LEN;
    default:
        return !text.fed && text.text_unfed ? SEC_ERROR_BAD_DATA : 0;
    }
}
