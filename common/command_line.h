// What the two programs' mains share before a run: the tool name, the
// parser state's owner, and the lone --help and --version.
#pragma once

#include <cstdio>
#include <memory>
#include <plgetopt.h>

struct optstate_destroyer {
    void operator()(PLOptState *state) const { PL_DestroyOptState(state); }
};
using optstate_ptr = std::unique_ptr<PLOptState, optstate_destroyer>;

// Where each program cuts argv[0] for the name that starts its messages.
enum class name_cut : bool {
    slash,             // decode64: after the last '/'; a backslash is an ordinary character
    slash_or_backslash // encode64: after the last '/', or failing that the last '\\'
};

// The tool name: argv[0] cut as the program does, or program itself when
// there is no argv[0] at all (which execve allows; Linux then passes one
// empty string).
const char *tool_name(int argc, char **argv, const char *program, name_cut cut);

// Answers --help (print_help) or --version (the program and its version,
// then the NSS it runs with) wherever it stands on the command line, on
// standard output, before anything is read: true, with the run's exit
// status in status, when it did.
bool answer_help_or_version(int argc, char **argv, const char *tool, const char *program,
                            void (*print_help)(std::FILE *, const char *), int &status);

// Whether every word of the command line is an option of optstring (with
// its operand, given in the same word or the next), --help or --version.
// When one is not, says which and how to get help, and returns false, so
// that a command line misread opens nothing.
bool command_line_understood(int argc, char **argv, const char *tool, const char *optstring);
