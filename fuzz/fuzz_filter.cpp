// The line filter against a model of it that judges each line whole.  The
// first byte chooses the piece size, so that lines of a few bytes already
// arrive in several pieces, as fgets hands them over.
#include "line_classifier.h"
#include "pump_decode.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

struct filtered {
    std::string fed; // the characters of the lines that ended before a failure
    bool failed = false;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

filtered model(const std::string &text, std::size_t piece_size)
{
    filtered result;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string usable = line.substr(0, line.find_first_of(std::string("\r\0", 2)));
        // The first character that makes the line impure: outside the
        // alphabet and no blank, or text after a blank.
        std::size_t impure_at = std::string::npos;
        for (std::size_t i = 0; i < usable.size() && impure_at == std::string::npos; ++i)
            if (alphabet.find(usable[i]) == std::string::npos ? !is_blank(usable[i])
                                                              : i > 0 && is_blank(usable[i - 1]))
                impure_at = i;
        if (impure_at == std::string::npos) {
            result.fed += usable.substr(0, usable.find_first_of(" \t"));
            continue;
        }
        // The pieces before the one that shows the impurity were fed.
        if (impure_at >= piece_size && alphabet.find(line[0]) != std::string::npos) {
            result.failed = true;
            return result;
        }
    }
    return result;
}

filtered filter(const std::string &text, std::size_t piece_size)
{
    filtered result;
    std::string line_fed;
    line_state line;
    std::vector<char> buffer(piece_size + 1);
    for (std::size_t start = 0; start < text.size();) {
        // What fgets returns: up to piece_size characters, ending at an LF.
        std::size_t length = 0;
        while (length < piece_size && start + length < text.size())
            if (text[start + length++] == '\n')
                break;
        text.copy(buffer.data(), length, start);
        buffer[length] = '\0';
        start += length;
        const bool goes_on = length == piece_size && buffer[length - 1] != '\n';
        const long usable = filter_piece(line, buffer.data(), goes_on ? &buffer[length] : nullptr);
        if (usable == impure_after_routing) {
            result.failed = true;
            return result;
        }
        line_fed.append(buffer.data(), static_cast<std::size_t>(usable));
        line.routed |= usable > 0;
        if (!goes_on) {
            if (!line.impure)
                result.fed += line_fed;
            line_fed.clear();
            line = line_state{};
        }
    }
    result.fed += line_fed;
    return result;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece_size = 1 + data[0] % 16;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const filtered expected = model(text, piece_size);
    const filtered actual = filter(text, piece_size);
    if (actual.failed != expected.failed || actual.fed != expected.fed)
        std::abort();
    return 0;
}
