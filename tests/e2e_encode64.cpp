// encode64 as a user runs it: real processes, exact bytes, exit status.
#include "tools.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST(Encode64, CommandLineTable)
{
    temp_dir dir;
    write_file(dir.file("a"), "foo");
    write_file(dir.file("b"), "foobar");
    const std::string usage = encode64_usage("encode64");
    const std::string bad_label = "encode64: the label holds a control character\n";
    const tool_row rows[] = {
        {"plain", {}, "hi", "aGk=\r\n", "", 0},
        {"empty input", {}, "", "\r\n", "", 0},
        {"-w c",
         {"-w", "c"},
         "hello",
         "-----BEGIN CERTIFICATE-----\naGVsbG8=\r\n-----END CERTIFICATE-----\n",
         "",
         0},
        {"-w C is no shortcut",
         {"-w", "C"},
         "hi",
         "-----BEGIN C-----\naGk=\r\n-----END C-----\n",
         "",
         0},
        {"-wcert", {"-wcert"}, "hi", "-----BEGIN cert-----\naGk=\r\n-----END cert-----\n", "", 0},
        {"an empty label", {"-w", ""}, "hi", "-----BEGIN -----\naGk=\r\n-----END -----\n", "", 0},
        {"the last -w",
         {"-w", "x", "-w", "y"},
         "",
         "-----BEGIN y-----\n\r\n-----END y-----\n",
         "",
         0},
        // A label is one line of printable text: bytes from 0x20 to 0x7E, and from 0x80 up.
        {"printable bytes and bytes from 0x80 up",
         {"-w", " ~\x80\xff"},
         "",
         "-----BEGIN  ~\x80\xff-----\n\r\n-----END  ~\x80\xff-----\n",
         "",
         0},
        {"a label with line breaks",
         {"-w", "X-----\nQUJD\n-----BEGIN Y"},
         "hi",
         "",
         bad_label,
         255},
        {"a label with 0x1f", {"-w", "\x1f"}, "hi", "", bad_label, 255},
        {"a label with 0x7f", {"-w", "\x7f"}, "hi", "", bad_label, 255},
        {"the last -i", {"-i", dir.file("a"), "-i", dir.file("b")}, "", "Zm9vYmFy\r\n", "", 0},
        // A letter outside the option string: usage, then standard input all the same.
        {"-x", {"-x"}, "hi", "aGk=\r\n", usage, 0},
        {"-x before -w", {"-x", "-w", "c"}, "hi", "aGk=\r\n", usage, 0},
        {"-i without its value", {"-i"}, "hi", "aGk=\r\n", usage, 0},
        {"-h", {"-h"}, "hi", "aGk=\r\n", usage, 0},
        {"-?", {"-?"}, "hi", "aGk=\r\n", usage, 0},
        {"--", {"--"}, "hi", "aGk=\r\n", usage, 0},
        {"--help alone", {"--help"}, "hi", usage, "", 0},
        {"--version alone", {"--version"}, "hi", version_line("encode64"), "", 0},
        {"a lone -", {"-"}, "hi", "aGk=\r\n", "", 0},
        {"a bare argument", {"file.bin"}, "hi", "", usage, 255},
        {"a bare argument after -w", {"-w", "c", "file.bin"}, "hi", "", usage, 255},
        {"a missing input",
         {"-i", dir.file("missing")},
         "hi",
         "",
         "encode64: unable to open \"" + dir.file("missing") + "\" for reading\n",
         255},
        {"an output in no folder",
         {"-o", dir.file("no/such/out")},
         "hi",
         "",
         "encode64: unable to open \"" + dir.file("no/such/out") + "\" for writing\n",
         255},
        {"a folder as input",
         {"-i", dir.path},
         "",
         "",
         "encode64: lossage: error=-8192 errno=21\n",
         255},
        // An input that cannot be read at all: not even the BEGIN line is written.
        {"a folder as input, armoured",
         {"-w", "c", "-i", dir.path},
         "",
         "",
         "encode64: lossage: error=-8192 errno=21\n",
         255},
    };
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
        const run_result result = run_tool(encode64_path, argv0, {"bare"});
        EXPECT_EQ(result.err, encode64_usage(tool)) << argv0;
    }
    // argv[0] alone, no argument after it, names the tool all the same.
    run_request alone;
    alone.path = encode64_path;
    alone.argv = {"/usr/local/bin/tool"};
    alone.input_path = "/";
    EXPECT_EQ(run_program(alone).err, "tool: lossage: error=-8192 errno=21\n");

    if (emulated())
        GTEST_SKIP() << "an emulated program always has an argv[0]";
    run_request request;
    request.path = encode64_path;
    request.empty_argv = true;
    request.argv = {};
    request.input_path = "/";
    const run_result result = run_program(request);
    EXPECT_EQ(result.err, "encode64: lossage: error=-8192 errno=21\n");
    EXPECT_EQ(result.status, 255);
}

TEST(Encode64, WriteErrorsFailWithOneLossageLine)
{
    struct row {
        std::vector<std::string> args;
        std::string output_path;
        bool close_stdout;
        std::string input, err;
        bool broken_pipe = false;
    };
    const std::string big(1 << 20, 'x');
    const row rows[] = {
        {{}, "/dev/full", false, "hi\n", "encode64: lossage: error=-8192 errno=28\n"},
        {{"-w", "c"}, "/dev/full", false, "hi\n", "encode64: lossage: error=-8192 errno=28\n"},
        {{}, "/dev/full", false, big, "encode64: lossage: error=-8192 errno=28\n"},
        {{"-o", "/dev/full"}, "", false, big, "encode64: lossage: error=-8192 errno=28\n"},
        {{"-o", "/dev/full"}, "", false, "hi", "encode64: lossage: error=-8192 errno=28\n"},
        {{}, "", true, "hi\n", "encode64: lossage: error=-8192 errno=9\n"},
        {{"-w", "c"}, "", true, big, "encode64: lossage: error=-8192 errno=9\n"},
        // NSPR ignores SIGPIPE once it starts, so a reader gone early is a write error.
        {{}, "", false, big, "encode64: lossage: error=-8192 errno=32\n", true},
    };
    for (const row &r : rows) {
        const bool full_device = r.output_path == "/dev/full" ||
                                 std::count(r.args.begin(), r.args.end(), "/dev/full") > 0;
        if (full_device && !have_dev_full())
            continue;
        run_request request;
        request.path = encode64_path;
        request.argv = {"encode64"};
        request.argv.insert(request.argv.end(), r.args.begin(), r.args.end());
        request.input = r.input;
        request.output_path = r.output_path;
        request.close_stdout = r.close_stdout;
        request.broken_pipe = r.broken_pipe;
        const run_result result = run_program(request);
        EXPECT_EQ(result.status, 255) << r.output_path << r.close_stdout;
        EXPECT_EQ(result.err, r.err) << r.output_path << r.close_stdout;
    }
    if (!have_dev_full())
        GTEST_SKIP() << "no /dev/full here: the full-device rows were not run";
}
