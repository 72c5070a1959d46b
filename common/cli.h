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

// Fills each closed standard descriptor with an end of one pipe, before
// anything is opened, so that no file takes its number: a file on 0 would be
// read as the input, one on 2 would receive the messages.  Standard input gets
// the write end and the others the read end, so reading standard input and
// writing standard output still fail with EBADF, and messages go nowhere.
// Needs no /dev.  When no pipe can be made (out of descriptors) reports the
// lossage line and returns false.
bool hold_standard_descriptors(const char *tool);

// Opens path into slot, replacing (and closing) what an earlier option opened.
// A file opened for writing is created if missing but not truncated yet:
// empty_output does that once the run has something to write, so a run that
// ends early leaves an existing file as it was.  On failure says so on standard error
// and returns false.
bool open_stream(const char *tool, stream_ptr &slot, const char *path, const char *mode);

// Readies the streams of a run that goes ahead, before anything is written.
// output_path names the file given for out, or is null for standard output.
// Refuses an output that is the input file itself: an -o file with the
// writing message, standard output with its own message while the input has
// bytes left.  Gives both streams 64 KiB buffers unless they are terminals,
// then reads the input's first byte (or its end) and puts it back: a run
// that cannot read fails there with the lossage line.
bool ready_streams(const char *tool, std::FILE *in, std::FILE *out, const char *output_path);

// Empties a regular -o file (output_path not null), once the run has
// something to write or ends well: a run that stops before leaves an existing
// file as it was.  Standard output is never emptied.  On failure says so with
// the writing message and returns false.
bool empty_output(const char *tool, std::FILE *out, const char *output_path);

// The first three usage lines, common to both programs.
void print_usage_head(std::FILE *stream, const char *tool);

// Answers --help (the usage text) or --version (the program, its version
// and the NSS it runs with) given as the only argument, on standard output,
// before anything is read: returns true, with the run's exit status in
// status, when it did.
bool answer_lone_option(int argc, char **argv, const char *tool, const char *program,
                        void (*print_usage)(std::FILE *, const char *), int &status);

// The one failure line of a run: errno is read before the library error code.
void report_lossage(const char *tool);

// Ends the output, opened (the -o file) or standard output when there is none:
// a run that has succeeded so far counts only when every byte reached the
// file (flush, error state, and fclose).  Otherwise it reports SEC_ERROR_IO
// with the errno of the failed write and returns -1.  An opened stream is
// closed on every path; standard output only when the run has succeeded.
int finish_output(const char *tool, stream_ptr opened, int status);
