// The system's CA certificates, which no one here wrote, checked against openssl.
#include "tools.h"

#include <algorithm>
#include <dirent.h>
#include <gtest/gtest.h>

namespace
{
// From what "openssl version -d" printed: "OPENSSLDIR: \"/usr/lib/ssl\""
// names the folder whose certs/ holds them.
std::vector<std::string> system_certificates(const std::string &version)
{
    const size_t open = version.find('"');
    const size_t close = version.rfind('"');
    if (open == std::string::npos || close <= open)
        return {};
    const std::string certs = version.substr(open + 1, close - open - 1) + "/certs";
    std::vector<std::string> files;
    if (DIR *dir = opendir(certs.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pem") == 0)
                files.push_back(certs + "/" + name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A fixed sample spread over the sorted list keeps the time bounded: each
// certificate costs several processes, and the system holds over a hundred.
std::vector<std::string> sample(const std::vector<std::string> &files, size_t wanted)
{
    if (files.size() <= wanted)
        return files;
    std::vector<std::string> picked;
    for (size_t i = 0; i < wanted; ++i)
        picked.push_back(files[i * files.size() / wanted]);
    return picked;
}
} // namespace

TEST(SystemCertificates, MatchOpenssl)
{
    const run_result version = run_shell("openssl version -d");
    if (version.status != 0)
        GTEST_SKIP() << "openssl does not run here: " << version.err;
    const std::vector<std::string> files = system_certificates(version.out);
    if (files.empty())
        GTEST_SKIP() << "openssl's certificate folder holds no separate .pem files";
    temp_dir dir;
    const std::string der = dir.file("cert.der"), ours = dir.file("ours.pem");
    for (const std::string &pem : sample(files, 12)) {
        ASSERT_EQ(run_shell("openssl x509 -in " + shell_quoted(pem) + " -outform DER -out " +
                            shell_quoted(der))
                      .status,
                  0)
            << pem;
        const std::string expected = read_file(der);

        EXPECT_TRUE(same_bytes(run_tool(decode64_path, "decode64", {"-i", pem}).out, expected))
            << pem;

        run_result encoded = run_tool(encode64_path, "encode64", {"-w", "c", "-i", der});
        ASSERT_EQ(encoded.status, 0) << pem;
        write_file(ours, encoded.out);
        std::string without_cr = encoded.out;
        without_cr.erase(std::remove(without_cr.begin(), without_cr.end(), '\r'), without_cr.end());
        EXPECT_EQ(without_cr, run_shell("openssl x509 -in " + shell_quoted(pem)).out) << pem;

        // openssl accepts our text as it stands, CR LF breaks included.
        const run_result reread =
            run_shell("openssl x509 -in " + shell_quoted(ours) + " -outform DER");
        EXPECT_EQ(reread.status, 0) << pem;
        EXPECT_TRUE(same_bytes(reread.out, expected)) << pem;
    }
}
