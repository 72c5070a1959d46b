/*
 * Turns a fault into decode64's reason line and then sets the library error code. put_reason picks
 * the arguments that each reason's format takes. reason_for_rejected tells a '=' with Base64 after
 * it apart from any other rejection.
 */
#include "fault_report.h"

#include <cctype>
#include <cstring>
#include <secport.h>

namespace
{
// The reason, with what it names, in words.
void put_reason(char (&why)[600], const fault &failure)
{
    const text *reason = failure.reason;
    if (reason == &reasons::not_base64) {
        // A printable byte or a space is shown as itself; any other byte takes the hex form, so a
        // tab reads "byte 0x09 at column N".
        const bool shown = std::isgraph(failure.byte) || failure.byte == ' ';
        std::snprintf(why, sizeof why, (shown ? reason : &reasons::byte_not_base64)->format,
                      failure.byte, failure.column);
    } else if (reason == &reasons::no_signature) {
        std::snprintf(why, sizeof why, reason->format, failure.begun_at);
    } else if (reason == &reasons::cut_short || reason == &reasons::begin_in_block ||
               reason == &reasons::no_header) {
        std::snprintf(why, sizeof why, reason->format, failure.label, failure.begun_at);
    } else {
        std::snprintf(why, sizeof why, "%s", reason->format);
    }
}
} // namespace

void tell_fault(const fault_teller &teller, const fault &failure)
{
    // A teller with a null tool prints nothing, but the error code is still set.
    if (teller.tool) {
        char why[600];
        put_reason(why, failure);
        say(teller.tool, texts::reason_line.format, teller.input, failure.line, why);
    }
    PORT_SetError(failure.error);
}

const text &reason_for_rejected(const char *chars, long count)
{
    const void *pad = std::memchr(chars, '=', static_cast<std::size_t>(count));
    const auto *after_pad = static_cast<const char *>(pad);
    // A run of '=' that lasts to the end is padding. In "QQ==", strspn counts 2 with 2 characters
    // left, so the text is rejected; in "QQ==QQ", 2 is less than the 4 left, so the pad is inside.
    return pad && std::strspn(after_pad, "=") < static_cast<std::size_t>(chars + count - after_pad)
               ? reasons::pad_inside
               : reasons::rejected;
}
