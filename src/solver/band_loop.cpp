// Source terms and the loop over the bands. Routines: `solve`.

#include "solver/band_loop.hpp"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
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
    const float q = sd.fisc * static_cast<float>(sd.isc[p - 1]) / sd.pint[p - 1];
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
  console(list() << "  >>sun(3) = " << t.sun[0] << t.sun[1] << t.sun[2]);
  source_terms(sd, t, right);

  // result files of this run, moved into place together after the output pass
  fileops::staged results;
  if (sd.c_skip)
    console(list() << "  >>will skip adding view factors");
  else if (sd.c_vfsum)
    vfsum_pass(sd, w, results.add("vfsum.dat"));

  for (int ish = 1; ish <= nb; ++ish) {
    console(list() << "  >>Solving band " << ish);
    onecolor(sd, w, t, t.f, t.eps, ish, xsol, right, t.maxiter);
  }
  console(list() << "  >>Solution found !!");
  std::vector<bool> bad(nb, false);
  for (int k = 1; k <= 2 * sd.maxpoly; ++k)
    for (int b = 1; b <= nb; ++b)
      if (!std::isfinite(xsol[unknown(nb, k, b)])) bad[b - 1] = true;
  if (!sd.c_skip) {
    const std::vector<bool> written = write_products(sd, t, xsol, w, results);
    results.commit();
    for (int b = 0; b < nb; ++b) bad[b] = bad[b] || written[b];
  }
  // a failure is never reported as success: the files stay for inspection
  std::string named;
  int count = 0;
  for (int b = 1; b <= nb; ++b)
    if (bad[b - 1]) named += (count++ ? ", " : " ") + std::to_string(b);
  if (count > 0) fail::stop((count > 1 ? "bands" : "band") + named + ": results not finite (NaN or Inf)");
}

}  // namespace solver
