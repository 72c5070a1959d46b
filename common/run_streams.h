// The input and output streams of a run: who owns them, how they are opened,
// and what is checked before the first byte moves.
#pragma once

#include <cstdio>
#include <memory>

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
// A file opened for writing is created if missing but not truncated yet:
// empty_output does that once the run has something to write, so a run that
// ends early leaves an existing file as it was.  On failure says so on
// standard error and returns false.
bool open_stream(const char *tool, stream_ptr &slot, const char *path, const char *mode);

// Readies the streams of a run that goes ahead, before anything is written.
// input_path and output_path name the files given, or are null for the
// standard streams.
// Refuses an output that is the input file itself: an -o file always,
// standard output while the input has bytes left.  Gives both streams 64 KiB buffers unless they
// are terminals, then reads the input's first byte (or its end) and puts it back: a run that cannot
// read fails there, naming the input, with the lossage line.
bool ready_streams(const char *tool, std::FILE *in, const char *input_path, std::FILE *out,
                   const char *output_path);
