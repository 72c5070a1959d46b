#include "sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <secerr.h>
#include <secport.h>

void set_io_error()
{
    const int saved_errno = errno;
    PORT_SetError(SEC_ERROR_IO);
    errno = saved_errno;
}

// The library hands over one line at a time.  A piece that fits in what is
// left of a stream's buffer is copied straight in, under the very test that
// glibc's own putc_unlocked compiles into every program: write pointer below
// end pointer.  glibc keeps that test false for line-buffered and unbuffered
// streams, so their pieces, like every other, go through fwrite, which alone
// knows how the stream is buffered.
static bool copied_into_buffer(std::FILE *out, const void *data, PRInt32 count)
{
#ifdef __GLIBC__
    // The room is a signed difference, taken only when positive: the write
    // pointer of a line-buffered stream runs past the end pointer.
    if (ferror_unlocked(out) || !(out->_IO_write_ptr < out->_IO_write_end) ||
        out->_IO_write_end - out->_IO_write_ptr < count)
        return false;
    std::memcpy(out->_IO_write_ptr, data, static_cast<size_t>(count));
    out->_IO_write_ptr += count;
    return true;
#else
    return false;
#endif
}

static PRInt32 write_all(void *stream, const void *data, PRInt32 count)
{
    if (count <= 0)
        return 0;
    const size_t wanted = static_cast<size_t>(count);
    std::FILE *out = static_cast<std::FILE *>(stream);
    if (copied_into_buffer(out, data, count))
        return count;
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
