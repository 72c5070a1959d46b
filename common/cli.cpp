#include "cli.h"

#include "sink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nssutil.h>
#include <secport.h>
#include <sys/stat.h>
#include <unistd.h>

// Every file the programs open is opened here: with 32-bit offsets, inputs
// over 2 GiB could not be opened and outputs could not grow past it.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

// Moves fd above the standard descriptors, closing it where it was.
static int above_standard(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

bool hold_standard_descriptors(const char *tool)
{
    bool closed[3];
    for (int fd = 0; fd < 3; ++fd)
        closed[fd] = fcntl(fd, F_GETFD) == -1; // only ever EBADF
    // Standard input gets the write end, the others the read end.
    const bool need_write_end = closed[STDIN_FILENO];
    const bool need_read_end = closed[STDOUT_FILENO] || closed[STDERR_FILENO];
    if (!need_write_end && !need_read_end)
        return true;
    // pipe takes the lowest free numbers, which are the very ones to fill:
    // an end that is used first moves out of the way; one that is not goes,
    // so that a run short of descriptors needs only those it fills.
    int ends[2];
    if (pipe(ends) != 0) {
        set_io_error();
        report_lossage(tool);
        return false;
    }
    if (!need_read_end)
        close(ends[0]);
    if (!need_write_end)
        close(ends[1]);
    const int read_end = need_read_end ? above_standard(ends[0]) : -1;
    const int write_end = need_write_end ? above_standard(ends[1]) : -1;
    bool held = (!need_read_end || read_end >= 0) && (!need_write_end || write_end >= 0);
    // A write end refuses reads and a read end refuses writes, both with
    // EBADF, just as a closed descriptor does.
    for (int fd = 0; held && fd < 3; ++fd)
        if (closed[fd])
            held = dup2(fd == STDIN_FILENO ? write_end : read_end, fd) == fd;
    if (!held) {
        set_io_error();
        report_lossage(tool);
    }
    if (read_end >= 0)
        close(read_end);
    if (write_end >= 0)
        close(write_end);
    return held;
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

// Writing into the file still being read destroys what is to come: refused
// when the output is a regular file that is the input, for an -o file always,
// for standard output (as cat judges) while the input has bytes left.
static bool output_is_input(const char *tool, std::FILE *in, const struct stat &in_info,
                            const struct stat &out_info, const char *output_path)
{
    if (!S_ISREG(out_info.st_mode) || in_info.st_dev != out_info.st_dev ||
        in_info.st_ino != out_info.st_ino)
        return false;
    if (output_path) {
        std::fprintf(stderr, "%s: unable to open \"%s\" for writing\n", tool, output_path);
        return true;
    }
    if (lseek(fileno(in), 0, SEEK_CUR) >= in_info.st_size)
        return false;
    std::fprintf(stderr, "%s: standard output is the input file\n", tool);
    return true;
}

static void use_large_buffers(std::FILE *in, std::FILE *out)
{
    static char input_buffer[1 << 16];
    static char output_buffer[1 << 16];
    if (!isatty(fileno(in)))
        std::setvbuf(in, input_buffer, _IOFBF, sizeof input_buffer);
    if (!isatty(fileno(out)))
        std::setvbuf(out, output_buffer, _IOFBF, sizeof output_buffer);
}

// Reads the input's first byte and puts it back, so that a run that cannot
// read at all fails before it touches the output.
static bool input_readable(std::FILE *in)
{
    const int first = getc_unlocked(in);
    if (first != EOF)
        return ungetc(first, in) == first;
    if (!ferror_unlocked(in))
        return true;
    set_io_error();
    return false;
}

bool ready_streams(const char *tool, std::FILE *in, std::FILE *out, const char *output_path)
{
    // Without the kind of either stream the run could neither refuse an
    // output that is the input nor empty an existing one: it stops before
    // touching anything.
    struct stat in_info = {}, out_info = {};
    if (fstat(fileno(out), &out_info) != 0 || fstat(fileno(in), &in_info) != 0) {
        set_io_error();
        report_lossage(tool);
        return false;
    }
    if (output_is_input(tool, in, in_info, out_info, output_path))
        return false;
    use_large_buffers(in, out);
    // A lossage line must show only what the run itself met: the checks above
    // (isatty's ENOTTY) and start-up (malloc's ENOMEM when brk cannot grow and
    // it falls back to mmap) leave errno set, and a rejection by the library
    // sets none of its own.  Nothing below sets it but a failure.
    errno = 0;
    if (!input_readable(in)) {
        report_lossage(tool);
        return false;
    }
    return true;
}

bool empty_output(const char *tool, std::FILE *out, const char *output_path)
{
    struct stat out_info = {};
    if (!output_path || (fstat(fileno(out), &out_info) == 0 && !S_ISREG(out_info.st_mode)))
        return true;
    if (S_ISREG(out_info.st_mode) && ftruncate(fileno(out), 0) == 0)
        return true;
    std::fprintf(stderr, "%s: unable to open \"%s\" for writing\n", tool, output_path);
    return false;
}

void print_usage_head(std::FILE *stream, const char *tool)
{
    std::fprintf(stream, "Usage: %s [-i input] [-o output]\n", tool);
    std::fprintf(stream, "%-20s Define an input file to use (default is stdin)\n", "-i input");
    std::fprintf(stream, "%-20s Define an output file to use (default is stdout)\n", "-o output");
}

bool answer_lone_option(int argc, char **argv, const char *tool, const char *program,
                        void (*print_usage)(std::FILE *, const char *), int &status)
{
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0)
        print_usage(stdout, tool);
    else if (std::strcmp(argv[1], "--version") == 0)
        std::printf("%s %s (NSS %s)\n", program, PROGRAM_VERSION, NSSUTIL_GetVersion());
    else
        return false;
    status = finish_output(tool, nullptr, 0);
    return true;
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
    // Some file systems (NFS, FUSE) report a failed write only at close.
    std::FILE *out = opened ? opened.release() : stdout;
    bool written = std::fflush(out) == 0 && !std::ferror(out);
    int write_errno = errno;
    if (std::fclose(out) != 0 && written) {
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
