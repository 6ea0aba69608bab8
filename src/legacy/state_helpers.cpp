// Accessors and checks of scanopy's shared state that no program calls. Routines: `setiseed`,
// `leaf_type`, `forbrf`, `sun_obj_view`, `isnan`, `test_boundary`, `setistest18`, `testaddq`.

#include "legacy/state_helpers.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace legacy {

namespace {

// Cosine between the directions (th1, ph1) and (th2, ph2).
float cosine(float th1, float ph1, float th2, float ph2) {
  const float a[3] = {std::sin(th1) * std::cos(ph1), std::sin(th1) * std::sin(ph1), std::cos(th1)};
  const float b[3] = {std::sin(th2) * std::cos(ph2), std::sin(th2) * std::sin(ph2), std::cos(th2)};
  return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

}  // namespace

void setiseed(state::sharedef& s) { s.iseed_sun = s.iseed; }

bool leaf_type(const state::sharedef& s, std::int32_t ipoly) {
  return s.plsize[ipoly] < 0.9f || s.plsize[ipoly] < s.plthick[ipoly];
}

float forbrf(const state::sharedef& s) { return static_cast<float>(s.isbrf); }

float sun_obj_view(float ths, float phs, float tho, float pho, float thv, float phv) {
  return cosine(ths, phs, tho, pho) * cosine(thv, phv, tho, pho) > 0.0f ? 1.0f : 0.0f;
}

std::int32_t isnan(float t) {
  const float next = t + 1.0f;  // in single precision
  return t == next ? 1 : 0;
}

void test_boundary(std::int32_t i, std::int32_t j, std::int32_t m) {
  if (i > m || j > m) textio::console(textio::list() << "Beyond boundary: " << i << j << " > " << m);
  if (i < 0 || j < 0) textio::console(textio::list() << "Beyond boundary: " << i << j << " < " << 0);
}

void setistest18() {}

void testaddq(const state::sharedef& s, std::int32_t /*maxpoly*/, std::int64_t maxhash, std::int32_t ipoly) {
  std::int64_t sum = 0;
  // entries past the allocated table are not read, whatever maxhash says
  const std::int64_t last = std::min(maxhash, s.pairs.capacity());
  for (std::int64_t e = 1; e <= last; ++e) {
    const state::pair_entry& p = s.pairs[e];
    if (p.ia != ipoly && p.ja != ipoly) continue;
    textio::console(textio::list() << p.ia << p.ja << p.an);
    sum += p.an;
  }
  textio::console(textio::list() << sum << s.pint[ipoly]);
  if (static_cast<double>(sum) > static_cast<double>(s.pint[ipoly])) fail::stop_silently();
}

}  // namespace legacy
