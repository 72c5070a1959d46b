#include "pump_decode.h"

#include "sink.h"

#include <array>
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

// The first byte of text that is not in the alphabet.
// Kept out of line: inlined, the compiler carries each byte read out of the
// loop in a register, one more instruction a byte.
[[gnu::noinline]] const unsigned char *skip_kept(const unsigned char *cursor)
{
    // Sixteen bytes a turn, each read only once the one before it is kept: the
    // walk never reads past the first byte that is not, the NUL at the latest.
    for (;; cursor += 16)
        for (int i = 0; i < 16; ++i)
            if (!kept_bytes[cursor[i]])
                return cursor + i;
}

// Each byte of a UTF-8 byte-order mark, which Windows tools put before text.
bool starts_with_byte_order_mark(const char *text)
{
    return text[0] == '\xef' && text[1] == '\xbb' && text[2] == '\xbf';
}

// The filter itself, inlined into the pump: its state then lives in registers.
inline long judge_piece(line_state &line, const char *piece, const char *piece_end)
{
    long usable = 0;
    bool impure = false;
    if (!line.passed_over) {
        const auto *start = reinterpret_cast<const unsigned char *>(piece);
        const unsigned char *kept_end = skip_kept(start);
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
    return judge_piece(line, piece, piece_end);
}

int pump_decode(std::FILE *out, std::FILE *in)
{
    decoder_ptr decoder(NSSBase64Decoder_Create(sink_write, out));
    if (!decoder)
        return SECFailure;

    // A line longer than the buffer arrives in pieces.  fgets writes its NUL
    // into the last byte only when it fills the buffer: then the line goes on,
    // unless the piece ends in its LF.
    char line[4096];
    char *const last = line + sizeof line - 1;
    line_state state;
    bool at_input_start = true;
    while (!feof_unlocked(in)) {
        *last = '\n';
        if (!fgets_unlocked(line, sizeof line, in)) {
            if (ferror_unlocked(in)) {
                set_io_error();
                return SECFailure;
            }
            break;
        }
        const char *piece_end = *last == '\0' && last[-1] != '\n' ? last : nullptr;
        const char *piece = line;
        if (at_input_start) {
            at_input_start = false;
            if (starts_with_byte_order_mark(piece))
                piece += 3;
        }
        const long length = judge_piece(state, piece, piece_end);
        if (length == 0)
            continue;
        // Characters already fed cannot be taken back from the decoder.
        if (length == impure_after_feeding) {
            PORT_SetError(SEC_ERROR_BAD_DATA);
            return SECFailure;
        }
        const SECStatus status =
            NSSBase64Decoder_Update(decoder.get(), piece, static_cast<PRUint32>(length));
        if (status != SECSuccess)
            return status;
    }

    // The normal end decodes what the library still holds and judges the ending.
    return NSSBase64Decoder_Destroy(decoder.release(), PR_FALSE);
}
