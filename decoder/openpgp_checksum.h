// The CRC-24 that OpenPGP armour ends its body with (RFC 4880, 6.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <prtypes.h>

constexpr std::uint32_t crc24_start = 0xb704ce;

std::uint32_t crc24(std::uint32_t crc, const unsigned char *bytes, std::size_t count);

// An output for a second decoder of an OpenPGP block: adds its bytes to the
// CRC-24 that crc points to.
PRInt32 add_to_crc24(void *crc, const unsigned char *bytes, PRInt32 count);

// Whether a checksum line, '=' and four Base64 characters, holds crc.
bool checksum_matches(const char *line, std::uint32_t crc);
