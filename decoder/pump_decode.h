#pragma once

#include <cstdio>

// What the pump calls once, just before the first characters reach the
// decoder, or at a successful end that fed nothing: decode64 empties its -o
// file there, so that a run that fails before decoding anything leaves it as
// it was.  A false return stops the run, the reason already given.
struct output_start {
    bool (*start)(void *context) = nullptr; // null: nothing to do
    void *context = nullptr;
};

// Where decode64 says why a text fails, in a line before its lossage line:
// the tool's name and the input's ("-" for standard input).  With no tool,
// nothing is said.
struct fault_teller {
    const char *tool = nullptr;
    const char *input = "-";
};

// Decodes the Base64 text of in onto out, line by line, feeding only the lines
// that are pure Base64.  Armour lines pair up, a block's body is whole, and
// text that holds something must decode to something.  Returns 0 on success;
// otherwise non-zero with the reason in the library error code (and errno for
// I/O).
int pump_decode(std::FILE *out, std::FILE *in, output_start output, fault_teller teller = {});

inline int pump_decode(std::FILE *out, std::FILE *in)
{
    return pump_decode(out, in, output_start{});
}
