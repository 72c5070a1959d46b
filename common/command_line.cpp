#include "command_line.h"

#include "output_file.h"

#include <cstring>
#include <nssutil.h>

const char *tool_name(int argc, char **argv, const char *program, name_cut cut)
{
    const char *argv0 = argc > 0 ? argv[0] : nullptr;
    if (!argv0 || *argv0 == '\0')
        return program;
    const char *after = std::strrchr(argv0, '/');
    if (!after && cut == name_cut::slash_or_backslash)
        after = std::strrchr(argv0, '\\');
    return after ? after + 1 : argv0;
}

bool answer_lone_option(int argc, char **argv, const char *tool, const char *program,
                        void (*print_usage)(std::FILE *, const char *), int &status)
{
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0)
        print_usage(stdout, tool);
    else if (std::strcmp(argv[1], "--version") == 0)
        std::printf("%s %s (NSS %s)\n", program, PROGRAM_VERSION, NSSUTIL_GetVersion());
    else
        return false;
    status = finish_output(tool, nullptr, 0);
    return true;
}
