// decode64: decode the Base64 text of a file or standard input, plain or
// armoured, skipping every line that is not pure Base64.
#include "command_line.h"
#include "descriptors.h"
#include "output_file.h"
#include "pump_decode.h"
#include "run_streams.h"
#include "texts.h"

#include <cstdio>
#include <cstring>
#include <plgetopt.h>

static void print_usage(std::FILE *stream, const char *tool)
{
    print_usage_head(stream, tool);
}

// The -o file, emptied only once the decoder has something to write into it,
// or the run ends well having decoded nothing.
struct pending_output {
    const char *tool;
    std::FILE *out;
    const char *path;
    bool refused; // it could not be emptied, and the run said so
};

static bool empty_pending_output(void *context)
{
    auto *output = static_cast<pending_output *>(context);
    output->refused = !empty_output(output->tool, output->out, output->path);
    return !output->refused;
}

// Parses the options, opening files as they are seen, then decodes.  Unknown
// options and bare arguments are passed over without a word.
static int run(const char *tool, PLOptState &opt, stream_ptr &input, stream_ptr &output)
{
    const char *output_path = nullptr;
    while (PL_GetNextOpt(&opt) == PL_OPT_OK) {
        switch (opt.option) {
        case 'o':
            if (!open_stream(tool, output, opt.value, "wb"))
                return -1;
            output_path = opt.value;
            break;
        case 'i':
            if (!open_stream(tool, input, opt.value, "r"))
                return -1;
            break;
        case '?':
        case 'h':
            print_usage(stderr, tool);
            return -1;
        default:
            break;
        }
    }

    std::FILE *in = stream_or(input, stdin);
    std::FILE *out = stream_or(output, stdout);
    if (!ready_streams(tool, in, out, output_path))
        return -1;
    pending_output pending = {tool, out, output_path, false};
    if (pump_decode(out, in, {empty_pending_output, &pending}) != 0) {
        if (!pending.refused)
            report_lossage(tool);
        return -1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    const char *tool = tool_name(argc, argv, "decode64", name_cut::slash);
    if (!hold_standard_descriptors(tool))
        return -1;
    if (int status; answer_lone_option(argc, argv, tool, "decode64", print_usage, status))
        return status;

    // Declared in the reverse of the order the finish step releases them.
    stream_ptr output;
    stream_ptr input;
    optstate_ptr optstate(PL_CreateOptState(argc, argv, "?hi:o:"));
    if (!optstate) {
        std::fprintf(stderr, "%s: out of memory\n", tool);
        return -1;
    }

    int status = run(tool, *optstate, input, output);

    // Finish: parser state, input, output (whose close can still fail the run).
    optstate.reset();
    input.reset();
    return finish_output(tool, std::move(output), status);
}
