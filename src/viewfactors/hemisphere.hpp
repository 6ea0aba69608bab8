// Direction lists of the direction loops: n directions of equal solid angle
// over the upper hemisphere (the sky directions of the view-factor runs), a
// regular grid of directions around the sun, and a lookup of the direction
// of an equal-solid-angle list nearest to a given one.
//
// A direction list is two arrays `zenith` and `azimuth` (radians) with an
// unused element 0: positions 1..maxdir, so each holds maxdir + 1 elements.
// Both makers compute in double precision with pi = 3.1415927 (the
// single-precision value) and store single-precision results.
//
// Routines: `tiles`, `tilesnew`, `dirang`, `finddir`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace hemi {

// Divides the upper hemisphere into n directions of equal solid angle 2 pi / n,
// ring by ring from the horizon up, the last (at most 6) directions forming
// the polar cap. Each ring's directions lie at the middle zenith of the ring
// with azimuths 2 pi (i - 1) / nd, i = 1..nd, stored at positions m - i + 1
// (m: directions still to place), so positions run from the cap (position 1,
// the zenith when the cap is one direction) down to the horizon ring, whose
// azimuth 0 sits at position n. Prints "will compute <n> directions" and,
// for a cap of several directions, "cap is divided into <m> directions".
// Stops: "number of dir. too large" (n > maxdir), "divide: safety test
// failed", "underflow", "invalid cos".
void tiles(std::int32_t n, std::span<float> zenith, std::span<float> azimuth, std::int32_t maxdir);

// The directions of tiles without its console lines.
void tile_directions(std::int32_t n, std::span<float> zenith, std::span<float> azimuth, std::int32_t maxdir);

// The count check of tiles alone: stops with "number of dir. too large" when
// n > maxdir. For 1 <= n <= 2000 no other stop of tiles can occur, so a run
// that makes this check can remove the files of an earlier run before tiles.
void check_count(std::int32_t n, std::int32_t maxdir);

// Appends a grid of (2 poc + 1) zeniths, one degree apart around sunzen, by
// poc + nadd + 1 azimuths, two degrees apart around sunazim (nadd = 2, or 3
// for an odd poc), azimuth loop outside; zeniths below 0 are mirrored through
// the zenith (azimuth turned by pi), negative azimuths raised by 2 pi. n grows
// by the count appended, which is printed with " directions added!". Stops
// with "number of dir. too large" when the list is over capacity on entry or
// the grid would not fit.
void tilesnew(std::int32_t& n, std::int32_t poc, float sunzen, float sunazim, std::span<float> zenith,
              std::span<float> azimuth, std::int32_t maxdir);

// Zenith rings of a direction list: first[r] is the position of the first
// direction of ring r = 1..count (a ring starts wherever the zenith differs
// from the previous entry's), first[count + 1] = n + 1 closes the last ring;
// first[0] is unused.
struct rings {
  std::int32_t count = 0;
  std::vector<std::int32_t> first;
};

// Indexes the zenith rings of positions 1..n and prints
// "<n> directions have <count> different zeniths".
rings dirang(std::int32_t n, std::span<const float> zenith);

// Position of the direction of a tiles list nearest to (zen, azim), radians:
// the ring of nearest zenith by bisection over the ring zeniths (ascending
// with position), then that ring's nearest azimuth step 2 pi / nd, azimuth
// steps taken modulo the full turn. Returns 0 for an empty list.
std::int32_t finddir(float zen, float azim, std::span<const float> zenith, const rings& r);

}  // namespace hemi
