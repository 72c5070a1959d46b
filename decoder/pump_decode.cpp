#include "pump_decode.h"

#include "sink.h"

#include <array>
#include <memory>
#include <nssb64.h>

namespace
{
// Every path that does not reach the normal end discards what the decoder holds.
struct decoder_aborter {
    void operator()(NSSBase64Decoder *decoder) const { NSSBase64Decoder_Destroy(decoder, PR_TRUE); }
};
using decoder_ptr = std::unique_ptr<NSSBase64Decoder, decoder_aborter>;
} // namespace

namespace
{
// Whether each byte is kept, looked up in one step.
constexpr std::array<bool, 256> alphabet_bytes()
{
    std::array<bool, 256> kept{};
    for (int byte = 0; byte < 256; ++byte)
        kept[byte] = is_alphabet_char(static_cast<char>(byte)) != 0;
    return kept;
}

constexpr std::array<bool, 256> kept_bytes = alphabet_bytes();

// Where a piece ends: its NUL, or a line break.
constexpr std::array<bool, 256> piece_ends()
{
    std::array<bool, 256> ends{};
    ends['\0'] = ends['\n'] = ends['\r'] = true;
    return ends;
}

constexpr std::array<bool, 256> ends_piece = piece_ends();
} // namespace

std::size_t usable_length(const char *piece)
{
    const unsigned char *cursor = reinterpret_cast<const unsigned char *>(piece);
    // Four bytes a turn, each read only once the one before it is kept: the
    // walk never reads past the first byte that is not, the NUL at the latest.
    for (;; cursor += 4) {
        if (!kept_bytes[cursor[0]])
            break;
        if (!kept_bytes[cursor[1]]) {
            cursor += 1;
            break;
        }
        if (!kept_bytes[cursor[2]]) {
            cursor += 2;
            break;
        }
        if (!kept_bytes[cursor[3]]) {
            cursor += 3;
            break;
        }
    }
    // The piece ends at a line break or its NUL; any other byte rejects it whole.
    if (!ends_piece[*cursor])
        return 0;
    return static_cast<std::size_t>(cursor - reinterpret_cast<const unsigned char *>(piece));
}

int pump_decode(std::FILE *out, std::FILE *in)
{
    decoder_ptr decoder(NSSBase64Decoder_Create(sink_write, out));
    if (!decoder)
        return SECFailure;

    // A line longer than the buffer arrives in pieces, each filtered on its own.
    char line[4096];
    while (!feof_unlocked(in)) {
        if (!fgets_unlocked(line, sizeof line, in)) {
            if (ferror_unlocked(in)) {
                set_io_error();
                return SECFailure;
            }
            break;
        }
        const std::size_t length = usable_length(line);
        if (length == 0)
            continue;
        const SECStatus status =
            NSSBase64Decoder_Update(decoder.get(), line, static_cast<PRUint32>(length));
        if (status != SECSuccess)
            return status;
    }

    // The normal end decodes what the library still holds and judges the ending.
    return NSSBase64Decoder_Destroy(decoder.release(), PR_FALSE);
}
