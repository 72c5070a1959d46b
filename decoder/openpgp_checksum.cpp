/*
 * Computes a CRC-24 bit by bit, offers it as a decoder output that folds decoded bytes into a
 * running sum, and checks a sum against a checksum line's four Base64 digits.
 */
#include "openpgp_checksum.h"

#include <cstring>

std::uint32_t crc24(std::uint32_t crc, const unsigned char *bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= static_cast<std::uint32_t>(bytes[i]) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x1000000)
                crc ^= 0x1864cfb;
        }
    }
    return crc & 0xffffff;
}

PRInt32 add_to_crc24(void *crc, const unsigned char *bytes, PRInt32 count)
{
    auto *sum = static_cast<std::uint32_t *>(crc);
    *sum = crc24(*sum, bytes, static_cast<std::size_t>(count));
    return count;
}

bool checksum_matches(const char *line, std::uint32_t crc)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::uint32_t value = 0;
    for (int i = 1; i <= 4; ++i) {
        const char *digit = std::strchr(alphabet, line[i]);
        // strchr also finds the alphabet's own NUL, so a line that ends early needs its own test.
        if (!digit || line[i] == '\0')
            return false;
        // Four six-bit digits, first digit highest, make the 24 bits compared with crc.
        value = value << 6 | static_cast<std::uint32_t>(digit - alphabet);
    }
    return value == crc;
}
