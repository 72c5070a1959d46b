// The fastest encode64 and decode64 can be with the NSS streaming codec:
// the input already in memory, the codec driven in the programs' own call
// pattern (encoder updates of 4096 bytes; one decoder update per line, its
// line break cut off), the output leaving in large write(2) calls.
// Usage: ceiling encode|decode FILE > OUT.  Never installed.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <nssb64.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Output gathers here and leaves in writes of about a megabyte.
char pending[1 << 20];
size_t pending_size = 0;

void write_all(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(1, data, size);
        if (n <= 0)
            _exit(1);
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void write_out()
{
    write_all(pending, pending_size);
    pending_size = 0;
}

template <typename Byte> PRInt32 collect(void *, const Byte *data, PRInt32 count)
{
    const size_t size = static_cast<size_t>(count);
    if (pending_size + size > sizeof pending)
        write_out();
    if (size > sizeof pending) {
        write_all(reinterpret_cast<const char *>(data), size);
    } else {
        std::memcpy(pending + pending_size, data, size);
        pending_size += size;
    }
    return count;
}

int encode(const unsigned char *data, size_t size)
{
    NSSBase64Encoder *encoder = NSSBase64Encoder_Create(collect<char>, nullptr);
    for (size_t at = 0; at < size; at += 4096) {
        const size_t n = size - at < 4096 ? size - at : 4096;
        if (NSSBase64Encoder_Update(encoder, data + at, static_cast<PRUint32>(n)) != SECSuccess)
            return 1;
    }
    if (NSSBase64Encoder_Destroy(encoder, PR_FALSE) != SECSuccess)
        return 1;
    collect<char>(nullptr, "\r\n", 2);
    return 0;
}

int decode(const char *text, size_t size)
{
    NSSBase64Decoder *decoder = NSSBase64Decoder_Create(collect<unsigned char>, nullptr);
    const char *end = text + size;
    for (const char *line = text; line < end;) {
        const char *eol = static_cast<const char *>(std::memchr(line, '\n', end - line));
        const char *next = eol ? eol + 1 : end;
        const char *stop = eol ? eol : end;
        if (stop > line && stop[-1] == '\r')
            --stop;
        if (stop > line && NSSBase64Decoder_Update(
                               decoder, line, static_cast<PRUint32>(stop - line)) != SECSuccess)
            return 1;
        line = next;
    }
    return NSSBase64Decoder_Destroy(decoder, PR_FALSE) == SECSuccess ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ceiling encode|decode FILE\n");
        return 2;
    }
    const int fd = open(argv[2], O_RDONLY);
    struct stat info {
    };
    if (fd < 0 || fstat(fd, &info) != 0)
        return 2;
    const size_t size = static_cast<size_t>(info.st_size);
    void *map = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    if (map == MAP_FAILED)
        return 2;
    const int status = std::strcmp(argv[1], "encode") == 0
                           ? encode(static_cast<const unsigned char *>(map), size)
                           : decode(static_cast<const char *>(map), size);
    write_out();
    return status;
}
