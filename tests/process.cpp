#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <random>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

static std::string drain(int fd)
{
    std::string data;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<size_t>(n));
    close(fd);
    return data;
}

run_result run_program(const run_request &request)
{
    const int in_fd = request.input_path.empty() ? memory_file(request.input)
                                                 : open(request.input_path.c_str(), O_RDONLY);
    const int out_fd = request.output_path.empty()
                           ? memfd_create("stdout", 0)
                           : open(request.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = memfd_create("stderr", 0);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0)
        throw std::runtime_error("cannot set up the child's streams");

    std::vector<char *> argv;
    if (!request.empty_argv)
        for (const std::string &arg : request.argv)
            argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    if (request.broken_pipe && pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (request.close_stdout)
            close(1);
        if (request.close_stderr)
            close(2);
        if (request.broken_pipe) {
            close(pipe_fds[0]);
            dup2(pipe_fds[1], 1);
            signal(SIGPIPE, SIG_DFL);
        }
        execv(request.path.c_str(), argv.data());
        _exit(127);
    }
    close(in_fd);
    if (request.broken_pipe) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
    }
    int wait_status = 0;
    struct rusage usage {
    };
    while (wait4(pid, &wait_status, 0, &usage) < 0 && errno == EINTR) {
    }

    run_result result;
    result.out = request.output_path.empty() ? drain(out_fd) : (close(out_fd), std::string());
    result.err = drain(err_fd);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.max_rss_kb = usage.ru_maxrss;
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
