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

static void print_full_help(std::FILE *stream, const char *tool)
{
    static const option_line options[] = {
        {"-i input", "Define an input file to use (default is stdin)"},
        {"-o output", "Define an output file to use (default is stdout)"},
        {"-d", "Decode, as always (for the habit of base64 -d)"},
        {nullptr, nullptr},
    };
    print_help(stream, tool, "[-d] [-i input] [-o output]",
               "Decode Base64 text, plain or between RFC 7468 armour lines, into its bytes.",
               options);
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

// Parses the options, opening files as they are seen, then decodes.
static int run(const char *tool, PLOptState &opt, stream_ptr &input, stream_ptr &output,
               const char *&output_path)
{
    const char *input_path = nullptr;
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
            input_path = opt.value;
            break;
        case 'd': // what decode64 always does
            break;
        default: // -h or -?: the command line was checked before
            print_usage(stderr, tool);
            return -1;
        }
    }

    std::FILE *in = stream_or(input, stdin);
    std::FILE *out = stream_or(output, stdout);
    if (!ready_streams(tool, in, input_path, out, output_path))
        return -1;
    pending_output pending = {tool, out, output_path, false};
    const fault_teller teller = {tool, input_path ? input_path : "-"};
    if (pump_decode(out, in, {empty_pending_output, &pending}, teller) != 0) {
        if (pending.refused)
            return -1;
        report_stream_error(tool, in, input_path, out, output_path);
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
    if (int status; answer_help_or_version(argc, argv, tool, "decode64", print_full_help, status))
        return status;
    const char *const options = "?dhi:o:";
    if (!command_line_understood(argc, argv, tool, options))
        return -1;

    // Declared in the reverse of the order the finish step releases them.
    stream_ptr output;
    stream_ptr input;
    optstate_ptr optstate(PL_CreateOptState(argc, argv, options));
    if (!optstate) {
        say(tool, texts::out_of_memory.format);
        return -1;
    }

    const char *output_path = nullptr;
    int status = run(tool, *optstate, input, output, output_path);

    // Finish: parser state, input, output (whose close can still fail the run).
    optstate.reset();
    input.reset();
    return finish_output(tool, std::move(output), output_path, status);
}
