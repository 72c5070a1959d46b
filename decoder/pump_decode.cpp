#include "pump_decode.h"

#include "sink.h"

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

int is_alphabet_char(char c)
{
    const signed char s = static_cast<signed char>(c);
    return (s >= 'A' && s <= 'Z') || (s >= 'a' && s <= 'z') || (s >= '0' && s <= '9') || s == '+' ||
           s == '/' || s == '=';
}

std::size_t usable_length(const char *piece)
{
    const char *cursor = piece;
    for (; *cursor != '\0' && *cursor != '\n' && *cursor != '\r'; ++cursor) {
        if (!is_alphabet_char(*cursor))
            return 0;
    }
    return static_cast<std::size_t>(cursor - piece);
}

int pump_decode(std::FILE *out, std::FILE *in)
{
    decoder_ptr decoder(NSSBase64Decoder_Create(sink_write, out));
    if (!decoder)
        return SECFailure;

    // A line longer than the buffer arrives in pieces, each filtered on its own.
    char line[4096];
    while (!std::feof(in)) {
        if (!std::fgets(line, sizeof line, in)) {
            if (std::ferror(in)) {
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
