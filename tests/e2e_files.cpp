// The -o file: never the input itself, truncated only once the run goes
// ahead, and never a home for the programs' messages.
#include "tools.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// "@/" in an argument or message stands for the row's own folder.
std::string in_dir(std::string text, const temp_dir &dir)
{
    for (size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at))
        text.replace(at, 2, dir.path + "/");
    return text;
}
} // namespace

TEST(OutputFile, SameFileRefusedEarlyEndsLeaveItAndMessagesStayOut)
{
    const std::string text = "Zm9v\n"; // both programs read it: bytes or Base64
    const std::string usage = encode64_usage("encode64");
    auto writing = [](const std::string &tool, const std::string &path) {
        return tool + ": unable to open \"" + path + "\" for writing\n";
    };
    struct row {
        std::string program;
        std::vector<std::string> args;
        std::string stdin_file; // standard input from this file, else "hi"
        bool close_stderr;
        std::string err;
        int status;
        std::map<std::string, std::string> files_after;
        std::string append_to = ""; // standard output appended to this file, as >> does
    };
    const std::string enc = encode64_path, dec = decode64_path;
    const row rows[] = {
        // The output file is the input file, by name, by standard input or by a link.
        {enc,
         {"-i", "@/f", "-o", "@/f"},
         "",
         false,
         writing("encode64", "@/f"),
         255,
         {{"f", text}}},
        {enc,
         {"-o", "@/f", "-i", "@/f"},
         "",
         false,
         writing("encode64", "@/f"),
         255,
         {{"f", text}}},
        {enc, {"-o", "@/f"}, "@/f", false, writing("encode64", "@/f"), 255, {{"f", text}}},
        {enc,
         {"-w", "c", "-i", "@/f", "-o", "@/symlink"},
         "",
         false,
         writing("encode64", "@/symlink"),
         255,
         {{"f", text}}},
        {dec,
         {"-i", "@/f", "-o", "@/f"},
         "",
         false,
         writing("decode64", "@/f"),
         255,
         {{"f", text}}},
        {dec,
         {"-o", "@/hardlink"},
         "@/f",
         false,
         writing("decode64", "@/hardlink"),
         255,
         {{"f", text}}},
        // Runs that end before their first byte leave an existing file as it was...
        {enc, {"-o", "@/old", "bare"}, "", false, usage, 255, {{"old", "old contents"}}},
        {enc,
         {"-o", "@/old", "-i", "@/missing"},
         "",
         false,
         "encode64: unable to open \"@/missing\" for reading\n",
         255,
         {{"old", "old contents"}}},
        {dec,
         {"-o", "@/old", "-h"},
         "",
         false,
         usage_head("decode64"),
         255,
         {{"old", "old contents"}}},
        {enc,
         {"-o", "@/old", "-o", "@/new"},
         "",
         false,
         "",
         0,
         {{"old", "old contents"}, {"new", "aGk=\r\n"}}},
        // ...and a new one created, empty.
        {enc,
         {"-o", "@/new", "-i", "@/missing"},
         "",
         false,
         "encode64: unable to open \"@/missing\" for reading\n",
         255,
         {{"new", ""}}},
        // A run that goes ahead replaces a longer file exactly.
        {enc, {"-i", "@/f", "-o", "@/old"}, "", false, "", 0, {{"old", "Wm05dgo=\r\n"}}},
        {dec, {"-i", "@/f", "-o", "@/old"}, "", false, "", 0, {{"old", "foo"}}},
        // With standard error closed, usage and messages never land in the output file.
        {enc, {"-o", "@/new", "-x"}, "", true, "", 0, {{"new", "aGk=\r\n"}}},
        {enc, {"-o", "@/old", "bare"}, "", true, "", 255, {{"old", "old contents"}}},
        {dec, {"-o", "@/new", "-i", "@/missing"}, "", true, "", 255, {{"new", ""}}},
        // Standard output is never truncated: >> keeps what the file held.
        {enc, {}, "@/f", false, "", 0, {{"old", "old contentsWm05dgo=\r\n"}}, "@/old"},
        {dec, {}, "@/f", false, "", 0, {{"old", "old contentsfoo"}}, "@/old"},
    };
    // A new file gets 0666 less the umask, as a shell redirection gives.
    const mode_t saved_umask = umask(002);
    for (const row &r : rows) {
        temp_dir dir;
        write_file(dir.file("f"), text);
        write_file(dir.file("old"), "old contents");
        ASSERT_EQ(symlink(dir.file("f").c_str(), dir.file("symlink").c_str()), 0);
        ASSERT_EQ(link(dir.file("f").c_str(), dir.file("hardlink").c_str()), 0);

        run_request request;
        request.path = r.program;
        request.argv = {r.program == enc ? "encode64" : "decode64"};
        for (const std::string &arg : r.args)
            request.argv.push_back(in_dir(arg, dir));
        request.input = "hi";
        request.input_path = r.stdin_file.empty() ? "" : in_dir(r.stdin_file, dir);
        request.close_stderr = r.close_stderr;
        request.output_path = in_dir(r.append_to, dir);
        request.append_output = true;
        const run_result result = run_program(request);

        std::string where = request.argv[0];
        for (const std::string &arg : r.args)
            where += " " + arg;
        EXPECT_EQ(result.status, r.status) << where;
        EXPECT_EQ(result.err, in_dir(r.err, dir)) << where;
        for (const auto &[name, bytes] : r.files_after)
            EXPECT_EQ(read_file(dir.file(name)), bytes) << where << ": " << name;
        struct stat info {
        };
        if (r.files_after.count("new")) {
            ASSERT_EQ(stat(dir.file("new").c_str(), &info), 0) << where;
            EXPECT_EQ(info.st_mode & 07777, 0664u) << where;
        }
    }
    umask(saved_umask);
}

TEST(OutputKinds, TerminalGetsWhatAPipeGets)
{
    if (!have_terminal())
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    temp_dir dir;
    const std::string der = dir.file("cert.der");
    ASSERT_EQ(run_shell("openssl req -x509 -newkey rsa:4096 -nodes -keyout /dev/null "
                        "-subj /CN=terminal -days 1 -outform DER -out '" +
                        der + "' 2>/dev/null")
                  .status,
              0);
    const std::string cert = read_file(der);
    const std::string big = random_bytes(200'000, 14);
    const std::string pem = run_tool(encode64_path, "encode64", {"-w", "c"}, cert).out;
    const std::string big_text = run_tool(encode64_path, "encode64", {}, big).out;
    struct row {
        std::string program;
        std::vector<std::string> args; // "@tty" names the terminal
        std::string input;
    };
    const std::string enc = encode64_path, dec = decode64_path;
    const row rows[] = {
        {enc, {}, ""},
        {enc, {"-w", "c"}, cert},
        {enc, {}, big},
        {dec, {}, ""},
        {dec, {}, pem},
        {dec, {}, big_text},
        {enc, {"-o", "@tty"}, ""},
        {enc, {"-w", "c", "-o", "@tty"}, cert},
        {enc, {"-o", "@tty"}, big},
        {dec, {"-o", "@tty"}, pem},
        {dec, {"-o", "@tty"}, big_text},
    };
    for (const row &r : rows) {
        run_request request;
        request.path = r.program;
        request.argv = {"tool"};
        request.argv.insert(request.argv.end(), r.args.begin(), r.args.end());
        request.input = r.input;
        request.captured = capture::terminal;
        const run_result terminal = run_program(request);
        for (std::string &arg : request.argv)
            if (arg == "@tty")
                arg = "/dev/stdout";
        request.captured = capture::pipe;
        const run_result pipe = run_program(request);

        std::string where = r.program + " " + std::to_string(r.input.size()) + " bytes";
        for (const std::string &arg : r.args)
            where += " " + arg;
        EXPECT_EQ(pipe.status, 0) << where;
        EXPECT_EQ(terminal.status, pipe.status) << where;
        EXPECT_EQ(terminal.err, pipe.err) << where;
        EXPECT_TRUE(terminal.out == pipe.out) << where;
        EXPECT_GE(pipe.out.size(), r.input.size() / 2) << where;
    }
}
