// Runs a program in a real child process with chosen argv, standard input and
// standard output, and collects what it wrote and how it ended.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Where the child's output goes when output_path is empty: a memory file, a
// pipe, or a pseudo-terminal in raw mode, read by the parent as the child runs.
enum class capture { file, pipe, terminal };

// The command that runs the programs of this build where they cannot run
// natively, such as "qemu-s390x -L /": CMake's CMAKE_CROSSCOMPILING_EMULATOR,
// built into the tests.  Empty for a native build.
std::vector<std::string> program_emulator();

struct failing_call {
    long number;    // the system call, such as SYS_close
    int descriptor; // only on this first argument; -1: on any
    int error;      // the errno it fails with
};

// Why failing_allocation cannot be used here, or "" where it can.
std::string allocation_failures_refused();

// The calls that fstat makes of descriptor fd, on every architecture.
std::vector<failing_call> failing_fstat(int fd, int error);

struct run_request {
    std::string path;          // the program to exec (through the emulator, unless host_program)
    bool host_program = false; // path is a program of this machine (/bin/sh), never emulated
    std::vector<std::string> argv; // the whole argument vector, argv[0] included
    std::string input;             // standard input, unless input_path is set
    std::string input_path;        // a file to use as standard input
    std::string directory;         // the child's working folder ("": this process's)
    std::string output_path;       // a file to use as standard output ("" = captured)
    bool append_output = false;    // open output_path for appending, as >> does
    capture captured = capture::file;
    // With capture::terminal, an argument "@tty" is replaced by the terminal's
    // name and standard output stays a memory file; otherwise the terminal
    // is standard output.
    bool close_stdin = false;       // start with standard input closed
    bool write_only_stdin = false;  // open input_path for writing only, as 0>> does
    bool read_write_output = false; // open output_path for reading and writing, as 1<> does
    bool close_stdout = false;      // start with standard output closed
    bool close_stderr = false;      // start with standard error closed
    // System calls of the child that fail (a seccomp filter; not under
    // qemu-user): a close that fails with EDQUOT, as NFS and FUSE report a
    // failed write only then, an fstat with EIO, a brk with ENOMEM.
    std::vector<failing_call> failing_calls;
    // The child sees an empty /dev, as in a bare chroot or container, and
    // a fresh tmpfs on each of fresh_tmpfs (folders that exist), holding
    // files_in_namespace, in a private mount namespace: root, or a user
    // namespace.
    bool empty_dev = false;
    std::vector<std::string> fresh_tmpfs;
    std::vector<std::pair<std::string, std::string>> files_in_namespace;
    bool broken_pipe = false;     // standard output a pipe nobody reads (SIGPIPE at default)
    bool empty_argv = false;      // exec with no arguments at all
    long address_space_limit = 0; // bytes of address space the child may have (0: no limit)
    int descriptor_limit = 0;     // descriptors the child may have open (0: no limit)
    long file_size_limit = 0;     // bytes a file may grow to, SIGXFSZ ignored (0: no limit)
    // With the test's preload library: the Nth allocation (malloc or calloc)
    // fails; 0 fails none and counts them into run_result.allocations.
    int failing_allocation = -1;
    // With capture::terminal: standard input is a pipe that stays open, after
    // input, until this many bytes have reached the terminal (0: closed at once).
    std::size_t output_before_input_ends = 0;
    // With output_before_input_ends: standard input is a terminal of its own
    // (lines, no echo), input typed into it, and ^D typed at that point.
    bool terminal_input = false;
    // Standard input is a SOCK_SEQPACKET socket carrying input as one message.
    bool seqpacket_input = false;
    // Files opened for reading on these descriptors of the child, such as
    // {256, "in.txt"} for the shell's 256<in.txt.
    std::vector<std::pair<int, std::string>> files_on_descriptors;
    // Trace the child (ptrace) to read its own peak memory as it exits.
    bool measure_peak = false; // not with capture::terminal
};

// The exit status of a child that could not set up what the request asks
// for; its standard error says why.
constexpr int setup_failed = 125;

struct run_result {
    std::string out;
    std::string err;
    int status = -1;      // exit code, or 128 + signal number
    long peak_kb = 0;     // with measure_peak: the peak resident memory of the program alone
    long allocations = 0; // with failing_allocation 0: how many the program made
    std::size_t out_before_input_ended = 0; // with output_before_input_ends
};

run_result run_program(const run_request &request);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &data);

// A fresh private directory, removed with everything in it on destruction.
struct temp_dir {
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
    std::string path;
};

// Deterministic pseudo-random bytes.
std::string random_bytes(std::size_t size, unsigned seed = 1);
