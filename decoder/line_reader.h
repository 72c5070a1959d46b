// decode64 reads its text a line at a time, with fgets into a buffer of 4096
// bytes: a longer line arrives in pieces of up to 4095 characters.
#pragma once

#include <cstdint>
#include <cstdio>

struct line_reader {
    std::FILE *in = nullptr;
    // Zeroed, so that what the classifier's sixteen-byte step reads past a
    // piece's NUL is never undefined.  The sentinel LF in the last byte is
    // overwritten by fgets's NUL only when a piece fills the buffer.
    char buffer[4096] = {};
    // The NUL of a piece whose line goes on; null when the piece ends its line.
    const char *piece_end = nullptr;
    bool input_ended = false; // the piece is the input's last, without its LF
    long line = 0;            // the number of the piece's line, from 1
};

enum class read_result : std::uint8_t { piece, end, error };

// Takes a UTF-8 byte-order mark, which Windows tools put before text, off
// the piece if it starts with one.  False on a read error.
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

// Reads the next piece into reader.buffer; a line's first piece comes without
// its byte-order mark (files joined with cat keep theirs).  A line that the
// input ends right after a full piece ends with an empty piece, so that every
// line has a last piece.
inline read_result read_piece(line_reader &reader)
{
    const bool line_start = !reader.piece_end;
    if (reader.input_ended)
        return read_result::end;
    reader.buffer[sizeof reader.buffer - 1] = '\n';
    if (!fgets_unlocked(reader.buffer, sizeof reader.buffer, reader.in)) {
        if (ferror_unlocked(reader.in))
            return read_result::error;
        if (line_start)
            return read_result::end;
        reader.buffer[0] = '\0';
        reader.piece_end = nullptr;
        reader.input_ended = true;
        return read_result::piece;
    }
    reader.piece_end = end_of_full_piece(reader.buffer);
    reader.input_ended = feof_unlocked(reader.in);
    reader.line += line_start;
    if (line_start && reader.buffer[0] == '\xef') {
        if (!skip_byte_order_mark(reader))
            return read_result::error;
        if (reader.buffer[0] == '\0' && reader.input_ended) // the mark was all of it
            return read_result::end;
    }
    return read_result::piece;
}
