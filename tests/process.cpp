#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <endian.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Where the preload library writes how many allocations it saw.
constexpr int allocation_count_fd = 100;

static int memory_file(const std::string &data)
{
    const int fd = memfd_create("stdin", 0);
    if (fd < 0)
        throw std::runtime_error("memfd_create failed");
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            throw std::runtime_error("write to memfd failed");
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

static std::string read_to_end(int fd)
{
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            data.append(buffer, static_cast<size_t>(n));
    return data;
}

// Everything written to a memory file, which is then closed.
static std::string drain(int fd)
{
    lseek(fd, 0, SEEK_SET);
    std::string data = read_to_end(fd);
    close(fd);
    return data;
}

// The child's peak resident memory so far, in kB, from its /proc status; 0 if absent.
static long high_water_kb(pid_t pid)
{
    std::FILE *status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    long kb = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atol(line + 6);
    if (status)
        std::fclose(status);
    return kb;
}

// Waits for a traced child and returns its peak resident memory, read at its
// exit stop while its memory is still there.  wait4's ru_maxrss would count
// the copy of this test process it was forked from as well.
static long wait_traced(pid_t pid, int &wait_status)
{
    long peak_kb = 0;
    bool traced_exit = false;
    for (;;) {
        if (waitpid(pid, &wait_status, 0) < 0) {
            if (errno == EINTR)
                continue;
            return peak_kb;
        }
        if (!WIFSTOPPED(wait_status))
            return peak_kb;
        int signal = WSTOPSIG(wait_status);
        if (wait_status >> 16 == PTRACE_EVENT_EXIT) {
            peak_kb = high_water_kb(pid);
            signal = 0;
        } else if (signal == SIGTRAP && !traced_exit) { // the stop after exec
            traced_exit = ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                                 PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) == 0;
            signal = 0;
        }
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
}

// Waits for the child to end; a traced one gives its peak memory, others 0.
static long wait_child(pid_t pid, int &wait_status, bool traced)
{
    if (traced)
        return wait_traced(pid, wait_status);
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

// A pseudo-terminal in raw mode (no CR added before LF), as a terminal
// program would set it: returns its master side and opens the other in slave.
// A pseudo-terminal: raw, or as a shell leaves it (lines, ^D for the end)
// without echo.  Returns the master; the slave is opened too.
static int open_terminal(int &slave, std::string &name, bool raw)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    name = ptsname(master);
    slave = open(name.c_str(), O_RDWR | O_NOCTTY);
    struct termios mode {
    };
    if (slave < 0 || tcgetattr(slave, &mode) != 0)
        throw std::runtime_error("cannot open " + name);
    if (raw)
        cfmakeraw(&mode);
    else
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave, TCSANOW, &mode);
    return master;
}

std::string allocation_failures_refused()
{
#ifdef FAIL_ALLOC_LIBRARY
    const std::string library = FAIL_ALLOC_LIBRARY;
    if (library.find_first_of(" :") != std::string::npos)
        return "LD_PRELOAD cannot name a library whose path holds a blank or a colon: " + library;
    return "";
#else
    return "this build has no preload library (the sanitizers' allocator cannot be preloaded over)";
#endif
}

std::vector<failing_call> failing_fstat(int fd, int error)
{
    std::vector<failing_call> calls;
#ifdef SYS_fstat
    calls.push_back({SYS_fstat, fd, error});
#endif
#ifdef SYS_fstat64
    calls.push_back({SYS_fstat64, fd, error});
#endif
#ifdef SYS_newfstatat
    calls.push_back({SYS_newfstatat, fd, error});
#endif
#ifdef SYS_fstatat64
    calls.push_back({SYS_fstatat64, fd, error});
#endif
#ifdef SYS_statx
    calls.push_back({SYS_statx, fd, error});
#endif
    return calls;
}

// In the child: makes each of calls fail with its error.
static bool make_calls_fail(const std::vector<failing_call> &calls)
{
    // The filter reads the low 32 bits of the first argument, the descriptor.
    const unsigned descriptor =
        offsetof(seccomp_data, args[0]) + (__BYTE_ORDER == __LITTLE_ENDIAN ? 0 : 4);
    std::vector<sock_filter> filter;
    for (const failing_call &call : calls) {
        const bool any = call.descriptor < 0;
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        const unsigned char to_next_call = any ? 1 : 3;
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.number), 0,
                                  to_next_call));
        if (!any) {
            filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, descriptor));
            filter.push_back(
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.descriptor), 0, 1));
        }
        filter.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(call.error)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// In the child: writes text to path, opened with flags (O_WRONLY and more).
static bool write_text(const char *path, const std::string &text, int flags = O_WRONLY)
{
    const int fd = open(path, flags, 0644);
    const bool written =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        close(fd);
    return written;
}

// In the child: a mount namespace of its own, made in a user namespace (with
// the same ids) when not root.
static bool own_mount_namespace()
{
    if (unshare(CLONE_NEWNS) == 0)
        return true;
    const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
    return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           write_text("/proc/self/setgroups", "deny") &&
           write_text("/proc/self/uid_map", uid + " " + uid + " 1") &&
           write_text("/proc/self/gid_map", gid + " " + gid + " 1");
}

// In the child: a fresh tmpfs on folder.  Every mount is made private first,
// so that nothing mounted here reaches the test's own namespace: where "/"
// is no mount point (a chroot) that cannot be done, and the row skips.
static bool fresh_tmpfs(const std::string &folder)
{
    return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", folder.c_str(), "tmpfs", 0, nullptr) == 0;
}

static bool private_mounts(const run_request &request)
{
    if (!own_mount_namespace())
        return false;
    if (request.empty_dev && (mount("none", "/dev", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                              mount("tmpfs", "/dev", "tmpfs", 0, nullptr) != 0))
        return false;
    for (const std::string &folder : request.fresh_tmpfs)
        if (!fresh_tmpfs(folder))
            return false;
    for (const auto &[path, data] : request.files_in_namespace)
        if (!write_text(path.c_str(), data, O_WRONLY | O_CREAT | O_TRUNC))
            return false;
    return true;
}

// In the child: says on standard error what could not be set up, and ends.
[[noreturn]] static void setup_failure(const char *what)
{
    const std::string message = std::string("cannot ") + what + ": " + std::strerror(errno) + "\n";
    if (write(STDERR_FILENO, message.data(), message.size()) < 0) {
        // Nothing more can be said.
    }
    _exit(setup_failed);
}

// The environment without LD_PRELOAD: a preloaded library (faketime's, say)
// may open a file at start-up and take a descriptor the child must find closed.
static std::vector<char *> environment_without_preload()
{
    std::vector<char *> env;
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0)
            env.push_back(*entry);
    env.push_back(nullptr);
    return env;
}

std::vector<std::string> program_emulator()
{
    std::vector<std::string> words;
#ifdef PROGRAM_EMULATOR
    const std::string list = PROGRAM_EMULATOR; // its words, joined by blanks
    for (std::size_t start = 0, end; start <= list.size(); start = end + 1) {
        end = std::min(list.find(' ', start), list.size());
        if (end > start)
            words.push_back(list.substr(start, end - start));
    }
#endif
    return words;
}

// The argument vector that execs request's program: through the emulator,
// which is told the program's own argv[0] (qemu-user's -0), unless it runs here.
static std::vector<std::string> exec_words(const run_request &request,
                                           const std::vector<std::string> &args)
{
    std::vector<std::string> words =
        request.host_program ? std::vector<std::string>{} : program_emulator();
    if (words.empty())
        return args;
    words.insert(words.end(), {"-0", args.empty() ? request.path : args[0], request.path});
    if (!args.empty())
        words.insert(words.end(), args.begin() + 1, args.end());
    return words;
}

// The descriptors a run sets up for its child, and the parent's ends of them.
struct child_descriptors {
    int in = -1, out = -1, err = -1, count = -1;
    int input_writer = -1; // the parent's end of a held-open input: a pipe or a terminal
    int reader = -1;       // the parent's end of a captured pipe or terminal
    int slave = -1;        // the terminal the child writes to or opens by name
    int broken_pipe[2] = {-1, -1};
};

// Standard input: the input in a memory file, a file, a datagram socket, or
// a pipe or terminal held open after the input until output arrives.
static void set_up_input(const run_request &request, child_descriptors &fds)
{
    if (request.output_before_input_ends > 0 && request.terminal_input) {
        std::string input_name;
        fds.input_writer = open_terminal(fds.in, input_name, false);
        if (write(fds.input_writer, request.input.data(), request.input.size()) !=
            static_cast<ssize_t>(request.input.size()))
            throw std::runtime_error("cannot type the input");
    } else if (request.seqpacket_input) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0 ||
            send(ends[0], request.input.data(), request.input.size(), 0) !=
                static_cast<ssize_t>(request.input.size()))
            throw std::runtime_error("cannot send the input message");
        close(ends[0]);
        fds.in = ends[1];
    } else if (request.output_before_input_ends > 0) {
        int ends[2];
        if (pipe(ends) != 0 || write(ends[1], request.input.data(), request.input.size()) !=
                                   static_cast<ssize_t>(request.input.size()))
            throw std::runtime_error("cannot fill the input pipe");
        fds.in = ends[0];
        fds.input_writer = ends[1];
    } else {
        const int flags = request.write_only_stdin ? O_WRONLY | O_APPEND : O_RDONLY;
        fds.in = request.input_path.empty() ? memory_file(request.input)
                                            : open(request.input_path.c_str(), flags);
    }
}

// Standard output: a file, a pipe, a terminal (which an "@tty" argument
// names instead), or a memory file.  Standard error is a memory file.
static void set_up_output(const run_request &request, std::vector<std::string> &args,
                          child_descriptors &fds)
{
    if (!request.output_path.empty()) {
        const int how = request.read_write_output ? O_RDWR
                        : request.append_output   ? O_WRONLY | O_APPEND
                                                  : O_WRONLY | O_TRUNC;
        fds.out = open(request.output_path.c_str(), O_CREAT | how, 0644);
    } else if (request.captured == capture::pipe) {
        int ends[2];
        if (pipe(ends) != 0)
            throw std::runtime_error("pipe failed");
        fds.reader = ends[0];
        fds.out = ends[1];
    } else if (request.captured == capture::terminal) {
        std::string terminal_name;
        fds.reader = open_terminal(fds.slave, terminal_name, true);
        fds.out = fds.slave;
        for (std::string &arg : args)
            if (arg == "@tty") {
                arg = terminal_name;
                fds.out = memfd_create("stdout", 0);
            }
    } else {
        fds.out = memfd_create("stdout", 0);
    }
    fds.err = memfd_create("stderr", 0);
    if (request.failing_allocation >= 0)
        fds.count = memfd_create("allocations", 0);
    if (fds.in < 0 || fds.out < 0 || fds.err < 0)
        throw std::runtime_error("cannot set up the child's streams");
    if (request.broken_pipe && pipe(fds.broken_pipe) != 0)
        throw std::runtime_error("pipe failed");
}

// The environment of the program: the preload library's variables added
// where an allocation is to fail.
static std::vector<std::string> preload_variables(const run_request &request)
{
    if (request.failing_allocation < 0)
        return {};
#ifdef FAIL_ALLOC_LIBRARY
    return {"LD_PRELOAD=" FAIL_ALLOC_LIBRARY,
            "FAIL_ALLOCATION=" + std::to_string(request.failing_allocation),
            "ALLOCATION_COUNT_FD=" + std::to_string(allocation_count_fd)};
#else
    throw std::logic_error("failing_allocation needs the preload library");
#endif
}

// In the child: the limits, namespaces and descriptors the request asks for.
static void set_up_child(const run_request &request, const child_descriptors &fds)
{
    if (!request.directory.empty() && chdir(request.directory.c_str()) != 0)
        setup_failure("enter the working folder");
    if ((request.empty_dev || !request.fresh_tmpfs.empty()) && !private_mounts(request))
        setup_failure("mount file systems of its own");
    const rlimit file_size = {static_cast<rlim_t>(request.file_size_limit),
                              static_cast<rlim_t>(request.file_size_limit)};
    if (request.file_size_limit > 0 &&
        (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &file_size) != 0))
        setup_failure("limit the file size");
    const rlimit address_space = {static_cast<rlim_t>(request.address_space_limit),
                                  static_cast<rlim_t>(request.address_space_limit)};
    if (request.address_space_limit > 0 && setrlimit(RLIMIT_AS, &address_space) != 0)
        setup_failure("limit the address space");
    const rlimit descriptors = {static_cast<rlim_t>(request.descriptor_limit),
                                static_cast<rlim_t>(request.descriptor_limit)};
    // Under a limit, or with calls failing on a descriptor number, descriptors
    // the test itself inherited (CTest's log) would take the numbers the
    // program is meant to find free.
    if ((request.descriptor_limit > 0 || !request.failing_calls.empty()) &&
        close_range(3, ~0U, 0) != 0)
        setup_failure("close inherited descriptors");
    if (request.descriptor_limit > 0 && setrlimit(RLIMIT_NOFILE, &descriptors) != 0)
        setup_failure("limit the descriptors");
    for (const auto &[fd, path] : request.files_on_descriptors) {
        const int opened = open(path.c_str(), O_RDONLY);
        if (opened < 0 || dup2(opened, fd) != fd || close(opened) != 0)
            setup_failure("open a file on a chosen descriptor");
    }
    if (request.close_stdin)
        close(0);
    if (request.close_stdout)
        close(1);
    if (request.close_stderr)
        close(2);
    if (request.broken_pipe) {
        close(fds.broken_pipe[0]);
        dup2(fds.broken_pipe[1], 1);
        signal(SIGPIPE, SIG_DFL);
    }
    if (request.measure_peak && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        setup_failure("trace the program (ptrace)");
    // Last, so that nothing above is refused.
    if (!request.failing_calls.empty() && !make_calls_fail(request.failing_calls))
        setup_failure("make system calls fail (seccomp)");
}

// In the child: its standard descriptors, its setting, then the program.
[[noreturn]] static void become_program(const run_request &request, const child_descriptors &fds,
                                        const std::string &program,
                                        const std::vector<std::string> &words,
                                        std::vector<std::string> preload)
{
    dup2(fds.in, 0);
    dup2(fds.out, 1);
    dup2(fds.err, 2);
    if (fds.count >= 0)
        dup2(fds.count, allocation_count_fd);
    // The child keeps only its standard descriptors of what was set up here.
    for (const int fd :
         {fds.in, fds.out, fds.err, fds.reader, fds.slave, fds.input_writer, fds.count})
        if (fd > STDERR_FILENO)
            close(fd);
    set_up_child(request, fds);
    std::vector<char *> argv;
    if (!request.empty_argv)
        for (const std::string &word : words)
            argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> env = environment_without_preload();
    env.pop_back();
    for (std::string &entry : preload)
        env.push_back(entry.data());
    env.push_back(nullptr);
    const bool own_environment =
        request.close_stdin || request.close_stdout || request.failing_allocation >= 0;
    execvpe(program.c_str(), argv.data(), own_environment ? env.data() : environ);
    _exit(127);
}

// Reads a terminal while the child runs: the slave stays open here so that
// the child can open it by name, and the master is read meanwhile, or the
// child would block on a full terminal.  A held-open input ends once enough
// output has arrived, or after a while: a bound on the wait, not a measure.
static void read_terminal(const run_request &request, pid_t pid, child_descriptors &fds,
                          run_result &result, int &wait_status)
{
    int polls_left = 500;
    bool input_ended = false;
    for (;;) {
        struct pollfd ready = {fds.reader, POLLIN, 0};
        if (poll(&ready, 1, 20) > 0) {
            char buffer[65536];
            const ssize_t n = read(fds.reader, buffer, sizeof buffer);
            if (n > 0)
                result.out.append(buffer, static_cast<size_t>(n));
        }
        if (fds.input_writer >= 0 && !input_ended &&
            (result.out.size() >= request.output_before_input_ends || --polls_left == 0)) {
            result.out_before_input_ended = result.out.size();
            // A terminal's input ends with ^D; it stays open to the end.
            if (request.terminal_input) {
                if (write(fds.input_writer, "\x04", 1) != 1)
                    throw std::runtime_error("cannot end the typed input");
            } else {
                close(fds.input_writer);
                fds.input_writer = -1;
            }
            input_ended = true;
        }
        const pid_t ended = waitpid(pid, &wait_status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
    }
    // Once the child has gone and the slave is closed, the master gives what
    // is left, then EIO.
    close(fds.slave);
    if (fds.out != fds.slave)
        close(fds.out);
    result.out += read_to_end(fds.reader);
    close(fds.reader);
}

run_result run_program(const run_request &request)
{
    const bool to_file = !request.output_path.empty();
    if (request.output_before_input_ends > 0 && (request.captured != capture::terminal || to_file))
        throw std::logic_error("output_before_input_ends needs the terminal as standard output");
    // The terminal is read while the child runs, with no stop to handle.
    if (request.measure_peak && request.captured == capture::terminal)
        throw std::logic_error("measure_peak needs a file or a pipe for standard output");
    child_descriptors fds;
    std::vector<std::string> args = request.argv;
    set_up_input(request, fds);
    set_up_output(request, args, fds);
    const std::vector<std::string> words = exec_words(request, args);
    const std::string program = words == args ? request.path : words[0];

    std::vector<std::string> preload = preload_variables(request);

    const pid_t pid = fork();
    if (pid == 0)
        become_program(request, fds, program, words, std::move(preload));
    close(fds.in);
    if (request.broken_pipe) {
        close(fds.broken_pipe[0]);
        close(fds.broken_pipe[1]);
    }

    run_result result;
    int wait_status = 0;
    if (request.captured == capture::terminal && !to_file) {
        read_terminal(request, pid, fds, result, wait_status);
    } else if (fds.reader >= 0) {
        close(fds.out);
        result.out = read_to_end(fds.reader);
        close(fds.reader);
        result.peak_kb = wait_child(pid, wait_status, request.measure_peak);
    } else {
        result.peak_kb = wait_child(pid, wait_status, request.measure_peak);
        result.out = to_file ? (close(fds.out), std::string()) : drain(fds.out);
    }
    if (fds.input_writer >= 0)
        close(fds.input_writer);
    if (fds.count >= 0)
        result.allocations = std::atol(drain(fds.count).c_str());
    result.err = drain(fds.err);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

std::string read_file(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot read " + path);
    return drain(fd);
}

void write_file(const std::string &path, const std::string &data)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
}

temp_dir::temp_dir()
{
    const char *tmpdir = std::getenv("TMPDIR");
    std::string name = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/b64test.XXXXXX";
    if (!mkdtemp(name.data()))
        throw std::runtime_error("mkdtemp failed in " + name);
    path = name;
}

temp_dir::~temp_dir()
{
    nftw(
        path.c_str(),
        [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string data(size, '\0');
    for (char &c : data)
        c = static_cast<char>(generator() & 0xff);
    return data;
}
