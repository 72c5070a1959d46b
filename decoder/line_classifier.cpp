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

// Where a piece shows that its line is text: the offset of its first byte
// outside the alphabet, a blank counting only when text follows it; -1 when
// the piece shows none.  A NUL is text only where it starts the line.
long first_bad_offset(const char *piece, const char *piece_end)
{
    for (const char *c = piece; c != piece_end && *c != '\n' && *c != '\r'; ++c) {
        if (*c == '\0' && c != piece)
            break;
        if (is_alphabet_char(*c))
            continue;
        if (*c == ' ' || *c == '\t') {
            const char *after = c + std::strspn(c, " \t");
            if (after == piece_end || *after == '\n' || *after == '\r' || *after == '\0')
                return -1;
        }
        return c - piece;
    }
    return -1;
}

bool is_base64_run(const char *from, const char *to)
{
    for (const char *c = from; c != to; ++c)
        if (!is_alphabet_char(*c))
            return false;
    return to - from >= 4;
}

// What a line of text with nothing Base64 in it looks like, from its first
// piece: UTF-16, indented or quoted Base64, or Base64 of the URL-safe alphabet.
const text *hint_of_text(const char *piece)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(piece);
    if ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff) ||
        (bytes[0] && !bytes[1] && bytes[2] && !bytes[3]))
        return &reasons::utf16;
    const std::size_t line = std::strcspn(piece, "\r\n");
    const std::size_t indent = std::strspn(piece, " \t");
    if (indent > 0 && is_base64_run(piece + indent, piece + line))
        return &reasons::indented;
    const char *open = std::strchr(piece, '"');
    const char *close = open ? std::strchr(open + 1, '"') : nullptr;
    if (close && close < piece + line && is_base64_run(open + 1, close))
        return &reasons::quoted;
    const std::size_t url =
        std::strspn(piece, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                           "0123456789-_=");
    if (url == line && line >= 4 && std::strcspn(piece, "-_") < line && piece[0] != '-')
        return &reasons::url_safe;
    return nullptr;
}

// A BEGIN line's label, between "-----BEGIN " and the next "-----".
void copy_label(char (&label)[64], const char *first_piece)
{
    const char *start = first_piece + 11;
    const char *end = std::strstr(start, "-----");
    std::size_t length = end ? static_cast<std::size_t>(end - start) : std::strcspn(start, "\r\n");
    length = length < sizeof label - 1 ? length : sizeof label - 1;
    std::memcpy(label, start, length);
    label[length] = '\0';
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
    if (line.state.impure && line.bad_column == 0) {
        const long bad = first_bad_offset(piece, piece_end);
        const long at = bad < 0 ? (line.pieces > 0 ? -1 : 0) : bad; // blanks held before this piece
        line.bad_byte = static_cast<unsigned char>(bad < 0 ? ' ' : piece[bad]);
        line.bad_column = line.pieces * 4095 + at + 1;
    }
    if (line.pieces++ > 0) {
        if (line.unfed_kind == line_kind::blank && !is_blank_piece(piece, piece_end, input_ended))
            line.unfed_kind = line_kind::text;
        return;
    }
    line.base64_first = length > 0;
    if (line.base64_first)
        return;
    line.unfed_kind = kind_of_first_piece(piece, piece_end, input_ended);
    if (line.unfed_kind == line_kind::begin) {
        line.label = label_of_begin(piece);
        copy_label(line.label_text, piece);
    }
    if (line.unfed_kind != line_kind::text)
        return;
    line.header = is_header(piece);
    line.hint = hint_of_text(piece);
    if (line.bad_column == 0) { // a NUL that starts the line
        line.bad_byte = static_cast<unsigned char>(piece[0]);
        line.bad_column = 1;
    }
}

line_facts facts_of_line(const line_reading &line, const char *last_piece, long length)
{
    line_facts facts = {kind_of_line(line),
                        line.length + length,
                        line.label,
                        line.header,
                        true,
                        false,
                        nullptr,
                        &line};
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
