#include "line_reader.h"

#include <cstring>

// A full piece is moved down and topped up from the input, so that the line
// after the mark has the whole buffer, as every other line has.
bool skip_byte_order_mark(line_reader &reader)
{
    char(&buffer)[4096] = reader.buffer;
    if (buffer[0] != '\xef' || buffer[1] != '\xbb' || buffer[2] != '\xbf')
        return true;
    const std::size_t mark = 3, text = sizeof buffer - 1 - mark;
    if (!reader.piece_end) {
        std::memmove(buffer, buffer + mark, sizeof buffer - mark); // short: its NUL moves too
        return true;
    }
    std::memmove(buffer, buffer + mark, text);
    buffer[text] = '\0';
    buffer[sizeof buffer - 1] = '\n';
    if (!fgets_unlocked(buffer + text, mark + 1, reader.in) && ferror_unlocked(reader.in))
        return false;
    reader.piece_end = end_of_full_piece(buffer);
    reader.input_ended = feof_unlocked(reader.in);
    return true;
}
