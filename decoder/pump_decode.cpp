#include "pump_decode.h"

#include "feeding.h"
#include "line_classifier.h"
#include "line_reader.h"
#include "sink.h"

#include <cerrno>
#include <nssb64.h>
#include <secerr.h>
#include <secport.h>
#include <unistd.h>

namespace
{
// The grammar's verdict on a line whose last piece is in the buffer, and
// where that piece's characters go.
int end_line(decoding &pump, line_reading &line, const line_reader &reader, long length)
{
    const line_facts facts = facts_of_line(line, reader.buffer, length);
    const line_verdict verdict = take_line(pump.text, facts, reader.line, pump.crc);
    if (verdict.failure.reason)
        return fail(pump, verdict.failure);
    if (verdict.to == route::drop) // what this line held is not Base64, or commentary
        pump.held_size = pump.line_held_from;
    if (pump.text.place != text_place::plain_held) // a BEGIN makes held lines commentary
        pump.held_size = 0;
    if (follow_openpgp_block(pump, facts.kind) != SECSuccess)
        return SECFailure;
    const int status = route_chars(pump, verdict.to, reader.buffer, length, reader.line);
    pump.line_held_from = pump.held_size;
    return status;
}

// Takes a piece of a line that is not the common line.
int take_piece(decoding &pump, line_reading &line, const line_reader &reader, long length)
{
    const bool spoilt = length == impure_after_routing;
    note_line_piece(line, reader.buffer, reader.piece_end, spoilt ? 0 : length, reader.input_ended);
    if (spoilt) {
        // Characters fed cannot be taken back from the decoder; held ones can.
        if (route_of_pieces(pump.text) == route::feed)
            return fail(pump, {SEC_ERROR_BAD_DATA, &reasons::not_base64, reader.line, "", 0,
                               line.bad_byte, line.bad_column});
        pump.held_size = pump.line_held_from;
        length = 0;
        line.state.damaged = true; // Base64 spoilt, not text: it is no commentary
    }
    if (!reader.piece_end) {
        const int status = end_line(pump, line, reader, length);
        line = line_reading{};
        return status;
    }
    if (length <= 0 || line.state.impure)
        return SECSuccess;
    line.state.routed = true;
    line.length += length;
    return route_chars(pump, route_of_pieces(pump.text), reader.buffer, length, reader.line);
}

// The end of the input: the held lines decoded, the text judged whole.
int end_text(decoding &pump, long last)
{
    if (pump.text.place == text_place::plain_held && decode_held(pump) != SECSuccess)
        return SECFailure;
    if (const fault failure = take_text_end(pump.text, last); failure.reason)
        return fail(pump, failure);
    if (!start_feeding(pump))
        return SECFailure;
    // The normal end decodes what the library still holds and judges the ending.
    const SECStatus status = NSSBase64Decoder_Destroy(pump.decoder.release(), PR_FALSE);
    if (status == SECSuccess || PORT_GetError() != 0)
        return status;
    return fail(pump, {0, &reasons::one_left_over, last});
}
} // namespace

int pump_decode(std::FILE *out, std::FILE *in, output_start start, fault_teller teller)
{
    decoding pump;
    pump.start = start;
    pump.teller = teller;
    const int saved_errno = errno; // isatty's ENOTTY is no failure of the run
    pump.text = start_text(isatty(fileno(in)));
    errno = saved_errno;
    pump.decoder.reset(NSSBase64Decoder_Create(sink_write, out));
    if (!pump.decoder)
        return SECFailure;

    line_reader reader{in};
    line_reading line;
    for (read_result read; (read = read_piece(reader)) != read_result::end;) {
        if (read == read_result::error) {
            set_io_error();
            return SECFailure;
        }
        if (line.pieces == 0) {
            const long length = common_line_length(reader.buffer);
            if (length > 0 && take_common_line(pump.text, reader.buffer, length)) {
                if (NSSBase64Decoder_Update(pump.decoder.get(), reader.buffer,
                                            static_cast<PRUint32>(length)) != SECSuccess)
                    return update_failed(pump, reader.buffer, length, reader.line);
                continue;
            }
        }
        const long length =
            filter_piece(line.state, reader.buffer, reader.piece_end, reader.input_ended);
        if (take_piece(pump, line, reader, length) != SECSuccess)
            return SECFailure;
    }
    return end_text(pump, reader.line);
}
