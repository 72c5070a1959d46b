// encode64 as a user runs it: real processes, exact bytes, exit status.
#include "tools.h"

#include <algorithm>
#include <gtest/gtest.h>

// Each row runs encode64 once with its arguments and standard input, and check_rows compares the
// output, the error text and the exit status; a status of 255 is main returning -1.
TEST(Encode64, CommandLineTable)
{
    temp_dir dir;
    // File a holds "foo" and file b holds "foobar", so "the last -i" row gets Zm9vYmFy (foobar)
    // only if the second -i replaces the first.
    write_file(dir.file("a"), "foo");
    write_file(dir.file("b"), "foobar");
    // keep_label prints this exact message for any byte below 0x20 or equal to 0x7f, before it
    // copies the label or writes anything.
    const std::string bad_label = said("encode64", texts::control_character);
    // clang-format off
    const tool_row rows[] = {
        {.name = "plain", .input = "hi", .out = "aGk=\r\n"},
        {.name = "empty input", .out = "\r\n"},
        {.name = "-w c",
         .args = {"-w", "c"}, .input = "hello", .out = "-----BEGIN CERTIFICATE-----\naGVsbG8=\r\n-----END CERTIFICATE-----\n"},
        {.name = "-w C is no shortcut",
         .args = {"-w", "C"}, .input = "hi", .out = "-----BEGIN C-----\naGk=\r\n-----END C-----\n"},
        {.name = "-wcert",
         .args = {"-wcert"}, .input = "hi", .out = "-----BEGIN cert-----\naGk=\r\n-----END cert-----\n"},
        {.name = "an empty label",
         .args = {"-w", ""}, .input = "hi", .out = "-----BEGIN -----\naGk=\r\n-----END -----\n"},
        {.name = "the last -w",
         .args = {"-w", "x", "-w", "y"}, .out = "-----BEGIN y-----\n\r\n-----END y-----\n"},
        // A label is one line of printable text: bytes from 0x20 to 0x7E, and from 0x80 up.
        {.name = "printable bytes and bytes from 0x80 up",
         .args = {"-w", " ~\x80\xff"}, .out = "-----BEGIN  ~\x80\xff-----\n\r\n-----END  ~\x80\xff-----\n"},
        {.name = "a label with line breaks",
         .args = {"-w", "X-----\nQUJD\n-----BEGIN Y"}, .input = "hi", .err = bad_label, .status = 255},
        {.name = "a label with 0x1f",
         .args = {"-w", "\x1f"}, .input = "hi", .err = bad_label, .status = 255},
        {.name = "a label with 0x7f",
         .args = {"-w", "\x7f"}, .input = "hi", .err = bad_label, .status = 255},
        {.name = "the last -i",
         .args = {"-i", dir.file("a"), "-i", dir.file("b")}, .out = "Zm9vYmFy\r\n"},
        // An input that cannot be read at all: not even the BEGIN line is written.
        {.name = "a folder as input, armoured",
         .args = {"-w", "c", "-i", dir.path}, .err = read_failure("encode64", "\"" + dir.path + "\"", EISDIR), .status = 255},
        {.name = "-w without its label", .args = {"-w"}, .err = misread("encode64", texts::needs_label), .status = 255},
    };
    // clang-format on
    check_rows(encode64_path, "encode64", rows);
}

TEST(Encode64, ToolNameIsTheLastPathComponent)
{
    const std::pair<std::string, std::string> rows[] = {
        {"/usr/local/bin/tool", "tool"},
        {"dir\\tool.exe", "tool.exe"},
        {"a\\b/c", "c"},
        {"a/b\\c", "b\\c"},
        {"plain", "plain"},
    };
    for (const auto &[argv0, tool] : rows) {
        // "bare" is an unexpected argument, so the run stops in command_line_understood, and the
        // message carries whatever name the cut made of argv[0].
        const run_result result = run_tool(encode64_path, argv0, {"bare"});
        EXPECT_EQ(result.err, misread(tool, texts::unexpected_argument, "bare")) << argv0;
    }
    // argv[0] alone, no argument after it, names the tool all the same.
    run_request alone;
    alone.path = encode64_path;
    alone.argv = {"/usr/local/bin/tool"};
    // Input taken from "/" makes reading standard input fail with EISDIR, which shows the tool
    // name when argv[0] is the only argument.
    alone.input_path = "/";
    EXPECT_EQ(run_program(alone).err, read_failure("tool", "standard input", EISDIR));

    if (emulated())
        GTEST_SKIP() << "an emulated program always has an argv[0]";
    run_request request;
    request.path = encode64_path;
    // With no argv[0] at all, tool_name falls back to "encode64", the default that main passes it.
    request.empty_argv = true;
    request.argv = {};
    request.input_path = "/";
    const run_result result = run_program(request);
    EXPECT_EQ(result.err, read_failure("encode64", "standard input", EISDIR));
    EXPECT_EQ(result.status, 255);
}

TEST(Encode64, WriteErrorsFailWithOneLossageLine)
{
    // output_path redirects standard output, close_stdout starts the program with that descriptor
    // closed, and broken_pipe makes the reader go away early; each leads to the errno named in
    // err.
    struct row {
        std::vector<std::string> args;
        std::string output_path;
        bool close_stdout;
        std::string input, err;
        bool broken_pipe = false;
    };
    // One MiB of input gives far more Base64 than a stdio buffer holds, so writes fail while
    // pumping, whereas "hi" fails only when the output is flushed.
    const std::string big(1 << 20, 'x');
    const row rows[] = {
        {{}, "/dev/full", false, "hi\n", write_failure("encode64", "standard output", 28)},
        {{"-w", "c"}, "/dev/full", false, "hi\n", write_failure("encode64", "standard output", 28)},
        {{}, "/dev/full", false, big, write_failure("encode64", "standard output", 28)},
        {{"-o", "/dev/full"}, "", false, big, write_failure("encode64", "\"/dev/full\"", 28)},
        {{"-o", "/dev/full"}, "", false, "hi", write_failure("encode64", "\"/dev/full\"", 28)},
        {{}, "", true, "hi\n", write_failure("encode64", "standard output", 9)},
        {{"-w", "c"}, "", true, big, write_failure("encode64", "standard output", 9)},
        // NSPR ignores SIGPIPE once it starts, so a reader gone early is a write error.
        {{}, "", false, big, write_failure("encode64", "standard output", 32), true},
    };
    for (const row &r : rows) {
        // /dev/full can come as the redirection or as the -o argument, and either one needs the
        // device.
        const bool full_device = r.output_path == "/dev/full" ||
                                 std::count(r.args.begin(), r.args.end(), "/dev/full") > 0;
        if (full_device && !have_dev_full())
            continue;
        run_request request;
        request.path = encode64_path;
        request.argv = {"encode64"};
        // argv[0] is "encode64", so every message names the tool that way; an -o path is quoted,
        // but redirected output is called standard output.
        request.argv.insert(request.argv.end(), r.args.begin(), r.args.end());
        request.input = r.input;
        request.output_path = r.output_path;
        request.close_stdout = r.close_stdout;
        request.broken_pipe = r.broken_pipe;
        const run_result result = run_program(request);
        // Every row must end with status 255 and a single write-failure line, however many writes
        // failed.
        EXPECT_EQ(result.status, 255) << r.output_path << r.close_stdout;
        EXPECT_EQ(result.err, r.err) << r.output_path << r.close_stdout;
    }
    // The note makes rows skipped for lack of /dev/full visible in the test output rather than
    // passing silently.
    if (!have_dev_full())
        std::printf("no /dev/full here: the full-device rows were not run\n");
}
