// Hemisphere directions of a view-factor run. Routines: `tiles`, `tilesnew`, `dirang`, `finddir`.

#include "viewfactors/hemisphere.hpp"

#include <cmath>
#include <cstdlib>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace hemi {

namespace {

// pi of the direction makers: the single-precision 3.1415927 widened.
constexpr double pi = static_cast<double>(3.1415927f);

textio::list flist() { return textio::list(textio::list::style::counted); }

[[noreturn]] void too_many() { fail::stop("number of dir. too large"); }

// Stores nd directions at zenith zen, azimuths 2 pi (i - 1) / nd, at
// positions m - i + 1 for i = 1..nd.
void store_ring(std::span<float> zenith, std::span<float> azimuth, std::int32_t m, std::int32_t nd,
                double zen) {
  for (std::int32_t i = 1; i <= nd; ++i) {
    zenith[m - i + 1] = static_cast<float>(zen);
    azimuth[m - i + 1] = static_cast<float>(2.0 * pi * (i - 1) / nd);
  }
}

// The directions of tiles, n of them within the capacity of the arrays;
// with report, the line of a cap of several directions.
void divide(std::int32_t n, std::span<float> zenith, std::span<float> azimuth, bool report) {
  const double omega = 2.0 * pi / n;       // solid angle of one direction
  const double dtheta = std::sqrt(omega);  // nominal ring width
  double theta = pi / 2.0;                 // lower edge of the part still to divide
  std::int32_t m = n;                      // directions still to place
  while (m != 0) {
    // the cap above theta must hold exactly m directions
    if (std::abs(2.0 * pi * (1.0 - std::cos(theta)) / omega - m) > static_cast<double>(1e-4f))
      fail::stop("divide: safety test failed");
    if (m < 7) {
      // polar cap: the remaining directions around its middle zenith
      if (m == 1) theta = 0.0;
      store_ring(zenith, azimuth, m, m, theta / 2.0);
      if (report && m > 1) textio::console(flist() << "cap is divided into " << m << " directions");
      return;
    }
    if (theta - dtheta < 0.0) fail::stop("underflow");
    // ring size from the nominal width, then the upper edge that gives it exactly nd omega
    double ring = 2.0 * pi * (std::cos(theta - dtheta) - std::cos(theta)) / omega;
    std::int32_t nd = static_cast<std::int32_t>(ring);
    if (nd > m) nd = m;
    const double c = nd * omega / (2.0 * pi) + std::cos(theta);
    if (std::abs(c) > 1.0) fail::stop("invalid cos");
    const double upper = std::acos(c);
    store_ring(zenith, azimuth, m, nd, (theta + upper) / 2.0);
    theta = upper;
    m -= nd;
  }
}

}  // namespace

void check_count(std::int32_t n, std::int32_t maxdir) {
  if (n > maxdir) too_many();
}

void tiles(std::int32_t n, std::span<float> zenith, std::span<float> azimuth, std::int32_t maxdir) {
  textio::console(flist() << "will compute " << n << " directions");
  check_count(n, maxdir);
  divide(n, zenith, azimuth, true);
}

void tile_directions(std::int32_t n, std::span<float> zenith, std::span<float> azimuth, std::int32_t maxdir) {
  check_count(n, maxdir);
  divide(n, zenith, azimuth, false);
}

void tilesnew(std::int32_t& n, std::int32_t poc, float sunzen, float sunazim, std::span<float> zenith,
              std::span<float> azimuth, std::int32_t maxdir) {
  if (n > maxdir) too_many();
  const std::int32_t nadd = poc % 2 != 0 ? 3 : 2;
  const double step = static_cast<double>(static_cast<float>(pi / 180.0));  // one degree, single precision
  const std::int64_t adding = (2 * std::int64_t{poc} + 1) * (std::int64_t{poc} + nadd + 1);
  if (n + adding > maxdir) too_many();
  const std::int32_t n0 = n;
  for (std::int32_t i = -(poc + nadd); i <= poc + nadd; i += 2) {
    const double a0 = sunazim + i * step;
    for (std::int32_t j = -poc; j <= poc; ++j) {
      double z = sunzen + j * step;
      double a = a0;
      if (z < 0.0) {
        // below the zenith: the same direction seen across it
        z = -z;
        a = a0 + pi;
      }
      if (a < 0.0) a += 2.0 * pi;
      ++n;
      zenith[n] = static_cast<float>(z);
      azimuth[n] = static_cast<float>(a);
    }
  }
  textio::console(flist() << (n - n0) << " directions added!");
}

rings dirang(std::int32_t n, std::span<const float> zenith) {
  rings r;
  r.first.push_back(0);  // element 0 unused
  for (std::int32_t i = 1; i <= n; ++i) {
    if (i == 1 || zenith[i] != zenith[i - 1]) r.first.push_back(i);
  }
  r.count = static_cast<std::int32_t>(r.first.size()) - 1;
  r.first.push_back(n + 1);
  textio::console(flist() << n << " directions have " << r.count << " different zeniths");
  return r;
}

std::int32_t finddir(float zen, float azim, std::span<const float> zenith, const rings& r) {
  if (r.count < 1) return 0;
  const auto ring_zenith = [&](std::int32_t k) { return zenith[r.first[k]]; };
  // bisection: ring zeniths ascend with the ring number
  std::int32_t lo = 1, hi = r.count;
  while (hi - lo > 1) {
    const std::int32_t mid = (lo + hi) / 2;
    if (zen < ring_zenith(mid))
      hi = mid;
    else
      lo = mid;
  }
  const std::int32_t k = std::abs(zen - ring_zenith(hi)) < std::abs(zen - ring_zenith(lo)) ? hi : lo;
  // azimuth step j of the ring sits at its last position minus j
  const std::int32_t last = r.first[k + 1] - 1;
  const std::int32_t nd = last - r.first[k] + 1;
  const double turn = 2.0 * pi;
  double a = std::fmod(static_cast<double>(azim), turn);
  if (a < 0.0) a += turn;
  std::int32_t j = static_cast<std::int32_t>(std::floor(a / (turn / nd) + 0.5));
  j %= nd;
  return last - j;
}

}  // namespace hemi
