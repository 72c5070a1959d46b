// The output sink and the encoding pump on in-memory streams.
#include "process.h"
#include "pump_encode.h"
#include "sink.h"
#include "streams.h"

#include <gtest/gtest.h>
#include <secerr.h>
#include <secport.h>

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
    PORT_SetError(0);
    errno = 0;
    EXPECT_EQ(sink_write(out, "abcde", 5), -1);
    EXPECT_EQ(PORT_GetError(), SEC_ERROR_IO);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(sink, "abc");
    std::fclose(out);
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
    const std::string bytes = random_bytes(3 * 4096);
    const std::string full = reference_encoding(bytes);
    for (size_t capacity : {0u, 10u, 64u, 66u, 5000u, 16000u}) {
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
