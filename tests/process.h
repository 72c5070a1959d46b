// Runs a program in a real child process with chosen argv, standard input and
// standard output, and collects what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

// Where the child's output goes when output_path is empty: a memory file, a
// pipe, or a pseudo-terminal in raw mode, read by the parent as the child runs.
enum class capture { file, pipe, terminal };

// The command that runs the programs of this build where they cannot run
// natively, such as "qemu-s390x -L /": CMake's CMAKE_CROSSCOMPILING_EMULATOR,
// built into the tests.  Empty for a native build.
std::vector<std::string> program_emulator();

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
    // The child's close of descriptor 1 fails with EDQUOT, as NFS and FUSE
    // report a failed write only then (a seccomp filter; not under qemu-user).
    bool failing_stdout_close = false;
    // The child sees an empty /dev, as in a bare chroot or container (a
    // private mount namespace: root, or a user namespace).
    bool empty_dev = false;
    bool broken_pipe = false;     // standard output a pipe nobody reads (SIGPIPE at default)
    bool empty_argv = false;      // exec with no arguments at all
    long address_space_limit = 0; // bytes of address space the child may have (0: no limit)
    int descriptor_limit = 0;     // descriptors the child may have open (0: no limit)
    // Trace the child (ptrace) to read its own peak memory as it exits.
    bool measure_peak = false; // not with capture::terminal
};

// The exit status of a child that could not set up what the request asks
// for; its standard error says why.
constexpr int setup_failed = 125;

struct run_result {
    std::string out;
    std::string err;
    int status = -1;  // exit code, or 128 + signal number
    long peak_kb = 0; // with measure_peak: the peak resident memory of the program alone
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
