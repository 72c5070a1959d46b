#include "text_grammar.h"

#include "openpgp_checksum.h"
#include "verdicts.h"

#include <cstring>
#include <secerr.h>

namespace
{

// A line of text, or of '=' that completes no group.
line_verdict take_text(text_grammar &text, const line_facts &line)
{
    switch (text.place) {
    case text_place::plain_held:
    case text_place::plain_fed:
    case text_place::outside:
        text.text_after |= text.place != text_place::outside && text.taken != 0;
        if (!text.first_text_line)
            text.first_text_line = text.line;
        if (!text.hint)
            text.hint = line.reading->hint;
        return dropped;
    case text_place::headers:
        return line.header ? dropped : failed(text, reasons::no_header);
    case text_place::cleartext:
        return dropped;
    default: // a body's every line counts
        return not_base64(text, line);
    }
}

// Notes what fails the held lines, should they be decoded: the first fault.
void hold_fault(text_grammar &text, const ::text &reason)
{
    if (!text.held_fault.reason)
        text.held_fault = failed(text, reason).failure;
}

line_verdict take_base64(text_grammar &text, const line_facts &line, std::uint32_t block_crc)
{
    // Padding on a line of its own only completes a group.
    const long group = text.taken & 3;
    if (line.pad_only && (group == 0 || group + line.length != 4))
        return take_text(text, line);
    switch (text.place) {
    case text_place::plain_held:
        if (text.text_after)
            hold_fault(text, reasons::base64_after_text);
        if (line.value && !text.value_line)
            text.value_line = text.line;
        text.taken += line.length;
        return {route::hold, {}};
    case text_place::plain_fed:
        if (text.text_after) // a second value, or a damaged line before
            return failed(text, reasons::base64_after_text);
        text.taken += line.length;
        return {route::feed, {}};
    case text_place::outside: // commentary, unless it is a value that would be lost
        return line.value ? failed(text, reasons::value_beside_armour) : dropped;
    case text_place::headers:
    case text_place::body:
        if (text.openpgp && text.place == text_place::body && group == 0 && line.checksum) {
            text.place = text_place::after_checksum;
            return checksum_matches(line.checksum, block_crc) ? dropped
                                                              : failed(text, reasons::bad_checksum);
        }
        text.place = text_place::body;
        text.taken += line.length;
        return {route::feed, {}};
    case text_place::cleartext:
        return dropped;
    default: // only blank lines follow a checksum
        return failed(text, reasons::after_checksum);
    }
}

// Text after a CR or NUL that ends a Base64 part, or a long line spoilt
// after part of it was held, fails where the line would be decoded, and is
// commentary where text is.
line_verdict take_damaged(text_grammar &text, const line_facts &line)
{
    const line_state &state = line.reading->state;
    const line_verdict verdict =
        state.impure
            ? not_base64(text, line)
            : failed(text, state.after_cr ? reasons::text_after_cr : reasons::text_after_nul);
    switch (text.place) {
    case text_place::plain_held:
        if (!text.held_fault.reason)
            text.held_fault = verdict.failure;
        return dropped;
    case text_place::outside:
    case text_place::cleartext:
        return take_text(text, line);
    default:
        return verdict;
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
        return take_damaged(text, line);
    case line_kind::blank:
        return dropped;
    case line_kind::begin:
        return take_begin(text, line);
    case line_kind::end:
        return take_end(text);
    case line_kind::text:
        return take_text(text, line);
    }
    return dropped;
}
} // namespace

line_verdict take_line(text_grammar &text, const line_facts &line, long number,
                       std::uint32_t block_crc)
{
    text.line = number;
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

fault take_held_decoded(text_grammar &text)
{
    if (text.held_fault.reason)
        return text.held_fault;
    text.place = text_place::plain_fed;
    note_common_feed(text);
    return {};
}
