// Solution of one band through the table chunks. Routines: `onecolor`, `facin`.

#include "solver/band_solution.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "foundation/vfnum_file.hpp"
#include "foundation/workers.hpp"

namespace solver {

namespace {

using textio::console;
using textio::list;

// Two bands give the same equations when the optics of every polygon's
// category, the irradiances and the emission of every facet are equal.
bool same_band(const sharedef& sd, const bandtabs& t, int c, int ish) {
  const int n = sd.maxpoly;
  for (int p = 1; p <= n; ++p) {
    const int cat = sd.fsign[p - 1];
    if (t.rhos(ish, cat) != t.rhos(c, cat) || t.taus(ish, cat) != t.taus(c, cat)) return false;
  }
  if (t.raddir[ish - 1] != t.raddir[c - 1] || t.raddif[ish - 1] != t.raddif[c - 1]) return false;
  for (int k = 1; k <= 2 * n; ++k)
    if (sd.emis_at(ish, k) != sd.emis_at(c, k) || sd.elit_at(ish, k) != sd.elit_at(c, k)) return false;
  return true;
}

// The three lines after an abandoned band; what: how the value is named.
void quit_runaway(int ish, int it, const char* what, float value, const runaway_bound& b) {
  console(list() << "  >>max value > 1.0, quit band" << ish << "!");
  console(list() << "  >>iteration # is:" << it);
  console(list() << "  >>" + std::string(what) + " " + textio::shortest(value) + ", " + b.text);
}

}  // namespace

bool mixed_in_sweeps(const sharedef& sd, int p) {
  const float pl = sd.plai[p - 1];
  return pl > 0.0f && pl < 0.5f;
}

bool self_view_in_sweeps(const sharedef& sd, int p) { return !sd.pint_cor && mixed_in_sweeps(sd, p); }

runaway_bound bound_of(bool finite_sources, float f, float emax, float wmax, float s) {
  using textio::shortest;
  runaway_bound b;
  const float ws = wmax * s;
  if (!finite_sources) {
    b.text = "no bound: a source term is not finite";
  } else if (f <= 1.0f) {
    if (ws >= 0.999f) {
      b.text = "no bound: reflectance + transmittance " + shortest(wmax) + " x view-factor sum " +
               shortest(s) + " is 0.999 or more";
    } else {
      b.applies = true;
      b.value = emax / (1.0f - ws);
      b.text = "bound " + shortest(b.value) + " = largest source term " + shortest(emax) + " / (1 - " +
               shortest(wmax) + " x " + shortest(s) + ")";
    }
  } else if (const float g = f * (1.0f + ws); g >= 2.0f) {
    b.text = "no bound: relaxation factor " + shortest(f) + " x (1 + reflectance + transmittance " +
             shortest(wmax) + " x view-factor sum " + shortest(s) + ") is 2 or more";
  } else {
    b.applies = true;
    b.value = f * emax / (2.0f - g);
    b.text = "bound " + shortest(b.value) + " = relaxation factor " + shortest(f) +
             " x largest source term " + shortest(emax) + " / (2 - " + shortest(f) + " x (1 + " +
             shortest(wmax) + " x " + shortest(s) + "))";
  }
  return b;
}

float rounding_allowance(float largest, float f) {
  if (!(largest > 0.0f) || !std::isfinite(largest)) return 0.0f;
  // the float spacing at the largest value
  const float spacing =
      std::max(std::ldexp(1.0f, std::ilogb(largest) - (std::numeric_limits<float>::digits - 1)),
               std::numeric_limits<float>::denorm_min());
  return rounding_spacings * spacing / std::min(f, 2.0f - f);
}

float tolerance_above(float a) {
  if (!(a > 0.0f) || !std::isfinite(a)) return 0.0f;
  const double unit = std::pow(10.0, std::floor(std::log10(double(a))) - 1.0);  // of the second digit
  // the float of a decimal may lie above it: 0.001 is enough for the float 0.001
  double k = std::ceil(double(a) / unit);
  if (static_cast<float>((k - 1.0) * unit) >= a) k -= 1.0;
  const float t = static_cast<float>(k * unit);
  return t < a ? std::nextafter(t, 2.0f * t) : t;
}

std::int64_t runnable_limit(std::int64_t maxiter) {
  return std::min(runnable_times * maxiter, runnable_ceiling);
}

double runaway_watch::sweeps_needed(float eps, float f) const {
  if (last_residual <= eps) return sweeps;
  constexpr double never = std::numeric_limits<double>::infinity();
  // the residual shrinks by q a sweep, q^n last = eps: q no less than
  // |1 - f|, the least spectral radius of sweeps relaxed by f
  double log_q = f == 1.0f ? -never : std::log(std::fabs(1.0 - double(f)));
  if (rate_from >= 1 && sweeps > rate_from) {
    // and no less than the sweeps since rate_from shrank it; residuals that
    // grew there say nothing of the rate over-relaxed sweeps reach once they
    // shrink, and at 1 or below they do not shrink
    const double measured = std::log(double(last_residual) / rate_residual) / (sweeps - rate_from);
    if (measured < 0.0)
      log_q = std::max(log_q, measured);
    else if (f <= 1.0f)
      return never;
  }
  if (!(log_q < 0.0)) return never;
  return sweeps + std::ceil(std::log(double(eps) / last_residual) / log_q);
}

bool tolerance_serves(float a, float largest) {
  const float t = tolerance_above(a);
  return t > 0.0f && std::isfinite(t) && t <= tolerance_share * largest;
}

void facin(sharedef& sd, tabwalk& w) {
  const int n = sd.maxpoly;
  if (w.readall) {
    w.iread = n;
    w.irem = 0;
    w.ioffs = 0;
    if (w.swallow_line_due) {
      console(list() << "  >>managed to swallow all view factors at once...");
      w.swallow_line_due = false;
    }
    return;
  }
  // whole polygons while they fit; empty polygons are always taken
  const int start = w.iread;
  std::int64_t total = 0;
  int last = start;
  for (int j = start + 1; j <= n; ++j) {
    const std::int64_t size = std::int64_t(sd.vfnum[2 * j - 2]) + sd.vfnum[2 * j - 1];
    if (total + size > sd.maxcoef) {
      if (total == 0) fail::stop("MAXCOEF too small!");
      break;
    }
    total += size;
    last = j;
  }
  if (total != 0) {
    std::int64_t got = 0;
    std::int32_t* const ja = w.ja ? w.ja : sd.ja.data();
    std::int32_t* const an = w.an ? w.an : sd.an.data();
    tables::readht(2, {ja, an, nullptr, nullptr}, total * 4, tables::kind_table, 0, w.fd0, got);
    if (got != total * 4) vfnum::stop_table_length(1, true);
  }
  w.irem = w.fd0.remaining;
  if (last == n && start == 0) {
    // the first whole read is the check's: the next pass tells it
    w.readall = true;
    w.swallow_line_due = true;
  }
  w.iread = last;
  w.ioffs = 0;
  if (total == 0) fail::stop("facin: error in logic");
}

void check_table(sharedef& sd, tabwalk& w) {
  const int n = sd.maxpoly;
  const std::int32_t nf = 2 * n;
  float vf_sum = 0.0f;      // largest view-factor sum of a facet, as the sweeps count it
  std::int64_t before = 0;  // entries of the table before those of polygon p
  w.reset();
  if (sd.threads > 1) {
    // a whole table fills fresh pages that the bands side by side read: fault them in on every thread
    std::int64_t total = 0;
    for (const std::int32_t v : sd.vfnum) total += v;
    if (total <= sd.maxcoef) {
      workers::touch_pages(sd.ja.data(), static_cast<std::size_t>(total) * sizeof(sd.ja[0]), sd.threads);
      workers::touch_pages(sd.an.data(), static_cast<std::size_t>(total) * sizeof(sd.an[0]), sd.threads);
    }
  }
  for (int p = 1; p <= n; ++p) {
    const std::int32_t num[2] = {sd.vfnum[2 * p - 2], sd.vfnum[2 * p - 1]};
    const std::int64_t nent = std::int64_t(num[0]) + num[1];
    if (nent == 0) continue;
    if (w.iread < p) facin(sd, w);
    const std::int32_t* const js = w.seen(sd) + w.ioffs;
    const std::int32_t* const as = w.counts(sd) + w.ioffs;
    float sum[2] = {0.0f, 0.0f};
    std::int64_t j = 0;
    for (int side = 0; side < 2; ++side)
      for (std::int32_t e = 0; e < num[side]; ++e, ++j) {
        // seen facets index the unknowns, pixel counts weigh them
        if (js[j] < 1 || js[j] > nf) fail::stop("invalid facet number in table1.000");
        if (as[j] < 0)
          fail::stop("table2.000: the pixel count " + std::to_string(as[j]) + " of entry " +
                     std::to_string(before + j + 1) + " is out of range (at least 0)");
        sum[side] += static_cast<float>(as[j]);
      }
    w.ioffs += nent;
    before += nent;
    // the sweeps update polygons with entries and a pixel total of 2 or more
    const float pt = sd.pint[p - 1];
    if (pt < 2.0f) continue;
    const float q = self_view_in_sweeps(sd, p) ? self_view_pixels(sd, p) / pt : 0.0f;  // self-view share
    vf_sum = std::max({vf_sum, sum[0] / pt + q, sum[1] / pt + q});
  }
  sd.largest_vf_sum = vf_sum;
}

int same_as(const sharedef& sd, const bandtabs& t, int ish) {
  for (int c = 1; c < ish; ++c)
    if (same_band(sd, t, c, ish)) return c;
  return 0;
}

void announce_reuse(int c, int ish) {
  console(list() << "  >>no iterations necessary:");
  console(list() << "  >>solution of band" << c << " is used for band" << ish);
}

band_start start_of(const float* r, std::int64_t stride, int nf, bool echo) {
  band_start s;
  float sum = 0.0f;
  for (int k = 1; k <= nf; ++k) {
    const float v = r[(k - 1) * stride];
    sum += v;
    if (echo && std::isnan(sum)) console(list() << v);
    if (std::fabs(v) > s.largest) s.largest = std::fabs(v);
    s.nonfinite |= !std::isfinite(v);
  }
  s.meansol = sum / static_cast<float>(nf);
  return s;
}

float largest_scattering(const sharedef& sd, const bandtabs& t, int ish) {
  float wmax = 0.0f;
  for (int p = 1; p <= sd.maxpoly; ++p) {
    const int cat = sd.fsign[p - 1];
    float rho = t.rhos(ish, cat);
    float tau = t.taus(ish, cat);
    if (mixed_in_sweeps(sd, p)) mix_faces(sd, cat, rho, tau);
    wmax = std::max(wmax, rho + tau);
  }
  return wmax;
}

band_result onecolor(sharedef& sd, tabwalk& w, const bandtabs& t, float f, float& eps, int ish,
                     unknowns& xsol, const unknowns& right, int maxiter) {
  // band reuse: the first earlier band with the same equations
  if (const int c = same_as(sd, t, ish); c != 0) {
    for (int k = 1; k <= 2 * sd.maxpoly; ++k) xsol[unknown(t.nb, k, ish)] = xsol[unknown(t.nb, k, c)];
    announce_reuse(c, ish);
    return {band_end::copied, c};
  }
  const std::size_t b0 = static_cast<std::size_t>(ish - 1);
  return iterate(sd, w, t, f, eps, ish, {xsol.data() + b0, right.data() + b0, t.nb}, maxiter);
}

band_result iterate(sharedef& sd, tabwalk& w, const bandtabs& t, float f, float& eps, int ish, band_vectors v,
                    int maxiter) {
  const int n = sd.maxpoly;
  const int nf = 2 * n;
  const std::int64_t stride = v.stride;
  // unknowns of this band: facet k at xb[stride * (k - 1)]
  float* const xb = v.x;
  const float* const rb = v.r;

  // start values: the source terms
  for (int k = 1; k <= nf; ++k) xb[(k - 1) * stride] = rb[(k - 1) * stride];
  const band_start start = start_of(rb, stride, nf, true);
  band_result result;
  if (start.meansol > lowering_mean) {
    eps = lowered_tolerance;
    result.lowered = true;
    console(list() << "  >>modify eps=" << eps);
  }
  runaway_watch watch{
      bound_of(!start.nonfinite, f, start.largest, largest_scattering(sd, t, ish), sd.largest_vf_sum)};
  watch.rate_from = maxiter / 2;  // the rate over the last half of the sweeps

  for (int it = 1;; ++it) {
    if (it > maxiter) {
      console(list() << "  >>iteration # > limit:" << maxiter);
      console(list() << "  >>still not coverge, quit band" << ish << "!");
      float largest = 0.0f;  // largest absolute value
      for (int k = 1; k <= nf; ++k) largest = std::max(largest, std::fabs(xb[(k - 1) * stride]));
      const float allowed = rounding_allowance(largest, f);
      result.largest = largest;
      if (watch.diverging(allowed)) {
        console(list() << "  >>diverging: largest residual" << watch.last_residual << "in sweep" << maxiter
                       << "is more than " + runaway_watch::growth_text() << watch.first_residual
                       << "of sweep 1");
        console(list() << "  >>" + watch.bound.text);
        result.end = band_end::diverging;
      } else if (t.fixed_sweeps) {
        result.end = band_end::fixed;
      } else if (watch.stalled(allowed)) {
        // the tolerance lies below what the rounding of the values lets the
        // sweeps reach; a rounding beyond the float range has no figure to print
        const bool finite = std::isfinite(allowed);
        console(list() << "  >>stalled: largest residual" << watch.last_residual << "in sweep" << maxiter
                       << "is within the rounding" + (finite ? " " + textio::shortest(allowed) : "") +
                              " of single precision at the largest value"
                       << largest
                       << "under relaxation factor " + textio::shortest(f) +
                              (finite ? "" : ", a rounding beyond the range of single precision"));
        result.end = band_end::stalled;
        result.allowed = allowed;
      } else {
        result.end = band_end::limit;
        result.too_slow = !(watch.sweeps_needed(eps, f) <= double(runnable_limit(maxiter)));
      }
      return result;
    }
    float xmax = -1.0e10f;
    float largest = 0.0f;  // largest absolute value
    float odd = 0.0f;      // the first value that is no finite number
    bool nonfinite = false;
    for (int k = 1; k <= nf; ++k) {
      const float x = xb[(k - 1) * stride];
      if (x > xmax) xmax = x;
      if (std::fabs(x) > largest) largest = std::fabs(x);
      if (!nonfinite && !std::isfinite(x)) {
        nonfinite = true;
        odd = x;
      }
    }
    if (nonfinite) {
      quit_runaway(ish, it, "largest value", odd, watch.bound);
      result.end = band_end::abandoned;
      return result;
    }
    if (watch.ran_away(largest)) {
      quit_runaway(ish, it, "largest absolute value", largest, watch.bound);
      result.end = band_end::abandoned;
      return result;
    }

    // one relaxed Gauss-Seidel sweep in polygon order
    float epsmax = 0.0f;
    std::int64_t igone = 0;
    bool finished = true;
    bool nan_r = false;
    w.reset();
    for (int p = 1; p <= n; ++p) {
      const int cat = sd.fsign[p - 1];
      float rho = t.rhos(ish, cat);
      float tau = t.taus(ish, cat);
      if (mixed_in_sweeps(sd, p)) mix_faces(sd, cat, rho, tau);
      const std::int32_t num1 = sd.vfnum[2 * p - 2];
      const std::int32_t num2 = sd.vfnum[2 * p - 1];
      const std::int64_t nent = std::int64_t(num1) + num2;
      if (nent == 0) continue;
      if (w.iread < p) facin(sd, w);
      if (sd.pint[p - 1] < 2.0f) {  // too few pixels: entries passed over
        w.ioffs += nent;
        continue;
      }
      const std::int32_t* js = w.seen(sd) + w.ioffs;
      const std::int32_t* as = w.counts(sd) + w.ioffs;
      // side 1: what it sees, reflected by side 1 and transmitted to side 2
      float h = 0.0f;
      for (std::int32_t j = 0; j < num1; ++j) h += static_cast<float>(as[j]) * xb[(js[j] - 1) * stride];
      float u1 = rho * h;
      float u2 = tau * h;
      // side 2: transmitted to side 1, reflected by side 2
      js += num1;
      as += num1;
      for (std::int32_t j = 0; j < num2; ++j) {
        const float x = static_cast<float>(as[j]);
        const float b = xb[(js[j] - 1) * stride];
        u1 += x * tau * b;
        u2 += x * rho * b;
      }
      const std::int64_t i1 = std::int64_t(p - 1) * stride;
      const std::int64_t i2 = std::int64_t(n + p - 1) * stride;
      if (self_view_in_sweeps(sd, p)) {  // porous self-view
        const float s = self_view_pixels(sd, p);
        u1 += s * (tau * xb[i1] + rho * xb[i2]);
        u2 += s * (tau * xb[i2] + rho * xb[i1]);
      }
      const float pt = sd.pint[p - 1];
      const float r1 = u1 / pt + rb[i1] - xb[i1];
      const float r2 = u2 / pt + rb[i2] - xb[i2];
      xb[i1] += f * r1;
      xb[i2] += f * r2;
      const float a1 = std::fabs(r1), a2 = std::fabs(r2);
      if (a1 > eps || a2 > eps) finished = false;
      nan_r |= std::isnan(r1) || std::isnan(r2);
      if (a1 > epsmax) epsmax = a1;
      if (a2 > epsmax) epsmax = a2;
      igone += 2 * nent;
      w.ioffs += nent;
    }
    if (w.irem != 0) fail::stop("logic error (irem)");
    watch.swept(epsmax);
    if (nan_r) {
      quit_runaway(ish, it, "largest value", std::numeric_limits<float>::quiet_NaN(), watch.bound);
      result.end = band_end::abandoned;
      return result;
    }
    if (finished) {
      for (int k = 1; k <= nf; ++k)
        result.largest = std::max(result.largest, std::fabs(xb[(k - 1) * stride]));
      console(list() << "    >>done use " << it << " iterations");
      console(list() << "    >>went thru " << igone << " coefs");
      console(list() << "    >>max difference = " << epsmax);
      console(list() << "    >>max xsol = " << xmax);
      return result;
    }
  }
}

}  // namespace solver
