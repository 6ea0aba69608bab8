// Sorting primitives shared by the programs: a pair comparison, two in-place
// radix exchange sorts carrying two companion arrays, and a quicksort of
// real keys carrying an integer companion; and, used by no program, the
// same pair comparison on 16-bit numbers and the radix sort with other key
// and companion widths.
//
// Positions are 0-based. The radix sorts keep group boundaries in a mark
// array of n + 1 bytes owned by the caller: a non-zero byte at p starts a
// group at p, byte n is the end sentinel and must be non-zero. A sort orders
// entries only inside their group and marks every position where the key
// changes; it never clears a mark. Sorting again with a second key on the
// same marks therefore gives the order by (first key, second key).
//
// Routines: `cmppair`, `cmppairh`, `bitsortl`, `bitsorts`, `bitsort1`, `bitsort3`, `bitsorth`,
// `bitsorti`, `qsortf`, `quicksortf`.
#pragma once

#include <cstdint>

namespace sorting {

// a1 - b1 when a1 != b1, else a2 - b2, in wrapping 32-bit arithmetic:
// negative, zero or positive as pair (a1, a2) orders before, equal to or
// after pair (b1, b2).
// Inline: the disk merge of the merger compares every entry with it.
inline std::int32_t cmppair(std::int32_t a1, std::int32_t b1, std::int32_t a2, std::int32_t b2) {
  // the difference wraps as in 32-bit hardware arithmetic
  const auto diff = [](std::int32_t p, std::int32_t q) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p) - static_cast<std::uint32_t>(q));
  };
  return a1 != b1 ? diff(a1, b1) : diff(a2, b2);
}

// The progress lines of a sort of keys[0..n-1] compared as unsigned 32-bit
// numbers: "will sort <n> elements...", "max. = <m>" (the largest key, printed
// as a signed number) and "shift = <bits>". Returns bits, the bit length of
// the largest key, at least 1.
int announce_sort(const std::int32_t* keys, std::int64_t n);
// The same lines for n keys whose largest, compared unsigned, is m (found by
// the caller); returns bits.
int announce_sort(std::int64_t n, std::uint32_t m);

// Radix exchange sort of keys[0..n-1], compared as unsigned 32-bit numbers,
// carrying c1 and c2 along, after the lines of announce_sort. n >= 1.
void bitsortl(std::int32_t* keys, std::int32_t* c1, std::int32_t* c2, std::uint8_t* mark, std::int64_t n);

// Radix exchange sort of non-negative keys[0..n-1], carrying c1 and c2
// along; no output. n >= 1.
void bitsorti(std::int32_t* keys, std::int32_t* c1, std::int32_t* c2, std::uint8_t* mark, std::int32_t n);

// Used by no program: the pair comparison on unsigned 16-bit numbers, and
// the radix sort with other key and companion widths, which gives the
// exchanges and marks of bitsortl (bitsorts: of bitsorti) on the same keys.

// The difference rule of cmppair on unsigned 16-bit numbers (exact).
std::int32_t cmppairh(std::uint16_t a1, std::uint16_t b1, std::uint16_t a2, std::uint16_t b2);
// Unsigned 16-bit keys, two signed 16-bit companions, the three lines of
// announce_sort.
void bitsorth(std::uint16_t* keys, std::int16_t* c1, std::int16_t* c2, std::uint8_t* mark, std::int32_t n);
// Unsigned 32-bit keys, three 32-bit companions; no output.
void bitsort3(std::uint32_t* keys, std::int32_t* c1, std::int32_t* c2, std::int32_t* c3, std::uint8_t* mark,
              std::int32_t n);
// Unsigned 32-bit keys, one 32-bit companion; no output.
void bitsort1(std::uint32_t* keys, std::int32_t* c1, std::uint8_t* mark, std::int32_t n);
// Non-negative signed 16-bit keys with the largest-key search of bitsorti,
// a signed 16-bit and a 32-bit companion; no output.
void bitsorts(std::int16_t* keys, std::int16_t* c1, std::int32_t* c2, std::uint8_t* mark, std::int32_t n);

// Sorts keys a[lo..hi] ascending, exchanging ia along with them (not stable).
// Callers fill ia with 1..N and pass lo = 0, hi = N - 1.
void qsortf(std::int32_t* ia, float* a, std::int32_t lo, std::int32_t hi);
// The recursive quicksort behind qsortf: middle pivot, exchanges from both ends.
void quicksortf(float* a, std::int32_t* ia, std::int32_t lo, std::int32_t hi);

}  // namespace sorting
