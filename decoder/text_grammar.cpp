#include "text_grammar.h"

#include "openpgp_checksum.h"

#include <cstring>
#include <secerr.h>

namespace
{
constexpr line_verdict dropped = {route::drop, 0};

line_verdict failed(int error)
{
    return {route::drop, error};
}

// A line that could stand alone as a value: 16 characters or more, '=' only
// as the last one or two.  A longer line than a piece is taken for one.
bool is_value(const line_facts &line)
{
    if (!line.chars)
        return true;
    const void *pad = std::memchr(line.chars, '=', static_cast<std::size_t>(line.length));
    return line.length >= 16 &&
           (!pad || static_cast<const char *>(pad) >= line.chars + line.length - 2);
}

bool is_pad_only(const line_facts &line)
{
    return line.chars && std::strspn(line.chars, "=") == static_cast<std::size_t>(line.length);
}

// '=' and four alphabet characters.
bool is_checksum(const line_facts &line)
{
    return line.chars && line.length == 5 && line.chars[0] == '=' &&
           !std::memchr(line.chars + 1, '=', 4);
}

void advance_group(text_grammar &text, long length)
{
    text.taken += static_cast<unsigned long>(length);
}

unsigned group_of(const text_grammar &text)
{
    return text.taken & 3;
}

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
        return line.header ? dropped : failed(SEC_ERROR_BAD_DATA);
    case text_place::cleartext:
        return dropped;
    default: // a body's every line counts
        return failed(SEC_ERROR_BAD_DATA);
    }
}

line_verdict take_base64(text_grammar &text, const line_facts &line)
{
    // Padding on a line of its own only completes a group.
    if (is_pad_only(line) && (group_of(text) == 0 || group_of(text) + line.length != 4))
        return take_text(text, line);
    switch (text.place) {
    case text_place::plain_held:
        text.run_broken |= text.text_after;
        text.value_held |= is_value(line);
        advance_group(text, line.length);
        return {route::hold, 0};
    case text_place::plain_fed:
        if (text.text_after) // a second value, or a damaged line before
            return failed(SEC_ERROR_BAD_DATA);
        advance_group(text, line.length);
        return {route::feed, 0};
    case text_place::outside: // commentary, unless it is a value that would be lost
        return is_value(line) ? failed(SEC_ERROR_BAD_DATA) : dropped;
    case text_place::headers:
    case text_place::body:
        if (text.openpgp && text.place == text_place::body && group_of(text) == 0 &&
            is_checksum(line)) {
            text.place = text_place::after_checksum;
            return checksum_matches(line.chars, line.block_crc) ? dropped
                                                                : failed(SEC_ERROR_BAD_DATA);
        }
        text.place = text_place::body;
        advance_group(text, line.length);
        return {route::feed, 0};
    case text_place::cleartext:
        return dropped;
    default: // only blank lines follow a checksum
        return failed(SEC_ERROR_BAD_DATA);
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
        return failed(SEC_ERROR_BAD_DATA);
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
            return failed(SEC_ERROR_BAD_DATA);
        open_block(text, label);
        return dropped;
    case text_place::plain_fed: // plain text already decoded cannot be taken back
        if (text.fed)
            return failed(SEC_ERROR_BAD_DATA);
        open_block(text, label);
        return dropped;
    case text_place::outside:
        open_block(text, label);
        return dropped;
    case text_place::cleartext:
        if (label == armour_label::signature)
            open_block(text, label);
        return dropped;
    default: // the block before lost its END
        return failed(SEC_ERROR_INPUT_LEN);
    }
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
        return failed(SEC_ERROR_INPUT_LEN);
    }
}
} // namespace

// Whether the next Base64 line is fed as it comes, once the output has
// started: OpenPGP bodies are not, since the pump checks their bytes.
void note_common_feed(text_grammar &text)
{
    text.common_feed = text.fed && ((text.place == text_place::body && !text.openpgp) ||
                                    (text.place == text_place::plain_fed && !text.text_after));
}

namespace
{
line_verdict take_kind(text_grammar &text, const line_facts &line)
{
    switch (line.kind) {
    case line_kind::base64:
        return take_base64(text, line);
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

line_verdict take_line(text_grammar &text, const line_facts &line)
{
    const line_verdict verdict = take_kind(text, line);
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
