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
// What the line filter does on meeting each byte, looked up in one step.
enum byte_class : unsigned char { reject, keep, stop };

constexpr std::array<byte_class, 256> classify_bytes()
{
    std::array<byte_class, 256> classes{};
    for (int byte = 0; byte < 256; ++byte)
        classes[byte] = is_alphabet_char(static_cast<char>(byte)) ? keep : reject;
    classes['\0'] = classes['\n'] = classes['\r'] = stop;
    return classes;
}

constexpr std::array<byte_class, 256> byte_classes = classify_bytes();
} // namespace

std::size_t usable_length(const char *piece)
{
    const unsigned char *cursor = reinterpret_cast<const unsigned char *>(piece);
    while (byte_classes[*cursor] == keep)
        ++cursor;
    // A character outside the alphabet rejects the whole piece.
    if (byte_classes[*cursor] == reject)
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
