// Radiosity files and flux products of fluxeq.

#include "solver/flux_products.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "chain/failed_solve.hpp"
#include "foundation/darea_file.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace solver {

namespace {

using textio::console;
using textio::fixed;
using textio::list;

// The files of the output pass, in the order they are moved into place:
// "radflux.dat", which the reflectance run reads, last.
enum output_file {
  out_absorbv,
  out_selfflux,
  out_specularflux,
  out_scatterflux,
  out_absorb,
  out_xsol,
  out_radflux
};
constexpr std::size_t output_count = out_radflux + 1;
constexpr std::array<const char*, output_count> output_files = {
    "absorbv.dat", "selfflux.dat", "specularflux.dat", "scatterflux.dat",
    "absorb.dat",  "xsol.dat",     "radflux.dat"};

constexpr int nring = 99;  // rings of the ring table
constexpr int nring_written = 10;

// Lit share of every polygon from "darea.dat" column 3, both sides added,
// at most 1.
void read_lit_share(sharedef& sd) {
  const int n = sd.maxpoly;
  console(list() << "  >>reading sunlit fraction from darea.dat");
  textio::reader rd(darea::file_name);
  rd.skip_record();
  std::int32_t count = 0;
  {
    auto r = rd.read();
    r >> count;
    r.end_layout(1);
  }
  if (count != n) fail::stop("invalid number of polygons in newdarea.dat");
  rd.skip_record();
  rd.skip_record();
  std::fill(sd.perc.begin(), sd.perc.end(), 0.0f);
  for (int k = 1; k <= 2 * n; ++k) {
    const float lit = darea::read_facet(rd).lit;
    if (k <= n)
      sd.perc[k - 1] = lit;
    else
      sd.perc[k - n - 1] += lit;
  }
  for (float& v : sd.perc) v = std::min(v, 1.0f);
}

bool finite(std::initializer_list<double> values) {
  for (const double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Heading records shared by the radiosity files and the partition files.
void heading(textio::writer& out, int nb, bool both) {
  out.record(list() << nb << " wvbands");
  if (both)
    out.record(list() << " facet, "
                      << "lit (band 1->" << nb << "), shd (band 1->" << nb << ")");
  else
    out.record(list() << " facet, "
                      << "(band 1->" << nb << ")");
}

// i6, <2*nb>(e14.6, 2x): the polygon number, then the values
void row(textio::writer& out, int p, const double* a, const double* b, int nb) {
  fixed r;
  r.I(p, 6);
  for (int i = 0; i < nb; ++i) r.E(a[i], 14, 6).X(2);
  if (b)
    for (int i = 0; i < nb; ++i) r.E(b[i], 14, 6).X(2);
  out.record(r);
}

}  // namespace

void remove_earlier_products() {
  // in the reverse order of their renaming: "radflux.dat" first, "vfsum.dat" last
  for (auto f = output_files.rbegin(); f != output_files.rend(); ++f) fileops::remove(*f);
  // the mark of a failed solve goes with the radiosities it belongs to, after them
  chain::clear_failed_solve();
  fileops::remove("vfsum.dat");
}

void require_clear_products() {
  fileops::written_files files;
  for (const char* f : output_files) files.add_staged(f);
  files.add_staged("vfsum.dat");
  files.add_staged(chain::failed_solve_file);
  fileops::require_clear(files);
}

std::vector<bool> write_products(sharedef& sd, const bandtabs& t, const unknowns& xsol, tabwalk& w,
                                 fileops::staged& results) {
  const int n = sd.maxpoly;
  const int nb = t.nb;
  const float coszn = std::fabs(t.sun[2]);
  const bool sun = coszn != 0.0f;  // no direct part with the sun on the horizon
  auto bval = [&](int k, int b) { return xsol[unknown(nb, k, b)]; };

  read_lit_share(sd);
  std::vector<float> absv(nb, 0.0f), tfincp(nb, 0.0f);
  auto is_soil = [&](int cat) { return std::find(t.soil.begin(), t.soil.end(), cat) != t.soil.end(); };

  // distance rings around the middle of the scene box
  const float dx = std::max(1.0f, (sd.xright - sd.xleft) / 5.0f);
  const float mx = (sd.xleft + sd.xright) / 2.0f;
  const float my = (sd.ybottom + sd.ytop) / 2.0f;
  std::vector<int> ring(static_cast<std::size_t>(n) + 1, 0);
  std::vector<char> central(static_cast<std::size_t>(n) + 1, 0);
  for (int q = 1; q <= n; ++q) {
    const float ax = std::fabs(sd.pcenter[3 * (q - 1)] - mx);
    const float ay = std::fabs(sd.pcenter[3 * (q - 1) + 1] - my);
    central[q] = ax <= dx / 2.0f && ay <= dx / 2.0f;
    const float v2 = 0.5f + ax / dx;
    const float v3 = 0.5f + ay / dx;
    // rings beyond the table (or of no number) are left out of the sums
    ring[q] = (v2 < float(nring) && v3 < float(nring)) ? std::max(int(v2), int(v3)) + 1 : nring + 1;
  }
  std::vector<float> udis(static_cast<std::size_t>(nring + 1) * nb, 0.0f);  // (ring, band), ring 1..99
  int num_center = 0;

  console(list() << "  >>computing absorbed radiation...");
  // each file under its working name
  std::array<std::string, output_count> work;
  for (std::size_t i = 0; i < output_count; ++i) work[i] = results.add(output_files[i]);
  textio::writer fabsv(work[out_absorbv]);
  fabsv.record(list() << "band   absorbed frac.");
  textio::writer frad(work[out_radflux]);
  heading(frad, nb, true);
  textio::writer fself(work[out_selfflux]);
  heading(fself, nb, true);
  textio::writer fspecular(work[out_specularflux]);
  heading(fspecular, nb, false);
  textio::writer fscat(work[out_scatterflux]);
  heading(fscat, nb, false);
  textio::writer fabs(work[out_absorb]);
  {
    fixed r1, r2;  // a5, 12x, <nb>(i4, 26x) / a5, 4x, <nb>(a6, 8x, a8, 8x)
    r1.A("Band:", 5).X(12);
    r2.A("facet", 5).X(4);
    for (int b = 1; b <= nb; ++b) {
      r1.I(b, 4).X(26);
      r2.A("sunlit", 6).X(8).A("unsunlit", 8).X(8);
    }
    fabs.record(r1);
    fabs.record(r2);
  }
  textio::writer fxsol(work[out_xsol]);
  fxsol.record(list() << dx);
  fxsol.record(list() << "#  band, irradiance varying with distance");

  console(list() << "  >>processing " << 2 * n << " facets");
  w.reset();
  std::vector<float> h1(nb), h2(nb), absp0(nb), absp1(nb);
  std::vector<double> bs1(nb), bs2(nb), bu1(nb), bu2(nb), es1(nb), es2(nb), eu1(nb), eu2(nb);
  std::vector<double> d_a(nb), d_b(nb);
  std::vector<bool> bad(nb, false);  // a value written for the band is NaN or Inf
  for (int p = 1; p <= n; ++p) {
    const bool ctr = central[p] != 0;
    if (ctr) ++num_center;
    const float pt = sd.pint[p - 1];
    const int cat = sd.fsign[p - 1];
    const float pl = sd.plai[p - 1];
    const bool porous = pl > 0.1f && pl < 0.99f;
    const bool soil = is_soil(cat);
    std::fill(h1.begin(), h1.end(), 0.0f);
    std::fill(h2.begin(), h2.end(), 0.0f);

    // irradiance from every facet that each side sees
    const std::int32_t num1 = sd.vfnum[2 * p - 2];
    const std::int32_t num2 = sd.vfnum[2 * p - 1];
    if (std::int64_t(num1) + num2 > 0) {
      if (w.iread < p) facin(sd, w);
      const std::int32_t* js = sd.ja.data() + w.ioffs;
      const std::int32_t* as = sd.an.data() + w.ioffs;
      for (std::int32_t j = 0; j < num1 + num2; ++j) {
        float* h = j < num1 ? h1.data() : h2.data();
        const int s = js[j];
        const float x = static_cast<float>(as[j]);
        const int rs = ring[(s - 1) % n + 1];
        for (int b = 1; b <= nb; ++b) {
          h[b - 1] += x * bval(s, b);
          if (ctr && rs <= nring) udis[static_cast<std::size_t>(rs) * nb + (b - 1)] += x * bval(s, b) / pt;
        }
      }
      w.ioffs += std::int64_t(num1) + num2;
      // the self view as the sweeps solved with it: each face receives the
      // other face's radiosity; also on the crowns that the sweeps take as solid
      if (self_view_in_sweeps(sd, p) || (porous && !sd.pint_cor)) {
        const float s = self_view_pixels(sd, p);
        for (int b = 1; b <= nb; ++b) {
          h1[b - 1] += s * bval(n + p, b);
          h2[b - 1] += s * bval(p, b);
        }
      }
    }

    const float perc = sd.perc[p - 1];
    const float xfac = perc > 0.0f ? 1.0f / perc : 0.0f;
    const float fd1 = sd.fd[p - 1], fd2 = sd.fd[n + p - 1];
    const float da1 = sd.darea[p - 1], da2 = sd.darea[n + p - 1];
    for (int b = 1; b <= nb; ++b) {
      const int i = b - 1;
      h1[i] /= pt;
      h2[i] /= pt;
      const float rho = t.rhos(b, cat), tau = t.taus(b, cat);
      const float a = 1.0f - rho - tau;
      const float rd = t.raddir[i], rf = t.raddif[i];
      const float xincd = (fd1 + fd2) * rf;
      const float xincs = sun ? rd / coszn * (da1 + da2) : 0.0f;
      absp0[i] = (xincd + h1[i] + h2[i]) * a;
      absp1[i] = absp0[i] + xincs * xfac * a;
      const float absi = ((1.0f - perc) * absp0[i] + perc * absp1[i]) * pt;
      if (!soil) absv[i] += absi;
      if (a != 0.0f) {
        tfincp[i] += absi / a;
      } else {  // nothing absorbed: the incident radiation itself
        const float inc0 = xincd + h1[i] + h2[i];
        tfincp[i] += ((1.0f - perc) * inc0 + perc * (inc0 + xincs * xfac)) * pt;
      }
      const float e1 = sd.emis_at(b, p), e2 = sd.elit_at(b, p);
      const float d1 = (rho * fd1 + tau * fd2) * rf;
      const float d2 = (tau * fd1 + rho * fd2) * rf;
      float s1 = 0.0f, s2 = 0.0f;
      if (sun) {
        if (porous) {
          const float fs = (da1 + da2) * xfac;
          const bool up = sd.pnorm[3 * (p - 1) + 2] > 0.0f;
          s1 = rd / coszn * (up ? rho : tau) * fs;
          s2 = rd / coszn * (up ? tau : rho) * fs;
        } else {
          s1 = xfac * rd / coszn * (rho * da1 + tau * da2);
          s2 = xfac * rd / coszn * (tau * da1 + rho * da2);
        }
      }
      bu1[i] = d1 + e1 + rho * h1[i] + tau * h2[i];
      bu2[i] = d2 + e1 + tau * h1[i] + rho * h2[i];
      bs1[i] = bu1[i] + s1 + e2 - e1;
      bs2[i] = bu2[i] + s2 + e2 - e1;
      eu1[i] = e1 + d1;
      eu2[i] = e1 + d2;
      es1[i] = eu1[i] + s1 + e2 - e1;
      es2[i] = eu2[i] + s2 + e2 - e1;
      bad[i] = bad[i] || !finite({bs1[i], bs2[i], bu1[i], bu2[i], es1[i], es2[i], eu1[i], eu2[i], absp0[i], absp1[i]});
    }

    // absorb.dat: i6, <2*nb>(e14.6, 2x) with the sunlit and shaded part of each band
    {
      fixed r;
      r.I(p, 6);
      for (int i = 0; i < nb; ++i) r.E(absp1[i], 14, 6).X(2).E(absp0[i], 14, 6).X(2);
      fabs.record(r);
    }
    row(frad, p, bs1.data(), bu1.data(), nb);
    row(frad, p, bs2.data(), bu2.data(), nb);
    row(fself, p, es1.data(), eu1.data(), nb);
    row(fself, p, es2.data(), eu2.data(), nb);
    for (int i = 0; i < nb; ++i) {
      d_a[i] = bs1[i] - bu1[i];
      d_b[i] = bs2[i] - bu2[i];
    }
    row(fspecular, p, d_a.data(), nullptr, nb);
    row(fspecular, p, d_b.data(), nullptr, nb);
    for (int i = 0; i < nb; ++i) {
      d_a[i] = bu1[i] - eu1[i];
      d_b[i] = bu2[i] - eu2[i];
    }
    row(fscat, p, d_a.data(), nullptr, nb);
    row(fscat, p, d_b.data(), nullptr, nb);
  }

  for (int b = 1; b <= nb; ++b) {
    const float frac = tfincp[b - 1] != 0.0f ? absv[b - 1] / tfincp[b - 1] : 0.0f;
    fabsv.record(list() << b << frac);
    if (!std::isfinite(frac)) bad[b - 1] = true;
  }
  fabsv.close();
  for (int b = 1; b <= nb; ++b) {
    fixed r;  // i6, 2x, 10(e16.8, 4x)
    r.I(b, 6).X(2);
    for (int rg = 1; rg <= nring_written; ++rg) {
      const float u = udis[static_cast<std::size_t>(rg) * nb + (b - 1)];
      const float mean = num_center > 0 ? u / static_cast<float>(num_center) : 0.0f;
      r.E(mean, 16, 8).X(4);
      if (!std::isfinite(mean)) bad[b - 1] = true;
    }
    fxsol.record(r);
  }
  fxsol.close();
  if (w.irem != 0) fail::stop("logic error (irem)");
  frad.close();
  fabs.close();
  fself.close();
  fspecular.close();
  fscat.close();
  console(list() << "  >>B partitions stored in \"radflux.dat\"");
  return bad;
}

}  // namespace solver
