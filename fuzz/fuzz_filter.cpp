// The line filter against a model of it written with string searches.
#include "pump_decode.h"

#include <cstdint>
#include <cstdlib>
#include <string>

static std::size_t model_usable_length(std::string piece)
{
    piece = piece.substr(0, piece.find('\0'));
    const std::string line = piece.substr(0, piece.find_first_of("\r\n"));
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    return line.find_first_not_of(alphabet) == std::string::npos ? line.size() : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string piece(reinterpret_cast<const char *>(data), size);
    if (usable_length(piece.c_str()) != model_usable_length(piece))
        std::abort();
    return 0;
}
