// The line filter and the decoding pump on in-memory streams.
#include "line_classifier.h"
#include "process.h"
#include "pump_decode.h"
#include "streams.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <secerr.h>
#include <secport.h>
#include <vector>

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
            const unsigned char *step = skip_kept(buffer, step_stop);
            const unsigned char *plain = skip_kept_bytewise(buffer, plain_stop);
            ASSERT_EQ(step - buffer, plain - buffer) << "byte " << value << " at " << at;
            ASSERT_EQ(step_stop, plain_stop) << "byte " << value << " at " << at;
        }
    }
}

namespace
{
// A text and what decoding it gives: the bytes written, whole or before the
// failure, and the library error code of a failure.
struct text_row {
    const char *what;
    std::string text;
    std::string bytes;
    std::optional<int> error = std::nullopt; // none: the text decodes
};

void check_text_rows(const std::vector<text_row> &rows)
{
    for (const text_row &row : rows) {
        const pumped result = decode_text(row.text);
        EXPECT_EQ(result.status == 0, !row.error) << row.what;
        if (row.error) {
            EXPECT_EQ(result.error, *row.error) << row.what;
        }
        EXPECT_TRUE(same_bytes(result.output, row.bytes)) << row.what;
    }
}

constexpr int bad_data = SEC_ERROR_BAD_DATA, cut_short = SEC_ERROR_INPUT_LEN;
} // namespace

TEST(PumpDecode, PlainText)
{
    // clang-format off
    check_text_rows({
        {.what = "empty", .text = "", .bytes = ""},
        {.what = "blank lines only", .text = "\n\r\n \t\n  ", .bytes = ""},
        {.what = "a blank line longer than a piece",
         .text = std::string(5000, ' ') + "\n", .bytes = ""},
        {.what = "a word after a piece of blanks",
         .text = std::string(5000, ' ') + "word\n", .bytes = "", .error = bad_data},
        {.what = "one line", .text = "Zm9vYmFy\r\n", .bytes = "foobar"},
        {.what = "two lines", .text = "Zm9v\nYmFy\n", .bytes = "foobar"},
        {.what = "text before", .text = "Header: value\n\nZm9vYmFy\n", .bytes = "foobar"},
        {.what = "trailing blanks", .text = "Zm9v \nYmFy\t\n", .bytes = "foobar"},
        {.what = "an indented line before", .text = " Zm9v\nYmFy\n", .bytes = "bar"},
        {.what = "no final line break", .text = "Zm9vYmFy", .bytes = "foobar"},
        {.what = "a NUL after the line",
         .text = std::string("Zm9v\0\nYmFy\0", 11), .bytes = "foobar"},
        {.what = "blanks and NULs after a CR",
         .text = std::string("Zm9v\r \0\r\nYmFy\n", 14), .bytes = "foobar"},
        {.what = "a lone character",
         .text = "a\n", .bytes = "", .error = 0}, // the library rejects the ending {.what = "a lone last character", .text = "Zm9v\na\n", .bytes = "foo", .error = 0},
        // A full buffer that ends in the line's LF ends the line.
        {.what = "4094 characters",
         .text = std::string(4094, 'A') + "\nAA\n", .bytes = std::string(3072, '\0')},
        {.what = "a dash line that is no armour",
         .text = "-----BEGINS-----\nZm9v\n", .bytes = "foo"},
        // Text with something in it must decode to something.
        {.what = "a URL-safe value",
         .text = "PD94bWwgdmVyc2lvbj0iMS4wIj8-\n", .bytes = "", .error = bad_data},
        {.what = "JSON's escaped slash",
         .text = "{\"key\": \"YWJj\\/ZGVm\"}\n", .bytes = "", .error = bad_data},
        {.what = "a quoted .env value",
         .text = "PASSWORD=\"aGVsbG8=\"\n", .bytes = "", .error = bad_data},
        {.what = "UTF-16",
         .text = std::string("\xff\xfeZ\0m\0009\0v\0\r\0\n\0", 14), .bytes = "", .error = bad_data},
        {.what = "a Kubernetes Secret",
         .text = "apiVersion: v1\nkind: Secret\ndata:\n  password: aGVsbG8=\n", .bytes = "", .error = bad_data},
    });
    // clang-format on
}

TEST(PumpDecode, PlainTextIsOneRun)
{
    const std::string value = reference_encoding(random_bytes(900, 23));
    const std::string line5 = head(value, 5).substr(head(value, 4).size());
    // clang-format off
    check_text_rows({
        // Plain text is one run; padding alone on a line only completes a group.
        {.what = "padding on its own line", .text = "Zm9vYg\n==\n", .bytes = "foob"},
        {.what = "padding on its own line, then more", .text = "Zm9vYg\n==\nYmFy\n", .bytes = "foobbar"},
        {.what = "one '=' completing a block's group",
         .text = "-----BEGIN X-----\nZm9vYmE\n=\n-----END X-----\n", .bytes = "fooba"},
        {.what = "uuencode's base64 ending",
         .text = "begin-base64 644 f\nZm9v\n====\n", .bytes = "foo"},
        {.what = "a mail's closing boundary",
         .text = "Content-Type: x\n\nZm9v\n--b--\n", .bytes = "foo"},
        {.what = "two values with labels",
         .text = "first:\nZm9v\nsecond:\nYmFy\n", .bytes = "", .error = bad_data},
        {.what = "two MIME parts",
         .text = "\naGVsbG8=\n--b\nContent-Type: x\n\nd29ybGQ=\n--b--\n", .bytes = "", .error = bad_data},
        {.what = "a damaged line in plain Base64",
         .text = with_line(value, 5, "-" + line5.substr(1)), .bytes = "", .error = bad_data},
        {.what = "a title's underline", .text = "A title\n=====\nZm9v\n", .bytes = "foo"},
        // Nothing after a CR or NUL is lost; a NUL that starts a line is text.
        {.what = "text after a CR", .text = "Zm9v\rYmFy\n", .bytes = "", .error = bad_data},
        {.what = "CR-only line ends",
         .text = "aGVsbG8K\rd29ybGQK\r", .bytes = "", .error = bad_data},
        {.what = "1700 zero bytes",
         .text = std::string(1700, '\0'), .bytes = "", .error = bad_data},
        {.what = "4096 zero bytes",
         .text = std::string(4096, '\0'), .bytes = "", .error = bad_data},
        // A byte-order mark at the start of any line is skipped.
        {.what = "a byte-order mark after the first line",
         .text = "Zm9v\n\xef\xbb\xbfYmFy\n", .bytes = "foobar"},
        {.what = "a byte-order mark alone", .text = "\xef\xbb\xbf", .bytes = ""},
        // Every line is judged, the last too.
        {.what = "4095 dashes without a LF",
         .text = std::string(4095, '-'), .bytes = "", .error = bad_data},
        {.what = "8190 dashes without a LF",
         .text = std::string(8190, '-'), .bytes = "", .error = bad_data},
    });
    // clang-format on
}

namespace
{
// A certificate and a key, their PEM blocks, and the lines of the block.
struct pem_sample {
    std::string cert = random_bytes(793, 21), key = random_bytes(1217, 22);
    std::string pem = armoured("CERTIFICATE", cert);
    std::string body1 = head(pem, 2).substr(head(pem, 1).size());
    std::string body5 = head(pem, 5).substr(head(pem, 4).size());
};
} // namespace

TEST(PumpDecode, ArmourBlocks)
{
    const pem_sample sample;
    const auto &[cert, key, pem, body1, body5] = sample;
    // clang-format off
    check_text_rows({
        {.what = "armoured",
         .text = "-----BEGIN X-----\nZm9vYmFy\r\n-----END X-----\n", .bytes = "foobar"},
        {.what = "a chain", .text = pem + pem, .bytes = cert + cert},
        {.what = "a certificate and its key",
         .text = pem + "\n" + armoured("PRIVATE KEY", key), .bytes = cert + key},
        {.what = "a label longer than a piece, around nothing",
         .text = armoured(std::string(5000, 'L'), ""), .bytes = ""},
        {.what = "encode64 -w c of nothing",
         .text = "-----BEGIN CERTIFICATE-----\n\r\n-----END CERTIFICATE-----\n", .bytes = ""},
        {.what = "an indented PEM",
         .text = "  -----BEGIN X-----\n  Zm9v\n  -----END X-----\n", .bytes = "", .error = bad_data},
    });
    // clang-format on
}

TEST(PumpDecode, ArmourLinesPairUp)
{
    const pem_sample sample;
    const auto &[cert, key, pem, body1, body5] = sample;
    const std::string long_begin = "-----BEGIN " + std::string(4079, 'L') + "-----";
    // clang-format off
    check_text_rows({
        // Armour lines pair up: a block cut short, or lines lost around it.
        {.what = "the first three lines",
         .text = head(pem, 3), .bytes = cert.substr(0, 96), .error = cut_short},
        {.what = "cut inside a line",
         .text = pem.substr(0, 100), .bytes = cert.substr(0, 51), .error = cut_short},
        {.what = "a chain without its last END",
         .text = pem + head(pem, 14), .bytes = cert + cert.substr(0, 13 * 48), .error = cut_short},
        {.what = "BEGIN inside a block",
         .text = head(pem, 3) + pem, .bytes = cert.substr(0, 96), .error = cut_short},
        {.what = "END first", .text = "-----END X-----\nZm9v\n", .bytes = "", .error = cut_short},
        {.what = "a BEGIN of 4095 characters without a LF",
         .text = pem + long_begin, .bytes = cert, .error = cut_short},
    });
    // clang-format on
}

TEST(PumpDecode, EveryBodyLineCounts)
{
    const pem_sample sample;
    const auto &[cert, key, pem, body1, body5] = sample;
    // clang-format off
    check_text_rows({
        // Inside a block's body every line but a blank one counts.
        {.what = "a body line with a '-'",
         .text = with_line(pem, 5, "-" + body5.substr(1)), .bytes = cert.substr(0, 144), .error = bad_data},
        {.what = "a damaged first body line",
         .text = with_line(pem, 2, "-" + body1.substr(1)), .bytes = "", .error = bad_data},
        {.what = "a blank inside a body line",
         .text = with_line(pem, 5, body5.substr(0, 10) + " " + body5.substr(10)), .bytes = cert.substr(0, 144), .error = bad_data},
        {.what = "text after a body line",
         .text = with_line(pem, 5, body5.substr(0, 64) + " # x\r\n"), .bytes = cert.substr(0, 144), .error = bad_data},
        {.what = "text after a CR in a body line",
         .text = with_line(pem, 5, body5.substr(0, 64) + "\rx\n"), .bytes = cert.substr(0, 144), .error = bad_data},
        {.what = "a blank line in the body",
         .text = with_line(pem, 5, " \r\n" + body5), .bytes = cert},
        // Before the body, a header holds a ':' or starts with a blank.
        {.what = "an encrypted key's headers",
         .text = "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: " "AES-128-CBC,00FF\n  continued\n\tcontinued\n\n" + reference_encoding(key) + "-----END RSA PRIVATE KEY-----\n", .bytes = key},
        {.what = "a comment before the body",
         .text = "-----BEGIN X-----\n# comment\nZm9v\n-----END X-----\n", .bytes = "", .error = bad_data},
    });
    // clang-format on
}

TEST(PumpDecode, TextAroundBlocksIsCommentary)
{
    const pem_sample sample;
    const auto &[cert, key, pem, body1, body5] = sample;
    const std::string plain = reference_encoding(random_bytes(20000, 24));
    // clang-format off
    check_text_rows({
        // Armour wins: text around blocks is commentary.
        {.what = "s_client's report",
         .text = "CONNECTED(00000003)\ndepth=0\n---\nCertificate chain\n 0 s:CN = x\n" + pem + "---\nDONE\nclosed\n", .bytes = cert},
        {.what = "x509 -hash", .text = "a1b2c3d4\n" + pem, .bytes = cert},
        {.what = "x509 -serial", .text = "serial=0123456789ABCDEF01234567\n" + pem, .bytes = cert},
        {.what = "x509 -modulus",
         .text = "Modulus=" + std::string(512, 'C') + "\n" + pem, .bytes = cert},
        {.what = "a mail's signature after",
         .text = "Here it is:\n\n" + pem + "\nThanks\nJohn\n", .bytes = cert},
        {.what = "a terminal log", .text = "$ cat c.pem\n" + pem + "$ exit\nexit\n", .bytes = cert},
        {.what = "an SSH-signed tag",
         .text = "object 0a1b\ntype commit\ntag v1\n\nRelease\n-----BEGIN SSH " "SIGNATURE-----\nZm9vYmFy\n-----END SSH SIGNATURE-----\n", .bytes = "foobar"},
        {.what = "curl's cacert.pem",
         .text = "##\n## Bundle of CA Root Certificates\n##\n\nOne CA\n======\n" + pem + "\nTwo CA\n======\n" + pem, .bytes = cert + cert},
        {.what = "a second file's byte-order mark",
         .text = pem + "\xef\xbb\xbf" + pem, .bytes = cert + cert},
        // A value beside the armour is never lost.
        {.what = "a value after a PEM",
         .text = pem + "aGVsbG8gd29ybGQgZm9vYmFy\n", .bytes = cert, .error = bad_data},
        {.what = "a value before a PEM",
         .text = "aGVsbG8gd29ybGQgZm9vYmFy\n" + pem, .bytes = "", .error = bad_data},
        {.what = "plain text past the hold, then a PEM",
         .text = plain + pem, .bytes = random_bytes(20000, 24), .error = bad_data},
    });
    // clang-format on
}

TEST(PumpDecode, OpenPgpArmour)
{
    const std::string pgp = "-----BEGIN PGP MESSAGE-----\n\n";
    // clang-format off
    check_text_rows({
        // OpenPGP armour: the checksum line is checked, not decoded.
        {.what = "OpenPGP armour",
         .text = "-----BEGIN PGP MESSAGE-----\nVersion: GnuPG v2\n\nZm9v\nYmFy\n=czTe\n\n-----END " "PGP MESSAGE-----\n", .bytes = "foobar"},
        {.what = "OpenPGP armour without its checksum",
         .text = pgp + "Zm9vYg==\n-----END PGP MESSAGE-----\n", .bytes = "foob"},
        {.what = "a checksum line in other armour",
         .text = "-----BEGIN X-----\nZm9vYmFy\n=czTe\n-----END X-----\n", .bytes = "foobar", .error = 0},
        {.what = "a checksum that does not match",
         .text = pgp + "Zm9vYg==\n=czTe\n-----END PGP MESSAGE-----\n", .bytes = "foob", .error = bad_data},
        {.what = "Base64 after the checksum",
         .text = pgp + "Zm9vYmFy\n=czTe\nZm9v\n-----END PGP MESSAGE-----\n", .bytes = "foobar", .error = bad_data},
        {.what = "a clear-signed message",
         .text = "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nHello\n- -----BEGIN " "X-----\n-----BEGIN PGP SIGNATURE-----\n\nZm9vYmFy\n=czTe\n-----END PGP " "SIGNATURE-----\n", .bytes = "foobar"},
        {.what = "a clear-signed message cut short",
         .text = "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nZm9v\n", .bytes = "", .error = cut_short},
    });
    // clang-format on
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
    // clang-format off
    check_text_rows({
        {.what = "whole", .text = flat + "\n", .bytes = bytes},
        {.what = "behind a prefix",
         .text = "data:image/png;base64," + flat + "\nZm9v\n", .bytes = "foo"},
        {.what = "blanks ending the first piece",
         .text = flat.substr(0, 4092) + "   \n", .bytes = bytes.substr(0, 3069)},
        {.what = "blanks across the pieces",
         .text = flat.substr(0, 4094) + "  \n", .bytes = bytes.substr(0, 3070)},
        {.what = "blanks after the first piece", .text = flat + " \t\n", .bytes = bytes},
        {.what = "a CR early",
         .text = flat.substr(0, 100) + "\r" + flat.substr(101) + "\n", .bytes = "", .error = bad_data},
        {.what = "text after a CR in the second piece",
         .text = flat + "\rx\n", .bytes = "", .error = bad_data},
        // Held pieces of a line that proves text are taken back; fed ones fail the run.
        {.what = "text right after blanks that end the first piece",
         .text = flat.substr(0, 4093) + "  QUJD\n", .bytes = "", .error = bad_data},
        {.what = "text after blanks across the pieces",
         .text = flat.substr(0, 4094) + "  QUJD\n", .bytes = "", .error = bad_data},
        {.what = "impure after 5000 characters",
         .text = spoiled + "\n", .bytes = "", .error = bad_data},
        {.what = "impure after 5000 characters of a body",
         .text = "-----BEGIN X-----\n" + spoiled + "\n-----END X-----\n", .bytes = bytes.substr(0, 3069), .error = bad_data},
    });
    // clang-format on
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
