// Source terms and the loop over the bands. Routines: `solve`.

#include "solver/band_loop.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "chain/failed_solve.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "foundation/workers.hpp"
#include "solver/flux_products.hpp"

namespace solver {

namespace {

using textio::console;
using textio::list;

struct range {
  float lo = 1.0e6f;
  float hi = -1.0e6f;
  void add(float v) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
};

}  // namespace

void source_terms(const sharedef& sd, const bandtabs& t, unknowns& right) {
  const int n = sd.maxpoly;
  const int nb = t.nb;
  const float coszn = std::fabs(t.sun[2]);
  // direct irradiance per unit sun-normal area; no direct part with the sun on the horizon
  std::vector<float> dirn(static_cast<std::size_t>(nb) + 1, 0.0f);
  for (int b = 1; b <= nb; ++b) dirn[b] = coszn != 0.0f ? t.raddir[b - 1] / coszn : 0.0f;

  range fdr, sr, dr, er, ar;
  for (int k = 1; k <= 2 * n; ++k) fdr.add(sd.fd[k - 1]);
  for (int k = 1; k <= 2 * n; ++k) {
    const int p = (k - 1) % n + 1;
    const int o = (k - 1 + n) % (2 * n) + 1;  // the other side
    const int cat = sd.fsign[p - 1];
    for (int b = 1; b <= nb; ++b) {
      float rho = t.rhos(b, cat);
      float tau = t.taus(b, cat);
      if (sd.plai[p - 1] > 0.1f) mix_faces(sd, cat, rho, tau);  // porous
      const float dk = sd.darea[k - 1];
      const float d = (rho * sd.fd[k - 1] + tau * sd.fd[o - 1]) * t.raddif[b - 1];  // sky
      const float s = dirn[b] * (rho * dk + tau * sd.darea[o - 1]);                 // sun
      const float e = (1.0f - dk) * sd.emis_at(b, k) + dk * sd.elit_at(b, k);       // emission
      float r = s + d + e;
      if (std::isnan(r)) {
        console(list() << "NULL Ei found:" << s << d << e << 0.0f);
        r = 0.0f;
      }
      right[unknown(nb, k, b)] = r;
      dr.add(d);
      sr.add(s);
      ar.add(dk);
      er.add(r);
    }
  }
  console(list() << "  >>         fd   min, max = " << fdr.lo << fdr.hi);
  console(list() << "  >>specular part min, max = " << sr.lo << sr.hi);
  console(list() << "  >>diffuse  part min, max = " << dr.lo << dr.hi);
  console(list() << "  >>      total E min, max = " << er.lo << er.hi);
  console(list() << "  >>specular darea min,max = " << ar.lo << ar.hi);
}

void vfsum_pass(sharedef& sd, tabwalk& w, const std::string& path) {
  const int n = sd.maxpoly;
  console(list() << "  >>state view factors into \"vfsum.dat\"");
  console(list() << "    >>processing " << 2 * n << " facets");
  textio::writer out(path);
  out.record(list() << "    >>poly    side    sum of v.f. for that side");
  w.reset();
  float maxsum = -100.0f;
  float maxpix = 0.0f;
  float minpix = 1.0e7f;
  int bad = 0;
  for (int p = 1; p <= n; ++p) {
    const std::int32_t num1 = sd.vfnum[2 * p - 2];
    const std::int32_t num2 = sd.vfnum[2 * p - 1];
    float sum1 = 0.0f, sum2 = 0.0f;
    if (std::int64_t(num1) + num2 != 0) {
      if (w.iread < p) facin(sd, w);
      const std::int32_t* as = sd.an.data() + w.ioffs;
      for (std::int32_t j = 0; j < num1 + num2; ++j) {
        const float x = static_cast<float>(as[j]);
        if (j < num1)
          sum1 += x;
        else
          sum2 += x;
        if (x > maxpix) maxpix = x;
        if (x < minpix) minpix = x;
      }
      sum1 /= sd.pint[p - 1];
      sum2 /= sd.pint[p - 1];
      for (const float s : {sum1, sum2}) {
        if (s > 1.0f) ++bad;
        if (s > maxsum) maxsum = s;
      }
      w.ioffs += std::int64_t(num1) + num2;
    }
    const float q = self_view_pixels(sd, p) / sd.pint[p - 1];
    // i6, 3x, 3(e16.6, 2x)
    out.record(textio::fixed().I(p, 6).X(3).E(sum1, 16, 6).X(2).E(sum2, 16, 6).X(2).E(q, 16, 6).X(2));
  }
  out.close();
  console(list() << "    >>view factor sums stored in vfsum.dat");
  if (w.irem != 0) fail::stop("logic error 2 (irem)");
  console(list() << "    >>max. pix view factor = " << maxpix);
  console(list() << "    >>min. pix view factor = " << minpix);
  console(list() << "    >>max. sum1  = " << maxsum);
  if (bad == 0)
    console(list() << "    >>sums1 are OK");
  else
    console(list() << "    >>there are " << bad << " bad sums1.");
}

namespace {

// What the band loop of one thread does with band ish, known before any band
// runs: the bands solved side by side then do exactly that.
struct band_plan {
  int reuse = 0;         // earlier band whose solution it takes (0: none)
  float eps = 0.0f;      // tolerance in force when it starts
  bool lowered = false;  // the tolerance 0.001 in force for it (set by it or an earlier band)
};

// One chunk buffer per worker (worker 0 uses that of the state).
struct chunk_buffers {
  array<std::int32_t> ja, an;
};

// The band loop of one thread: the reference.
std::vector<band_result> bands_in_turn(sharedef& sd, bandtabs& t, tabwalk& w, unknowns& xsol,
                                       const unknowns& right) {
  std::vector<band_result> ends(static_cast<std::size_t>(t.nb));
  bool lowered = false;  // the tolerance 0.001, once set, stays for every later band
  for (int ish = 1; ish <= t.nb; ++ish) {
    console(list() << "  >>Solving band " << ish);
    band_result& e = ends[static_cast<std::size_t>(ish - 1)];
    e = onecolor(sd, w, t, t.f, t.eps, ish, xsol, right, t.maxiter);
    lowered = lowered || e.lowered;
    e.lowered = lowered;
  }
  return ends;
}

}  // namespace

std::vector<band_result> solve_bands(sharedef& sd, bandtabs& t, tabwalk& w, unknowns& xsol,
                                     const unknowns& right) {
  const int nb = t.nb;
  const int n = sd.maxpoly;
  const int nf = 2 * n;
  if (sd.threads <= 1 || nb <= 1) return bands_in_turn(sd, t, w, xsol, right);

  // Each band's sweeps depend only on its own unknowns, the table and the
  // tolerance; the tolerance a band starts with and the first band that
  // sweeps (and so walks the table first) follow from the source terms, in
  // band order (a band is abandoned before its first sweep only when a
  // source term is not finite).
  std::vector<band_plan> plan(static_cast<std::size_t>(nb) + 1);
  float eps = t.eps;
  bool lowered = false;
  int first_reader = 0;  // first band that sweeps
  int solved = 0;        // bands that iterate
  for (int ish = 1; ish <= nb; ++ish) {
    band_plan& b = plan[ish];
    b.reuse = same_as(sd, t, ish);
    b.eps = eps;
    if (b.reuse != 0) continue;
    ++solved;
    const band_start st = start_of(right.data() + (ish - 1), nb, nf);
    if (st.meansol > lowering_mean) {
      eps = lowered_tolerance;
      lowered = true;
    }
    b.lowered = lowered;
    if (first_reader == 0 && t.maxiter >= 1 && !st.runaway()) first_reader = ish;
  }

  // The table: read once for all bands when the check kept it whole (the
  // first band that sweeps prints the line that says so, as one thread
  // would); otherwise every worker walks it with a chunk of its own.
  std::int64_t total = 0;
  for (int i = 0; i < nf; ++i) total += sd.vfnum[i];
  const bool shared = w.readall || first_reader == 0 || total == 0;
  int nthreads = std::min(sd.threads, std::max(solved, 1));
  std::vector<chunk_buffers> chunks;
  if (!shared) {
    const std::int64_t entries = std::min(total, sd.maxcoef);
    nthreads = workers::fit_in_memory(nthreads, static_cast<std::uint64_t>(entries) * 8, "the table chunks");
    chunks.resize(static_cast<std::size_t>(nthreads));
    const std::string what = " (bands side by side; \"vfnum.dat\" and \"poly.in\" set the size)";
    for (std::size_t i = 1; i < chunks.size(); ++i) {
      chunks[i].ja.allocate(entries, "a table chunk ja" + what);
      chunks[i].an.allocate(entries, "a table chunk an" + what);
    }
  }
  const bool swallow_line_due = w.swallow_line_due && first_reader != 0;
  if (swallow_line_due) w.swallow_line_due = false;

  std::vector<band_result> ends(static_cast<std::size_t>(nb));
  workers::for_each_in_order(nb, nthreads, [&](std::int64_t item, int worker) {
    const int ish = static_cast<int>(item) + 1;
    console(list() << "  >>Solving band " << ish);
    const band_plan& b = plan[ish];
    band_result& e = ends[static_cast<std::size_t>(item)];
    if (b.reuse != 0) {
      // the solution is copied once every band is done
      announce_reuse(b.reuse, ish);
      e = {band_end::copied, b.reuse};
      return;
    }
    // the band's unknowns side by side while it iterates
    std::vector<float> x(static_cast<std::size_t>(nf)), r(static_cast<std::size_t>(nf));
    for (int k = 1; k <= nf; ++k) r[k - 1] = right[unknown(nb, k, ish)];
    tabwalk bw;
    if (shared) {
      bw.readall = true;
      bw.swallow_line_due = swallow_line_due && ish == first_reader;
    } else if (worker > 0) {
      bw.ja = chunks[worker].ja.data();
      bw.an = chunks[worker].an.data();
    }
    float tol = b.eps;
    e = iterate(sd, bw, t, t.f, tol, ish, {x.data(), r.data(), 1}, t.maxiter);
    e.lowered = b.lowered;
    for (int k = 1; k <= nf; ++k) xsol[unknown(nb, k, ish)] = x[k - 1];
  });
  for (int ish = 1; ish <= nb; ++ish)
    if (const int c = plan[ish].reuse; c != 0)
      for (int k = 1; k <= nf; ++k) xsol[unknown(nb, k, ish)] = xsol[unknown(nb, k, c)];
  t.eps = eps;
  return ends;
}

std::string failed_bands(const std::vector<band_result>& ends, const std::vector<bool>& bad, float f) {
  const int nb = static_cast<int>(ends.size());
  // one line per kind of failure, in this order; a band counts once, under
  // the first kind that applies, a copy under that of the band it copied
  enum {
    none,
    not_finite,
    abandoned,
    diverging,
    stalled_by_factor,
    stalled_apart,
    stalled,
    stalled_lowered,
    slow,
    limit,
    kinds
  };
  // the band whose sweeps decided how band b ended: a copied band is never itself a copy
  auto solved = [&](int b) -> const band_result& {
    const band_result& r = ends[static_cast<std::size_t>(b - 1)];
    return r.end == band_end::copied ? ends[static_cast<std::size_t>(r.from - 1)] : r;
  };
  // One tolerance of "ref.in" record 6 holds for every band swept under it
  // (not under the tolerance that a mean source term sets), converged ones
  // too, which a larger tolerance would stop earlier: one is named only where
  // it is at most a thousandth of the largest value of each of them
  // (tolerance_serves). A band whose own least tolerance passes that share of
  // its values is stalled by its factor; where the one the others need
  // passes a thousandth of the values of another band, no tolerance serves
  // them alike, and only a factor nearer 1 helps. At a factor of 1 the
  // rounding passes that only for values of the denormal range, or for bands
  // some 500 times apart under a tolerance below 1e-6 of the smaller: the
  // tolerance stays named there.
  const bool plain = f == 1.0f;
  auto own = [&](const band_result& r) { return plain || tolerance_serves(r.allowed, r.largest); };
  // the stalled band that needs the largest tolerance, and the band of the least values
  int needs = 0, least = 0;
  for (int b = 1; b <= nb; ++b) {
    const band_result& r = ends[static_cast<std::size_t>(b - 1)];
    const bool swept = r.end == band_end::converged || r.end == band_end::limit || r.end == band_end::stalled;
    // (values of 0 have nothing to converge: any tolerance stops them at once)
    if (bad[static_cast<std::size_t>(b - 1)] || r.lowered || !swept || !(r.largest > 0.0f)) continue;
    if (least == 0 || r.largest < ends[static_cast<std::size_t>(least - 1)].largest) least = b;
    if (r.end == band_end::stalled && own(r) &&
        (needs == 0 || r.allowed > ends[static_cast<std::size_t>(needs - 1)].allowed))
      needs = b;
  }
  const float tolerance =
      needs != 0 ? tolerance_above(ends[static_cast<std::size_t>(needs - 1)].allowed) : 0.0f;
  const float least_value = least != 0 ? ends[static_cast<std::size_t>(least - 1)].largest : 0.0f;
  const bool one_serves = plain || tolerance <= tolerance_share * least_value;
  auto kind = [&](int b) {
    if (bad[static_cast<std::size_t>(b - 1)]) return int(not_finite);
    const band_result& r = solved(b);
    if (r.end == band_end::abandoned) return int(abandoned);
    if (r.end == band_end::diverging) return int(diverging);
    if (r.end == band_end::stalled) {
      if (!own(r)) return int(stalled_by_factor);
      if (r.lowered) return int(stalled_lowered);
      return one_serves ? int(stalled) : int(stalled_apart);
    }
    if (r.end == band_end::limit) return r.too_slow ? int(slow) : int(limit);
    return int(none);
  };
  const std::string growth = "diverging, the largest residual of the last sweep is more than " +
                             runaway_watch::growth_text() + " that of the first; ";
  const std::string stall = "stalled at the rounding of single precision of the largest value";
  const std::string not_converged = "not converged within the sweep limit of ref.in record 6";
  const std::string rounding = stall + ", above ";
  // over-relaxed sweeps run away; at 1 or below the sweeps converge wherever
  // each facet scatters less than it receives
  const std::string lower_factor = "lower the relaxation factor of ref.in record 5 toward 1";
  const std::string scattering =
      "the reflectance + transmittance of optics.in below 1 over the largest view-factor sum (vfsum.dat, written "
      "by fluxeq vf)";
  const std::string lower_scattering = "lower " + scattering;
  auto what = [&](int k) -> std::string {
    switch (k) {
      case not_finite:
        // at 1 or below only source terms near the range of single precision, or sweeps that diverge, get there
        return "results not finite (NaN or Inf): " +
               (f > 1.0f ? lower_factor : "lower the irradiances of ref.in record 4, or " + scattering);
      case abandoned:
        return "abandoned, the radiosities ran away beyond the bound that energy conservation sets: " +
               (f > 1.0f ? lower_factor : lower_scattering);
      case diverging:
        return growth + (f > 1.0f ? lower_factor
                                  : "at a relaxation factor of 1 or below sweeps diverge only where "
                                    "reflectance + transmittance times view-factor sum reaches 1: " +
                                        lower_scattering);
      case stalled_by_factor:
        return stall + ", the relaxation factor " + textio::shortest(f) +
               " of ref.in record 5 being too near " + (f < 1.0f ? "0" : "2") +
               " for single-precision sweeps: set a relaxation factor nearer 1 there";
      case stalled_apart: {
        const std::string pair =
            std::to_string(std::min(needs, least)) + " and " + std::to_string(std::max(needs, least));
        return rounding + "the tolerance of ref.in record 6, and no tolerance there serves bands " + pair +
               " alike (band " + std::to_string(needs) + " needs at least " + textio::shortest(tolerance) +
               ", more than a thousandth of the largest value " + textio::shortest(least_value) +
               " of band " + std::to_string(least) + "): set a relaxation factor nearer 1 in record 5";
      }
      case stalled:
        return rounding + "the tolerance of ref.in record 6: set a tolerance of at least " +
               textio::shortest(tolerance) + " there" +
               (plain ? "" : ", or a relaxation factor nearer 1 in record 5");
      case stalled_lowered:
        return rounding + "the tolerance " + textio::shortest(lowered_tolerance) +
               " that a mean source term above " + textio::shortest(lowering_mean) + " sets: " +
               (plain ? "ask for fixed sweeps with a tolerance of 0 in ref.in record 6"
                      : "set a relaxation factor nearer 1 in ref.in record 5");
      case slow:
        return not_converged +
               (plain
                    ? ", the sweeps at the relaxation factor 1 of ref.in record 5 shrinking the residual too "
                      "slowly to reach the tolerance within a limit that can be run: set a relaxation factor "
                      "above 1 there"
                    : ", the relaxation factor " + textio::shortest(f) +
                          " of ref.in record 5 being too near " + (f < 1.0f ? "0" : "2") +
                          " for the sweeps to reach the tolerance within a limit that can be run: set a "
                          "relaxation factor nearer 1 there");
      case limit:
        return not_converged + ": raise the sweep limit there";
      default:
        return "";
    }
  };
  std::string text;
  for (int k = not_finite; k < kinds; ++k) {
    std::string named, copies;
    int count = 0;
    for (int b = 1; b <= nb; ++b) {
      if (kind(b) != k) continue;
      named += (count++ ? ", " : " ") + std::to_string(b);
      if (const band_result& r = ends[static_cast<std::size_t>(b - 1)]; r.end == band_end::copied)
        copies += std::string(copies.empty() ? " (" : "; ") + "band " + std::to_string(b) +
                  " takes the solution of band " + std::to_string(r.from);
    }
    if (count == 0) continue;
    if (!text.empty()) text += '\n';
    text += (count > 1 ? "bands" : "band") + named + ": " + what(k);
    if (!copies.empty()) text += copies + ")";
  }
  return text;
}

void solve(sharedef& sd, bandtabs& t) {
  unknowns xsol;
  solve(sd, t, xsol);
}

void solve(sharedef& sd, bandtabs& t, unknowns& xsol) {
  const int nb = t.nb;
  const std::string sizes = " (" + std::to_string(sd.maxband) + " bands of \"optics.in\" for " +
                            std::to_string(sd.maxpoly) + " polygons of \"poly.in\")";
  xsol.allocate(sd.maxp6, "the unknowns" + sizes);
  unknowns right(sd.maxp6, "the source terms" + sizes);
  tabwalk w;
  check_table(sd, w);
  // every input is read and checked: a run killed from here on leaves no
  // product of an earlier run that would look like its own
  if (!sd.c_skip) remove_earlier_products();
  console(list() << "  >>sun(3) = " << t.sun[0] << t.sun[1] << t.sun[2]);
  source_terms(sd, t, right);

  // result files of this run, moved into place together after the output pass
  fileops::staged results;
  if (sd.c_skip)
    console(list() << "  >>will skip adding view factors");
  else if (sd.c_vfsum)
    vfsum_pass(sd, w, results.add("vfsum.dat"));

  const std::vector<band_result> ends = solve_bands(sd, t, w, xsol, right);
  console(list() << "  >>Solution found !!");
  std::vector<bool> bad(nb, false);
  for (int k = 1; k <= 2 * sd.maxpoly; ++k)
    for (int b = 1; b <= nb; ++b)
      if (!std::isfinite(xsol[unknown(nb, k, b)])) bad[b - 1] = true;
  if (!sd.c_skip) {
    const std::vector<bool> written = write_products(sd, t, xsol, w, results);
    for (int b = 0; b < nb; ++b) bad[b] = bad[b] || written[b];
  }
  const std::string failed = failed_bands(ends, bad, t.f);
  if (!sd.c_skip) {
    // the mark of a failed solve is there before its radiosities appear, so
    // that none of them passes for finished, even after a kill
    if (!failed.empty()) chain::mark_failed_solve(failed);
    results.commit();
  }
  // a failure is never reported as success: the files stay for inspection
  if (!failed.empty()) fail::stop(failed);
}

}  // namespace solver
