#include "cli.h"

#include "sink.h"

#include <cerrno>
#include <cstring>
#include <secport.h>
#include <unistd.h>

void use_large_buffers(std::FILE *in, std::FILE *out)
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

bool open_stream(const char *tool, stream_ptr &slot, const char *path, const char *mode)
{
    slot.reset(std::fopen(path, mode));
    if (slot)
        return true;
    const char *direction = std::strchr(mode, 'r') ? "reading" : "writing";
    std::fprintf(stderr, "%s: unable to open \"%s\" for %s\n", tool, path, direction);
    return false;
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
