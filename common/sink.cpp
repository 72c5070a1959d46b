#include "sink.h"

#include <cerrno>
#include <cstdio>
#include <secerr.h>
#include <secport.h>

void set_io_error()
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
