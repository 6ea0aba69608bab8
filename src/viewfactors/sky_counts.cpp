// Sky fractions counted from the pictures of a view-factor run. Routines: `set_fd`.

#include "viewfactors/sky_counts.hpp"

#include <cmath>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"

namespace viewfactors {

std::array<float, share_categories + 1> side1_shares(const state::sharedef& s, float zen) {
  constexpr float pi = 3.1415927f;
  std::array<float, share_categories + 1> f{};
  for (std::int32_t c = 1; c <= share_categories; ++c) {
    float weighted = 0.0f;
    float total = 0.0f;
    // class j stands for the inclination 5j - 2.5 degrees
    for (std::int32_t j = 1; j <= 18; ++j) {
      const float lad = s.plad[c][j];
      weighted += lad * (0.5f + 0.5f * std::cos(pi * (5.0f * j - 2.5f) / 180.0f - zen));
      total += lad;
    }
    f[c] = weighted / (1e-4f + total);
  }
  return f;
}

void check_share_categories(const state::sharedef& s, std::int32_t n) {
  for (std::int32_t k = 1; k <= n; ++k) {
    if (!shares_by_lad(s.plai[k])) continue;
    const std::int32_t cat = state::get_fsign(s, k);
    if (cat < 1 || cat > share_categories)
      fail::stop("polygon " + std::to_string(k) + ": category " + std::to_string(cat) +
                 " of a leaf layer has no leaf angle distribution (categories 1 to 40)");
  }
}

float facing(const state::sharedef& s, std::int32_t k, const state::point3& dir) {
  float t = math::dot(s.pnorm[k].data(), dir.data());
  // texture discs belong to porous polygons: a solid polygon of a textured
  // category keeps the side that sees the direction
  if (state::isporous(s, k) != 1) return t;
  const std::int32_t cat = state::get_fsign(s, k);
  if (cat >= 1 && cat < static_cast<std::int32_t>(s.ntextures.size()) && s.ntextures[cat] > 0) {
    // heterogeneous object: the side turned up decides
    const float nz = s.pnorm[k][2];
    if (t * nz < 0.0f) t = nz;
  }
  return t;
}

void set_fd(const state::sharedef& s, std::int32_t jjc, float zen, const state::point3& sun2,
            std::span<const std::int32_t> irea, std::span<const std::int32_t> irea2, std::span<float> fd) {
  const auto shares = side1_shares(s, zen);
  // each sum runs left to right: the A term is added to the count before the B term
  for (std::int32_t k = 1; k <= jjc; ++k) {
    if (s.nlist[s.ind[k]] < 3) continue;
    const float t = facing(s, k, sun2);
    if (std::fabs(t) > 1.001f) fail::stop("invalid dot product");
    const float a = static_cast<float>(irea[k]);
    const float b = static_cast<float>(irea2[k]);
    float& side1 = fd[k];
    float& side2 = fd[jjc + k];
    const float lai = s.plai[k];
    if (!state::solid_lai(lai) && lai < 0.1f) {
      // trunk object: half to each side
      side1 = side1 + 0.5f * a + 0.5f * b;
      side2 = side2 + 0.5f * a + 0.5f * b;
    } else if (shares_by_lad(lai)) {
      // leaf layer: side 1 gets the share of its category, whichever side faces
      const std::int32_t cat = state::get_fsign(s, k);
      if (cat < 1 || cat > share_categories) check_share_categories(s, k);
      const float f = shares[cat];
      if (t > 0.0f) {
        side1 = side1 + f * a + (1.0f - f) * b;
        side2 = side2 + (1.0f - f) * a + f * b;
      } else {
        side2 = side2 + f * a + (1.0f - f) * b;
        side1 = side1 + (1.0f - f) * a + f * b;
      }
    } else {
      // solid polygon or rough soil: a counts the pixels seen from side 1,
      // b those seen from side 2, so each goes to the side that saw the sky
      side1 += a;
      side2 += b;
    }
  }
}

}  // namespace viewfactors
