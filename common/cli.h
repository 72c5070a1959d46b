// The command-line pieces that encode64 and decode64 share: ownership of the
// parser state and of opened streams, the common usage lines and messages, and
// the end of the output.
#pragma once

#include <cstdio>
#include <memory>
#include <plgetopt.h>

struct optstate_destroyer {
    void operator()(PLOptState *state) const { PL_DestroyOptState(state); }
};
using optstate_ptr = std::unique_ptr<PLOptState, optstate_destroyer>;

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

// Gives in and out 64 KiB stdio buffers, fewer read and write calls than the
// default 4 KiB, unless they are terminals, which keep their interactive
// buffering.  Called before any I/O on them.
void use_large_buffers(std::FILE *in, std::FILE *out);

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
