// What this compiler and C library fortify at all: built with -O2 and
// _FORTIFY_SOURCE=2 whatever the build's own flags, it calls __fgets_chk
// where fortification exists.  The hardening check reads it.
#undef _FORTIFY_SOURCE
#define _FORTIFY_SOURCE 2
#include <cstdio>

int main(int argc, char **)
{
    char line[16];
    return std::fgets(line, argc * 8, stdin) ? line[0] : 0;
}
