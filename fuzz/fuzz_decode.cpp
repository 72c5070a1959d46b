// The decoding pump over arbitrary bytes: it must never crash, leak or hang,
// whatever the library then judges.
#include "pump_decode.h"
#include "streams.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static std::FILE *discard = std::fopen("/dev/null", "w");
    std::FILE *in =
        failing_reader(std::string(reinterpret_cast<const char *>(data), size), 1 << 30);
    pump_decode(discard, in);
    std::fclose(in);
    return 0;
}
