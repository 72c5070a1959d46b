// The output: never the input itself, an -o file truncated only once the
// input has given its first byte, never a home for the programs' messages,
// and closed and checked.
#include "tools.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
#ifdef SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// "@/" in an argument or message stands for the row's own folder.
std::string in_dir(std::string text, const temp_dir &dir)
{
    for (size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at))
        text.replace(at, 2, dir.path + "/");
    return text;
}
} // namespace

// How a row's child starts: which descriptors it lacks or holds oddly.
enum setting : unsigned {
    plain = 0,
    no_stderr = 1,
    no_stdin = 2,
    write_only_stdin = 4,
    read_write_stdout = 8, // 1<> on the row's stdout file, instead of >>
    no_dev = 16,           // and so no /dev/null either
    failing_close = 32,    // closing standard output fails with EDQUOT
    no_stdout = 64,
    nofile_3 = 128, // at most 3 descriptors open: no pipe can be made
    nofile_4 = 256, // at most 4: a pipe, but only one of its ends moves above 2
    nofile_5 = 512,
    fstat_fails = 1024,      // fstat of descriptor 4 (the second file opened) fails with EIO
    file_size = 2048,        // files may grow to 128 KiB, SIGXFSZ ignored
    brk_fails = 4096,        // brk fails with ENOMEM: malloc falls back to mmap
    two_tmpfs = 8192,        // m1/f and m2 on fresh tmpfs mounts: the same inodes, other devices
    seqpacket_stdin = 16384, // standard input a SOCK_SEQPACKET socket: stdin_file, one message
    f_on_256 = 32768,        // the file f open on descriptor 256, as 256<f does
};

TEST(OutputFile, NeverTheInputNeverEmptiedByARunThatCannotRead)
{
    const std::string text = "Zm9v\n"; // both programs read it: bytes or Base64
    const std::string usage = encode64_usage("encode64");
    auto writing = [](const std::string &tool, const std::string &path) {
        return tool + ": unable to open \"" + path + "\" for writing\n";
    };
    auto lossage = [](const std::string &tool, int error, int errno_value) {
        return tool + ": lossage: error=" + std::to_string(error) +
               " errno=" + std::to_string(errno_value) + "\n";
    };
    const std::string enc_is_input = "encode64: standard output is the input file\n";
    // A memory file that may not shrink, named through this process.
    const int sealed_fd = memfd_create("sealed", MFD_ALLOW_SEALING | MFD_CLOEXEC);
    ASSERT_GE(sealed_fd, 0);
    ASSERT_EQ(write(sealed_fd, "old contents", 12), 12);
    ASSERT_EQ(fcntl(sealed_fd, F_ADD_SEALS, F_SEAL_SHRINK), 0);
    const std::string sealed =
        "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(sealed_fd);
    // Its encoding fills three 64 KiB blocks exactly: only the CR LF after
    // them makes the last one go out.
    const std::string big = random_bytes(142'987, 3);
    const std::string big_text = reference_encoding(big);
    const std::string dec_is_input = "decode64: standard output is the input file\n";
    const std::string message = random_bytes(40'000, 5);
    struct row {
        std::string program;
        std::vector<std::string> args;
        std::string stdin_file; // standard input from this file, else "hi"
        unsigned how;           // the row's settings
        std::string err;
        int status;
        std::map<std::string, std::string> files_after;
        std::string stdout_file = ""; // standard output appended to this file, as >> does
        std::string out = "";         // what reaches standard output when it is not a file
    };
    const std::string enc = encode64_path, dec = decode64_path;
    const std::map<std::string, std::string> old_kept = {{"old", "old contents"}};
    const std::map<std::string, std::string> f_kept = {{"f", text}};
    const row rows[] = {
        // The output file is the input file, by name, by standard input or by a link.
        {enc, {"-i", "@/f", "-o", "@/f"}, "", plain, writing("encode64", "@/f"), 255, f_kept},
        {enc, {"-o", "@/f", "-i", "@/f"}, "", plain, writing("encode64", "@/f"), 255, f_kept},
        {enc, {"-o", "@/f"}, "@/f", plain, writing("encode64", "@/f"), 255, f_kept},
        {enc,
         {"-w", "c", "-i", "@/f", "-o", "@/symlink"},
         "",
         plain,
         writing("encode64", "@/symlink"),
         255,
         f_kept},
        {dec, {"-i", "@/f", "-o", "@/f"}, "", plain, writing("decode64", "@/f"), 255, f_kept},
        {dec, {"-o", "@/hardlink"}, "@/f", plain, writing("decode64", "@/hardlink"), 255, f_kept},
        // Standard output is the input file while it has bytes left: >>, 1<>.
        {enc, {"-i", "@/f"}, "", plain, enc_is_input, 255, f_kept, "@/f"},
        {enc, {}, "@/f", plain, enc_is_input, 255, f_kept, "@/f"},
        {enc, {"-i", "@/f"}, "", read_write_stdout, enc_is_input, 255, f_kept, "@/f"},
        {dec, {"-i", "@/f"}, "", read_write_stdout, dec_is_input, 255, f_kept, "@/f"},
        {dec, {"-i", "@/f"}, "", plain, dec_is_input, 255, f_kept, "@/f"},
        {enc, {}, "@/one", plain, enc_is_input, 255, {{"one", "x"}}, "@/one"},
        // ...an empty one has none, and devices are never the input file.
        {enc, {}, "@/empty", plain, "", 0, {{"empty", "\r\n"}}, "@/empty"},
        {enc, {"-i", "/dev/null", "-o", "/dev/null"}, "", plain, "", 0, {}},
        // Runs that end before their first byte leave an existing file as it was...
        {enc, {"-o", "@/old", "bare"}, "", plain, usage, 255, old_kept},
        {enc,
         {"-o", "@/old", "-i", "@/missing"},
         "",
         plain,
         "encode64: unable to open \"@/missing\" for reading\n",
         255,
         old_kept},
        {dec, {"-o", "@/old", "-h"}, "", plain, usage_head("decode64"), 255, old_kept},
        {enc,
         {"-o", "@/old", "-o", "@/new"},
         "",
         plain,
         "",
         0,
         {{"old", "old contents"}, {"new", "aGk=\r\n"}}},
        // ...and so do runs whose first read fails: closed, write-only, a folder, EIO.
        {enc, {"-o", "@/old"}, "", no_stdin, lossage("encode64", -8192, 9), 255, old_kept},
        {dec, {"-o", "@/old"}, "", no_stdin, lossage("decode64", -8192, 9), 255, old_kept},
        {dec,
         {"-o", "@/old"},
         "@/f",
         write_only_stdin,
         lossage("decode64", -8192, 9),
         255,
         old_kept},
        {dec,
         {"-o", "@/old", "-i", "@/"},
         "",
         plain,
         lossage("decode64", -8192, 21),
         255,
         old_kept},
        {enc, {"-o", "@/old"}, "@/", plain, lossage("encode64", -8192, 21), 255, old_kept},
        {enc,
         {"-o", "@/old", "-i", "/proc/self/mem"},
         "",
         plain,
         lossage("encode64", -8192, 5),
         255,
         old_kept},
        // ...and so do decode64's runs that fail before decoding anything;
        // one that ends well having nothing to decode empties it.
        {dec,
         {"-o", "@/old", "-i", "@/prose"},
         "",
         plain,
         lossage("decode64", -8190, 0),
         255,
         old_kept},
        {dec, {"-o", "@/old", "-i", "@/empty"}, "", plain, "", 0, {{"old", ""}}},
        // A new file is created all the same, empty.
        {enc,
         {"-o", "@/new", "-i", "@/missing"},
         "",
         plain,
         "encode64: unable to open \"@/missing\" for reading\n",
         255,
         {{"new", ""}}},
        // "-" is a file name like any other, and a lone "-" is passed over.
        {enc, {"-i", "-"}, "", plain, "", 0, {}, "", "Wm05dgo=\r\n"},
        {dec, {"-i", "-"}, "", plain, "", 0, {}, "", "foo"},
        {enc, {"-o", "-"}, "", plain, "", 0, {{"-", "aGk=\r\n"}}},
        {dec, {"-o", "-"}, "@/f", plain, "", 0, {{"-", "foo"}}},
        {dec, {"-", "-o", "@/new"}, "@/f", plain, "", 0, {{"new", "foo"}}},
        // A run that goes ahead replaces a longer file exactly.
        {enc, {"-i", "@/f", "-o", "@/old"}, "", plain, "", 0, {{"old", "Wm05dgo=\r\n"}}},
        {dec, {"-i", "@/f", "-o", "@/old"}, "", plain, "", 0, {{"old", "foo"}}},
        // With standard error closed, usage and messages never land in the output file,
        // even where /dev/null cannot be opened.
        {enc, {"-o", "@/new", "-x"}, "", no_stderr, "", 0, {{"new", "aGk=\r\n"}}},
        {enc, {"-o", "@/old", "bare"}, "", no_stderr, "", 255, old_kept},
        {dec, {"-o", "@/new", "-i", "@/missing"}, "", no_stderr, "", 255, {{"new", ""}}},
        {enc, {"-o", "@/old", "-i", "@/missing"}, "", no_stderr | no_dev, "", 255, old_kept},
        {dec, {"-o", "@/old", "-i", "@/bad"}, "", no_stderr | no_dev, "", 255, {{"old", "foo"}}},
        {dec,
         {"-o", "@/old", "-i", "@/missing"},
         "",
         no_stdin | no_stdout | no_stderr | no_dev,
         "",
         255,
         old_kept},
        // Only the pipe ends a closed descriptor needs are made to stay, and
        // the copies that moved go: a run short of descriptors goes ahead.
        {enc, {}, "", nofile_4, "", 0, {}, "", "aGk=\r\n"}, // nothing to fill, no pipe
        {enc, {"-i", "@/f"}, "", no_stdin | nofile_4, "", 0, {}, "", "Wm05dgo=\r\n"},
        {enc, {"-o", "@/new"}, "", no_stdout | nofile_4, "", 0, {{"new", "aGk=\r\n"}}},
        {enc,
         {"-i", "@/f", "-o", "@/new"},
         "",
         no_stdin | nofile_5,
         "",
         0,
         {{"new", "Wm05dgo=\r\n"}}},
        // Filling a closed standard input touches no other descriptor.
        {enc, {"-i", "/dev/fd/256"}, "", no_stdin | f_on_256, "", 0, {}, "", "Wm05dgo=\r\n"},
        // A datagram socket hands over each message whole only to a read as
        // large: the input's buffer takes one of 40,000 bytes.
        {enc, {}, "@/message", seqpacket_stdin, "", 0, {}, "", reference_encoding(message)},
        // A later -i closes the file an earlier one opened.
        {enc, {"-i", "@/f", "-i", "@/f", "-i", "@/f"}, "", nofile_5, "", 0, {}, "", "Wm05dgo=\r\n"},
        // The errno of the failure itself, not of NSPR's start-up (malloc
        // without brk leaves ENOMEM behind).
        {enc,
         {"-o", "@/old"},
         "",
         no_stdin | nofile_3 | brk_fails,
         lossage("encode64", -8192, 24),
         255,
         old_kept},
        // Closed descriptors that cannot be held, out of descriptors: the run stops.
        {enc,
         {"-o", "@/old"},
         "",
         no_stdin | nofile_3,
         lossage("encode64", -8192, 24),
         255,
         old_kept},
        {dec,
         {"-o", "@/old"},
         "",
         no_stdin | no_stdout | nofile_4,
         lossage("decode64", -8192, 24),
         255,
         old_kept},
        // Standard output is never truncated: >> keeps what the file held.
        {enc, {}, "@/f", plain, "", 0, {{"old", "old contentsWm05dgo=\r\n"}}, "@/old"},
        {dec, {}, "@/f", plain, "", 0, {{"old", "old contentsfoo"}}, "@/old"},
        // Standard output is closed and checked: a write error reported only then.
        {enc,
         {"-i", "@/f"},
         "",
         failing_close,
         lossage("encode64", -8192, 122),
         255,
         {},
         "",
         "Wm05dgo=\r\n"},
        {dec,
         {"-i", "@/f"},
         "",
         failing_close,
         lossage("decode64", -8192, 122),
         255,
         {},
         "",
         "foo"},
        // An output whose kind cannot be known is neither refused nor emptied:
        // the run stops before it.
        {enc,
         {"-i", "@/f", "-o", "@/old"},
         "",
         fstat_fails,
         lossage("encode64", -8192, 5),
         255,
         old_kept},
        // Nor is one whose input's kind cannot be known: it may be the output.
        {enc,
         {"-o", "@/f", "-i", "@/f"},
         "",
         fstat_fails,
         lossage("encode64", -8192, 5),
         255,
         f_kept},
        {dec,
         {"-o", "@/f", "-i", "@/f"},
         "",
         fstat_fails,
         lossage("decode64", -8192, 5),
         255,
         f_kept},
        // A file that cannot be emptied (sealed against shrinking) is refused.
        {enc,
         {"-o", sealed},
         "",
         plain,
         writing("encode64", sealed),
         255,
         {{sealed, "old contents"}}},
        // A write that fails only at the final CR LF, or only at close.
        {enc,
         {"-i", "@/big", "-o", "@/new"},
         "",
         file_size,
         lossage("encode64", -8192, 27),
         255,
         {{"new", big_text.substr(0, 128 << 10)}}},
        {enc,
         {"-i", "@/f"},
         "",
         failing_close,
         lossage("encode64", -8192, 28),
         255,
         {},
         "/dev/full"},
        // Files on two file systems with the same inode number are not one file.
        {enc, {"-i", "@/m1/f", "-o", "@/m2/g"}, "", two_tmpfs, "", 0, {}},
    };
    // A new file gets 0666 less the umask, as a shell redirection gives.
    const mode_t saved_umask = umask(002);
    std::string skipped;
    for (const row &r : rows) {
        temp_dir dir;
        write_file(dir.file("f"), text);
        write_file(dir.file("old"), "old contents");
        write_file(dir.file("empty"), "");
        write_file(dir.file("one"), "x");
        write_file(dir.file("bad"), "Zm9vY\n"); // a lone last character
        write_file(dir.file("prose"), "no Base64 here\n");
        write_file(dir.file("-"), text);
        write_file(dir.file("big"), big);
        write_file(dir.file("message"), message);
        ASSERT_EQ(mkdir(dir.file("m1").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("m2").c_str(), 0755), 0);
        ASSERT_EQ(symlink(dir.file("f").c_str(), dir.file("symlink").c_str()), 0);
        ASSERT_EQ(link(dir.file("f").c_str(), dir.file("hardlink").c_str()), 0);

        run_request request;
        request.path = r.program;
        request.directory = dir.path;
        request.argv = {r.program == enc ? "encode64" : "decode64"};
        for (const std::string &arg : r.args)
            request.argv.push_back(in_dir(arg, dir));
        request.input = "hi";
        request.input_path = r.stdin_file.empty() ? "" : in_dir(r.stdin_file, dir);
        request.close_stderr = r.how & no_stderr;
        request.close_stdin = r.how & no_stdin;
        request.write_only_stdin = r.how & write_only_stdin;
        request.empty_dev = r.how & no_dev;
        if (r.how & failing_close)
            request.failing_calls.push_back({SYS_close, STDOUT_FILENO, EDQUOT});
        request.close_stdout = r.how & no_stdout;
        request.descriptor_limit = r.how & nofile_3   ? 3
                                   : r.how & nofile_4 ? 4
                                   : r.how & nofile_5 ? 5
                                                      : 0;
        if (r.how & fstat_fails)
            request.failing_calls = failing_fstat(4, EIO);
        if (r.how & seqpacket_stdin) {
            request.seqpacket_input = true;
            request.input = read_file(request.input_path);
            request.input_path = "";
        }
        if (r.how & f_on_256)
            request.files_on_descriptors = {{256, dir.file("f")}};
        if (r.how & brk_fails)
            request.failing_calls.push_back({SYS_brk, -1, ENOMEM});
        request.file_size_limit = r.how & file_size ? 128 << 10 : 0;
        if (r.how & two_tmpfs) {
            request.fresh_tmpfs = {dir.file("m1"), dir.file("m2")};
            request.files_in_namespace = {{dir.file("m1/f"), text}};
        }
        request.output_path = in_dir(r.stdout_file, dir);
        request.append_output = true;
        request.read_write_output = r.how & read_write_stdout;
        std::string where = request.argv[0];
        for (const std::string &arg : r.args)
            where += " " + arg;
        // qemu-user and the sanitizers' runtime (which then spins at start-up)
        // need descriptors of their own.
        if ((emulated() || sanitized) && request.descriptor_limit > 0) {
            skipped += where + ": the emulator or the sanitizers need descriptors of their own\n";
            continue;
        }
        if (r.stdout_file == "/dev/full" && !have_dev_full()) {
            skipped += where + ": no /dev/full here\n";
            continue;
        }
        const run_result result = run_program(request);
        if (result.status == setup_failed) {
            skipped += where + ": " + result.err;
            continue;
        }

        EXPECT_EQ(result.status, r.status) << where;
        EXPECT_EQ(result.err, in_dir(r.err, dir)) << where;
        EXPECT_EQ(result.out, r.out) << where;
        for (const auto &[name, bytes] : r.files_after)
            EXPECT_TRUE(same_bytes(read_file(name[0] == '/' ? name : dir.file(name)), bytes))
                << where << ": " << name;
        struct stat info {
        };
        if (r.files_after.count("new")) {
            ASSERT_EQ(stat(dir.file("new").c_str(), &info), 0) << where;
            EXPECT_EQ(info.st_mode & 07777, 0664u) << where;
        }
    }
    umask(saved_umask);
    close(sealed_fd);
    if (!skipped.empty())
        GTEST_SKIP() << "rows not run here:\n" << skipped;
}

TEST(OutputKinds, TerminalGetsWhatAPipeGets)
{
    if (!have_terminal())
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    // The size of a certificate with an RSA-4096 key.
    const std::string cert = random_bytes(1400, 13);
    const std::string big = random_bytes(200'000, 14);
    const std::string cert_text = reference_encoding(cert), big_text = reference_encoding(big);
    const std::string pem =
        "-----BEGIN CERTIFICATE-----\n" + cert_text + "-----END CERTIFICATE-----\n";
    struct row {
        std::string program;
        std::vector<std::string> args; // "@tty" names the terminal
        std::string input, out;
    };
    const std::string enc = encode64_path, dec = decode64_path;
    const row rows[] = {
        {enc, {}, "", "\r\n"},
        {enc, {"-w", "c"}, cert, pem},
        {enc, {}, big, big_text},
        {dec, {}, "", ""},
        {dec, {}, pem, cert},
        {dec, {}, big_text, big},
        {enc, {"-o", "@tty"}, "", "\r\n"},
        {enc, {"-w", "c", "-o", "@tty"}, cert, pem},
        {enc, {"-o", "@tty"}, big, big_text},
        {dec, {"-o", "@tty"}, pem, cert},
        {dec, {"-o", "@tty"}, big_text, big},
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
        EXPECT_TRUE(same_bytes(terminal.out, r.out)) << where << " (terminal)";
        EXPECT_TRUE(same_bytes(pipe.out, r.out)) << where << " (pipe)";
    }

    // A terminal shows the text as it is made, before the input ends: one
    // given a stdio buffer would not flush what was decoded before each read.
    struct held_row {
        std::string program, input, out;
        std::size_t shown_before_the_end;
        bool terminal_input;
    };
    const std::string typed = random_bytes(4096, 15);
    const held_row held_rows[] = {
        {enc, typed, reference_encoding(typed), 4096, false},
        {dec, "QUJD\n", "ABC", 3, true},
    };
    for (const held_row &r : held_rows) {
        run_request held;
        held.path = r.program;
        held.argv = {"tool"};
        held.input = r.input;
        held.captured = capture::terminal;
        held.output_before_input_ends = r.shown_before_the_end;
        held.terminal_input = r.terminal_input;
        const run_result shown = run_program(held);
        EXPECT_EQ(shown.status, 0) << r.program;
        EXPECT_GE(shown.out_before_input_ended, r.shown_before_the_end) << r.program;
        EXPECT_TRUE(same_bytes(shown.out, r.out)) << r.program;
    }
}
