// The line filter and the decoding pump on in-memory streams.
#include "process.h"
#include "pump_decode.h"
#include "streams.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <secerr.h>
#include <secport.h>

namespace
{
pumped decode_stream(std::FILE *in)
{
    return run_pump(pump_decode, in);
}

pumped decode_text(const std::string &data)
{
    return decode_stream(failing_reader(data, 1 << 30));
}
} // namespace

TEST(IsAlphabetChar, MatchesTheStandardAlphabetAndPadOverAllBytes)
{
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool expected = byte != 0 && alphabet.find(c) != std::string::npos;
        EXPECT_EQ(is_alphabet_char(c), expected ? 1 : 0) << byte;
    }
}

TEST(FilterPiece, FilterTable)
{
    // Each row a whole line in one piece.
    const std::pair<std::string, long> rows[] = {
        {"", 0},
        {"\n", 0},
        {"\r\n", 0},
        {"QUJD\n", 4},
        {"QUJD\r\n", 4},
        {"QUJD", 4},                     // the last line, with no LF
        {"QUJD\rRUZH\n", 4},             // nothing after a CR is looked at
        {std::string("QU\0JD\n", 6), 2}, // a NUL ends the usable part
        {"QUJD \r\n", 4},                // blanks and tabs at the end are ignored
        {"QUJD\t\n", 4},
        {"QUJD   ", 4},
        {"QUJD \rRUZH\n", 4},
        {" \t \n", 0},
        {" QUJD\n", 0}, // a leading blank continues a header: never fed
        {"QU JD\n", 0},
        {"QUJD \t-\n", 0},
        {"QU-_\n", 0}, // the URL-safe alphabet is not accepted
        {"QUJD\x80\n", 0},
        {"\xffQUJD\n", 0},
        {"Proc-Type: 4,ENCRYPTED\n", 0},
        {"-----BEGIN CERTIFICATE-----\n", 0},
        {"==a=\n", 4}, // '=' passes the filter anywhere
        {"ab+/09\n", 6},
        {"QUJDQUJDQUJDQUJD#\n", 0}, // the byte after sixteen kept ones is looked at
    };
    for (const auto &[piece, expected] : rows) {
        line_state line;
        EXPECT_EQ(filter_piece(line, piece.c_str(), nullptr), expected) << '"' << piece << '"';
    }
    // The byte that ends the walk at every offset of its four-byte turn, with
    // kept bytes after it that must never count: a NUL ends the string there.
    for (size_t at = 0; at < 8; ++at)
        for (const char end : {'\0', '\n', '\r', '-', '\x80'}) {
            const std::string piece = std::string(at, 'Q') + end + "QUJD\n";
            const long expected = end == '-' || end == '\x80' ? 0 : static_cast<long>(at);
            line_state line;
            EXPECT_EQ(filter_piece(line, piece.c_str(), nullptr), expected)
                << "byte " << (static_cast<unsigned char>(end) + 0) << " at " << at;
        }
}

TEST(PumpDecode, TextTable)
{
    struct row {
        std::string text;
        bool ok;
        std::string bytes;
    };
    const row rows[] = {
        {"", true, ""},
        {"\n\r\n\n", true, ""},
        {"Zm9vYmFy\r\n", true, "foobar"},
        {"Zm9v\nYmFy\n", true, "foobar"},
        {"-----BEGIN X-----\nZm9vYmFy\r\n-----END X-----\n", true, "foobar"},
        {"Header: value\n\nZm9vYmFy\n", true, "foobar"},
        {"Zm9v \nYmFy\t\n", true, "foobar"},
        {" Zm9v\nYmFy\n", true, "bar"},
        {"Zm9vYmFy", true, "foobar"}, // no final line break
        {"Zm9v\rYmFy\n", true, "foo"},
        {"a\n", false, ""}, // the library rejects the ending
        {"Zm9v\na\n", false, "foo"},
        // A full buffer that ends in the line's LF ends the line.
        {std::string(4094, 'A') + "\nAA\n", true, std::string(3072, '\0')},
    };
    for (const row &r : rows) {
        const pumped result = decode_text(r.text);
        EXPECT_EQ(result.status == 0, r.ok) << r.text;
        EXPECT_EQ(result.output, r.bytes) << r.text;
    }
}

TEST(PumpDecode, LongLinesAreJudgedWhole)
{
    const std::string bytes = random_bytes(6000);
    std::string flat = reference_encoding(bytes);
    flat.erase(std::remove(flat.begin(), flat.end(), '\r'), flat.end());
    flat.erase(std::remove(flat.begin(), flat.end(), '\n'), flat.end());
    ASSERT_EQ(flat.size(), 8000u);
    std::string spoiled = flat;
    spoiled[5000] = '*';

    // A line arrives in pieces of 4095 characters: characters 0 to 4094, then
    // 4095 on.  Three characters decode to 2 bytes, two to 1.
    struct row {
        const char *what;
        std::string text;
        int error; // 0: success
        std::string bytes;
    };
    const row rows[] = {
        {"whole", flat + "\n", 0, bytes},
        {"behind a prefix", "data:image/png;base64," + flat + "\nZm9v\n", 0, "foo"},
        {"blanks ending the first piece", flat.substr(0, 4092) + "   \n", 0, bytes.substr(0, 3069)},
        {"blanks across the pieces", flat.substr(0, 4094) + "  \n", 0, bytes.substr(0, 3070)},
        {"blanks after the first piece", flat + " \t\n", 0, bytes},
        {"a CR early", flat.substr(0, 100) + "\r" + flat.substr(101) + "\n", 0,
         bytes.substr(0, 75)},
        {"text right after blanks that end the first piece", flat.substr(0, 4093) + "  QUJD\n",
         SEC_ERROR_BAD_DATA, bytes.substr(0, 3069)},
        {"text after blanks across the pieces", flat.substr(0, 4094) + "  QUJD\n",
         SEC_ERROR_BAD_DATA, bytes.substr(0, 3069)},
        {"impure after 5000 characters", spoiled + "\n", SEC_ERROR_BAD_DATA, bytes.substr(0, 3069)},
    };
    for (const row &r : rows) {
        const pumped result = decode_text(r.text);
        EXPECT_EQ(result.status == 0, r.error == 0) << r.what;
        if (r.error != 0) {
            EXPECT_EQ(result.error, r.error) << r.what;
        }
        EXPECT_TRUE(same_bytes(result.output, r.bytes)) << r.what;
    }
}

namespace
{
// Text of many short lines, and the bytes it stands for.
std::string many_lines(const std::string &bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 48)
        text += reference_encoding(bytes.substr(i, 48));
    return text;
}
} // namespace

TEST(PumpDecode, ReadErrorAfterNChunksLeavesAPrefix)
{
    const std::string bytes = random_bytes(20000);
    const std::string text = many_lines(bytes);
    for (int good_reads : {0, 1, 2, 5}) {
        const pumped result = run_pump(pump_decode, failing_reader(text, good_reads, 900));
        EXPECT_EQ(result.status, -1) << good_reads;
        EXPECT_EQ(result.error, SEC_ERROR_IO) << good_reads;
        EXPECT_LE(result.output.size(), 900u * good_reads) << good_reads;
        EXPECT_EQ(result.output, bytes.substr(0, result.output.size())) << good_reads;
    }
}

TEST(PumpDecode, WriteFailureAfterNBytesLeavesExactlyThoseBytes)
{
    const std::string bytes = random_bytes(20000);
    const std::string text = many_lines(bytes);
    for (size_t capacity : {0u, 1u, 4u, 100u, 3000u, 19999u}) {
        std::string sink;
        std::FILE *out = limited_writer(sink, capacity);
        std::FILE *in = failing_reader(text, 1 << 30);
        PORT_SetError(0);
        errno = 0;
        EXPECT_NE(pump_decode(out, in), 0) << capacity;
        EXPECT_EQ(PORT_GetError(), SEC_ERROR_IO) << capacity;
        EXPECT_EQ(errno, ENOSPC) << capacity;
        EXPECT_EQ(sink, bytes.substr(0, capacity)) << capacity;
        std::fclose(in);
        std::fclose(out);
    }
}
