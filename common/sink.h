// The output sink that both Base64 codecs write through, and the small
// command-line pieces that encode64 and decode64 share.
#pragma once

#include <cstdio>
#include <memory>
#include <prtypes.h>

// The library hands its output to sink_write with the stream it was created
// with.  The encoder declares its output as text characters, the decoder as
// unsigned bytes; one overload for each keeps every call through a function
// pointer of exactly the type the library was given.  Each returns the count
// written, or -1 with the library error code set to SEC_ERROR_IO when the
// write falls short.
PRInt32 sink_write(void *stream, const char *text, PRInt32 count);
PRInt32 sink_write(void *stream, const unsigned char *bytes, PRInt32 count);

// A stream the program opened itself: its one owner closes it.
struct stream_closer {
    void operator()(std::FILE *stream) const { std::fclose(stream); }
};
using stream_ptr = std::unique_ptr<std::FILE, stream_closer>;

// The opened stream if there is one, otherwise the standard stream.
inline std::FILE *stream_or(const stream_ptr &opened, std::FILE *standard)
{
    return opened ? opened.get() : standard;
}

// Opens path into slot, replacing (and closing) what an earlier option opened.
// On failure says so on standard error and returns false.
bool open_stream(const char *tool, stream_ptr &slot, const char *path, const char *mode);

// The first three usage lines, common to both programs.
void print_usage_head(const char *tool);

// The one failure line of a run: errno is read before the library error code.
void report_lossage(const char *tool);

// Ends the output: a run that has succeeded so far counts only when every byte
// reached the stream's file (flush, error state, and fclose of an opened
// stream).  Otherwise it reports SEC_ERROR_IO with the errno of the failed
// write and returns -1.  An opened stream is closed on every path.
int finish_output(const char *tool, stream_ptr opened, int status);
