// The line filter and the decoding pump on in-memory streams.
#include "line_classifier.h"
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
    // The byte that ends the walk, with kept bytes after it that must never
    // count: a NUL ends the string there.
    for (size_t at = 0; at < 8; ++at)
        for (const char end : {'\0', '\n', '\r', '-', '\x80'}) {
            const std::string piece = std::string(at, 'Q') + end + "QUJD\n";
            const long expected = end == '-' || end == '\x80' ? 0 : static_cast<long>(at);
            line_state line;
            EXPECT_EQ(filter_piece(line, piece.c_str(), nullptr), expected)
                << "byte " << (static_cast<unsigned char>(end) + 0) << " at " << at;
        }
}

namespace
{
std::string armoured(const std::string &label, const std::string &bytes)
{
    return "-----BEGIN " + label + "-----\n" + reference_encoding(bytes) + "-----END " + label +
           "-----\n";
}

// The text's first count lines.
std::string head(const std::string &text, int count)
{
    size_t end = 0;
    for (int i = 0; i < count; ++i)
        end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

// The text with one line (counted from 1) replaced.
std::string with_line(const std::string &text, int number, const std::string &line)
{
    const size_t start = head(text, number - 1).size();
    return text.substr(0, start) + line + text.substr(text.find('\n', start) + 1);
}

constexpr int succeeds = 1; // no library error code is positive
} // namespace

TEST(SkipKept, SixteenAStepAgreesWithTheBytewiseWalkOnEveryByteAtEveryPlace)
{
    // Each byte value at each place of the pump's buffer where a block starts,
    // ends or lies near its end, with kept bytes on both sides; the NUL that
    // ends the text comes 100 bytes later, or at the buffer's last byte.
    alignas(16) unsigned char buffer[4096];
    for (std::size_t at = 0; at < sizeof buffer - 1; at += at < 130 || at > 3980 ? 1 : 61) {
        for (int value = 0; value < 256; ++value) {
            std::memset(buffer, 'Q', sizeof buffer);
            buffer[at] = static_cast<unsigned char>(value);
            buffer[std::min(at + 100, sizeof buffer - 1)] = '\0';
            byte_kind step_stop, plain_stop;
            const unsigned char *step = skip_kept(buffer, buffer + sizeof buffer, step_stop);
            const unsigned char *plain = skip_kept_bytewise(buffer, plain_stop);
            ASSERT_EQ(step - buffer, plain - buffer) << "byte " << value << " at " << at;
            ASSERT_EQ(step_stop, plain_stop) << "byte " << value << " at " << at;
        }
    }
}

TEST(PumpDecode, TextTable)
{
    const std::string cert = random_bytes(793, 21), key = random_bytes(1217, 22);
    const std::string pem = armoured("CERTIFICATE", cert);
    const std::string body5 = head(pem, 5).substr(head(pem, 4).size());
    struct row {
        const char *what;
        std::string text;
        int error; // succeeds, or the library error code of the failure
        std::string bytes;
    };
    const row rows[] = {
        {"empty", "", succeeds, ""},
        {"blank lines only", "\n\r\n \t\n  ", succeeds, ""},
        {"a blank line longer than a piece", std::string(5000, ' ') + "\n", succeeds, ""},
        {"a word after a piece of blanks", std::string(5000, ' ') + "word\n", SEC_ERROR_BAD_DATA,
         ""},
        {"one line", "Zm9vYmFy\r\n", succeeds, "foobar"},
        {"two lines", "Zm9v\nYmFy\n", succeeds, "foobar"},
        {"armoured", "-----BEGIN X-----\nZm9vYmFy\r\n-----END X-----\n", succeeds, "foobar"},
        {"text before", "Header: value\n\nZm9vYmFy\n", succeeds, "foobar"},
        {"trailing blanks", "Zm9v \nYmFy\t\n", succeeds, "foobar"},
        {"an indented line", " Zm9v\nYmFy\n", succeeds, "bar"},
        {"no final line break", "Zm9vYmFy", succeeds, "foobar"},
        {"text after a CR", "Zm9v\rYmFy\n", succeeds, "foo"},
        {"a byte-order mark after the first line", "Zm9v\n\xef\xbb\xbfYmFy\n", succeeds, "foo"},
        {"a lone character", "a\n", 0, ""}, // the library rejects the ending
        {"a lone last character", "Zm9v\na\n", 0, "foo"},
        // A full buffer that ends in the line's LF ends the line.
        {"4094 characters", std::string(4094, 'A') + "\nAA\n", succeeds, std::string(3072, '\0')},
        // Armour lines pair up: a block cut short, or lines lost around it.
        {"the first three lines", head(pem, 3), SEC_ERROR_INPUT_LEN, cert.substr(0, 96)},
        {"cut inside a line", pem.substr(0, 100), SEC_ERROR_INPUT_LEN, cert.substr(0, 51)},
        {"a chain without its last END", pem + head(pem, 14), SEC_ERROR_INPUT_LEN,
         cert + cert.substr(0, 13 * 48)},
        {"BEGIN inside a block", head(pem, 3) + pem, SEC_ERROR_INPUT_LEN, cert.substr(0, 96)},
        {"END first", "-----END X-----\nZm9v\n", SEC_ERROR_INPUT_LEN, ""},
        {"a dash line that is no armour", "-----BEGINS-----\nZm9v\n", succeeds, "foo"},
        {"a chain", pem + pem, succeeds, cert + cert},
        {"a certificate and its key", pem + "\n" + armoured("PRIVATE KEY", key), succeeds,
         cert + key},
        // encode64 -w takes any label: armour lines longer than a piece.
        {"a label longer than a piece, around nothing", armoured(std::string(5000, 'L'), ""),
         succeeds, ""},
        {"encode64 -w c of nothing", "-----BEGIN CERTIFICATE-----\n\r\n-----END CERTIFICATE-----\n",
         succeeds, ""},
        // Inside a block's body every line but a blank one counts.
        {"a body line with a '-'", with_line(pem, 5, "-" + body5.substr(1)), SEC_ERROR_BAD_DATA,
         cert.substr(0, 144)},
        {"a blank inside a body line",
         with_line(pem, 5, body5.substr(0, 10) + " " + body5.substr(10)), SEC_ERROR_BAD_DATA,
         cert.substr(0, 144)},
        {"text after a body line", with_line(pem, 5, body5.substr(0, 64) + " # x\r\n"),
         SEC_ERROR_BAD_DATA, cert.substr(0, 144)},
        {"a blank line in the body", with_line(pem, 5, " \r\n" + body5), succeeds, cert},
        {"an encrypted key's headers",
         "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00FF\n\n" +
             reference_encoding(key) + "-----END RSA PRIVATE KEY-----\n",
         succeeds, key},
        {"OpenPGP's headers",
         "-----BEGIN PGP MESSAGE-----\nVersion: GnuPG v2\nComment: a key\n\n" +
             reference_encoding(key) + "-----END PGP MESSAGE-----\n",
         succeeds, key},
        // Text with something in it must decode to something.
        {"a URL-safe value", "PD94bWwgdmVyc2lvbj0iMS4wIj8-\n", SEC_ERROR_BAD_DATA, ""},
        {"JSON's escaped slash", "{\"key\": \"YWJj\\/ZGVm\"}\n", SEC_ERROR_BAD_DATA, ""},
        {"a quoted .env value", "PASSWORD=\"aGVsbG8=\"\n", SEC_ERROR_BAD_DATA, ""},
        {"an indented PEM", "  -----BEGIN X-----\n  Zm9v\n  -----END X-----\n", SEC_ERROR_BAD_DATA,
         ""},
        {"UTF-16", std::string("\xff\xfeZ\0m\0009\0v\0\r\0\n\0", 14), SEC_ERROR_BAD_DATA, ""},
        {"a Kubernetes Secret",
         "apiVersion: v1\nkind: Secret\nmetadata:\n  name: db\ndata:\n  password: aGVsbG8=\n",
         SEC_ERROR_BAD_DATA, ""},
    };
    for (const row &r : rows) {
        const pumped result = decode_text(r.text);
        EXPECT_EQ(result.status == 0, r.error == succeeds) << r.what;
        if (r.error != succeeds) {
            EXPECT_EQ(result.error, r.error) << r.what;
        }
        EXPECT_TRUE(same_bytes(result.output, r.bytes)) << r.what;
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
    // The read that tops up a first piece after its byte-order mark fails.
    const pumped result = run_pump(
        pump_decode, failing_reader("\xef\xbb\xbf" + std::string(5000, 'A') + "\n", 1, 4095));
    EXPECT_EQ(result.error, SEC_ERROR_IO);
    EXPECT_TRUE(same_bytes(result.output, ""));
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
