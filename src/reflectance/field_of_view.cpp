// Sampling inside the sensor's field of view. Routines: `phia`.

#include "reflectance/field_of_view.hpp"

#include <cmath>
#include <limits>

#include "foundation/geometry.hpp"
#include "foundation/random.hpp"
#include "foundation/textio.hpp"

namespace reflectance {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

// Tolerance of phia's angle tests, in radians: it decides when theta counts as lying on a cone
// edge and when bj² counts as equal to t².
constexpr float phia_tol = 1e-4f;
// phia returns and adds 3.1415925, while fold_angles turns azimuths with 3.1415927; merging the
// two values would change results in the last float digit.
constexpr float phia_pi = 3.1415925f;
constexpr float turn_pi = 3.1415927f;

// Prints the negative value under a root; phia then gives 0.
float negative_root(float s) {
  textio::console(flist() << s << " negative value for sqrt()");
  return 0.0f;
}

float phia_raw(float fov, float vza, float theta, float p) {
  const float half = fov / 2.0f;
  const float t = std::tan(half);
  const float tv = std::tan(vza);
  const float tth = std::tan(theta);
  // b1 and b2 are the cone's extents below and above vza, as tangent differences scaled by p;
  // theta above vza uses b2, otherwise b1.
  const float b1 = (tv - std::tan(vza - half)) * p;
  const float b2 = (std::tan(vza + half) - tv) * p;
  const float e = vza - half;
  const bool upper = theta > vza;
  // on the cone's zenith edges
  if (std::fabs(theta - vza - half) < phia_tol || std::fabs(theta - vza + half) < phia_tol) return 0.0f;
  // the cone holds the vertical and theta lies in the part around it
  if (e < 0.0f && std::fabs(theta) + e <= phia_tol) return phia_pi;
  float bj = upper ? b2 : b1;
  float bb = bj * bj - t * t;
  float r = 0.0f;
  // When bj² is within tolerance of t², y comes from a form with no square root of dd.
  if (std::fabs(bb) <= phia_tol) {
    const float y = (0.5f / p / tv) * ((tv * tv - tth * tth) * (p * p) + t * t);
    const float s = t * t - y * y;
    if (s < 0.0f) return negative_root(s);
    r = std::atan(std::sqrt(s) / (tv * p - y));
  } else {
    bool switched = false;
    for (;;) {
      const float dd = (p * p) * (t * t) * (tv * tv) + ((p * p) * (tth * tth) - t * t) * bb;
      // A non-positive dd means the cone gives no azimuth bound at this zenith, so the half-width
      // is the whole pi.
      if (dd <= 0.0f) {
        r = phia_pi;
        break;
      }
      const float y = (bj * p * tv - std::sqrt(dd)) * (bj / bb);
      // A positive y on the upper side switches once to the lower extent b1 and recomputes; the
      // flag makes the loop run at most twice.
      if (upper && y > 0.0f && !switched) {
        // the lower side of the cone
        switched = true;
        bj = b1;
        bb = b1 * b1 - t * t;
        continue;
      }
      const float s = bj * bj - y * y;
      if (s < 0.0f) return negative_root(s);
      r = std::atan(std::sqrt(s) * t / bj / (tv * p - y));
      break;
    }
  }
  // atan gives values in (-pi/2, pi/2); a negative one is shifted by pi into (0, pi).
  if (r < 0.0f) r = r + phia_pi;
  return r;
}

}  // namespace

float phia(float fov, float vza, float theta, float p) {
  const float r = phia_raw(fov, vza, theta, p);
  // A NaN from the tangents or roots becomes a zero half-width.
  return std::isnan(r) ? 0.0f : r;
}

fov_streams seed_streams(std::int64_t seconds) {
  // Only the low 32 bits of the seconds count. For example, 100 s gives zseed 99 and aseed 50,
  // made 49; 101 s gives 101 and 51.
  auto zseed = static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));
  if (zseed % 2 == 0) zseed = zseed - 1;
  auto aseed = static_cast<std::int32_t>((static_cast<std::int64_t>(zseed) + 1) / 2);
  if (aseed % 2 == 0) aseed = aseed - 1;
  return {static_cast<std::uint32_t>(zseed), static_cast<std::uint32_t>(aseed)};
}

void fold_angles(float& zen, float& azim) {
  const float two_pi = 2.0f * turn_pi;
  if (zen < 0.0f) zen = -zen;
  if (azim < 0.0f)
    azim = azim + two_pi;
  else if (azim > two_pi)
    azim = azim - two_pi;
}

void next_sample(fov_streams& st, float zenith, float azimuth, float fov, float& zen, float& azim) {
  const float fovr = math::rad(fov);
  const float rndz = rng::step(st.zseed);
  zen = zenith + (rndz - 0.5f) * fovr;
  // phia gets the sampled zenith before folding, so a negative zen reaches it as theta.
  const float phi = phia(fovr, zenith, zen, std::cos(zenith));
  const float rnda = rng::step(st.aseed);
  azim = azimuth + (2.0f * rnda - 1.0f) * phi;
  fold_angles(zen, azim);
}

std::int32_t sample_limit(float fov) {
  // fov 0.5 gives 36 samples; fov below 1/72 gives 0; NaN also gives 0, because the comparison
  // fails.
  const float limit = std::trunc(72.0f * fov);
  if (!(limit > 0.0f)) return 0;
  if (limit >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(limit);
}

}  // namespace reflectance
