// What both programs make of a command line: one table, run for each.  A
// command line they do not understand stops the run before anything is
// opened or read.
#include "tools.h"

#include <gtest/gtest.h>

namespace
{
// The texts of a row for one program: "TOOL" stands for its name, and a
// whole text of "USAGE", "HELP" or "VERSION" for what it prints there.
std::string for_tool(std::string text, const std::string &tool)
{
    if (text == "USAGE")
        return tool == "encode64" ? encode64_usage(tool) : usage_head(tool);
    if (text == "HELP")
        return help_text(tool);
    if (text == "VERSION")
        return version_line(tool);
    for (size_t at = text.find("TOOL"); at != std::string::npos; at = text.find("TOOL", at))
        text.replace(at, 4, tool);
    return text;
}
} // namespace

TEST(CommandLine, BothProgramsAlike)
{
    temp_dir dir;
    const std::string in = dir.file("in"), missing = dir.file("missing");
    write_file(in, "aGk=\n"); // Base64 for one, bytes for the other: never read here
    const std::string nowhere = dir.file("no/such/out");
    const auto unexpected = [](const char *word) {
        return misread("TOOL", texts::unexpected_argument, word);
    };
    const auto unknown = [](const char *option) {
        return misread("TOOL", texts::unknown_option, option);
    };
    // clang-format off
    const tool_row rows[] = {
        {.name = "a bare argument", .args = {"good.pem", "-o", nowhere}, .err = unexpected("good.pem"), .status = 255},
        {.name = "a bare argument after -i", .args = {"-i", in, "good.pem"}, .err = unexpected("good.pem"), .status = 255},
        {.name = "a lone -", .args = {"-"}, .err = unexpected("-"), .status = 255},
        {.name = "an unknown letter", .args = {"-x", "-i", in}, .err = unknown("-x"), .status = 255},
        {.name = "an unknown letter in a group", .args = {"-hx"}, .err = unknown("-x"), .status = 255},
        {.name = "a long option", .args = {"-i", in, "--verbose"}, .err = unknown("--verbose"), .status = 255},
        {.name = "--", .args = {"--", "-i", in}, .err = unknown("--"), .status = 255},
        {.name = "-i without its file", .args = {"-i"}, .err = misread("TOOL", texts::needs_file_name, 'i'), .status = 255},
        {.name = "-o without its file", .args = {"-i", in, "-o"}, .err = misread("TOOL", texts::needs_file_name, 'o'), .status = 255},
        {.name = "-h", .args = {"-h"}, .input = "aGk=\n", .err = "USAGE", .status = 255},
        {.name = "-?", .args = {"-?"}, .input = "aGk=\n", .err = "USAGE", .status = 255},
        {.name = "-h after -i", .args = {"-i", in, "-h"}, .err = "USAGE", .status = 255},
        {.name = "--help alone", .args = {"--help"}, .input = "aGk=\n", .out = "HELP"},
        {.name = "--help among others", .args = {"-i", in, "-x", "--help"}, .out = "HELP"},
        {.name = "--version among others", .args = {"bare", "--version"}, .out = "VERSION"},
        {.name = "a missing input",
         .args = {"-i", missing, "-i", in}, .err = unable_to_open("TOOL", missing, false, ENOENT), .status = 255},
        {.name = "an output in no folder",
         .args = {"-o", nowhere}, .input = "aGk=\n", .err = unable_to_open("TOOL", nowhere, true, ENOENT), .status = 255},
        {.name = "a folder as input",
         .args = {"-i", dir.path}, .err = read_failure("TOOL", "\"" + dir.path + "\"", EISDIR), .status = 255},
    };
    // clang-format on
    for (const std::string &tool : {std::string("encode64"), std::string("decode64")}) {
        for (const tool_row &r : rows) {
            SCOPED_TRACE(row_trace(tool, r.name, r.args, r.input));
            const run_result result =
                run_tool(tool == "encode64" ? encode64_path : decode64_path, tool, r.args, r.input);
            EXPECT_TRUE(same_bytes(result.out, for_tool(r.out, tool)));
            EXPECT_EQ(result.err, for_tool(r.err, tool));
            EXPECT_EQ(result.status, r.status);
        }
    }
}
