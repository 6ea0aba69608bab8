// The merger's own forms of two geometry-kernel routines. No step of a merge
// calls them; they belong to the program's kernel.
//
// Routines: `planeequation`, `sort_halves`.
#pragma once

#include <cstdint>

namespace merger {

// Sorts a[0..n-1] ascending, carrying ia: each half (n/2 and n - n/2
// entries) is sorted by the stable insertion sort, then the halves are
// merged, the first half first among equal values. ia ends with the
// 1-based positions each value had inside its half. nmax is not used.
void sort_halves(std::int32_t* ia, float* a, std::int32_t n, std::int32_t nmax);

// Plane z = fa x + fb y + fc through corners 1 to 3 of pp_big (3 floats per
// corner), tolerance 0.01. A zero determinant prints "error" and leaves
// fb = 0 and fa as passed in, with fc = z1 - fa x1.
void planeequation(const float* pp_big, float& fa, float& fb, float& fc);

}  // namespace merger
