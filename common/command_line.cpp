/*
 * Builds what the two programs need from argv before a run: a tool name for messages, an answer to
 * --help or --version wherever it stands, and a check that every word is understood.
 * command_line_understood walks argv against the same optstring, so a word it cannot place is
 * named, with where to find help, before anything opens.
 */
#include "command_line.h"

#include "output_file.h"
#include "texts.h"

#include <cstring>
#include <nssutil.h>

const char *tool_name(int argc, char **argv, const char *program, name_cut cut)
{
    const char *argv0 = argc > 0 ? argv[0] : nullptr;
    if (!argv0 || *argv0 == '\0')
        return program;
    const char *after = std::strrchr(argv0, '/');
    // A backslash is looked for only when argv[0] holds no slash, so "a\b/c" gives "c" under
    // either cut.
    if (!after && cut == name_cut::slash_or_backslash)
        after = std::strrchr(argv0, '\\');
    return after ? after + 1 : argv0;
}

static bool is_help_or_version(const char *word)
{
    return std::strcmp(word, "--help") == 0 || std::strcmp(word, "--version") == 0;
}

bool answer_help_or_version(int argc, char **argv, const char *tool, const char *program,
                            void (*print_help)(std::FILE *, const char *), int &status)
{
    for (int i = 1; i < argc; ++i) {
        if (!is_help_or_version(argv[i]))
            continue;
        // Only --help and --version reach this line, and their third characters differ.
        if (argv[i][2] == 'h')
            print_help(stdout, tool);
        else
            std::printf("%s %s\nNSS %s\n", program, PROGRAM_VERSION, NSSUTIL_GetVersion());
        // With no -o file, finish_output flushes and closes standard output, so a failed write of
        // the help or version text still ends in a nonzero status.
        status = finish_output(tool, nullptr, nullptr, 0);
        return true;
    }
    return false;
}

// Says why a word is not understood, and where help is.
static bool misread(const char *tool, const text &why, const char *word, char letter = 0)
{
    if (letter)
        say(tool, why.format, letter);
    else
        say(tool, why.format, word);
    std::fprintf(stderr, texts::try_help.format, tool);
    std::fputc('\n', stderr);
    return false;
}

bool command_line_understood(int argc, char **argv, const char *tool, const char *optstring)
{
    for (int i = 1; i < argc; ++i) {
        const char *word = argv[i];
        if (word[0] != '-' || word[1] == '\0') // "-" too: the parser would stop there
            return misread(tool, texts::unexpected_argument, word);
        if (word[1] == '-') {
            if (!is_help_or_version(word))
                return misread(tool, texts::unknown_option, word);
            continue;
        }
        for (const char *letter = word + 1; *letter != '\0'; ++letter) {
            // In optstring a colon marks an operand, so ':' given as a letter must not match it.
            const char *spec = *letter == ':' ? nullptr : std::strchr(optstring, *letter);
            if (!spec) {
                const char option[] = {'-', *letter, '\0'};
                return misread(tool, texts::unknown_option, option);
            }
            if (spec[1] != ':')
                continue;
            // An operand letter ends the word: "-ifile" carries its operand as the rest of the
            // word, "-i file" takes the next word, which ++i skips, and a final "-i" has none.
            if (letter[1] == '\0' && ++i == argc) // the operand is the next word
                return *letter == 'w' ? misread(tool, texts::needs_label, word)
                                      : misread(tool, texts::needs_file_name, word, *letter);
            break;
        }
    }
    return true;
}
