// In-memory stdio streams that fail on demand, for driving the pumps through
// their failure paths.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

// Serves data to reads; the call after good_reads successful ones fails with
// EIO.  Each read returns at most chunk bytes.
std::FILE *failing_reader(const std::string &data, int good_reads, std::size_t chunk = 4096);

// Appends to sink until it holds capacity bytes, then every write fails with
// error.  Unbuffered unless told to keep the buffering a fresh stream gets.
std::FILE *limited_writer(std::string &sink, std::size_t capacity, int error = ENOSPC,
                          bool unbuffered = true);

// The Base64 text the encoder is expected to write for bytes: the standard
// alphabet with '=' padding, 64-character lines joined by CR LF, and a final
// CR LF.  Written from RFC 4648 independently of the library.
std::string reference_encoding(const std::string &bytes);

// What one pump call left: its status, the library error code, and the output.
struct pumped {
    int status;
    int error;
    std::string output;
};

// Runs pump (pump_encode or pump_decode) from in, which it closes, into memory
// through a stream buffered as buffering says (_IOFBF or _IOLBF in a buffer of
// 64 bytes, _IONBF), or as a fresh stream is by default (-1).
pumped run_pump(int (*pump)(std::FILE *, std::FILE *), std::FILE *in, int buffering = -1);

// Output compared: on a mismatch, both sizes and the first offset where they
// differ, and the bytes themselves only where they are short.
inline ::testing::AssertionResult same_bytes(const std::string &actual, const std::string &expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const std::size_t common = std::min(actual.size(), expected.size());
    std::size_t at = 0;
    while (at < common && actual[at] == expected[at])
        ++at;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << actual.size() << " bytes where " << expected.size()
            << " were expected, first different at offset " << at;
    if (actual.size() + expected.size() <= 400)
        failure << "\n  actual: " << ::testing::PrintToString(actual)
                << "\nexpected: " << ::testing::PrintToString(expected);
    return failure;
}
