// decode64 as a user runs it, and round trips through both programs.
#include "streams.h"
#include "tools.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST(Decode64, CommandLineTable)
{
    temp_dir dir;
    write_file(dir.file("data.b64"), "YmFy\n");
    // One line of 8191 characters, read in pieces of 4095, 4095 and 1: a bad
    // character anywhere rejects the line whole, and fails the run once some
    // of it has reached the decoder.
    auto long_line_bad_at = [](size_t column) {
        std::string line = std::string(4095, 'A') + std::string(4095, '/') + "A\n";
        line[column - 1] = '*';
        return line;
    };
    // clang-format off
    const tool_row rows[] = {
        {.name = "plain", .input = "Zm9vYmFy\n", .out = "foobar"},
        {.name = "empty input"},
        {.name = "-i", .args = {"-i", dir.file("data.b64")}, .input = "Zm9v\n", .out = "bar"},
        {.name = "-d, the habit of base64 -d", .args = {"-d", "-i", dir.file("data.b64")}, .out = "bar"},
        {.name = "a long line, bad in its first piece",
         .input = long_line_bad_at(4095) + "Zm9v\n", .out = "foo"},
        {.name = "a long line, bad after its first piece was fed",
         .input = long_line_bad_at(4096) + "Zm9v\n", .err = reason("-", 1, reasons::not_base64, '*', 4096L) + lossage("decode64", -8190, 0), .status = 255},
        {.name = "a long value after a key",
         .input = "key: " + std::string(8000, 'A') + "\nZm9v\n", .out = "foo"},
        // Blanks filling the first piece feed nothing; one character before them does.
        {.name = "blanks filling the first piece",
         .input = std::string(5000, ' ') + "QUJD\nZm9v\n", .out = "foo"},
        {.name = "one character before the blanks",
         .input = "Q" + std::string(4094, ' ') + "QUJD\nZm9v\n", .err = reason("-", 1, reasons::not_base64, ' ', 4095L) + lossage("decode64", -8190, 0), .status = 255},
        // Blanks and tabs ending a line are ignored, as is a byte-order mark
        // starting a line (files joined with cat).
        {.name = "trailing blanks and tabs", .input = "Zm9v \r\nYmFy\t\n", .out = "foobar"},
        {.name = "byte-order marks",
         .input = "\xef\xbb\xbfZm9v\n\xef\xbb\xbfYmFy\nYmF6\n", .out = "foobarbaz"},
        {.name = "a byte-order mark before 4095 characters",
         .input = "\xef\xbb\xbf" + std::string(4094, 'A') + "-\nZm9v\n", .out = "foo"},
        {.name = "a partial mark, first byte", .input = "Q\xbb\xbfZm9v\nYmFy\n", .out = "bar"},
        // only the whole
        // mark is one
        {.name = "a partial mark, second byte", .input = "\xefQ\xbfZm9v\nYmFy\n", .out = "bar"},
        {.name = "a partial mark, third byte", .input = "\xef\xbbQZm9v\nYmFy\n", .out = "bar"},
        // Encodings one after another decode one after another, but not within a line.
        {.name = "encodings on lines one after another", .input = "Zg==\nZm8=\n", .out = "ffo"},
        {.name = "encodings within one line",
         .input = "Zg==Zg==\n", .err = reason("-", 1, reasons::pad_inside) + lossage("decode64", 0, 0), .status = 255},
        // The library judges what is left: a lone character cannot end the text.
        {.name = "a lone last character",
         .input = "Zm9v\na\n", .out = "foo", .err = reason("-", 2, reasons::one_left_over) + lossage("decode64", 0, 0), .status = 255},
    };
    // clang-format on
    check_rows(decode64_path, "decode64", rows);
}

TEST(Decode64, ToolNameIsCutAtSlashOnly)
{
    const std::pair<std::string, std::string> rows[] = {
        {"bin/tool", "tool"}, {"dir\\tool", "dir\\tool"}, {"a/b\\c", "b\\c"}, {"plain", "plain"}};
    for (const auto &[argv0, tool] : rows)
        EXPECT_EQ(run_tool(decode64_path, argv0, {"-h"}).err, usage_head(tool)) << argv0;

    // argv[0] alone, no argument after it, names the tool all the same.
    run_request alone;
    alone.path = decode64_path;
    alone.argv = {"/usr/local/bin/tool"};
    alone.input_path = "/";
    EXPECT_EQ(run_program(alone).err, read_failure("tool", "standard input", EISDIR));

    if (emulated())
        GTEST_SKIP() << "an emulated program always has an argv[0]";
    run_request request;
    request.path = decode64_path;
    request.empty_argv = true;
    request.input_path = "/";
    const run_result result = run_program(request);
    EXPECT_EQ(result.err, read_failure("decode64", "standard input", EISDIR));
    EXPECT_EQ(result.status, 255);
}

TEST(Decode64, SkipsArmourHeadersBlankAndLongLines)
{
    const std::string bytes = random_bytes(5000);
    std::string flat = reference_encoding(bytes);
    flat.erase(std::remove(flat.begin(), flat.end(), '\r'), flat.end());
    flat.erase(std::remove(flat.begin(), flat.end(), '\n'), flat.end());
    const std::string text = "-----BEGIN PRIVATE THING-----\n"
                             "Proc-Type: 4,ENCRYPTED\n"
                             "\r\n" +
                             flat + "\r\n\n-----END PRIVATE THING-----\n";
    const run_result result = run_tool(decode64_path, "decode64", {}, text);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, bytes);
}

TEST(Decode64, WriteErrorsFailWithOneLossageLine)
{
    const std::string text = reference_encoding(random_bytes(1 << 20));
    for (int errno_expected : {28, 9, 32}) {
        if (errno_expected == 28 && !have_dev_full())
            continue;
        run_request request;
        request.path = decode64_path;
        request.argv = {"decode64"};
        request.input = text;
        request.output_path = errno_expected == 28 ? "/dev/full" : "";
        request.close_stdout = errno_expected == 9;
        request.broken_pipe = errno_expected == 32;
        const run_result result = run_program(request);
        EXPECT_EQ(result.status, 255) << errno_expected;
        EXPECT_EQ(result.err, write_failure("decode64", "standard output", errno_expected));
    }
    if (!have_dev_full())
        std::printf("no /dev/full here: the full-device row was not run\n");
}

TEST(RoundTrip, EncodeThenDecodeGivesBackEveryByte)
{
    temp_dir dir;
    for (size_t size : {0u, 1u, 2u, 3u, 48u, 4095u, 4096u, 4097u, 65536u, 3u << 20}) {
        const std::string bytes = random_bytes(size, static_cast<unsigned>(size));
        write_file(dir.file("in"), bytes);
        for (const std::string armour : {"", "-w c"}) {
            const std::string command = shell_command(encode64_path) + " " + armour + " -i " +
                                        shell_quoted(dir.file("in")) + " | " +
                                        shell_command(decode64_path) + " -o " +
                                        shell_quoted(dir.file("back"));
            const run_result result = run_shell(command);
            EXPECT_EQ(result.status, 0) << size << armour;
            EXPECT_TRUE(same_bytes(read_file(dir.file("back")), bytes)) << size << armour;
        }
    }
}
