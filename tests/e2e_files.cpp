// The output: never the input itself, an -o file truncated only once the
// input has given its first byte, never a home for the programs' messages,
// and closed and checked.
#include "streams.h"
#include "tools.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// A memory file that may not shrink, holding "old contents", named through
// this process: made once, for the rows that name it.
const std::string &sealed_file()
{
    static const std::string path = [] {
        const int fd = memfd_create("sealed", MFD_ALLOW_SEALING | MFD_CLOEXEC);
        if (fd < 0 || write(fd, "old contents", 12) != 12 ||
            fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) != 0)
            throw std::runtime_error("cannot make a sealed memory file");
        return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    }();
    return path;
}

// How a row's child starts, beyond its arguments.
struct setting {
    bool no_stdin = false, no_stdout = false, no_stderr = false;
    bool write_only_stdin = false;  // stdin_file opened for writing only, as 0>> does
    bool read_write_stdout = false; // 1<> on the stdout file, instead of >>
    bool no_dev = false;            // an empty /dev, and so no /dev/null either
    bool failing_close = false;     // closing standard output fails with EDQUOT
    int descriptor_limit = 0;       // descriptors it may have open (0: no limit)
    bool fstat_fails = false;       // fstat of descriptor 4 (the second file opened) fails with EIO
    bool file_size_limit = false;   // files may grow to 128 KiB, SIGXFSZ ignored
    bool brk_fails = false;         // brk fails with ENOMEM: malloc falls back to mmap
    bool two_tmpfs = false;         // m1/f and m2 on fresh tmpfs mounts: same inodes, other devices
    bool seqpacket_stdin = false; // standard input a SOCK_SEQPACKET socket, stdin_file one message
    bool f_on_256 = false;        // the file f open on descriptor 256, as 256<f does
};

// One run and what it leaves.  "@/" in an argument, a file name or a message
// stands for the row's own folder, which holds the files named below.
struct file_row {
    const char *name;
    std::string program;
    std::vector<std::string> args;
    std::string stdin_file; // standard input from this file, else "hi"
    setting how;
    std::string err;
    int status;
    std::map<std::string, std::string> files_after; // a name, or an absolute path
    std::string stdout_file = "";                   // standard output appended to it, as >> does
    std::string out = ""; // what reaches standard output when it is not a file
};

const std::string enc = encode64_path, dec = decode64_path;
const std::string text = "Zm9v\n"; // both programs read it: bytes or Base64
const std::map<std::string, std::string> old_kept = {{"old", "old contents"}};
const std::map<std::string, std::string> f_kept = {{"f", text}};
// Its encoding fills three 64 KiB blocks exactly: only the CR LF after them
// makes the last one go out.
const std::string big = random_bytes(142'987, 3);
const std::string message = random_bytes(40'000, 5);
// Two blocks, the first decoding to more than the output's 64 KiB buffer.
const std::string chain = "-----BEGIN A-----\n" + reference_encoding(big) + "-----END A-----\n" +
                          "-----BEGIN B-----\n" + reference_encoding(message) + "-----END B-----\n";

#ifdef SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// The request that runs a row in folder dir.
run_request request_for(const file_row &r, const temp_dir &dir)
{
    run_request request;
    request.path = r.program;
    request.directory = dir.path;
    request.argv = {r.program == enc ? "encode64" : "decode64"};
    for (const std::string &arg : r.args)
        request.argv.push_back(in_dir(arg, dir));
    request.input = "hi";
    request.input_path = r.stdin_file.empty() ? "" : in_dir(r.stdin_file, dir);
    const setting &how = r.how;
    request.close_stdin = how.no_stdin;
    request.close_stdout = how.no_stdout;
    request.close_stderr = how.no_stderr;
    request.write_only_stdin = how.write_only_stdin;
    request.empty_dev = how.no_dev;
    if (how.failing_close)
        request.failing_calls.push_back({SYS_close, STDOUT_FILENO, EDQUOT});
    request.descriptor_limit = how.descriptor_limit;
    if (how.fstat_fails)
        request.failing_calls = failing_fstat(4, EIO);
    if (how.brk_fails)
        request.failing_calls.push_back({SYS_brk, -1, ENOMEM});
    request.file_size_limit = how.file_size_limit ? 128 << 10 : 0;
    if (how.two_tmpfs) {
        request.fresh_tmpfs = {dir.file("m1"), dir.file("m2")};
        request.files_in_namespace = {{dir.file("m1/f"), text}};
    }
    if (how.seqpacket_stdin) {
        request.seqpacket_input = true;
        request.input = read_file(request.input_path);
        request.input_path = "";
    }
    if (how.f_on_256)
        request.files_on_descriptors = {{256, dir.file("f")}};
    request.output_path = in_dir(r.stdout_file, dir);
    request.append_output = true;
    request.read_write_output = how.read_write_stdout;
    return request;
}

// Runs each row in a fresh folder and checks what it printed and left; the
// rows that cannot run here are skipped, each with its reason.
template <std::size_t N> void check_file_rows(const file_row (&rows)[N])
{
    // A new file gets 0666 less the umask, as a shell redirection gives.
    const mode_t saved_umask = umask(002);
    std::string skipped;
    for (const file_row &r : rows) {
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
        write_file(dir.file("chain"), chain);
        ASSERT_EQ(mkdir(dir.file("m1").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("m2").c_str(), 0755), 0);
        ASSERT_EQ(symlink(dir.file("f").c_str(), dir.file("symlink").c_str()), 0);
        ASSERT_EQ(link(dir.file("f").c_str(), dir.file("hardlink").c_str()), 0);

        const run_request request = request_for(r, dir);
        std::string where = std::string(r.name) + ": " + request.argv[0];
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
        SCOPED_TRACE(where);
        EXPECT_EQ(result.status, r.status);
        EXPECT_EQ(result.err, in_dir(r.err, dir));
        EXPECT_TRUE(same_bytes(result.out, r.out));
        for (const auto &[name, bytes] : r.files_after)
            EXPECT_TRUE(same_bytes(read_file(name[0] == '/' ? name : dir.file(name)), bytes))
                << name;
        struct stat info {
        };
        if (r.files_after.count("new")) {
            ASSERT_EQ(stat(dir.file("new").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0664u);
        }
    }
    umask(saved_umask);
    // A row that cannot run here is named, with why; the table still counts.
    if (!skipped.empty())
        std::printf("rows not run here:\n%s", skipped.c_str());
}
} // namespace

TEST(OutputFile, NeverTheInput)
{
    const std::string enc_is_input = "encode64: standard output is the input file\n";
    const std::string dec_is_input = "decode64: standard output is the input file\n";
    const file_row rows[] = {
        {"the same name",
         enc,
         {"-i", "@/f", "-o", "@/f"},
         "",
         {},
         said("encode64", texts::output_is_input, "@/f"),
         255,
         f_kept},
        {"the same name, -o first",
         enc,
         {"-o", "@/f", "-i", "@/f"},
         "",
         {},
         said("encode64", texts::output_is_input, "@/f"),
         255,
         f_kept},
        {"standard input",
         enc,
         {"-o", "@/f"},
         "@/f",
         {},
         said("encode64", texts::output_is_input, "@/f"),
         255,
         f_kept},
        {"a symbolic link",
         enc,
         {"-w", "c", "-i", "@/f", "-o", "@/symlink"},
         "",
         {},
         said("encode64", texts::output_is_input, "@/symlink"),
         255,
         f_kept},
        {"the same name",
         dec,
         {"-i", "@/f", "-o", "@/f"},
         "",
         {},
         said("decode64", texts::output_is_input, "@/f"),
         255,
         f_kept},
        {"a hard link",
         dec,
         {"-o", "@/hardlink"},
         "@/f",
         {},
         said("decode64", texts::output_is_input, "@/hardlink"),
         255,
         f_kept},
        // Standard output is the input file while it has bytes left: >>, 1<>.
        {"standard output, -i", enc, {"-i", "@/f"}, "", {}, enc_is_input, 255, f_kept, "@/f"},
        {"standard output, standard input", enc, {}, "@/f", {}, enc_is_input, 255, f_kept, "@/f"},
        {"standard output 1<>",
         enc,
         {"-i", "@/f"},
         "",
         {.read_write_stdout = true},
         enc_is_input,
         255,
         f_kept,
         "@/f"},
        {"standard output 1<>",
         dec,
         {"-i", "@/f"},
         "",
         {.read_write_stdout = true},
         dec_is_input,
         255,
         f_kept,
         "@/f"},
        {"standard output, -i", dec, {"-i", "@/f"}, "", {}, dec_is_input, 255, f_kept, "@/f"},
        {"standard output, one byte left",
         enc,
         {},
         "@/one",
         {},
         enc_is_input,
         255,
         {{"one", "x"}},
         "@/one"},
        // ...an empty one has none, and devices are never the input file.
        {"standard output, empty", enc, {}, "@/empty", {}, "", 0, {{"empty", "\r\n"}}, "@/empty"},
        {"a device", enc, {"-i", "/dev/null", "-o", "/dev/null"}, "", {}, "", 0, {}},
        // Files on two file systems with the same inode number are not one file.
        {"the same inode, other devices",
         enc,
         {"-i", "@/m1/f", "-o", "@/m2/g"},
         "",
         {.two_tmpfs = true},
         "",
         0,
         {}},
        // A file whose kind cannot be known may be the input: the run stops first.
        {"the output's fstat fails",
         enc,
         {"-i", "@/f", "-o", "@/old"},
         "",
         {.fstat_fails = true},
         lossage("encode64", -8192, 5),
         255,
         old_kept},
        {"the input's fstat fails",
         enc,
         {"-o", "@/f", "-i", "@/f"},
         "",
         {.fstat_fails = true},
         lossage("encode64", -8192, 5),
         255,
         f_kept},
        {"the input's fstat fails",
         dec,
         {"-o", "@/f", "-i", "@/f"},
         "",
         {.fstat_fails = true},
         lossage("decode64", -8192, 5),
         255,
         f_kept},
    };
    check_file_rows(rows);
}

TEST(OutputFile, KeptByARunThatEndsEarly)
{
    const std::string usage = encode64_usage("encode64");
    const file_row rows[] = {
        // Runs that end before their first byte leave an existing file as it was...
        {"a bare argument",
         enc,
         {"-o", "@/old", "bare"},
         "",
         {},
         misread("encode64", texts::unexpected_argument, "bare"),
         255,
         old_kept},
        {"a missing input",
         enc,
         {"-o", "@/old", "-i", "@/missing"},
         "",
         {},
         unable_to_open("encode64", "@/missing", false, ENOENT),
         255,
         old_kept},
        {"-h", dec, {"-o", "@/old", "-h"}, "", {}, usage_head("decode64"), 255, old_kept},
        {"a later -o",
         enc,
         {"-o", "@/old", "-o", "@/new"},
         "",
         {},
         "",
         0,
         {{"old", "old contents"}, {"new", "aGk=\r\n"}}},
        // ...and so do runs whose first read fails: closed, write-only, a folder, EIO.
        {"standard input closed",
         enc,
         {"-o", "@/old"},
         "",
         {.no_stdin = true},
         read_failure("encode64", "standard input", 9),
         255,
         old_kept},
        {"standard input closed",
         dec,
         {"-o", "@/old"},
         "",
         {.no_stdin = true},
         read_failure("decode64", "standard input", 9),
         255,
         old_kept},
        {"standard input write-only",
         dec,
         {"-o", "@/old"},
         "@/f",
         {.write_only_stdin = true},
         read_failure("decode64", "standard input", 9),
         255,
         old_kept},
        {"a folder as -i",
         dec,
         {"-o", "@/old", "-i", "@/"},
         "",
         {},
         read_failure("decode64", "\"@/\"", 21),
         255,
         old_kept},
        {"a folder as standard input",
         enc,
         {"-o", "@/old"},
         "@/",
         {},
         read_failure("encode64", "standard input", 21),
         255,
         old_kept},
        {"a read error",
         enc,
         {"-o", "@/old", "-i", "/proc/self/mem"},
         "",
         {},
         read_failure("encode64", "\"/proc/self/mem\"", 5),
         255,
         old_kept},
        // ...and so do decode64's runs that fail before decoding anything;
        // one that ends well having nothing to decode empties it.
        {"nothing decoded",
         dec,
         {"-o", "@/old", "-i", "@/prose"},
         "",
         {},
         reason("@/prose", 1, reasons::nothing_base64) + lossage("decode64", -8190, 0),
         255,
         old_kept},
        {"an empty input", dec, {"-o", "@/old", "-i", "@/empty"}, "", {}, "", 0, {{"old", ""}}},
        // A new file is created all the same, empty.
        {"a new file",
         enc,
         {"-o", "@/new", "-i", "@/missing"},
         "",
         {},
         unable_to_open("encode64", "@/missing", false, ENOENT),
         255,
         {{"new", ""}}},
        // A run that goes ahead replaces a longer file exactly.
        {"a longer file",
         enc,
         {"-i", "@/f", "-o", "@/old"},
         "",
         {},
         "",
         0,
         {{"old", "Wm05dgo=\r\n"}}},
        {"a longer file", dec, {"-i", "@/f", "-o", "@/old"}, "", {}, "", 0, {{"old", "foo"}}},
        // It is emptied once: a later block does not empty it again.
        {"a chain", dec, {"-i", "@/chain", "-o", "@/old"}, "", {}, "", 0, {{"old", big + message}}},
        // A file that cannot be emptied (sealed against shrinking) is refused.
        {"a sealed file",
         enc,
         {"-o", sealed_file()},
         "",
         {},
         said("encode64", texts::unable_to_empty, sealed_file().c_str(), std::strerror(EPERM)),
         255,
         {{sealed_file(), "old contents"}}},
    };
    check_file_rows(rows);
}

TEST(OutputFile, DashIsAFileName)
{
    // "-" is a file name like any other, and a lone "-" is passed over.
    const file_row rows[] = {
        {"-i -", enc, {"-i", "-"}, "", {}, "", 0, {}, "", "Wm05dgo=\r\n"},
        {"-i -", dec, {"-i", "-"}, "", {}, "", 0, {}, "", "foo"},
        {"-o -", enc, {"-o", "-"}, "", {}, "", 0, {{"-", "aGk=\r\n"}}},
        {"-o -", dec, {"-o", "-"}, "@/f", {}, "", 0, {{"-", "foo"}}},
        // A lone - names nothing: refused, not passed over.
        {"a lone -",
         dec,
         {"-", "-o", "@/old"},
         "@/f",
         {},
         misread("decode64", texts::unexpected_argument, "-"),
         255,
         old_kept},
    };
    check_file_rows(rows);
}

TEST(OutputFile, StandardDescriptorsClosedOrOdd)
{
    const std::string usage = encode64_usage("encode64");
    const file_row rows[] = {
        // With standard error closed, usage and messages never land in the
        // output file, even where /dev/null cannot be opened.
        {"an unknown option, no stderr",
         enc,
         {"-o", "@/old", "-x"},
         "",
         {.no_stderr = true},
         "",
         255,
         old_kept},
        {"a bare argument, no stderr",
         enc,
         {"-o", "@/old", "bare"},
         "",
         {.no_stderr = true},
         "",
         255,
         old_kept},
        {"a missing input, no stderr",
         dec,
         {"-o", "@/new", "-i", "@/missing"},
         "",
         {.no_stderr = true},
         "",
         255,
         {{"new", ""}}},
        {"a missing input, no stderr, no /dev",
         enc,
         {"-o", "@/old", "-i", "@/missing"},
         "",
         {.no_stderr = true, .no_dev = true},
         "",
         255,
         old_kept},
        {"a rejected text, no stderr, no /dev",
         dec,
         {"-o", "@/old", "-i", "@/bad"},
         "",
         {.no_stderr = true, .no_dev = true},
         "",
         255,
         {{"old", "foo"}}},
        {"all three closed, no /dev",
         dec,
         {"-o", "@/old", "-i", "@/missing"},
         "",
         {.no_stdin = true, .no_stdout = true, .no_stderr = true, .no_dev = true},
         "",
         255,
         old_kept},
        // Only the pipe ends a closed descriptor needs are made to stay, and
        // the copies that moved go: a run short of descriptors goes ahead.
        {"nothing to fill, no pipe",
         enc,
         {},
         "",
         {.descriptor_limit = 4},
         "",
         0,
         {},
         "",
         "aGk=\r\n"},
        {"standard input filled",
         enc,
         {"-i", "@/f"},
         "",
         {.no_stdin = true, .descriptor_limit = 4},
         "",
         0,
         {},
         "",
         "Wm05dgo=\r\n"},
        {"standard output filled",
         enc,
         {"-o", "@/new"},
         "",
         {.no_stdout = true, .descriptor_limit = 4},
         "",
         0,
         {{"new", "aGk=\r\n"}}},
        {"standard input filled, two files",
         enc,
         {"-i", "@/f", "-o", "@/new"},
         "",
         {.no_stdin = true, .descriptor_limit = 5},
         "",
         0,
         {{"new", "Wm05dgo=\r\n"}}},
        // Filling a closed standard input touches no other descriptor.
        {"standard input filled, 256 untouched",
         enc,
         {"-i", "/dev/fd/256"},
         "",
         {.no_stdin = true, .f_on_256 = true},
         "",
         0,
         {},
         "",
         "Wm05dgo=\r\n"},
        // A later -i closes the file an earlier one opened.
        {"-i three times",
         enc,
         {"-i", "@/f", "-i", "@/f", "-i", "@/f"},
         "",
         {.descriptor_limit = 5},
         "",
         0,
         {},
         "",
         "Wm05dgo=\r\n"},
        // The errno of the failure itself, not of NSPR's start-up (malloc
        // without brk leaves ENOMEM behind).
        {"no descriptor left, no brk",
         enc,
         {"-o", "@/old"},
         "",
         {.no_stdin = true, .descriptor_limit = 3, .brk_fails = true},
         lossage("encode64", -8192, 24),
         255,
         old_kept},
        // Closed descriptors that cannot be held, out of descriptors: the run stops.
        {"no descriptor left",
         enc,
         {"-o", "@/old"},
         "",
         {.no_stdin = true, .descriptor_limit = 3},
         lossage("encode64", -8192, 24),
         255,
         old_kept},
        {"one descriptor left for two",
         dec,
         {"-o", "@/old"},
         "",
         {.no_stdin = true, .no_stdout = true, .descriptor_limit = 4},
         lossage("decode64", -8192, 24),
         255,
         old_kept},
        // A datagram socket hands over each message whole only to a read as
        // large: the input's buffer takes one of 40,000 bytes.
        {"a datagram socket",
         enc,
         {},
         "@/message",
         {.seqpacket_stdin = true},
         "",
         0,
         {},
         "",
         reference_encoding(message)},
    };
    check_file_rows(rows);
}

TEST(OutputFile, EveryByteCheckedToTheEnd)
{
    const file_row rows[] = {
        // Standard output is never truncated: >> keeps what the file held.
        {">>", enc, {}, "@/f", {}, "", 0, {{"old", "old contentsWm05dgo=\r\n"}}, "@/old"},
        {">>", dec, {}, "@/f", {}, "", 0, {{"old", "old contentsfoo"}}, "@/old"},
        // Standard output is closed and checked: a write error reported only then.
        {"a failing close",
         enc,
         {"-i", "@/f"},
         "",
         {.failing_close = true},
         write_failure("encode64", "standard output", 122),
         255,
         {},
         "",
         "Wm05dgo=\r\n"},
        {"a failing close",
         dec,
         {"-i", "@/f"},
         "",
         {.failing_close = true},
         write_failure("decode64", "standard output", 122),
         255,
         {},
         "",
         "foo"},
        // A write that fails only at the final CR LF, or only at close.
        {"the file-size limit at the last CR LF",
         enc,
         {"-i", "@/big", "-o", "@/new"},
         "",
         {.file_size_limit = true},
         write_failure("encode64", "\"@/new\"", 27),
         255,
         {{"new", reference_encoding(big).substr(0, 128 << 10)}}},
        {"a full device at close",
         enc,
         {"-i", "@/f"},
         "",
         {.failing_close = true},
         write_failure("encode64", "standard output", 28),
         255,
         {},
         "/dev/full"},
    };
    check_file_rows(rows);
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
