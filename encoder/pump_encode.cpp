#include "pump_encode.h"

#include "sink.h"

#include <memory>
#include <nssb64.h>

namespace
{
// Every path that does not reach the normal end discards what the encoder holds.
struct encoder_aborter {
    void operator()(NSSBase64Encoder *encoder) const { NSSBase64Encoder_Destroy(encoder, PR_TRUE); }
};
using encoder_ptr = std::unique_ptr<NSSBase64Encoder, encoder_aborter>;
} // namespace

int pump_encode(std::FILE *out, std::FILE *in)
{
    encoder_ptr encoder(NSSBase64Encoder_Create(sink_write, out));
    if (!encoder)
        return SECFailure;

    unsigned char buffer[4096];
    while (!feof_unlocked(in)) {
        const size_t count = fread_unlocked(buffer, 1, sizeof buffer, in);
        if (count == 0) {
            if (ferror_unlocked(in)) {
                set_io_error();
                return SECFailure;
            }
            break;
        }
        const SECStatus status =
            NSSBase64Encoder_Update(encoder.get(), buffer, static_cast<PRUint32>(count));
        if (status != SECSuccess)
            return status;
    }

    // The normal end flushes the tail through the sink; the handle is gone either way.
    const SECStatus status = NSSBase64Encoder_Destroy(encoder.release(), PR_FALSE);
    if (status != SECSuccess)
        return status;
    std::fwrite("\r\n", 1, 2, out);
    return SECSuccess;
}
