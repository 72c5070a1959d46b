// The walk over a line's Base64 characters, sixteen bytes a step, boxed
// beside its plain byte-by-byte twin, which the tests hold it to.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// 1 for the 64 characters of the standard Base64 alphabet and the pad '=',
// else 0.  The character is taken as signed: bytes from 0x80 up are negative
// and in no range.
constexpr int is_alphabet_char(char c)
{
    const signed char s = static_cast<signed char>(c);
    return (s >= 'A' && s <= 'Z') || (s >= 'a' && s <= 'z') || (s >= '0' && s <= '9') || s == '+' ||
           s == '/' || s == '=';
}

// What each byte is to the filter: kept for the decoder, a blank (a space or
// a tab), the end of a line's usable part (a line break, or a NUL), or
// anything else.
enum class byte_kind : std::uint8_t { other, kept, blank, usable_end };

constexpr std::array<byte_kind, 256> kinds_of_bytes()
{
    std::array<byte_kind, 256> kinds{};
    for (int byte = 0; byte < 256; ++byte)
        if (is_alphabet_char(static_cast<char>(byte)))
            kinds[byte] = byte_kind::kept;
    kinds[' '] = kinds['\t'] = byte_kind::blank;
    kinds['\0'] = kinds['\n'] = kinds['\r'] = byte_kind::usable_end;
    return kinds;
}

inline constexpr std::array<byte_kind, 256> byte_kinds = kinds_of_bytes();

// The first byte from cursor that is not kept, its kind in stop: the plain
// walk, and the oracle of the sixteen-byte step below.
inline const unsigned char *skip_kept_bytewise(const unsigned char *cursor, byte_kind &stop)
{
    while ((stop = byte_kinds[*cursor]) == byte_kind::kept)
        ++cursor;
    return cursor;
}

// Sixteen bytes, for the compiler's generic vector operations: the same source
// builds on every architecture, as SSE2, NEON, AltiVec or plain words.
using block16 = signed char __attribute__((vector_size(16)));
using words4 = std::uint32_t __attribute__((vector_size(16)));
using words2 = std::uint64_t __attribute__((vector_size(16)));

// Whether each byte of the block at `at` is in the alphabet.  Each range test
// moves its range to the bottom of the signed bytes, so that one signed
// comparison takes it: letters of either case (folded by 0x20), '/' with the
// digits, then '+'.  The pad '=' comes only at a text's end: the byte walk
// keeps it.  Vectors pass by reference only: by value they would change the
// ABI where the architecture's baseline has no vector registers (i386).
inline void kept_in(const unsigned char *at, block16 &kept)
{
    block16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const block16 letters = ((bytes | 0x20) + static_cast<signed char>(0x80 - 'a')) < -128 + 26;
    const block16 digits = (bytes + static_cast<signed char>(0x80 - '/')) < -128 + 11;
    kept = letters | digits | (bytes == '+');
}

// Whether every byte of a mask is set: its halves are folded inside the
// vector, so that one word leaves it.
inline bool all_ones(const block16 &mask)
{
    const words4 quarters = reinterpret_cast<words4>(mask);
    const words2 folded = reinterpret_cast<words2>(
        quarters & __builtin_shufflevector(quarters, quarters, 2, 3, 0, 1));
    return folded[0] == ~std::uint64_t{0};
}

// skip_kept_bytewise, sixteen bytes a step.  The text must end in a byte
// that is not kept, in a block that may be read whole: the pump's buffer is
// 256 blocks that end in its sentinel LF or in fgets's NUL.  The bytes past
// the text's NUL are never taken for text: the NUL's own block is not all
// kept.
inline const unsigned char *skip_kept(const unsigned char *cursor, byte_kind &stop)
{
    block16 kept;
    for (kept_in(cursor, kept); all_ones(kept); kept_in(cursor, kept))
        cursor += 16;
    return skip_kept_bytewise(cursor, stop);
}
