// encode64: Base64-encode a file or standard input, optionally between
// BEGIN and END armour lines.
#include "command_line.h"
#include "descriptors.h"
#include "output_file.h"
#include "pump_encode.h"
#include "run_streams.h"
#include "texts.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <plgetopt.h>
#include <secport.h>

namespace
{
// The label is PORT_Strdup's copy, which PORT_Free releases.
struct label_freer {
    void operator()(char *label) const { PORT_Free(label); }
};
using label_ptr = std::unique_ptr<char, label_freer>;
} // namespace

static void print_usage(std::FILE *stream, const char *tool)
{
    print_usage_head(stream, tool);
    std::fprintf(stream, "%-20s Wrap output in BEGIN/END lines and the given suffix\n",
                 "-w suffix");
    std::fprintf(stream, "%-20s (use \"c\" as a shortcut for suffix CERTIFICATE)\n", "");
}

static void print_full_help(std::FILE *stream, const char *tool)
{
    static const option_line options[] = {
        {"-i input", "Define an input file to use (default is stdin)"},
        {"-o output", "Define an output file to use (default is stdout)"},
        {"-w suffix", "Wrap output in BEGIN/END lines and the given suffix"},
        {"", "(use \"c\" as a shortcut for suffix CERTIFICATE)"},
        {nullptr, nullptr},
    };
    print_help(stream, tool, "[-i input] [-o output] [-w suffix]",
               "Encode any bytes as Base64 text, optionally between RFC 7468 armour lines.",
               options);
}

// Keeps the armour label, "c" standing for CERTIFICATE.  A label is one line
// of printable text: a control character would break the armour line, and a
// line break would let the caller's label smuggle lines into the output.
static bool keep_label(const char *tool, label_ptr &label, const char *value)
{
    for (const char *c = value; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7f) {
            say(tool, texts::control_character.format);
            return false;
        }
    }
    label.reset(PORT_Strdup(std::strcmp(value, "c") == 0 ? "CERTIFICATE" : value));
    if (label)
        return true;
    say(tool, texts::out_of_memory.format);
    return false;
}

// Parses the options, opening files as they are seen, then encodes.
static int run(const char *tool, PLOptState &opt, stream_ptr &input, stream_ptr &output,
               const char *&output_path, label_ptr &label)
{
    const char *input_path = nullptr;
    while (PL_GetNextOpt(&opt) == PL_OPT_OK) {
        switch (opt.option) {
        case 'i':
            if (!open_stream(tool, input, opt.value, "rb"))
                return -1;
            input_path = opt.value;
            break;
        case 'o':
            if (!open_stream(tool, output, opt.value, "wb"))
                return -1;
            output_path = opt.value;
            break;
        case 'w':
            if (!keep_label(tool, label, opt.value))
                return -1;
            break;
        default: // -h or -?: the command line was checked before
            print_usage(stderr, tool);
            return -1;
        }
    }

    std::FILE *in = stream_or(input, stdin);
    std::FILE *out = stream_or(output, stdout);
    if (!ready_streams(tool, in, input_path, out, output_path) ||
        !empty_output(tool, out, output_path))
        return -1;
    if (label)
        std::fprintf(out, "-----BEGIN %s-----\n", label.get());
    if (pump_encode(out, in) != 0) {
        report_stream_error(tool, in, input_path, out, output_path);
        report_lossage(tool);
        return -1;
    }
    if (label)
        std::fprintf(out, "-----END %s-----\n", label.get());
    return 0;
}

int main(int argc, char **argv)
{
    const char *tool = tool_name(argc, argv, "encode64", name_cut::slash_or_backslash);
    if (!hold_standard_descriptors(tool))
        return -1;
    if (int status; answer_help_or_version(argc, argv, tool, "encode64", print_full_help, status))
        return status;
    const char *const options = "?hi:o:w:";
    if (!command_line_understood(argc, argv, tool, options))
        return -1;

    // Declared in the reverse of the order the finish step releases them.
    label_ptr label;
    stream_ptr output;
    stream_ptr input;
    optstate_ptr optstate(PL_CreateOptState(argc, argv, options));
    if (!optstate) {
        say(tool, texts::out_of_memory.format);
        return -1;
    }

    const char *output_path = nullptr;
    int status = run(tool, *optstate, input, output, output_path, label);

    // Finish: parser state, input, output (whose close can still fail the run), label.
    optstate.reset();
    input.reset();
    status = finish_output(tool, std::move(output), output_path, status);
    label.reset();
    return status;
}
