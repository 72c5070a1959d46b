// decode64 reads its text a line at a time, with fgets into a buffer of 4096
// bytes: a longer line arrives in pieces of up to 4095 characters.
#pragma once

#include <cstdint>
#include <cstdio>

struct line_reader {
    std::FILE *in;
    // Zeroed, so that what the classifier's sixteen-byte step reads past a
    // piece's NUL is never undefined.  The sentinel LF in the last byte is
    // overwritten by fgets's NUL only when a piece fills the buffer.
    char buffer[4096] = {};
    const char *piece_end =
        nullptr; // the NUL of a piece whose line goes on; null when it ends its line
    bool at_input_start = true;
};

enum class read_result : std::uint8_t { piece, end, error };

// Takes a UTF-8 byte-order mark, which Windows tools put before text, off
// the first piece if it starts with one.  False on a read error.
bool skip_byte_order_mark(line_reader &reader);

// Where a piece that fgets left in the buffer ends, when its line goes on:
// fgets writes its NUL into the last byte only when it fills the buffer, and
// then the line goes on unless the piece ends in its LF.  Null when the piece
// ends its line.
inline const char *end_of_full_piece(const char (&buffer)[4096])
{
    const char *last = &buffer[sizeof buffer - 1];
    return *last == '\0' && last[-1] != '\n' ? last : nullptr;
}

// Reads the next piece into reader.buffer, the input's first without its
// byte-order mark.
inline read_result read_piece(line_reader &reader)
{
    if (feof_unlocked(reader.in))
        return read_result::end;
    reader.buffer[sizeof reader.buffer - 1] = '\n';
    if (!fgets_unlocked(reader.buffer, sizeof reader.buffer, reader.in))
        return ferror_unlocked(reader.in) ? read_result::error : read_result::end;
    reader.piece_end = end_of_full_piece(reader.buffer);
    if (reader.at_input_start) {
        reader.at_input_start = false;
        if (!skip_byte_order_mark(reader))
            return read_result::error;
    }
    return read_result::piece;
}
