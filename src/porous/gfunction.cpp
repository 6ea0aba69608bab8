// Leaf angle distributions of porous objects and the G-function. Routines: `getpdflad`, `g_all`,
// `get_g`, `g_porous_leaf`, `side_het`, `side_pixel`, `side_porous_leaf`, `rand_lad`, `eff_pnorm`,
// `corr_irea`, `darea_upcoef`.

#include "porous/gfunction.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"

namespace porous {
namespace {

constexpr std::int32_t ncat = 40;        // categories with leaf angle data
constexpr std::int32_t nclass = 18;      // 5-degree inclination classes
constexpr float per_degree = 0.017453f;  // degree factor of the default table and of side_het

using vec3 = std::array<float, 3>;

// Unit vector of zenith theta and azimuth phi; also the leaf normal of
// inclination theta at azimuth phi.
vec3 direction(float theta, float phi) {
  const float st = std::sin(theta);
  return {st * std::cos(phi), st * std::sin(phi), std::cos(theta)};
}

// Category of polygon |ics| with 0 read as 1.
std::int32_t category_of(const state::sharedef& s, std::int32_t ics) {
  const std::int32_t c = s.fsign[std::abs(ics)];
  return c == 0 ? 1 : c;
}

// The leaf angle row of category c; a category outside 1..40, or one whose
// classes are all zero, is read as the spherical distribution, frequencies
// sin(top - 5i) degrees for class angles of (top - 5i) degrees.
class_table lad_row(const state::sharedef& s, std::int32_t c, std::int32_t top = 92) {
  class_table row{};
  bool any = false;
  if (c >= 1 && c <= ncat) {
    for (std::int32_t i = 1; i <= nclass; ++i) {
      row[i] = s.plad[c][i];
      any = any || row[i] != 0.0f;
    }
  }
  if (!any) {
    for (std::int32_t i = 1; i <= nclass; ++i)
      row[i] = std::sin(static_cast<float>(top - 5 * i) * per_degree);
  }
  return row;
}

// Class angle (92 - 5i) degrees in radians.
float class_angle(std::int32_t i) { return math::rad(static_cast<float>(92 - 5 * i)); }

// Azimuth j * 10 degrees, computed as pi j / 18.
float azimuth10(std::int32_t j) { return math::pi * static_cast<float>(j) / 18.0f; }

// Shares of the sun-projected leaf area of one leaf angle row that the view
// w sees on the lit side (first) and from behind (second). Class i weighs
// by its frequency, as in the G-function.
std::array<float, 2> lit_side_shares(const class_table& row, const vec3& sun, const vec3& view) {
  class_table f = row;
  float total = 0.0f;
  for (std::int32_t i = 1; i <= nclass; ++i) total += f[i];
  if (total > 0.0f) {
    for (std::int32_t i = 1; i <= nclass; ++i) f[i] /= total;
  }
  std::array<float, 2> col{0.0f, 0.0f};
  float sum = 0.0f;
  for (std::int32_t j = 1; j <= 36; ++j) {
    const float phi = math::pi * static_cast<float>(2 * j - 2) / 36.0f;
    for (std::int32_t i = 1; i <= nclass; ++i) {
      const vec3 n = direction(per_degree * static_cast<float>(92 - 5 * i), phi);
      const float a = math::dot(sun.data(), n.data());
      const float b = math::dot(view.data(), n.data());
      const float w = std::fabs(a) * f[i];
      if (a * b > 0.0f) {
        col[0] += w;  // sun and viewer on the same side of the leaf
      } else {
        col[1] += w;
      }
      sum += w;
    }
  }
  if (sum > 0.0f) {
    col[0] /= sum;
    col[1] /= sum;
  }
  return col;
}

}  // namespace

void getpdflad(const state::sharedef& s, std::int32_t& idlad, class_table& pdflad) {
  if (idlad == 0) idlad = 1;
  const class_table row = lad_row(s, idlad);
  // cumulative class frequencies, class 1 first
  float total = 0.0f;
  for (std::int32_t i = 1; i <= nclass; ++i) {
    total += row[i];
    pdflad[i] = total;
  }
  if (std::fabs(total - 1.0f) > 0.001f) {
    for (std::int32_t i = 1; i <= nclass; ++i) pdflad[i] /= total;
  }
}

void g_all(state::sharedef& s, float theta, float phi) {
  const vec3 v = direction(theta, phi);
  // |v.n| of the 36 x 18 leaf normals, the same for every category
  std::array<std::array<float, nclass + 1>, 37> proj{};
  for (std::int32_t j = 1; j <= 36; ++j) {
    for (std::int32_t k = 1; k <= nclass; ++k) {
      const vec3 n = direction(class_angle(k), azimuth10(j));
      proj[j][k] = std::fabs(math::dot(v.data(), n.data()));
    }
  }
  for (std::int32_t c = 1; c <= ncat; ++c) {
    double sum = 0.0;
    float weight = 0.0f;
    for (std::int32_t j = 1; j <= 36; ++j) {
      for (std::int32_t k = 1; k <= nclass; ++k) {
        sum += static_cast<double>(proj[j][k] * s.plad[c][k]);
        weight += s.plad[c][k];
      }
    }
    if (weight == 0.0f) {
      s.gveg[c] = 0.5f;
    } else {
      s.gveg[c] = static_cast<float>((sum / 36.0) / static_cast<double>(weight / 36.0f));
    }
  }
}

float get_g(const state::sharedef& s, std::int32_t ics) {
  const std::int32_t c = category_of(s, ics);
  if (c < 1 || c > ncat) return 0.5f;  // no leaf angle data: the value of an empty distribution
  return s.gveg[c];
}

float g_porous_leaf(const state::sharedef& s, std::int32_t nl, std::int32_t ics, float theta, float phi,
                    float& fupper, float& subcos1, float& subcos2) {
  const std::int32_t p = std::abs(ics);
  class_table f = lad_row(s, category_of(s, ics));
  const state::point3& normal = s.pnorm[p];
  const vec3 v = direction(theta, phi);
  float total = 0.0f;
  for (std::int32_t i = 1; i <= nclass; ++i) total += f[i];
  if (total != 1.0f) {
    for (std::int32_t i = 1; i <= nclass; ++i) f[i] /= total;
  }
  double g = 0.0;
  fupper = 0.0f;
  subcos1 = 0.0f;
  subcos2 = 0.0f;
  for (std::int32_t j = 1; j <= 36; ++j) {
    for (std::int32_t i = 1; i <= nclass; ++i) {
      const vec3 n = direction(class_angle(i), azimuth10(j));
      const float u = std::fabs(math::dot(n.data(), normal.data()));
      const float cosv = std::fabs(math::dot(v.data(), n.data()));
      g += static_cast<double>(cosv * f[i]);
      fupper += (0.5f + 0.5f * u) * f[i];
      subcos1 += cosv * f[i] * (0.5f + 0.5f * u);
      subcos2 += cosv * f[i] * (0.5f - 0.5f * u);
    }
  }
  fupper /= 36.0f;
  subcos1 /= 36.0f;
  subcos2 /= 36.0f;
  return static_cast<float>(g / 36.0);
}

void side_het(const state::sharedef& s, float thetas, float phis, float thetav, float phiv,
              side_shares& fpositive) {
  const vec3 sun = direction(thetas, phis);
  const vec3 view = direction(thetav, phiv);
  for (std::int32_t c = 1; c <= ncat; ++c) {
    const std::array<float, 2> col = lit_side_shares(lad_row(s, c), sun, view);
    fpositive[c][1] = col[0];
    fpositive[c][2] = col[1];
  }
}

void rand_lad(state::sharedef& s, lad_draws& fzen, azimuth_draws& fazim) {
  for (std::int32_t c = 1; c <= ncat; ++c) {
    rng::ranf(s.generator, c + 1234);  // reseeding; its number is not used
    // weights plad / sin(class angle), unlike the other routines here: the
    // callers use only the generator state that the draws leave
    class_table p{};
    float total = 0.0f;
    for (std::int32_t i = 1; i <= nclass; ++i) {
      p[i] = s.plad[c][i] / std::sin(math::rad(static_cast<float>(93 - 5 * i)));
      total += p[i];
    }
    if (total == 0.0f) {
      for (std::int32_t i = 1; i <= nclass; ++i) p[i] = 1.0f / 18.0f;
    } else if (total != 1.0f) {
      for (std::int32_t i = 1; i <= nclass; ++i) {
        p[i] = s.plad[c][i] / total / std::sin(math::rad(static_cast<float>(93 - 5 * i)));
      }
    }
    class_table cum{};
    float run = 0.0f;
    for (std::int32_t i = 1; i <= nclass; ++i) {
      run += p[i];
      cum[i] = run;
    }
    for (std::int32_t j = 1; j <= 100; ++j) {
      const float u = rng::ranf(s.generator);
      if (u <= cum[1]) {
        fzen[j][c] = 0.03f;
        continue;
      }
      // a draw at or above the last cumulative value keeps the caller's entry
      for (std::int32_t i = 2; i <= nclass; ++i) {
        if (cum[i - 1] <= u && u < cum[i]) {
          fzen[j][c] = static_cast<float>(i - 1) / 18.0f;
          break;
        }
      }
    }
  }
  for (std::int32_t j = 1; j <= 100; ++j) fazim[j] = rng::ranf(s.generator);
}

void eff_pnorm(state::sharedef& s, std::int32_t ipoly) {
  if (state::isporous(s, ipoly) != 1) return;
  const class_table row = lad_row(s, category_of(s, ipoly), 90);
  const vec3 up{0.0f, 0.0f, 1.0f};
  float sum = 0.0f;
  float weight = 0.0f;
  for (std::int32_t j = 1; j <= nclass; ++j) {
    for (std::int32_t i = 1; i <= 30; ++i) {
      const vec3 n =
          direction(math::rad(static_cast<float>(90 - 5 * j)), math::rad(static_cast<float>(12 * i - 6)));
      sum += std::fabs(math::dot(up.data(), n.data())) * row[j];
      weight += row[j];
    }
  }
  const float zenith = std::acos(sum / weight);
  state::point3& n = s.pnorm[ipoly];
  const float azimuth = std::atan2(n[1], n[0]);
  const float nz = std::cos(zenith);
  n = {std::sin(zenith) * std::cos(azimuth), std::sin(zenith) * std::sin(azimuth), n[2] < 0.0f ? -nz : nz};
}

void corr_irea(state::sharedef& s, std::int32_t npoly) {
  // share of the sun-projected leaf area lit on the upper leaf side: the
  // same-side share of a viewer at the zenith
  const vec3 sun = direction(math::rad(s.theta_sun), math::rad(s.phi_sun));
  const vec3 zenith{0.0f, 0.0f, 1.0f};
  std::array<float, 11> upper{};
  for (std::int32_t c = 1; c <= 10; ++c) upper[c] = lit_side_shares(lad_row(s, c), sun, zenith)[0];

  textio::writer out("irea489.dat");
  for (std::int32_t k = 1; k <= npoly; ++k) {
    const std::int32_t c = s.fsign[k];
    if (state::isporous(s, k) == 1 && c >= 1 && c <= 10) {
      // the upper share goes to the side that faces up
      const std::int32_t lit = s.irea[k] + s.irea[npoly + k];
      const float share = s.pnorm[k][2] < 0.0f ? 1.0f - upper[c] : upper[c];
      s.irea[k] = static_cast<std::int32_t>(static_cast<float>(lit) * share);
      s.irea[npoly + k] = lit - s.irea[k];
    }
    out.record(textio::list() << k << s.irea[k] << s.irea[npoly + k]);
  }
  out.close();
}

void darea_upcoef(const state::sharedef& s, upper_shares& upcoef) {
  for (std::int32_t c = 1; c <= 10; ++c) {
    const class_table row = lad_row(s, c, 90);
    float sum = 0.0f;
    float weight = 0.0f;
    for (std::int32_t j = 1; j <= nclass; ++j) {
      sum += row[j] * (1.0f + std::cos(math::rad(static_cast<float>(90 - 5 * j)))) / 2.0f;
      weight += row[j];
    }
    upcoef[c] = sum / weight;
  }
}

float side_porous_leaf(const state::sharedef& s, std::int32_t ics, float thetas, float phis, float thetav,
                       float phiv) {
  const vec3 sun = direction(thetas, phis);
  const vec3 view = direction(thetav, phiv);
  const float same = lit_side_shares(lad_row(s, category_of(s, ics)), sun, view)[0];
  float fupper = 0.0f;
  float subcos1 = 0.0f;
  float subcos2 = 0.0f;
  const float g = g_porous_leaf(s, 0, ics, thetas, phis, fupper, subcos1, subcos2);
  return same - g * fupper;
}

float side_pixel(float thetas, float phis, float thetav, float phiv, float finc, float fazim) {
  const vec3 n = direction(math::pi / 2.0f * finc, 2.0f * math::pi * fazim);
  const vec3 sun = direction(thetas, phis);
  const vec3 view = direction(thetav, phiv);
  return math::dot(sun.data(), n.data()) * math::dot(view.data(), n.data());
}

}  // namespace porous
