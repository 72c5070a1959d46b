#include "pump_decode.h"

#include "line_classifier.h"
#include "line_reader.h"
#include "openpgp_checksum.h"
#include "sink.h"
#include "text_grammar.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <nssb64.h>
#include <secerr.h>
#include <secport.h>
#include <unistd.h>

namespace
{
// Every path that does not reach the normal end discards what the decoder holds.
struct decoder_aborter {
    void operator()(NSSBase64Decoder *decoder) const { NSSBase64Decoder_Destroy(decoder, PR_TRUE); }
};
using decoder_ptr = std::unique_ptr<NSSBase64Decoder, decoder_aborter>;

// The pump's state, outside the line being read.
struct decoding {
    output_start start;
    decoder_ptr decoder;
    decoder_ptr openpgp_decoder; // in an OpenPGP block: its bytes again, for the checksum
    std::uint32_t crc = crc24_start;
    text_grammar text;
    // Base64 lines before the first BEGIN, which may yet prove commentary.
    char held[16 * 1024];
    std::size_t held_size = 0;
    std::size_t line_held_from = 0; // where the line being read starts in held
};

int fail(int error)
{
    PORT_SetError(error);
    return SECFailure;
}

// Feeds characters to the decoder, emptying the output before the first.
int feed(decoding &pump, const char *chars, long count)
{
    if (count <= 0)
        return SECSuccess;
    if (take_feed(pump.text) && pump.start.start && !pump.start.start(pump.start.context))
        return SECFailure;
    const SECStatus status =
        NSSBase64Decoder_Update(pump.decoder.get(), chars, static_cast<PRUint32>(count));
    if (status != SECSuccess || !pump.openpgp_decoder)
        return status;
    return NSSBase64Decoder_Update(pump.openpgp_decoder.get(), chars, static_cast<PRUint32>(count));
}

// A BEGIN line starts the CRC of an OpenPGP block; any other armour line ends it.
int follow_openpgp_block(decoding &pump, line_kind kind)
{
    if (kind != line_kind::begin && kind != line_kind::end)
        return SECSuccess;
    pump.openpgp_decoder.reset();
    if (kind == line_kind::end || !pump.text.openpgp)
        return SECSuccess;
    pump.crc = crc24_start;
    pump.openpgp_decoder.reset(NSSBase64Decoder_Create(add_to_crc24, &pump.crc));
    return pump.openpgp_decoder ? SECSuccess : SECFailure;
}

// Decodes the held lines as plain text: the hold filled, or the input ended.
// Each piece is fed as it would have been, on its own: the library takes
// encodings joined line after line, not within one update.
int decode_held(decoding &pump)
{
    if (const int error = take_held_decoded(pump.text))
        return fail(error);
    const char *piece = pump.held, *held_end = pump.held + pump.held_size;
    pump.held_size = pump.line_held_from = 0;
    for (const char *end; piece != held_end; piece = end + 1) {
        end = static_cast<const char *>(std::memchr(piece, '\n', held_end - piece));
        if (const int status = feed(pump, piece, end - piece); status != SECSuccess)
            return status;
    }
    return SECSuccess;
}

// Holds a piece, and the LF that ends it there.
int hold(decoding &pump, const char *chars, long count)
{
    const auto size = static_cast<std::size_t>(count);
    if (pump.held_size + size + 1 <= sizeof pump.held) {
        std::memcpy(pump.held + pump.held_size, chars, size);
        pump.held[pump.held_size + size] = '\n';
        pump.held_size += size + 1;
        return SECSuccess;
    }
    const int status = decode_held(pump);
    return status != SECSuccess ? status : feed(pump, chars, count);
}

int route_chars(decoding &pump, route to, const char *chars, long count)
{
    switch (to) {
    case route::feed:
        return feed(pump, chars, count);
    case route::hold:
        return hold(pump, chars, count);
    default:
        return SECSuccess;
    }
}
// The grammar's verdict on a line whose last piece is in the buffer, and
// where that piece's characters go.
int end_line(decoding &pump, line_reading &line, const char *chars, long length)
{
    const line_facts facts = facts_of_line(line, chars, length);
    const line_verdict verdict = take_line(pump.text, facts, pump.crc);
    if (verdict.error)
        return fail(verdict.error);
    if (verdict.to == route::drop) // what this line held is not Base64, or commentary
        pump.held_size = pump.line_held_from;
    if (pump.text.place != text_place::plain_held) // a BEGIN makes held lines commentary
        pump.held_size = 0;
    if (follow_openpgp_block(pump, facts.kind) != SECSuccess)
        return SECFailure;
    const int status = route_chars(pump, verdict.to, chars, length);
    pump.line_held_from = pump.held_size;
    return status;
}

// Takes a piece of a line that is not the common line.
int take_piece(decoding &pump, line_reading &line, const line_reader &reader, long length)
{
    if (length == impure_after_routing) {
        // Characters fed cannot be taken back from the decoder; held ones can.
        if (route_of_pieces(pump.text) == route::feed)
            return fail(SEC_ERROR_BAD_DATA);
        pump.held_size = pump.line_held_from;
        length = 0;
        line.state.damaged = true; // Base64 spoilt, not text: it is no commentary
    }
    note_line_piece(line, reader.buffer, reader.piece_end, length, reader.input_ended);
    if (!reader.piece_end) {
        const int status = end_line(pump, line, reader.buffer, length);
        line = line_reading{};
        return status;
    }
    if (length <= 0 || line.state.impure)
        return SECSuccess;
    line.state.routed = true;
    line.length += length;
    return route_chars(pump, route_of_pieces(pump.text), reader.buffer, length);
}
} // namespace

int pump_decode(std::FILE *out, std::FILE *in, output_start start)
{
    decoding pump;
    pump.start = start;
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
        if (!line.started) {
            const long length = common_line_length(reader.buffer);
            if (length > 0 && take_common_line(pump.text, reader.buffer, length)) {
                const SECStatus status = NSSBase64Decoder_Update(pump.decoder.get(), reader.buffer,
                                                                 static_cast<PRUint32>(length));
                if (status != SECSuccess)
                    return status;
                continue;
            }
        }
        const long length =
            filter_piece(line.state, reader.buffer, reader.piece_end, reader.input_ended);
        const int status = take_piece(pump, line, reader, length);
        if (status != SECSuccess)
            return status;
    }

    if (pump.text.place == text_place::plain_held && decode_held(pump) != SECSuccess)
        return SECFailure;
    if (const int error = take_text_end(pump.text))
        return fail(error);
    if (take_feed(pump.text) && start.start && !start.start(start.context))
        return SECFailure;
    // The normal end decodes what the library still holds and judges the ending.
    return NSSBase64Decoder_Destroy(pump.decoder.release(), PR_FALSE);
}
