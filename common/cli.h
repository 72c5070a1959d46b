// The command-line pieces that encode64 and decode64 share: ownership of the
// parser state and of opened streams, the common usage lines and messages, and
// the start and the end of the output.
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

// When descriptor 2 is closed at start, opens it on /dev/null, so that no file
// opened later takes its number and receives the program's messages.
void keep_stderr_open();

// Opens path into slot, replacing (and closing) what an earlier option opened.
// A file opened for writing is created if missing but not truncated yet:
// ready_streams does that once the run goes ahead, so a run that ends early
// leaves an existing file as it was.  On failure says so on standard error
// and returns false.
bool open_stream(const char *tool, stream_ptr &slot, const char *path, const char *mode);

// Readies the streams of a run that goes ahead, before anything is read or
// written.  output_path names the file given for out, or is null for standard
// output.  Refuses, with the writing message, an output file that is the
// input file itself (writing would destroy what is still to be read); then
// truncates a regular output file, and gives both streams 64 KiB buffers
// unless they are terminals.
bool ready_streams(const char *tool, std::FILE *in, std::FILE *out, const char *output_path);

// The first three usage lines, common to both programs.
void print_usage_head(const char *tool);

// The one failure line of a run: errno is read before the library error code.
void report_lossage(const char *tool);

// Ends the output: a run that has succeeded so far counts only when every byte
// reached the stream's file (flush, error state, and fclose of an opened
// stream).  Otherwise it reports SEC_ERROR_IO with the errno of the failed
// write and returns -1.  An opened stream is closed on every path.
int finish_output(const char *tool, stream_ptr opened, int status);
