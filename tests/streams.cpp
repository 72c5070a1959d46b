#include "streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <secport.h>
#include <sys/types.h>
#include <vector>

namespace
{
struct reader_state {
    std::string data;
    std::size_t offset;
    int good_reads;
    std::size_t chunk;
};

struct writer_state {
    std::string *sink;
    std::size_t capacity;
    int error;
};
} // namespace

std::FILE *failing_reader(const std::string &data, int good_reads, std::size_t chunk)
{
    cookie_io_functions_t io{};
    io.read = [](void *cookie, char *buffer, size_t size) -> ssize_t {
        auto *state = static_cast<reader_state *>(cookie);
        if (state->good_reads-- <= 0) {
            errno = EIO;
            return -1;
        }
        const size_t n = std::min({size, state->chunk, state->data.size() - state->offset});
        std::memcpy(buffer, state->data.data() + state->offset, n);
        state->offset += n;
        return static_cast<ssize_t>(n);
    };
    io.close = [](void *cookie) {
        delete static_cast<reader_state *>(cookie);
        return 0;
    };
    return fopencookie(new reader_state{data, 0, good_reads, chunk}, "r", io);
}

std::FILE *limited_writer(std::string &sink, std::size_t capacity, int error, bool unbuffered)
{
    cookie_io_functions_t io{};
    io.write = [](void *cookie, const char *buffer, size_t size) -> ssize_t {
        auto *state = static_cast<writer_state *>(cookie);
        const size_t room = state->capacity - state->sink->size();
        if (room == 0) {
            errno = state->error;
            return -1;
        }
        const size_t n = std::min(size, room);
        state->sink->append(buffer, n);
        if (n < size)
            errno = state->error;
        return static_cast<ssize_t>(n);
    };
    io.close = [](void *cookie) {
        delete static_cast<writer_state *>(cookie);
        return 0;
    };
    std::FILE *stream = fopencookie(new writer_state{&sink, capacity, error}, "w", io);
    if (stream && unbuffered)
        setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

std::string reference_encoding(const std::string &bytes)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string flat;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            flat += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    std::string text;
    for (std::size_t i = 0; i < flat.size(); i += 64) {
        if (i > 0)
            text += "\r\n";
        text += flat.substr(i, 64);
    }
    return text + "\r\n";
}

pumped run_pump(int (*pump)(std::FILE *, std::FILE *), std::FILE *in, int buffering)
{
    std::string output;
    std::vector<char> buffer(64);
    std::FILE *out = limited_writer(output, std::string::npos, ENOSPC, false);
    if (buffering >= 0)
        setvbuf(out, buffering == _IONBF ? nullptr : buffer.data(), buffering, buffer.size());
    PORT_SetError(0);
    const int status = pump(out, in);
    const int error = PORT_GetError();
    std::fclose(out);
    std::fclose(in);
    return {status, error, output};
}
