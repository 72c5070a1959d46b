// Where a line's Base64 characters go: fed to the library decoder, held
// back while the text has shown no armour, or dropped.
#pragma once

#include "openpgp_checksum.h"
#include "pump_decode.h"
#include "text_grammar.h"

#include <cstddef>
#include <memory>
#include <nssb64.h>

// Every path that does not reach the normal end discards what the decoder holds.
struct decoder_aborter {
    void operator()(NSSBase64Decoder *decoder) const { NSSBase64Decoder_Destroy(decoder, PR_TRUE); }
};
using decoder_ptr = std::unique_ptr<NSSBase64Decoder, decoder_aborter>;

// The pump's state, outside the line being read.
struct decoding {
    output_start start;
    fault_teller teller;
    decoder_ptr decoder;
    decoder_ptr openpgp_decoder; // in an OpenPGP block: its bytes again, for the checksum
    std::uint32_t crc = crc24_start;
    text_grammar text;
    // Base64 lines before the first BEGIN, which may yet prove commentary:
    // each piece after its line's number, and ended by an LF.
    char held[16 * 1024] = {};
    std::size_t held_size = 0;
    std::size_t line_held_from = 0; // where the line being read starts in held
};

// Notes that characters reach the decoder, and empties the output before
// the first: false when that fails, the reason given.
bool start_feeding(decoding &pump);

// Tells the fault, and returns the failure.
int fail(const decoding &pump, const fault &failure);

// A failed update: a failed write says why itself, and the library's
// rejection of the characters of line number is told.
int update_failed(const decoding &pump, const char *chars, long count, long number);

// A BEGIN line starts the CRC of an OpenPGP block; any other armour line ends it.
int follow_openpgp_block(decoding &pump, line_kind kind);

// Decodes the held lines as plain text: the hold filled, or the input ended.
int decode_held(decoding &pump);

// Sends the characters of line number where to says.
int route_chars(decoding &pump, route to, const char *chars, long count, long number);
