// Prints, a line each, every text a program can print, as the manual pages
// and the README list them: list_texts encode64|decode64|all.
#include "texts.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const char *program = argc > 1 ? argv[1] : "all";
    const bool encoder = std::strcmp(program, "encode64") == 0;
    const bool decoder = std::strcmp(program, "decode64") == 0;
    if (encoder || !decoder)
        for (const text *message : encode64_messages)
            std::printf("%s\n", message->shown);
    if (decoder || !encoder) {
        for (const text *message : decode64_messages)
            std::printf("%s\n", message->shown);
        if (decoder)
            for (const text *reason : all_reasons)
                std::printf("%s\n", reason->shown);
    }
}
