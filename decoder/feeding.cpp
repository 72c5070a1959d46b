#include "feeding.h"

#include "fault_report.h"

#include <cstring>
#include <secport.h>

bool start_feeding(decoding &pump)
{
    return !take_feed(pump.text) || !pump.start.start || pump.start.start(pump.start.context);
}

int fail(const decoding &pump, const fault &failure)
{
    tell_fault(pump.teller, failure);
    return SECFailure;
}

// A failed update: a failed write says why itself, and the library's
// rejection of the characters of line number is told.
int update_failed(const decoding &pump, const char *chars, long count, long number)
{
    if (PORT_GetError() != 0)
        return SECFailure;
    return fail(pump, {0, &reason_for_rejected(chars, count), number});
}

// Feeds the characters of line number to the decoder, emptying the output
// before the first.
static int feed(decoding &pump, const char *chars, long count, long number)
{
    if (count <= 0)
        return SECSuccess;
    if (!start_feeding(pump))
        return SECFailure;
    const auto size = static_cast<PRUint32>(count);
    SECStatus status = NSSBase64Decoder_Update(pump.decoder.get(), chars, size);
    if (status == SECSuccess && pump.openpgp_decoder)
        status = NSSBase64Decoder_Update(pump.openpgp_decoder.get(), chars, size);
    return status == SECSuccess ? status : update_failed(pump, chars, count, number);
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
    if (const fault failure = take_held_decoded(pump.text); failure.reason)
        return fail(pump, failure);
    const char *piece = pump.held, *held_end = pump.held + pump.held_size;
    pump.held_size = pump.line_held_from = 0;
    for (const char *end; piece != held_end; piece = end + 1) {
        long number;
        std::memcpy(&number, piece, sizeof number);
        piece += sizeof number;
        end = static_cast<const char *>(std::memchr(piece, '\n', held_end - piece));
        if (const int status = feed(pump, piece, end - piece, number); status != SECSuccess)
            return status;
    }
    return SECSuccess;
}

// Holds a piece of line number.
static int hold(decoding &pump, const char *chars, long count, long number)
{
    const auto size = static_cast<std::size_t>(count);
    if (pump.held_size + sizeof number + size + 1 <= sizeof pump.held) {
        char *at = pump.held + pump.held_size;
        std::memcpy(at, &number, sizeof number);
        std::memcpy(at + sizeof number, chars, size);
        at[sizeof number + size] = '\n';
        pump.held_size += sizeof number + size + 1;
        return SECSuccess;
    }
    const int status = decode_held(pump);
    return status != SECSuccess ? status : feed(pump, chars, count, number);
}

int route_chars(decoding &pump, route to, const char *chars, long count, long number)
{
    switch (to) {
    case route::feed:
        return feed(pump, chars, count, number);
    case route::hold:
        return hold(pump, chars, count, number);
    default:
        return SECSuccess;
    }
}
