// bytes -> pump_encode -> pump_decode gives back the same bytes, and the text
// in between is what an independent encoder writes, whatever the buffering of
// the output streams.
#include "pump_decode.h"
#include "pump_encode.h"
#include "streams.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    // Short reads of a size chosen by the input exercise the pump's loop.
    const std::size_t chunk = size ? 1 + data[0] * 16u : 4096;
    const int buffering[] = {-1, _IOFBF, _IOLBF, _IONBF};
    const int mode = size ? buffering[data[size - 1] % 4] : -1;
    const pumped text = run_pump(pump_encode, failing_reader(bytes, 1 << 30, chunk), mode);
    if (text.status != 0 || text.output != reference_encoding(bytes))
        std::abort();
    const pumped back = run_pump(pump_decode, failing_reader(text.output, 1 << 30, chunk), mode);
    if (back.status != 0 || back.output != bytes)
        std::abort();
    return 0;
}
