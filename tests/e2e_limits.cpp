// Constant memory on any input size, and hostile input for decode64.
#include "tools.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
// One run of program reading path to /dev/null, traced for its peak
// resident memory: the program's own, not the test process it was forked from.
run_result traced_run(const std::string &program, const std::string &path)
{
    run_request request;
    request.path = program;
    request.argv = {"tool", "-i", path, "-o", "/dev/null"};
    request.measure_peak = true;
    return run_program(request);
}

long peak_kb(const std::string &program, const std::string &path)
{
    const run_result result = traced_run(program, path);
    EXPECT_EQ(result.status, 0) << program << " " << path;
    EXPECT_GT(result.peak_kb, 0) << program << " " << path;
    return result.peak_kb;
}

// A file of size bytes of Base64 text in 64-character lines.
void write_text(const std::string &path, size_t size)
{
    std::string block;
    while (block.size() < (1u << 20))
        block += std::string(64, 'A') + "\r\n";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    for (size_t done = 0; done < size; done += block.size())
        std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
}
} // namespace

TEST(Limits, PeakMemoryDoesNotGrowWithTheInput)
{
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers' own bookkeeping grows with the work done";
#endif
    // qemu-user, for one, does not emulate ptrace.
    const run_result probe = traced_run(encode64_path, "/dev/null");
    if (probe.status == setup_failed)
        GTEST_SKIP() << probe.err;
    temp_dir dir;
    const size_t small = 1u << 20, large = 256u << 20;
    // Sparse files of zeros for the encoder, real text for the decoder.
    for (const auto &[name, size] :
         {std::pair{"small.bin", small}, std::pair{"large.bin", large}}) {
        write_file(dir.file(name), "");
        ASSERT_EQ(truncate(dir.file(name).c_str(), static_cast<off_t>(size)), 0);
    }
    write_text(dir.file("small.b64"), small);
    write_text(dir.file("large.b64"), large);

    const long encode_growth = peak_kb(encode64_path, dir.file("large.bin")) -
                               peak_kb(encode64_path, dir.file("small.bin"));
    const long decode_growth = peak_kb(decode64_path, dir.file("large.b64")) -
                               peak_kb(decode64_path, dir.file("small.b64"));
    RecordProperty("encode64_growth_kib", std::to_string(encode_growth));
    RecordProperty("decode64_growth_kib", std::to_string(decode_growth));
    EXPECT_LT(encode_growth, 1024) << "KiB";
    EXPECT_LT(decode_growth, 1024) << "KiB";
}

TEST(Limits, HostileInputNeverCrashesOrHangs)
{
    std::string armour_only, pads, invalid_utf8;
    for (int i = 0; i < 1000; ++i) {
        armour_only += "-----BEGIN CERTIFICATE-----\r\n-----END CERTIFICATE-----\n";
        pads += "====\n";
        invalid_utf8 += "\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x90\x28\xbc\n";
    }
    struct row {
        const char *name;
        std::string input;
        int status; // -1: whatever the library judges
        std::string out;
    };
    const row rows[] = {
        {"binary garbage", random_bytes(1 << 20, 7), -1, ""},
        {"10 MB line without a break", std::string(10'000'000, 'A'), 0,
         std::string(7'500'000, '\0')},
        {"NUL-filled text", std::string(1 << 20, '\0'), 255, ""},
        {"invalid UTF-8", invalid_utf8, 255, ""},
        {"armour lines only", armour_only, 0, ""},
        {"'=' everywhere", pads, 255, ""},
        {"CR without LF", "Zm9v\rYmFy\rYmF6", 255, ""},
    };
    for (const row &r : rows) {
        const run_result result = run_tool(decode64_path, "decode64", {}, r.input);
        if (r.status >= 0) {
            EXPECT_EQ(result.status, r.status) << r.name;
            EXPECT_TRUE(same_bytes(result.out, r.out)) << r.name;
        }
        // Success is silent; a failure is a reason line, then the lossage line.
        const size_t lossage_at = result.err.rfind("decode64: lossage: error=");
        if (result.status == 0)
            EXPECT_EQ(result.err, "") << r.name;
        else
            EXPECT_EQ(result.err.rfind("decode64: -:", 0) == 0 ? result.err.find('\n') + 1 : 0,
                      lossage_at)
                << r.name << result.err;
        EXPECT_TRUE(result.status == 0 || result.status == 255) << r.name << result.status;
        EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 2) << r.name;
    }
}

TEST(Limits, EveryAllocationThatFailsFailsTheRunCleanly)
{
    if (emulated())
        GTEST_SKIP() << "the preload library would go to the emulator, not the program";
    if (const std::string why = allocation_failures_refused(); !why.empty())
        GTEST_SKIP() << why;
    temp_dir dir;
    const std::string label(100, 'L');
    const std::string armoured =
        "-----BEGIN " + label + "-----\naGk=\r\n-----END " + label + "-----\n";
    struct row {
        std::string program, tool;
        std::vector<std::string> args;
        std::string input, out;
        int out_of_memory_at_least; // the parser state's two allocations, the label's copy
    };
    const row rows[] = {
        {encode64_path, "encode64", {"-w", label, "-o", dir.file("out")}, "hi", armoured, 3},
        {decode64_path, "decode64", {"-o", dir.file("out")}, "aGk=\n", "hi", 2},
    };
    for (const row &r : rows) {
        auto run_failing = [&](int allocation) {
            write_file(dir.file("out"), "precious");
            run_request request;
            request.path = r.program;
            request.argv = {r.tool};
            request.argv.insert(request.argv.end(), r.args.begin(), r.args.end());
            request.input = r.input;
            request.failing_allocation = allocation;
            return run_program(request);
        };
        const run_result counted = run_failing(0);
        ASSERT_EQ(counted.status, 0) << r.tool << counted.err;
        ASSERT_GT(counted.allocations, 0) << r.tool << ": the preload library counted nothing";
        // Each allocation in turn fails: a run either gets by without it, or
        // says so and fails, the output as it was or a prefix of the bytes.
        int out_of_memory = 0, codec_failed = 0, nspr_crashed = 0;
        for (int n = 1; n <= counted.allocations; ++n) {
            const run_result result = run_failing(n);
            const std::string out = read_file(dir.file("out"));
            const std::string where = r.tool + ", allocation " + std::to_string(n);
            // NSPR's start-up, in the first allocation through it, does not
            // check its own: it dies of SIGSEGV then or at exit, silently,
            // before the run has begun or after it is done.
            if (result.status == 128 + SIGSEGV && result.err.empty() &&
                (out == "precious" || out == r.out)) {
                ++nspr_crashed;
                continue;
            }
            if (result.status == 0) {
                EXPECT_EQ(result.err, "") << where;
                EXPECT_TRUE(same_bytes(out, r.out)) << where;
                continue;
            }
            EXPECT_EQ(result.status, 255) << where << ": " << result.err;
            EXPECT_TRUE(out == "precious" || r.out.rfind(out, 0) == 0) << where << ": " << out;
            out_of_memory += result.err == r.tool + ": out of memory\n";
            codec_failed += result.err == r.tool + ": lossage: error=-8173 errno=12\n";
        }
        RecordProperty(r.tool + "_nspr_start_up_crashes", nspr_crashed);
        EXPECT_GE(out_of_memory, r.out_of_memory_at_least) << r.tool;
        EXPECT_GT(codec_failed, 0) << r.tool;
    }
}
