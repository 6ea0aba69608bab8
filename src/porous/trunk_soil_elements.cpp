// Trunk faces of trunk objects and the cells of rough soil (declared in elements.hpp). Routines:
// `list_porous_trunk`, `list_sub_soil`.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "porous/elements.hpp"
#include "porous/outline.hpp"

namespace porous {

// Counts the trunk discs of texture c = fsign[p], taken from entry 1 onward and stopping at the
// first disc whose two offsets sum to 0 or less, capped at ntextures[c] and 250. It is 0 unless
// textures exist, the whole scene is drawn (polyidtodraw 0) and c lies in 1..100.
std::int32_t trunk_discs(const state::sharedef& s, std::int32_t p) {
  const std::int32_t c = s.fsign[p];
  std::int32_t ndisc = 0;
  if (s.ntexture >= 1 && s.polyidtodraw == 0 && c >= 1 && c <= 100) {
    const std::int32_t count = std::min<std::int32_t>(s.ntextures[c], 250);
    while (ndisc < count && s.texture[c][ndisc + 1][0] + s.texture[c][ndisc + 1][1] > 0.0f) ++ndisc;
  }
  return ndisc;
}

// Lists six vertical faces for each disc, in rows 1..6 ndisc. The early returns leave num_leaf at
// 0 and skip clock.book(). flen ends as the radius of the last disc, and fwd is the face height
// plsize/100.
void list_porous_trunk(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                       std::int32_t& num_leaf, element_list& list) {
  listing_clock clock(s);
  const std::int32_t p = std::abs(ics);
  num_leaf = 0;
  if (p == 0) return;
  const std::int32_t c = s.fsign[p];
  const float h = s.ph[p];
  const float height = s.plsize[p] / 100.0f;  // face height, m
  const std::int32_t ndisc = trunk_discs(s, p);

  outline o;
  const bool ok = read_outline(s, p, o);
  // nl is copied before the check, so a caller gets the corner count even when the outline is
  // rejected.
  nl = o.nl;
  if (!ok) return;

  // six faces on the sides of the hexagon inscribed in each disc
  constexpr double pi_d = 3.1415925;
  std::int32_t row = 0;
  for (std::int32_t d = 1; d <= ndisc; ++d) {
    const state::point3& disc = s.texture[c][d];
    const float xd = o.xmin + disc[0];
    const float yd = o.ymin + disc[1];
    const double r = disc[2];
    const float z = o.height(xd, yd) + 0.5f * h;
    for (std::int32_t j = 1; j <= 6; ++j) {
      const double a0 = j * pi_d / 3.0;
      const double a1 = (j + 1) * pi_d / 3.0;
      ++row;
      // Each face centre is the midpoint of hexagon side j. For example, with r = 0.2 and j = 1
      // (60° to 120°), the offset is (0, 0.173), which is r cos 30°. Its azimuth is -π/2 + π/3 +
      // π/6 = 0.
      list[row][1] = static_cast<float>(xd + 0.5 * r * (std::cos(a0) + std::cos(a1)));
      list[row][2] = static_cast<float>(yd + 0.5 * r * (std::sin(a0) + std::sin(a1)));
      list[row][3] = z;
      list[row][4] = static_cast<float>(pi_d / 2.0);
      list[row][5] = static_cast<float>((-pi_d / 2.0 + a0) + pi_d / 6.0);
    }
    flen = disc[2];
  }
  fwd = height;
  num_leaf = row;
  clock.book();
}

// Lists 9 cells of 5 rows each (four ground corners, then an apex), 45 rows in all. flen =
// sqrt(area / 9), with area times 1.57 when ilad ≤ 0. h is capped at 5, and fwd = h flen.
void list_sub_soil(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                   std::int32_t& num_leaf, element_list& list) {
  const std::int32_t p = std::abs(ics);
  num_leaf = 0;
  if (p == 0) return;
  float h = s.ph[p];
  outline o;
  const bool ok = read_outline(s, p, o);
  nl = o.nl;
  if (!ok) return;
  float area = o.area;
  if (s.ilad[p] <= 0) area = 1.57f * area;  // disc shape
  flen = std::sqrt(area / 9.0f);
  if (h > 5.0f) h = 5.0f;
  fwd = h * flen;

  // Seeding from the polygon number gives every run the same apex heights for a given polygon.
  s.iseed = p + 100000;
  rng::ranf(s.generator, s.iseed);  // reseeding; its number is not used

  // 3 x 3 cells: four corners on the plane, then the apex raised along the normal
  const state::point3& n = s.pnorm[p];
  const float dx = (o.xmax - o.xmin) / 3.0f;
  const float dy = (o.ymax - o.ymin) / 3.0f;
  std::int32_t row = 0;
  for (std::int32_t ix = 1; ix <= 3; ++ix) {
    for (std::int32_t iy = 1; iy <= 3; ++iy) {
      const float x0 = o.xmin + dx * static_cast<float>(ix - 1);
      const float x1 = o.xmin + dx * static_cast<float>(ix);
      const float y0 = o.ymin + dy * static_cast<float>(iy - 1);
      const float y1 = o.ymin + dy * static_cast<float>(iy);
      const std::array<std::array<float, 2>, 4> corner{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
      for (const auto& q : corner) {
        ++row;
        list[row][1] = q[0];
        list[row][2] = q[1];
        list[row][3] = o.height(q[0], q[1]);
      }
      // Because dx is a third of the width, xmin + width/6 + dx (ix - 1) is the cell centre.
      const float xc = (o.xmin + (o.xmax - o.xmin) / 6.0f) + dx * static_cast<float>(ix - 1);
      const float yc = (o.ymin + (o.ymax - o.ymin) / 6.0f) + dy * static_cast<float>(iy - 1);
      const float zc = o.height(xc, yc);
      const float u = rng::ranf(s.generator);
      ++row;
      list[row][1] = xc + h * n[0];
      list[row][2] = yc + h * n[1];
      // The apex rises along the normal, with its z offset scaled by 0.7..1.3.
      list[row][3] = zc + h * n[2] * (0.7f + 0.6f * u);
    }
  }
  num_leaf = row;
}

}  // namespace porous
