// The CRC-24 that OpenPGP armour ends its body with (RFC 4880, 6.1).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t crc24_start = 0xb704ce;

std::uint32_t crc24(std::uint32_t crc, const unsigned char *bytes, std::size_t count);

// Whether a checksum line, '=' and four Base64 characters, holds crc.
bool checksum_matches(const char *line, std::uint32_t crc);
