#include "run_streams.h"

#include "output_file.h"
#include "sink.h"
#include "texts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Every file the programs open is opened here: with 32-bit offsets, inputs
// over 2 GiB could not be opened and outputs could not grow past it.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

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
    report_unopened(tool, path, mode[0] == 'w');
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
        say(tool, texts::output_is_input.format, output_path);
        return true;
    }
    if (lseek(fileno(in), 0, SEEK_CUR) >= in_info.st_size)
        return false;
    say(tool, texts::stdout_is_input.format);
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

bool ready_streams(const char *tool, std::FILE *in, const char *input_path, std::FILE *out,
                   const char *output_path)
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
        report_stream_error(tool, in, input_path, out, output_path);
        report_lossage(tool);
        return false;
    }
    return true;
}
