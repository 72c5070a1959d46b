#include "pump_decode.h"

#include "sink.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nssb64.h>
#include <secerr.h>
#include <secport.h>
#include <utility>

namespace
{
// Every path that does not reach the normal end discards what the decoder holds.
struct decoder_aborter {
    void operator()(NSSBase64Decoder *decoder) const { NSSBase64Decoder_Destroy(decoder, PR_TRUE); }
};
using decoder_ptr = std::unique_ptr<NSSBase64Decoder, decoder_aborter>;

// What each byte is to the filter, looked up in one step: kept for the
// decoder, a blank (a space or a tab), the end of a line's usable part (a
// line break, or a NUL), or anything else.  One table, so that the byte that
// stops the walk is looked up once.
enum class byte_kind : std::uint8_t { other, kept, blank, usable_end };

constexpr std::array<byte_kind, 256> kinds_of_bytes()
{
    std::array<byte_kind, 256> kinds{};
    for (int byte = 0; byte < 256; ++byte)
        if (is_alphabet_char(static_cast<char>(byte)))
            kinds[byte] = byte_kind::kept;
    kinds[' '] = kinds['\t'] = byte_kind::blank;
    kinds['\0'] = kinds['\n'] = kinds['\r'] = byte_kind::usable_end;
    return kinds;
}

constexpr std::array<byte_kind, 256> byte_kinds = kinds_of_bytes();

// Sixteen bytes, for the compiler's generic vector operations: the same source
// builds on every architecture, as SSE2, NEON, AltiVec or plain words.
using block16 = signed char __attribute__((vector_size(16)));

// Whether each byte of the block at `at` is in the alphabet, in a few vector
// operations.  Each range test moves its range to the bottom of the signed
// bytes, so that one signed comparison takes it: letters of either case
// (folded by 0x20), '/' with the digits, then '+'.  The pad '=' is not
// looked for: it comes only at the end of a text, and the byte walk keeps it.
// Vectors pass by reference only: by value they would change the ABI where
// the architecture's baseline has no vector registers (i386).
inline void kept_in(const unsigned char *at, block16 &kept)
{
    block16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const block16 letters = ((bytes | 0x20) + static_cast<signed char>(0x80 - 'a')) < -128 + 26;
    const block16 digits = (bytes + static_cast<signed char>(0x80 - '/')) < -128 + 11;
    kept = letters | digits | (bytes == '+');
}

// The same sixteen bytes as four words, and as two, whatever the byte order.
using words4 = std::uint32_t __attribute__((vector_size(16)));
using words2 = std::uint64_t __attribute__((vector_size(16)));

// Whether every byte of a mask is set: its two halves are folded into one
// inside the vector, so that a single word leaves it.
inline bool all_ones(const block16 &mask)
{
    const words4 quarters = reinterpret_cast<words4>(mask);
    const words2 folded = reinterpret_cast<words2>(
        quarters & __builtin_shufflevector(quarters, quarters, 2, 3, 0, 1));
    return folded[0] == ~std::uint64_t{0};
}

// The first byte of text that is not in the alphabet, its kind in stop.
// Sixteen bytes are judged a step, four steps at once, while the blocks lie
// inside the buffer, which ends at limit; only the block that holds the first
// byte not kept, or the buffer's last bytes, are walked byte by byte.  The
// bytes past the text's NUL are stale but never taken for text: the NUL's
// own block is not all kept.  A line that ends right after four kept blocks,
// as most lines of Base64 do, is known to by its next byte alone: the hint
// says so, and the compiler lays that path out straight.
inline const unsigned char *skip_kept(const unsigned char *cursor, const unsigned char *limit,
                                      byte_kind &stop)
{
    if (limit - cursor >= 64) { // always, from the pump's buffer: known at compile time
        do {
            block16 kept[4];
            for (std::size_t block = 0; block < 4; ++block)
                kept_in(cursor + 16 * block, kept[block]);
            if (!all_ones(kept[0] & kept[1] & kept[2] & kept[3])) {
                for (const block16 &block : kept) {
                    if (!all_ones(block))
                        break;
                    cursor += 16;
                }
                break;
            }
            cursor += 64;
            stop = byte_kinds[*cursor];
            if (__builtin_expect(stop != byte_kind::kept, 1))
                return cursor;
        } while (limit - cursor >= 64);
    }
    while ((stop = byte_kinds[*cursor]) == byte_kind::kept)
        ++cursor;
    return cursor;
}

// Each byte of a UTF-8 byte-order mark, which Windows tools put before text.
bool starts_with_byte_order_mark(const char *text)
{
    return text[0] == '\xef' && text[1] == '\xbb' && text[2] == '\xbf';
}

// Where a piece that fgets left in line ends, when its line goes on: fgets
// writes its NUL into the last byte only when it fills the buffer, and then
// the line goes on unless the piece ends in its LF.  Null when the piece ends
// its line.
const char *end_of_full_piece(const char (&line)[4096])
{
    const char *last = &line[sizeof line - 1];
    return *last == '\0' && last[-1] != '\n' ? last : nullptr;
}

// Takes a byte-order mark off the first piece of the input.  A full piece is
// moved down and topped up from the input, so that the line after the mark
// has the whole buffer, as every other line has.  False on a read error.
bool skip_byte_order_mark(char (&line)[4096], const char *&piece_end, std::FILE *in)
{
    const std::size_t mark = 3, text = sizeof line - 1 - mark;
    if (!piece_end) {
        std::memmove(line, line + mark, sizeof line - mark); // short: its NUL moves too
        return true;
    }
    std::memmove(line, line + mark, text);
    line[text] = '\0';
    line[sizeof line - 1] = '\n';
    if (!fgets_unlocked(line + text, mark + 1, in) && ferror_unlocked(in))
        return false;
    piece_end = end_of_full_piece(line);
    return true;
}

// What a line that fed nothing is, as far as the armour goes.
enum class unfed_line : std::uint8_t { unknown, blank, begin, end, text };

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

unfed_line unfed_kind(const char *first_piece, const char *piece_end, bool input_ended)
{
    if (std::strncmp(first_piece, "-----BEGIN ", 11) == 0)
        return unfed_line::begin;
    if (std::strncmp(first_piece, "-----END ", 9) == 0)
        return unfed_line::end;
    return is_blank_piece(first_piece, piece_end, input_ended) ? unfed_line::blank
                                                               : unfed_line::text;
}

// What the lines so far say of the text as a whole.
struct text_state {
    bool in_block = false;   // after a BEGIN line, before its END line
    bool in_body = false;    // and after the block's first fed line
    bool fed = false;        // some line has reached the decoder
    bool text_unfed = false; // a line of text fed nothing
    bool first_feed = true;  // the next fed line is the text's first, or its block's
};

// The verdict on a line that fed nothing: 0, or the library error that fails
// the run.  Armour lines pair up; inside a block's body only blank lines may
// go unfed, since each body line is a fixed share of the object.
int judge_unfed_line(text_state &text, unfed_line line)
{
    switch (line) {
    case unfed_line::unknown:
    case unfed_line::blank:
        return 0;
    case unfed_line::begin:
        if (text.in_block) // the block before lost its END
            return SEC_ERROR_INPUT_LEN;
        text.in_block = text.first_feed = true;
        return 0;
    case unfed_line::end:
        if (!text.in_block) // the input lost its start
            return SEC_ERROR_INPUT_LEN;
        text.in_block = text.in_body = false;
        return 0;
    case unfed_line::text:
        if (text.in_body)
            return SEC_ERROR_BAD_DATA;
        text.text_unfed = true;
        return 0;
    }
    return 0;
}

// Notes a piece of a line that fed nothing from its first piece on, and
// judges the line at its last piece: 0, or the library error that fails the
// run.
int note_unfed_piece(text_state &text, unfed_line &unfed, const char *piece, const char *piece_end,
                     bool input_ended)
{
    if (unfed == unfed_line::unknown)
        unfed = unfed_kind(piece, piece_end, input_ended);
    else if (unfed == unfed_line::blank && !is_blank_piece(piece, piece_end, input_ended))
        unfed = unfed_line::text;
    if (piece_end)
        return 0;
    const int error = judge_unfed_line(text, unfed);
    unfed = unfed_line::unknown;
    return error;
}

bool start_output(const output_start &output)
{
    return !output.start || output.start(output.context);
}

// The filter itself, inlined into the pump: its state then lives in registers.
inline long judge_piece(line_state &line, const char *piece, const char *piece_end,
                        const char *limit)
{
    long usable = 0;
    bool impure = false;
    if (!line.passed_over) {
        const auto *start = reinterpret_cast<const unsigned char *>(piece);
        byte_kind stop;
        const unsigned char *kept_end =
            skip_kept(start, reinterpret_cast<const unsigned char *>(limit), stop);
        // The common line, pure and whole in one piece, is done at once.
        if (!piece_end && !line.blanks_held && stop == byte_kind::usable_end) {
            line.fed = false; // the next line starts afresh: its other flags are clear
            return kept_end - start;
        }
        const unsigned char *cursor = kept_end;
        while (stop == byte_kind::blank)
            stop = byte_kinds[*++cursor];
        const auto *end = reinterpret_cast<const unsigned char *>(piece_end);
        // Text after blanks, or any byte but a line break or a NUL, makes the
        // line impure.
        impure = (line.blanks_held && kept_end != start) ||
                 (cursor != end && stop != byte_kind::usable_end);
        if (!impure) {
            usable = kept_end - start;
            if (cursor == end) // the line goes on: blanks at the end wait for what follows
                line.blanks_held = cursor != kept_end;
            else
                line.passed_over = true;
        }
    }
    if (impure) {
        if (line.fed) {
            line = line_state{};
            return impure_after_feeding;
        }
        line.passed_over = true;
    }
    line.fed |= usable > 0;
    if (!piece_end)
        line = line_state{};
    return usable;
}

// Judges a piece that fgets left in the buffer.  A piece that ends its line,
// nearly every piece, is judged by a copy of the filter that knows so at
// compile time.
inline long judge_buffer(line_state &line, const char (&buffer)[4096], const char *piece_end)
{
    return piece_end ? judge_piece(line, buffer, piece_end, buffer + sizeof buffer)
                     : judge_piece(line, buffer, nullptr, buffer + sizeof buffer);
}
} // namespace

long filter_piece(line_state &line, const char *piece, const char *piece_end)
{
    // The pump's pieces start its buffer, which the walk may read to its end:
    // a piece given here is judged from such a copy.
    char buffer[4096] = {};
    const std::size_t length = piece_end ? piece_end - piece : std::strlen(piece);
    if (length >= sizeof buffer) // no piece of the pump's: walked byte by byte
        return judge_piece(line, piece, piece_end, piece);
    std::memcpy(buffer, piece, length + 1); // with its NUL
    return judge_piece(line, buffer, piece_end ? buffer + length : nullptr, buffer + sizeof buffer);
}

int pump_decode(std::FILE *out, std::FILE *in, output_start output)
{
    decoder_ptr decoder(NSSBase64Decoder_Create(sink_write, out));
    if (!decoder)
        return SECFailure;

    // A line longer than the buffer arrives in pieces.  The sentinel LF in
    // the last byte is overwritten by fgets's NUL only when a piece fills
    // the buffer.
    char line[4096] = {}; // what the walk reads past a text's end is never undefined
    line_state state;     // the line being read, across its pieces
    text_state text;
    unfed_line unfed = unfed_line::unknown; // the kind of the line, once it fed nothing
    bool at_input_start = true;
    while (!feof_unlocked(in)) {
        line[sizeof line - 1] = '\n';
        if (!fgets_unlocked(line, sizeof line, in)) {
            if (ferror_unlocked(in)) {
                set_io_error();
                return SECFailure;
            }
            break;
        }
        const char *piece_end = end_of_full_piece(line);
        const bool line_fed_before = state.fed;
        long length;
        // No piece that starts with a byte-order mark is fed, so the mark is
        // looked for only when the piece fed nothing: at the start of the
        // input it is taken off, and the piece judged afresh.  The flag is
        // cleared where the first piece is fed or found unfed, so the common
        // path never tests it.
        while ((length = judge_buffer(state, line, piece_end)) <= 0 &&
               std::exchange(at_input_start, false) && starts_with_byte_order_mark(line)) {
            if (!skip_byte_order_mark(line, piece_end, in)) {
                set_io_error();
                return SECFailure;
            }
            state = line_state{};
        }
        if (__builtin_expect(length > 0, 1)) { // the hint keeps the common path straight
            if (text.first_feed) {
                at_input_start = false;
                if (!text.fed && !start_output(output))
                    return SECFailure;
                text.fed = true;
                text.in_body = text.in_block;
                text.first_feed = false;
            }
            const SECStatus status =
                NSSBase64Decoder_Update(decoder.get(), line, static_cast<PRUint32>(length));
            if (status != SECSuccess)
                return status;
            continue;
        }
        if (length == impure_after_feeding) {
            // Characters already fed cannot be taken back from the decoder.
            PORT_SetError(SEC_ERROR_BAD_DATA);
            return SECFailure;
        }
        // A line that feeds nothing from its first piece on feeds nothing at
        // all: only such lines are looked at again, piece by piece.
        if (line_fed_before)
            continue;
        if (const int error = note_unfed_piece(text, unfed, line, piece_end, feof_unlocked(in))) {
            PORT_SetError(error);
            return SECFailure;
        }
    }

    // A block the input ends inside was cut short, however its tail decodes.
    if (text.in_block) {
        PORT_SetError(SEC_ERROR_INPUT_LEN);
        return SECFailure;
    }
    if (!text.fed) {
        // Text that holds something, yet none of it Base64, is not an empty encoding.
        if (text.text_unfed) {
            PORT_SetError(SEC_ERROR_BAD_DATA);
            return SECFailure;
        }
        if (!start_output(output))
            return SECFailure;
    }
    // The normal end decodes what the library still holds and judges the ending.
    return NSSBase64Decoder_Destroy(decoder.release(), PR_FALSE);
}
