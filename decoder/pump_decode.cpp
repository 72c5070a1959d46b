#include "pump_decode.h"

#include "line_classifier.h"
#include "line_reader.h"
#include "sink.h"
#include "text_grammar.h"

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

bool start_output(const output_start &output)
{
    return !output.start || output.start(output.context);
}

int fail(int error)
{
    PORT_SetError(error);
    return SECFailure;
}
} // namespace

int pump_decode(std::FILE *out, std::FILE *in, output_start output)
{
    decoder_ptr decoder(NSSBase64Decoder_Create(sink_write, out));
    if (!decoder)
        return SECFailure;

    line_reader reader{in};
    const char *const limit = reader.buffer + sizeof reader.buffer;
    line_state line;                      // the line being read, across its pieces
    line_kind unfed = line_kind::unknown; // its kind, once it fed nothing
    text_grammar text;
    for (read_result read; (read = read_piece(reader)) != read_result::end;) {
        if (read == read_result::error) {
            set_io_error();
            return SECFailure;
        }
        const bool line_fed_before = line.fed;
        const long length = filter_piece(line, reader.buffer, reader.piece_end, limit);
        if (length > 0) {
            if (take_fed_line(text) && !start_output(output))
                return SECFailure;
            const SECStatus status = NSSBase64Decoder_Update(decoder.get(), reader.buffer,
                                                             static_cast<PRUint32>(length));
            if (status != SECSuccess)
                return status;
            continue;
        }
        // Characters already fed cannot be taken back from the decoder.
        if (length == impure_after_feeding)
            return fail(SEC_ERROR_BAD_DATA);
        // A line that feeds nothing from its first piece on feeds nothing at
        // all: only such lines are looked at again, piece by piece.
        if (line_fed_before ||
            !note_unfed_piece(unfed, reader.buffer, reader.piece_end, feof_unlocked(in)))
            continue;
        if (const int error = take_unfed_line(text, std::exchange(unfed, line_kind::unknown)))
            return fail(error);
    }

    if (const int error = take_text_end(text))
        return fail(error);
    if (!text.fed && !start_output(output))
        return SECFailure;
    // The normal end decodes what the library still holds and judges the ending.
    return NSSBase64Decoder_Destroy(decoder.release(), PR_FALSE);
}
