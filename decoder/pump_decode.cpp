#include "pump_decode.h"

#include "sink.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nssb64.h>
#include <secerr.h>
#include <secport.h>

namespace
{
// Every path that does not reach the normal end discards what the decoder holds.
struct decoder_aborter {
    void operator()(NSSBase64Decoder *decoder) const { NSSBase64Decoder_Destroy(decoder, PR_TRUE); }
};
using decoder_ptr = std::unique_ptr<NSSBase64Decoder, decoder_aborter>;

// Whether each byte is kept, looked up in one step.
constexpr std::array<bool, 256> alphabet_bytes()
{
    std::array<bool, 256> kept{};
    for (int byte = 0; byte < 256; ++byte)
        kept[byte] = is_alphabet_char(static_cast<char>(byte)) != 0;
    return kept;
}

constexpr std::array<bool, 256> kept_bytes = alphabet_bytes();

// Where a line's usable part ends: a line break, or a NUL.
constexpr std::array<bool, 256> usable_part_ends()
{
    std::array<bool, 256> ends{};
    ends['\0'] = ends['\n'] = ends['\r'] = true;
    return ends;
}

constexpr std::array<bool, 256> ends_usable_part = usable_part_ends();

// Sixteen bytes, for the compiler's generic vector operations: the same source
// builds on every architecture, as SSE2, NEON, AltiVec or plain words.
using block16 = signed char __attribute__((vector_size(16)));

// Whether each byte of the block at `at` is in the alphabet, in a few vector
// operations.  Each range test moves its range to the bottom of the signed
// bytes, so that one signed comparison takes it: letters of either case
// (folded by 0x20), '/' with the digits, then '+' and '='.  Vectors pass by
// reference only: by value they would change the ABI where the architecture's
// baseline has no vector registers (i386).
inline void kept_in(const unsigned char *at, block16 &kept)
{
    block16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const block16 letters = ((bytes | 0x20) + static_cast<signed char>(0x80 - 'a')) < -128 + 26;
    const block16 digits = (bytes + static_cast<signed char>(0x80 - '/')) < -128 + 11;
    kept = letters | digits | (bytes == '+') | (bytes == '=');
}

// The same sixteen bytes as two words, whatever the byte order.
using words2 = std::uint64_t __attribute__((vector_size(16)));

inline bool all_ones(const block16 &mask)
{
    const words2 halves = reinterpret_cast<words2>(mask);
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

// The first byte of text that is not in the alphabet.  Sixteen bytes are
// judged a step, four steps at once, while the blocks lie inside the buffer,
// which ends at limit; only the block that holds the first byte not kept, or
// the buffer's last bytes, are walked byte by byte.  The bytes past the
// text's NUL are stale but never taken for text: the NUL's own block is not
// all kept.  Four blocks that start with a byte not kept, such as a line's
// CR or LF, are not judged at all.
inline const unsigned char *skip_kept(const unsigned char *cursor, const unsigned char *limit)
{
    for (; limit - cursor >= 64 && kept_bytes[*cursor]; cursor += 64) {
        block16 kept[4];
        for (std::size_t block = 0; block < 4; ++block)
            kept_in(cursor + 16 * block, kept[block]);
        if (all_ones(kept[0] & kept[1] & kept[2] & kept[3]))
            continue;
        for (const block16 &block : kept) {
            if (!all_ones(block))
                break;
            cursor += 16;
        }
        break;
    }
    while (kept_bytes[*cursor])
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
        text.in_block = true;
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
        const unsigned char *kept_end =
            skip_kept(start, reinterpret_cast<const unsigned char *>(limit));
        const unsigned char *cursor = kept_end;
        while (*cursor == ' ' || *cursor == '\t')
            ++cursor;
        const auto *end = reinterpret_cast<const unsigned char *>(piece_end);
        // Text after blanks, or any byte but a line break or a NUL, makes the
        // line impure.
        impure = (line.blanks_held && kept_end != start) ||
                 (cursor != end && !ends_usable_part[*cursor]);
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
        if (at_input_start) {
            at_input_start = false;
            if (starts_with_byte_order_mark(line) && !skip_byte_order_mark(line, piece_end, in)) {
                set_io_error();
                return SECFailure;
            }
        }
        const bool line_fed_before = state.fed;
        const long length = judge_piece(state, line, piece_end, line + sizeof line);
        if (length > 0) {
            if (!text.fed) {
                if (!start_output(output))
                    return SECFailure;
                text.fed = true;
            }
            text.in_body = text.in_block;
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
        const bool input_ended = feof_unlocked(in);
        if (unfed == unfed_line::unknown)
            unfed = unfed_kind(line, piece_end, input_ended);
        else if (unfed == unfed_line::blank && !is_blank_piece(line, piece_end, input_ended))
            unfed = unfed_line::text;
        if (piece_end)
            continue;
        if (const int error = judge_unfed_line(text, unfed)) {
            PORT_SetError(error);
            return SECFailure;
        }
        unfed = unfed_line::unknown;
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
