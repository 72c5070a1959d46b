// The output sink that both Base64 codecs write through.
#pragma once

#include <prtypes.h>

// The library hands its output to sink_write with the stream it was created
// with.  The encoder declares its output as text characters, the decoder as
// unsigned bytes; one overload for each keeps every call through a function
// pointer of exactly the type the library was given.  Each returns the count
// written, or -1 with the library error code set to SEC_ERROR_IO when the
// write falls short.
PRInt32 sink_write(void *stream, const char *text, PRInt32 count);
PRInt32 sink_write(void *stream, const unsigned char *bytes, PRInt32 count);

// Records an I/O failure (SEC_ERROR_IO) in the library error code, leaving
// errno as the failed call set it: the first library call may start NSPR,
// which can disturb errno.
void set_io_error();
