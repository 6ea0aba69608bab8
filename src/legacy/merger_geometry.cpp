// The merger's own forms of two geometry-kernel routines. Routines: `planeequation`, `sort_halves`.

#include "legacy/merger_geometry.hpp"

#include <cmath>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"

namespace merger {

// Copies the first n entries into wa and wi, sorts each half inside the copies with math::sort,
// then merges the copies back into a and ia. n of 0 or less returns with both arrays untouched.
void sort_halves(std::int32_t* ia, float* a, std::int32_t n, std::int32_t nmax) {
  if (n <= 0) return;
  std::vector<float> wa(a, a + n);
  std::vector<std::int32_t> wi(ia, ia + n);
  const std::int32_t imax1 = n / 2;
  const std::int32_t imax2 = n - imax1;
  math::sort(wi.data(), wa.data(), imax1, n);
  math::sort(wi.data() + imax1, wa.data() + imax1, imax2, n);
  // merge the two sorted halves
  std::int32_t i = 0, j = imax1, k = 0;
  while (i < imax1 && j < n) {
    // Only a strictly smaller second-half value goes first, so the first half stays ahead among
    // equal values. The two loops below copy whatever is left of the half that did not run out.
    if (wa[j] < wa[i]) {
      a[k] = wa[j];
      ia[k++] = wi[j++];
    } else {
      a[k] = wa[i];
      ia[k++] = wi[i++];
    }
  }
  for (; i < imax1; ++i, ++k) {
    a[k] = wa[i];
    ia[k] = wi[i];
  }
  for (; j < n; ++j, ++k) {
    a[k] = wa[j];
    ia[k] = wi[j];
  }
}

void planeequation(const float* pp_big, float& fa, float& fb, float& fc) {
  constexpr float tol = 0.01f;
  const float x1 = pp_big[0], y1 = pp_big[1], z1 = pp_big[2];
  const float x2 = pp_big[3], y2 = pp_big[4], z2 = pp_big[5];
  const float x3 = pp_big[6], y3 = pp_big[7], z3 = pp_big[8];
  // flat polygon
  if (std::fabs(z1 - z2) <= tol && std::fabs(z1 - z3) <= tol) {
    fa = 0.0f;
    fb = 0.0f;
    fc = z1;
    return;
  }
  auto singular = [&](float d) {
    fb = d;
    if (d == 0.0f) textio::console(textio::list() << "error");
    return d == 0.0f;
  };
  if (std::fabs(x3 - x2) <= tol) {
    // corners 2 and 3 share x
    if (!singular((y1 - y2) * (x1 - x3) - (y1 - y3) * (x1 - x2))) {
      fb = ((z1 - z2) * (x1 - x3) - (z1 - z3) * (x1 - x2)) / fb;
      fa = ((z1 - z2) - (y1 - y2) * fb) / (x1 - x2);
    }
  } else if (std::fabs(x1 - x2) <= tol) {
    // corners 1 and 2 share x
    if (!singular((x2 - x3) * (y1 - y3) - (y2 - y3) * (x1 - x3))) {
      fb = ((x2 - x3) * (z1 - z3) - (z2 - z3) * (x1 - x3)) / fb;
      fa = ((z1 - z3) - (y1 - y3) * fb) / (x1 - x3);
    }
  } else if (std::fabs(x1 - x3) <= tol) {
    // corners 1 and 3 share x
    if (!singular((x2 - x3) * (y1 - y2) - (y2 - y3) * (x1 - x2))) {
      // Example: corners (0,0,0), (1,0,1) and (0,1,2) reach this case because x1 = x3. The
      // determinant is -1, so fb = (-1 - 1)/(-1) = 2 and fa = (-1 - 0)/(-1) = 1, and fc comes out
      // 0. That gives z = x + 2y, which all three corners satisfy.
      fb = ((x2 - x3) * (z1 - z2) - (z2 - z3) * (x1 - x2)) / fb;
      // x1 - x2 lies beyond the tolerance here, because the branch for corners 1 and 2 sharing x
      // is tested first.
      fa = ((z1 - z2) - (y1 - y2) * fb) / (x1 - x2);
    }
  } else {
    // all three x apart; the denominator is not tested
    fb = ((z1 - z2) / (x1 - x2) - (z1 - z3) / (x1 - x3)) / ((y1 - y2) / (x1 - x2) - (y1 - y3) / (x1 - x3));
    fa = ((z1 - z2) - (y1 - y2) * fb) / (x1 - x2);
  }
  // Makes the plane pass through corner 1 in every branch that reaches this line.
  fc = z1 - y1 * fb - fa * x1;
}

}  // namespace merger
