#include "texts.h"

#include <cerrno>
#include <secport.h>

void print_usage_head(std::FILE *stream, const char *tool)
{
    std::fprintf(stream, "Usage: %s [-i input] [-o output]\n", tool);
    std::fprintf(stream, "%-20s Define an input file to use (default is stdin)\n", "-i input");
    std::fprintf(stream, "%-20s Define an output file to use (default is stdout)\n", "-o output");
}

void report_unopened(const char *tool, const char *path, const char *direction)
{
    std::fprintf(stderr, "%s: unable to open \"%s\" for %s\n", tool, path, direction);
}

void report_lossage(const char *tool)
{
    const int saved_errno = errno;
    const int code = PORT_GetError();
    std::fprintf(stderr, "%s: lossage: error=%d errno=%d\n", tool, code, saved_errno);
}
