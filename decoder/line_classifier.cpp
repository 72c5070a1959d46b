#include "line_classifier.h"

long filter_piece(line_state &line, const char *piece, const char *piece_end)
{
    char buffer[4096] = {};
    const std::size_t length = piece_end ? piece_end - piece : std::strlen(piece);
    if (length >= sizeof buffer) // longer than any piece of the pump's: walked byte by byte
        return filter_piece(line, piece, piece_end, piece);
    std::memcpy(buffer, piece, length + 1); // with its NUL
    return filter_piece(line, buffer, piece_end ? buffer + length : nullptr,
                        buffer + sizeof buffer);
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

line_kind kind_of_first_piece(const char *piece, const char *piece_end, bool input_ended)
{
    if (std::strncmp(piece, "-----BEGIN ", 11) == 0)
        return line_kind::begin;
    if (std::strncmp(piece, "-----END ", 9) == 0)
        return line_kind::end;
    return is_blank_piece(piece, piece_end, input_ended) ? line_kind::blank : line_kind::text;
}
} // namespace

bool note_unfed_piece(line_kind &kind, const char *piece, const char *piece_end, bool input_ended)
{
    if (kind == line_kind::unknown)
        kind = kind_of_first_piece(piece, piece_end, input_ended);
    else if (kind == line_kind::blank && !is_blank_piece(piece, piece_end, input_ended))
        kind = line_kind::text;
    return !piece_end;
}
