#include "sink.h"

#include <cerrno>
#include <cstring>
#include <secerr.h>
#include <secport.h>

// Records an I/O failure in the library error code.  The first call may start
// NSPR, which can disturb errno, and errno must still name the failed write.
static void set_io_error()
{
    const int saved_errno = errno;
    PORT_SetError(SEC_ERROR_IO);
    errno = saved_errno;
}

static PRInt32 write_all(void *stream, const void *data, PRInt32 count)
{
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    std::FILE *out = static_cast<std::FILE *>(stream);
    const size_t written = std::fwrite(data, 1, wanted, out);
    // glibc can return the full count from a write that failed (an unbuffered
    // stream, or a flush of the buffer along the way); the error state tells.
    if (written != wanted || std::ferror(out)) {
        set_io_error();
        return -1;
    }
    return static_cast<PRInt32>(written);
}

PRInt32 sink_write(void *stream, const char *text, PRInt32 count)
{
    return write_all(stream, text, count);
}

PRInt32 sink_write(void *stream, const unsigned char *bytes, PRInt32 count)
{
    return write_all(stream, bytes, count);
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
