#include "cli.h"

#include "sink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <secport.h>
#include <sys/stat.h>
#include <unistd.h>

// Every file the programs open is opened here: with 32-bit offsets, inputs
// over 2 GiB could not be opened and outputs could not grow past it.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

void keep_stderr_open()
{
    const int saved_errno = errno;
    if (fcntl(STDERR_FILENO, F_GETFD) == -1) {
        // open takes the lowest free number, which may be 0 or 1 when those
        // are closed too; they stay closed.
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0 && null_fd < STDERR_FILENO) {
            dup2(null_fd, STDERR_FILENO);
            close(null_fd);
        }
    }
    errno = saved_errno;
}

static std::FILE *open_file(const char *path, const char *mode)
{
    if (mode[0] != 'w')
        return std::fopen(path, mode);
    // fopen's "w" would truncate at once; the output is created but kept.
    const int fd = open(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE *stream = fdopen(fd, mode);
    if (!stream)
        close(fd);
    return stream;
}

bool open_stream(const char *tool, stream_ptr &slot, const char *path, const char *mode)
{
    slot.reset(open_file(path, mode));
    if (slot)
        return true;
    const char *direction = std::strchr(mode, 'r') ? "reading" : "writing";
    std::fprintf(stderr, "%s: unable to open \"%s\" for %s\n", tool, path, direction);
    return false;
}

static void use_large_buffers(std::FILE *in, std::FILE *out)
{
    static char input_buffer[1 << 16];
    static char output_buffer[1 << 16];
    // isatty sets errno for anything that is not a terminal; a later
    // lossage line must show only what the run itself met.
    const int saved_errno = errno;
    if (!isatty(fileno(in)))
        std::setvbuf(in, input_buffer, _IOFBF, sizeof input_buffer);
    if (!isatty(fileno(out)))
        std::setvbuf(out, output_buffer, _IOFBF, sizeof output_buffer);
    errno = saved_errno;
}

bool ready_streams(const char *tool, std::FILE *in, std::FILE *out, const char *output_path)
{
    const int saved_errno = errno;
    struct stat out_info = {};
    struct stat in_info = {};
    if (output_path && fstat(fileno(out), &out_info) == 0 && S_ISREG(out_info.st_mode)) {
        // The same descriptor means standard input was closed and the output
        // file took its number: that read fails on its own, as it always has.
        const bool same_file = fileno(in) != fileno(out) && fstat(fileno(in), &in_info) == 0 &&
                               in_info.st_dev == out_info.st_dev &&
                               in_info.st_ino == out_info.st_ino;
        if (same_file || ftruncate(fileno(out), 0) != 0) {
            std::fprintf(stderr, "%s: unable to open \"%s\" for writing\n", tool, output_path);
            return false;
        }
    }
    errno = saved_errno;
    use_large_buffers(in, out);
    return true;
}

void print_usage_head(const char *tool)
{
    std::fprintf(stderr, "Usage: %s [-i input] [-o output]\n", tool);
    std::fprintf(stderr, "%-20s Define an input file to use (default is stdin)\n", "-i input");
    std::fprintf(stderr, "%-20s Define an output file to use (default is stdout)\n", "-o output");
}

void report_lossage(const char *tool)
{
    const int saved_errno = errno;
    const int code = PORT_GetError();
    std::fprintf(stderr, "%s: lossage: error=%d errno=%d\n", tool, code, saved_errno);
}

int finish_output(const char *tool, stream_ptr opened, int status)
{
    if (status != 0)
        return status;
    std::FILE *out = stream_or(opened, stdout);
    bool written = std::fflush(out) == 0 && !std::ferror(out);
    int write_errno = errno;
    if (opened && std::fclose(opened.release()) != 0 && written) {
        written = false;
        write_errno = errno;
    }
    if (written)
        return 0;
    errno = write_errno;
    set_io_error();
    report_lossage(tool);
    return -1;
}
