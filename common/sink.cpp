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

// Every write goes through stdio, which alone knows how the stream is
// buffered: a terminal's line-buffered stream is flushed at each line break,
// an unbuffered one at once, a fully buffered one when its buffer fills.
static PRInt32 write_all(void *stream, const void *data, PRInt32 count)
{
    if (count <= 0)
        return 0;
    const size_t wanted = static_cast<size_t>(count);
    std::FILE *out = static_cast<std::FILE *>(stream);
    // One thread uses the stream: the unlocked calls skip the stream lock.
    const size_t written = fwrite_unlocked(data, 1, wanted, out);
    // glibc can return the full count from a write that failed (an unbuffered
    // stream, or a flush of the buffer along the way); the error state tells.
    if (written != wanted || ferror_unlocked(out)) {
        set_io_error();
        return -1;
    }
    return count;
}

PRInt32 sink_write(void *stream, const char *text, PRInt32 count)
{
    return write_all(stream, text, count);
}

PRInt32 sink_write(void *stream, const unsigned char *bytes, PRInt32 count)
{
    return write_all(stream, bytes, count);
}
