/*
 * Prints each program's messages to standard error, each after the tool name and ": ", and prints
 * the usage and help texts to whatever stream the caller gives. The report functions choose a
 * format from texts and pass say the values it needs: a path with errno's text, or the library
 * error code with errno. stream_name writes into its own 512-byte buffer, and snprintf cuts
 * anything longer to 511 characters.
 */
#include "texts.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <secport.h>

void say(const char *tool, const char *format, ...)
{
    std::fprintf(stderr, "%s: ", tool);
    va_list arguments;
    va_start(arguments, format);
    // clang-tidy 14 takes the va_list started just above for uninitialised.
    vfprintf(stderr, format, arguments); // NOLINT(clang-analyzer-valist.Uninitialized)
    std::fputc('\n', stderr);
    va_end(arguments);
}

void print_usage_head(std::FILE *stream, const char *tool)
{
    std::fprintf(stream, "Usage: %s [-i input] [-o output]\n", tool);
    std::fprintf(stream, "%-20s Define an input file to use (default is stdin)\n", "-i input");
    std::fprintf(stream, "%-20s Define an output file to use (default is stdout)\n", "-o output");
}

void print_help(std::FILE *stream, const char *tool, const char *synopsis, const char *description,
                const option_line *options)
{
    std::fprintf(stream, "Usage: %s %s\n%s\n\nOptions:\n", tool, synopsis, description);
    // The list ends at the first entry whose name is null, so every caller's array must end with
    // one.
    for (const option_line *option = options; option->name; ++option)
        std::fprintf(stream, "  %-20s %s\n", option->name, option->what);
    std::fprintf(stream, "  %-20s %s\n", "-h, -?", "Print the short usage text and fail");
    std::fprintf(stream, "  %-20s %s\n", "    --help", "Print this help and exit");
    std::fprintf(stream, "  %-20s %s\n", "    --version", "Print the version and exit");
    std::fprintf(stream,
                 "\nExit status: 0 when every byte was written right and whole, "
                 "255 otherwise.\n\nFull documentation: man %s\n",
                 tool);
}

stream_name::stream_name(const char *path, const char *standard)
{
    if (path)
        std::snprintf(text, sizeof text, "\"%s\"", path);
    else
        std::snprintf(text, sizeof text, "%s", standard);
}

void report_unopened(const char *tool, const char *path, bool writing)
{
    // The writing flag chooses the message, and strerror reads errno here, before any other call
    // can change it.
    say(tool, (writing ? texts::unable_to_write : texts::unable_to_read).format, path,
        std::strerror(errno));
}

void report_lossage(const char *tool)
{
    // errno is saved before PORT_GetError, because the library call can change errno and the line
    // must show the value the failed call set.
    const int saved_errno = errno;
    const int code = PORT_GetError();
    say(tool, texts::lossage.format, code, saved_errno);
}
