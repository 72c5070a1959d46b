// decode64's reason lines: each failure of the text says where and why, in
// a line before the lossage line, which stays as it was.
#include "tools.h"

#include <gtest/gtest.h>
#include <secerr.h>

namespace
{
// One decode64 failure case: its input, the reason line expected before the lossage line, and the
// error that lossage line carries, SEC_ERROR_BAD_DATA unless a row names another (some name 0).
struct failure_row {
    const char *name;
    std::string input;
    std::string reason; // the reason line
    int error = SEC_ERROR_BAD_DATA;
};

// The body is placed as it is, so it must end in its own line break for the END line to begin a
// line.
std::string pem(const std::string &label, const std::string &body)
{
    return "-----BEGIN " + label + "-----\n" + body + "-----END " + label + "-----\n";
}
} // namespace

TEST(Decode64, FailuresSayWhereAndWhy)
{
    const std::string cert = pem("CERTIFICATE", reference_encoding(random_bytes(100, 7)));
    const std::string pgp = "-----BEGIN PGP MESSAGE-----\n\n";
    // clang-format off
    const failure_row rows[] = {
        {"a character that is not Base64", cert.substr(0, 28) + "Zm9v\nQUJD-UJD\n", reason("-", 3, reasons::not_base64, '-', 5L)},
        {"a blank inside a line", cert.substr(0, 28) + "Zm9v\nQUJD UJD\n", reason("-", 3, reasons::not_base64, ' ', 5L)},
        {"a byte that is no character", cert.substr(0, 28) + "Zm9v\nQUJD\x80UJD\n", reason("-", 3, reasons::byte_not_base64, 0x80, 5L)},
        {"a block cut short", "\n" + cert.substr(0, 100), reason("-", 4, reasons::cut_short, "CERTIFICATE", 2L), SEC_ERROR_INPUT_LEN},
        {"BEGIN inside a block", cert.substr(0, 28) + cert, reason("-", 2, reasons::begin_in_block, "CERTIFICATE", 1L), SEC_ERROR_INPUT_LEN},
        {"END with no BEGIN", "Zm9v\n-----END X-----\n", reason("-", 2, reasons::end_without_begin), SEC_ERROR_INPUT_LEN},
        {"a signed message with no signature", "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nHi\n", reason("-", 4, reasons::no_signature, 1L), SEC_ERROR_INPUT_LEN},
        {"text before a body", "-----BEGIN X-----\n# key\nZm9v\n-----END X-----\n", reason("-", 2, reasons::no_header, "X"), SEC_ERROR_BAD_DATA},
        {"'=' inside the Base64", "Zm9v\nZg==Zg==\n", reason("-", 2, reasons::pad_inside), 0},
        {"one character left over", "Zm9v\na\n\n", reason("-", 3, reasons::one_left_over), 0},
        {"a checksum that does not match", pgp + "Zm9vYg==\n=czTe\n-----END PGP MESSAGE-----\n", reason("-", 4, reasons::bad_checksum)},
        {"Base64 after the checksum", pgp + "Zm9vYmFy\n=czTe\nZm9v\n", reason("-", 5, reasons::after_checksum)},
        {"Base64 after text after Base64", "Zm9v\nLabel:\nYmFy\n", reason("-", 3, reasons::base64_after_text)},
        {"text after a CR", "Zm9v\r--\nYmFy\n", reason("-", 1, reasons::text_after_cr)},
        {"text after a NUL", std::string("Zm9v\0--\nYmFy\n", 13), reason("-", 1, reasons::text_after_nul)},
        {"a value after a block", cert + "aGVsbG8gd29ybGQgZm9vYmFy\n", reason("-", 6, reasons::value_beside_armour)},
        {"a value before a block", "a1b2\naGVsbG8gd29ybGQgZm9vYmFy\n" + cert, reason("-", 2, reasons::value_beside_armour)},
        {"BEGIN after plain text decoded", reference_encoding(random_bytes(20000, 8)) + cert, reason("-", 418, reasons::begin_after_plain)},
        {"nothing that is Base64", "hello, world\n", reason("-", 1, reasons::nothing_base64)},
        {"a YAML manifest", "kind: Secret\ndata:\n  name: db\n", reason("-", 1, reasons::nothing_base64)},
        {"URL-safe Base64", "\nPD94bWwgdmVyc2lvbj0iMS4wIj8-\n", reason("-", 2, reasons::url_safe)},
        {"indented Base64", "  Zm9vYmFy\n", reason("-", 1, reasons::indented)},
        {"quoted Base64", "PASSWORD=\"aGVsbG8=\"\n", reason("-", 1, reasons::quoted)},
        {"UTF-16", std::string("\xff\xfeZ\0m\0009\0v\0\r\0\n\0", 14), reason("-", 1, reasons::utf16)},
    };
    // clang-format on
    for (const failure_row &r : rows) {
        // Names the row in any failure, since all rows share one test.
        SCOPED_TRACE(row_trace("decode64", r.name, {}, r.input));
        const run_result result = run_tool(decode64_path, "decode64", {}, r.input);
        // Every row must end with status 255.
        EXPECT_EQ(result.status, 255);
        // Standard error must hold exactly the reason line followed by the unchanged lossage line,
        // with nothing else.
        EXPECT_EQ(result.err, r.reason + lossage("decode64", r.error, 0));
    }
}

// A bundle of 4,000 lines with one damaged line in its middle, from a file
// and from standard input.
TEST(Decode64, ReasonLinesPointAtTheLine)
{
    // Whole blocks are added until the size reaches 240,000 bytes, so the bundle ends on an END
    // line; seed 9 makes every block the same.
    std::string bundle;
    while (bundle.size() < 4000 * 60)
        bundle += pem("CERTIFICATE", reference_encoding(random_bytes(793, 9)));
    const size_t line_2001 = [&] {
        size_t at = 0;
        for (int line = 1; line < 2001; ++line)
            at = bundle.find('\n', at) + 1;
        return at;
    }();
    // The damage must fall in Base64, not on a BEGIN or END line, or the reason would differ.
    ASSERT_NE(bundle.compare(line_2001, 5, "-----"), 0) << "line 2001 is a body line";
    // Offset 9 is the tenth character, the column 10 the reason line must report.
    bundle[line_2001 + 9] = '.';
    temp_dir dir;
    write_file(dir.file("bundle.pem"), bundle);
    const run_result from_file = run_tool(decode64_path, "decode64", {"-i", dir.file("bundle.pem")});
    // Read from a file, the reason line names that file's path.
    EXPECT_EQ(from_file.err, reason(dir.file("bundle.pem"), 2001, reasons::not_base64, '.', 10L) +
                                 lossage("decode64", SEC_ERROR_BAD_DATA, 0));
    // Read from standard input, the same line is named "-" and counted the same.
    const run_result from_stdin = run_tool(decode64_path, "decode64", {}, bundle);
    EXPECT_EQ(from_stdin.err, reason("-", 2001, reasons::not_base64, '.', 10L) +
                                  lossage("decode64", SEC_ERROR_BAD_DATA, 0));
}
