#include "line_classifier.h"

long filter_piece(line_state &line, const char *piece, const char *piece_end)
{
    const std::size_t length = piece_end ? piece_end - piece : std::strlen(piece);
    bool whole_and_pure = false;
    if (length >= 4096) // longer than any piece of the pump's: walked byte by byte
        return filter_piece(line, piece, piece_end, piece, true, whole_and_pure);
    char buffer[4096] = {};
    std::memcpy(buffer, piece, length + 1); // with its NUL
    return filter_piece(line, buffer, piece_end ? buffer + length : nullptr, buffer + sizeof buffer,
                        true, whole_and_pure);
}

// fgets's NUL ends a full piece at piece_end, and the last line of an input
// that ends without an LF; any other NUL is text.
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
