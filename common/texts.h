// The texts both programs print: the usage lines they share and the messages.
#pragma once

#include <cstdio>

// The first three usage lines, common to both programs.
void print_usage_head(std::FILE *stream, const char *tool);

// "unable to open" a file, for "reading" or "writing".
void report_unopened(const char *tool, const char *path, const char *direction);

// The one failure line of a run: errno is read before the library error code.
void report_lossage(const char *tool);
