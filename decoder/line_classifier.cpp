#include "line_classifier.h"

#include <cstdlib>

long filter_piece(line_state &line, const char *piece, const char *piece_end)
{
    char buffer[4096] = {};
    const std::size_t length = piece_end ? piece_end - piece : std::strlen(piece);
    if (length >= sizeof buffer) // no piece of the pump's is as long
        std::abort();
    std::memcpy(buffer, piece, length + 1); // with its NUL
    return filter_piece(line, buffer, piece_end ? buffer + length : nullptr, true);
}

namespace
{
// Whether a piece holds only blanks, tabs and CRs before its LF.  fgets's NUL
// ends a full piece at piece_end, and the last line of an input that ends
// without an LF; any other NUL is text.
bool is_blank_piece(const char *piece, const char *piece_end, bool input_ended)
{
    const char *c = piece;
    while (*c == ' ' || *c == '\t' || *c == '\r')
        ++c;
    if (*c == '\n')
        return true;
    return *c == '\0' && (c == piece_end || (!piece_end && input_ended));
}

// The kind of a line whose first piece holds no Base64: an armour line, a
// blank line so far, or text.
line_kind kind_of_first_piece(const char *piece, const char *piece_end, bool input_ended)
{
    if (std::strncmp(piece, "-----BEGIN ", 11) == 0)
        return line_kind::begin;
    if (std::strncmp(piece, "-----END ", 9) == 0)
        return line_kind::end;
    if (*piece == '\0') // a NUL that starts a line is text: no piece is empty
        return line_kind::text;
    return is_blank_piece(piece, piece_end, input_ended) ? line_kind::blank : line_kind::text;
}

armour_label label_of_begin(const char *first_piece)
{
    const auto starts = [first_piece](const char *prefix) {
        return std::strncmp(first_piece, prefix, std::strlen(prefix)) == 0;
    };
    if (starts("-----BEGIN PGP SIGNED MESSAGE-----"))
        return armour_label::signed_message;
    if (starts("-----BEGIN PGP SIGNATURE-----"))
        return armour_label::signature;
    return starts("-----BEGIN PGP ") ? armour_label::openpgp : armour_label::other;
}

bool is_header(const char *first_piece)
{
    return *first_piece == ' ' || *first_piece == '\t' || std::strchr(first_piece, ':');
}

line_kind kind_of_line(const line_reading &line)
{
    if (!line.base64_first)
        return line.unfed_kind;
    if (line.state.damaged)
        return line_kind::damaged;
    return line.state.impure ? line_kind::text : line_kind::base64;
}
} // namespace

void note_line_piece(line_reading &line, const char *piece, const char *piece_end, long length,
                     bool input_ended)
{
    if (!line.started) {
        line.started = true;
        line.base64_first = length > 0;
        if (line.base64_first)
            return;
        line.unfed_kind = kind_of_first_piece(piece, piece_end, input_ended);
        if (line.unfed_kind == line_kind::begin)
            line.label = label_of_begin(piece);
        line.header = line.unfed_kind == line_kind::text && is_header(piece);
    } else if (line.unfed_kind == line_kind::blank &&
               !is_blank_piece(piece, piece_end, input_ended)) {
        line.unfed_kind = line_kind::text;
    }
}

line_facts facts_of_line(const line_reading &line, const char *last_piece, long length)
{
    line_facts facts = {
        kind_of_line(line), line.length + length, line.label, line.header, true, false, nullptr};
    if (facts.kind != line_kind::base64 || line.state.routed)
        return facts;
    const auto count = static_cast<std::size_t>(length);
    const void *pad = std::memchr(last_piece, '=', count);
    facts.value =
        length >= 16 && (!pad || static_cast<const char *>(pad) >= last_piece + length - 2);
    facts.pad_only = std::strspn(last_piece, "=") == count;
    if (length == 5 && last_piece[0] == '=' && !std::memchr(last_piece + 1, '=', 4))
        facts.checksum = last_piece;
    return facts;
}
