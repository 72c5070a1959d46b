// The output sink and the encoding pump on in-memory streams.
#include "process.h"
#include "pump_encode.h"
#include "sink.h"
#include "streams.h"

#include <gtest/gtest.h>
#include <secerr.h>
#include <secport.h>
#include <vector>

namespace
{
pumped encode_stream(std::FILE *in)
{
    return run_pump(pump_encode, in);
}

pumped encode_bytes(const std::string &data)
{
    return encode_stream(failing_reader(data, 1 << 30));
}
} // namespace

TEST(SinkWrite, BothOverloadsWriteWholeCountsOrFail)
{
    for (PRInt32 count : {0, 1, 5}) {
        std::string sink;
        std::FILE *out = limited_writer(sink, 100);
        EXPECT_EQ(sink_write(out, "abcde", count), count);
        EXPECT_EQ(sink_write(out, reinterpret_cast<const unsigned char *>("abcde"), count), count);
        std::fclose(out);
        EXPECT_EQ(sink, std::string("abcde", count) + std::string("abcde", count));
    }

    std::string sink;
    std::FILE *out = limited_writer(sink, 3, ENOSPC);
    EXPECT_EQ(sink_write(out, "abcde", -1), 0); // a negative count writes nothing
    PORT_SetError(0);
    errno = 0;
    EXPECT_EQ(sink_write(out, "abcde", 5), -1);
    EXPECT_EQ(PORT_GetError(), SEC_ERROR_IO);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(sink, "abc");
    std::fclose(out);
}

// Every kind of buffering glibc gives a stream: its default (full, in a
// buffer it allocates at the first write, as standard output to a file or a
// pipe gets), full and line buffering in a small heap buffer, none.  Writes
// from 1 byte to past the buffer's size, before the buffer exists, after a
// flush, and after an error.
TEST(SinkWrite, EveryBufferingModeGetsExactBytes)
{
    struct mode {
        const char *name;
        int how; // -1: the fresh stream's own
        std::size_t size;
    };
    const mode modes[] = {{"default", -1, BUFSIZ},
                          {"_IOFBF", _IOFBF, 64},
                          {"_IOLBF", _IOLBF, 64},
                          {"_IONBF", _IONBF, 64}};
    std::string text;
    while (text.size() < 8 * BUFSIZ)
        text += reference_encoding(random_bytes(48, static_cast<unsigned>(text.size())));
    for (const mode &m : modes) {
        for (std::size_t capacity : {std::string::npos, std::size_t{100}}) {
            const std::size_t b = m.size;
            std::string arrived;
            std::vector<char> buffer(b); // on the heap, where an overrun shows
            std::FILE *out = limited_writer(arrived, capacity, ENOSPC, false);
            if (m.how >= 0)
                setvbuf(out, m.how == _IONBF ? nullptr : buffer.data(), m.how, b);
            std::size_t written = 0;
            bool failed = false;
            int step = 0;
            for (std::size_t size : {std::size_t{1}, b - 1, b, b + 1, 3 * b, std::size_t{66}}) {
                const std::string where = std::string(m.name) + " write " + std::to_string(step);
                if (++step == 4)
                    std::fflush(out);
                PORT_SetError(0);
                const PRInt32 result =
                    sink_write(out, text.data() + written, static_cast<PRInt32>(size));
                written += size;
                if (result < 0) {
                    failed = true;
                    EXPECT_EQ(PORT_GetError(), SEC_ERROR_IO) << where;
                } else {
                    EXPECT_FALSE(failed) << where << ": success after a failure";
                    EXPECT_EQ(result, static_cast<PRInt32>(size)) << where;
                }
                // What has arrived is what was written, in order; a line break
                // sends a line-buffered stream's line, a full buffer holds back
                // no more than its size, and none holds back an unbuffered
                // stream's bytes.  A fresh stream keeps its first byte back: it
                // is buffered.  (glibc writes through buffers under 128 bytes.)
                ASSERT_EQ(arrived, text.substr(0, arrived.size())) << where;
                const std::size_t due = m.how == _IONBF   ? written
                                        : m.how == _IOLBF ? text.rfind('\n', written - 1) + 1
                                        : written > b     ? written - b
                                                          : 0;
                EXPECT_GE(arrived.size(), std::min(due, capacity)) << where;
                if (step == 1 && m.how < 0) {
                    EXPECT_EQ(arrived.size(), 0u) << where;
                }
            }
            const bool closed = std::fclose(out) == 0;
            EXPECT_EQ(arrived, text.substr(0, std::min(written, capacity))) << m.name;
            EXPECT_EQ(closed && !failed, written <= capacity) << m.name;
        }
    }
}

TEST(PumpEncode, Rfc4648Vectors)
{
    const std::pair<const char *, const char *> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[bytes, text] : vectors) {
        const pumped result = encode_bytes(bytes);
        EXPECT_EQ(result.status, 0) << bytes;
        EXPECT_EQ(result.output, std::string(text) + "\r\n") << bytes;
    }
}

TEST(PumpEncode, SizesAroundLineAndBufferBoundaries)
{
    for (size_t size : {47u, 48u, 49u, 4095u, 4096u, 4097u, 8191u, 8192u, 12289u, 100000u}) {
        const std::string bytes = random_bytes(size, static_cast<unsigned>(size));
        const pumped result = encode_bytes(bytes);
        EXPECT_EQ(result.status, 0) << size;
        EXPECT_EQ(result.output, reference_encoding(bytes)) << size;
    }
}

TEST(PumpEncode, ShortReadsAreNotTakenAsTheEnd)
{
    const std::string bytes = random_bytes(10000);
    for (size_t chunk : {1u, 7u, 1000u, 4095u}) {
        const pumped result = encode_stream(failing_reader(bytes, 1 << 30, chunk));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, reference_encoding(bytes)) << chunk;
    }
}

TEST(PumpEncode, ReadErrorAfterSomeChunksLeavesAPrefixWithoutTheFinalBreak)
{
    const std::string bytes = random_bytes(5 * 4096);
    const std::string full = reference_encoding(bytes);
    for (int good_reads : {0, 1, 3}) {
        const pumped result = encode_stream(failing_reader(bytes, good_reads));
        EXPECT_NE(result.status, 0) << good_reads;
        EXPECT_EQ(result.error, SEC_ERROR_IO) << good_reads;
        // Only text of the bytes delivered so far, and never the whole.
        EXPECT_LE(result.output.size(),
                  reference_encoding(bytes.substr(0, 4096 * good_reads)).size());
        EXPECT_EQ(result.output, full.substr(0, result.output.size())) << good_reads;
    }
}

TEST(PumpEncode, WriteFailureLeavesExactlyWhatWasWritten)
{
    const std::string many = random_bytes(3 * 4096);
    // "fooba": the encoder's own end writes the held "ba", and fails.
    const std::pair<std::string, size_t> rows[] = {{many, 0},    {many, 10},   {many, 64},
                                                   {many, 66},   {many, 5000}, {many, 16000},
                                                   {"fooba", 4}, {"fooba", 6}};
    for (const auto &[bytes, capacity] : rows) {
        const std::string full = reference_encoding(bytes);
        std::string sink;
        std::FILE *out = limited_writer(sink, capacity, ENOSPC);
        std::FILE *in = failing_reader(bytes, 1 << 30);
        PORT_SetError(0);
        errno = 0;
        EXPECT_NE(pump_encode(out, in), 0) << capacity;
        EXPECT_EQ(PORT_GetError(), SEC_ERROR_IO) << capacity;
        EXPECT_EQ(errno, ENOSPC) << capacity;
        EXPECT_EQ(sink, full.substr(0, capacity)) << capacity;
        std::fclose(in);
        std::fclose(out);
    }
}

TEST(PumpEncode, LostFinalBreakShowsInTheStreamErrorState)
{
    // The body fits, the closing CR LF does not: the caller sees it through ferror.
    const std::string full = reference_encoding("foobar");
    std::string sink;
    std::FILE *out = limited_writer(sink, full.size() - 1);
    std::FILE *in = failing_reader("foobar", 1 << 30);
    EXPECT_EQ(pump_encode(out, in), 0);
    EXPECT_TRUE(std::ferror(out));
    std::fclose(in);
    std::fclose(out);
}
