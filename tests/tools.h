// Shared pieces of the end-to-end tests: where the programs are, how to run
// them, and the texts they print.
#pragma once

#include "process.h"
#include "streams.h"
#include "texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nssutil.h>
#include <string>
#include <unistd.h>
#include <vector>

inline const std::string encode64_path = ENCODE64_PATH;
inline const std::string decode64_path = DECODE64_PATH;

// Runs program with argv[0] "name" and the given arguments and standard input.
inline run_result run_tool(const std::string &program, const std::string &name,
                           const std::vector<std::string> &args, const std::string &input = "")
{
    run_request request;
    request.path = program;
    request.argv = {name};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.input = input;
    return run_program(request);
}

// One of the programs as a shell command line names it, through the emulator
// when there is one.
inline std::string shell_quoted(const std::string &word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string shell_command(const std::string &program)
{
    std::string command;
    for (const std::string &word : program_emulator())
        command += shell_quoted(word) + " ";
    return command + shell_quoted(program);
}

// Emulated programs cannot run with no argument at all, and user-mode
// emulation leaves seccomp filters and address-space limits out.
inline bool emulated()
{
    return !program_emulator().empty();
}

// Runs a shell command line, for pipelines and for openssl.
inline run_result run_shell(const std::string &command)
{
    run_request request;
    request.path = "/bin/sh";
    request.host_program = true;
    request.argv = {"sh", "-c", command};
    return run_program(request);
}

// Containers and some minimal roots have no /dev/full; its rows are skipped there.
inline bool have_dev_full()
{
    return access("/dev/full", W_OK) == 0;
}

// Some build roots have no pseudo-terminals; the terminal rows are skipped there.
inline bool have_terminal()
{
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

inline std::string usage_head(const std::string &tool)
{
    return "Usage: " + tool +
           " [-i input] [-o output]\n"
           "-i input             Define an input file to use (default is stdin)\n"
           "-o output            Define an output file to use (default is stdout)\n";
}

inline std::string encode64_usage(const std::string &tool)
{
    return usage_head(tool) +
           "-w suffix            Wrap output in BEGIN/END lines and the given suffix\n"
           "                     (use \"c\" as a shortcut for suffix CERTIFICATE)\n";
}

// What --help prints.
inline std::string help_text(const std::string &tool)
{
    const bool encoder = tool == "encode64";
    std::string help = "Usage: " + tool +
                       (encoder ? " [-i input] [-o output] [-w suffix]\n"
                                  "Encode any bytes as Base64 text, optionally between RFC 7468 "
                                  "armour lines.\n\nOptions:\n"
                                : " [-d] [-i input] [-o output]\n"
                                  "Decode Base64 text, plain or between RFC 7468 armour lines, "
                                  "into its bytes.\n\nOptions:\n") +
                       "  -i input             Define an input file to use (default is stdin)\n"
                       "  -o output            Define an output file to use (default is stdout)\n";
    help += encoder ? "  -w suffix            Wrap output in BEGIN/END lines and the given suffix\n"
                      "                       (use \"c\" as a shortcut for suffix CERTIFICATE)\n"
                    : "  -d                   Decode, as always (for the habit of base64 -d)\n";
    return help +
           "  -h, -?               Print the short usage text and fail\n"
           "      --help           Print this help and exit\n"
           "      --version        Print the version and exit\n\n"
           "Exit status: 0 when every byte was written right and whole, 255 otherwise.\n\n"
           "Full documentation: man " +
           tool + "\n";
}

// What --version prints: the program and its version, then the NSS it runs with.
inline std::string version_line(const std::string &program)
{
    return program + " " PROGRAM_VERSION "\nNSS " + NSSUTIL_GetVersion() + "\n";
}

// One row of a command-line table: its name, the arguments, standard input,
// and the exact standard output, standard error and exit status expected.
struct tool_row {
    const char *name;
    std::vector<std::string> args = {};
    std::string input = "", out = "", err = "";
    int status = 0;
};

// A text formatted.
template <typename... Args> std::string formatted(const text &message, Args... args)
{
    if constexpr (sizeof...(args) == 0) {
        return message.format;
    } else {
        char text[1024];
        std::snprintf(text, sizeof text, message.format, args...);
        return text;
    }
}

// A message as the programs print it: the tool's name and the text, formatted.
template <typename... Args>
std::string said(const std::string &tool, const text &message, Args... args)
{
    return tool + ": " + formatted(message, args...) + "\n";
}

// decode64's reason line: the input's name, the line, and why.
template <typename... Args>
std::string reason(const std::string &input, long line, const text &why, Args... args)
{
    return "decode64: " + input + ":" + std::to_string(line) + ": " + formatted(why, args...) +
           "\n";
}

// A command line not understood: what, and where help is.
template <typename... Args>
std::string misread(const std::string &tool, const text &message, Args... args)
{
    return said(tool, message, args...) + "Try '" + tool + " --help'.\n";
}

inline std::string lossage(const std::string &tool, int error, int errno_value)
{
    return said(tool, texts::lossage, error, errno_value);
}

// A failed read or write of NAME ("\"FILE\"" or the standard stream's name).
inline std::string read_failure(const std::string &tool, const std::string &name, int error)
{
    return said(tool, texts::read_error, name.c_str(), std::strerror(error)) +
           lossage(tool, -8192, error);
}

inline std::string write_failure(const std::string &tool, const std::string &name, int error)
{
    return said(tool, texts::write_error, name.c_str(), std::strerror(error)) +
           lossage(tool, -8192, error);
}

inline std::string unable_to_open(const std::string &tool, const std::string &path, bool writing,
                                  int error)
{
    return said(tool, writing ? texts::unable_to_write : texts::unable_to_read, path.c_str(),
                std::strerror(error));
}

// How a failing row shows: its name, its command line and the start of its input.
inline std::string row_trace(const std::string &program, const char *name,
                             const std::vector<std::string> &args, const std::string &input)
{
    std::string where = std::string(name) + ": " + program;
    for (const std::string &arg : args)
        where += " " + shell_quoted(arg);
    if (!input.empty())
        where += " < " + ::testing::PrintToString(input.substr(0, 40)) +
                 (input.size() > 40 ? "... (" + std::to_string(input.size()) + " bytes)" : "");
    return where;
}

template <std::size_t N>
void check_rows(const std::string &program, const std::string &name, const tool_row (&rows)[N])
{
    for (const tool_row &r : rows) {
        SCOPED_TRACE(row_trace(name, r.name, r.args, r.input));
        const run_result result = run_tool(program, name, r.args, r.input);
        EXPECT_TRUE(same_bytes(result.out, r.out));
        EXPECT_EQ(result.err, r.err);
        EXPECT_EQ(result.status, r.status);
    }
}
