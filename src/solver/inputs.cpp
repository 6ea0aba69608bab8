// Inputs of fluxeq: facet files, band tables, side fractions.

#include "solver/inputs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chain/category_map.hpp"
#include "chain/chain_advice.hpp"
#include "chain/chain_age.hpp"
#include "chain/emission_check.hpp"
#include "chain/run_kinds.hpp"
#include "chain/run_record.hpp"
#include "chain/sun_check.hpp"
#include "foundation/darea_file.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/polygon_files.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "foundation/vfnum_file.hpp"

namespace solver {

namespace {

using textio::console;
using textio::list;
using textio::reader;

// The polygon count of a record that holds it alone (record 2 of the facet
// files and "darea.dat").
std::int32_t count_record(reader& rd) {
  std::int32_t count = 0;
  auto r = rd.read();
  r >> count;
  r.end_layout(1);
  return count;
}

// Four header records: text, polygon count, text, text.
std::int32_t header_count(reader& rd) {
  rd.skip_record();
  const std::int32_t count = count_record(rd);
  rd.skip_record();
  rd.skip_record();
  return count;
}

// After the 2N facet records: the closing blank record of "fd.dat" and
// "darea.dat", nothing in "pint.dat" and "emis.dat" ("vfnum.dat" is read
// whole by vfnum::read_counts).
void require_facets_only(reader& rd, int n) {
  rd.require_blank_rest("the records of the " + std::to_string(2 * n) + " facets");
}

// Sky fractions and pixel totals of every facet; the counts of the headers
// were checked before the state was allocated (check_facet_files).
void read_fd(sharedef& sd) {
  const int n = sd.maxpoly;
  reader fd("fd.dat");
  std::optional<reader> pt;
  if (reader::exists("pint.dat")) pt.emplace("pint.dat");
  header_count(fd);
  if (pt) header_count(*pt);
  for (int k = 1; k <= 2 * n; ++k) {
    // a pixel total counts pixels: 0 (a facet no direction saw) is raised to
    // 1 below, a negative one would turn the view factors of the facet negative
    std::int32_t facet = 0, polygon = 0;
    {
      // (i10,2x,2e16.8,2x,i10): facet, sky fraction, pixel total, polygon
      auto r = fd.read();
      r >> facet >> sd.fd[k - 1] >> sd.pint[k - 1] >> polygon;
      r.end_layout(4);
    }
    fd.require_number("facet", facet, k);
    inrange::share(inrange::at(fd), sd.fd[k - 1], "the sky fraction");
    inrange::at_least(inrange::at(fd), sd.pint[k - 1], 0.0f, "the pixel total");
    fd.require_number("polygon", polygon, k <= n ? k : k - n);
    if (pt) {
      // (i10,2x,e16.8): facet, pixel total
      float total = 0.0f;
      {
        auto r = pt->read();
        r >> facet >> total;
        r.end_layout(2);
      }
      pt->require_number("facet", facet, k);
      inrange::at_least(inrange::at(*pt), total, 0.0f, "the pixel total");
      // both files are written from one total: another belongs to another run
      if (total != sd.pint[k - 1])
        fail::stop("fd.dat record " + std::to_string(fd.record_no()) + " holds the pixel total " +
                   textio::shortest(sd.pint[k - 1]) + " of facet " + std::to_string(k) +
                   ", pint.dat record " + std::to_string(pt->record_no()) + " holds " +
                   textio::shortest(total) +
                   ": the files are damaged or belong to different view-factor runs; run " +
                   chain::again_of("fd.dat"));
    }
    if (sd.pint[k - 1] < 1.0f) sd.pint[k - 1] = 1.0f;
  }
  require_facets_only(fd, n);
  if (pt) require_facets_only(*pt, n);
}

void read_catrt(sharedef& sd, bandtabs& t) {
  const int n = sd.maxpoly;
  console(list() << "  >>reading from \"cat.rt\"");
  const catmap::map map = catmap::read(true, n);
  if (map.n != n) fail::stop("invalid number of polygons in poly.in");
  t.listed = map.listed;
  for (int k = 1; k <= n; ++k) sd.fsign[k - 1] = static_cast<std::int8_t>(map.cats[static_cast<std::size_t>(k - 1)]);
  t.uses = catmap::first_uses(map.cats, map.records);
  t.soil = catmap::getcat(map, "soil");
}

// Returns the record of the last polygon's header, whose optical values category 1 keeps.
long read_poly(sharedef& sd, bandtabs& t) {
  console(list() << "  >>reading LAI,LAD_code from poly.in");
  reader rd("poly.in");
  float dummy = 0.0f;
  std::int32_t count = 0;
  rd.read() >> dummy;
  rd.read() >> dummy;
  rd.read() >> count;
  long header = 0;
  for (int p = 1; p <= sd.maxpoly; ++p) {
    std::int32_t nl = 0, ivis = 0;
    float rho1 = 0, tau1 = 0, rho2 = 0, tau2 = 0, rho3 = 0, tau3 = 0;
    float ilad = 0, pr = 0, ph = 0, plsize = 0, plthick = 0;
    rd.read() >> nl >> ivis >> rho1 >> tau1 >> rho2 >> tau2 >> rho3 >> tau3 >> sd.plai[p - 1] >> ilad >> pr >>
        ph >> plsize >> plthick;
    header = rd.record_no();
    // the vertex count says how many records to pass over: any other count
    // would take the rest of the scene from the wrong records
    inrange::count(inrange::at(rd), nl, 3, 4, "the vertex count");
    for (const float v : {rho1, tau1, rho2, tau2, rho3, tau3})
      inrange::finite(inrange::at(rd), v, "an optical value");
    inrange::finite(inrange::at(rd), sd.plai[p - 1], "the leaf area index");
    for (int v = 0; v < nl; ++v) rd.read() >> dummy;  // vertex records
    // the optical values of the headers land in category 1, the last one stays
    t.rhos(1, 1) = rho1;
    t.rhos(2, 1) = rho2;
    t.rhos(3, 1) = rho3;
    t.taus(1, 1) = tau1;
    t.taus(2, 1) = tau2;
    t.taus(3, 1) = tau3;
  }
  return header;
}

// Category 1 keeps, in bands 1 to 3, the optical values of the last polygon
// header of "poly.in" when "optics.in" files no block under it: where a
// polygon is of category 1 they get the checks of a block of "optics.in".
void check_header_optics(const sharedef& sd, const bandtabs& t, long header) {
  if (std::find(sd.fsign.begin(), sd.fsign.end(), std::int8_t{1}) == sd.fsign.end()) return;
  std::array<float, 3> rho{}, tau{};
  const int nb = std::min(t.nb, 3);
  for (int b = 1; b <= nb; ++b) {
    rho[static_cast<std::size_t>(b - 1)] = t.rhos(b, 1);
    tau[static_cast<std::size_t>(b - 1)] = t.taus(b, 1);
  }
  const inrange::where at{"poly.in", header};
  const auto used = static_cast<std::size_t>(nb);
  inrange::optics(at, at, std::span<const float>(rho).first(used), std::span<const float>(tau).first(used),
                  " of polygon " + std::to_string(sd.maxpoly), std::string(catmap::header_optics_remedy));
}

void read_leaf_lad(sharedef& sd, const bandtabs& t) {
  console(list() << "  >>reading pdf LAD from leaf_lad.in");
  if (!reader::exists("leaf_lad.in")) {
    console(list() << "    >>W A N R I N G: leaf_lad.in missing");
    console(list() << "    >>Sphere LAD distribution used");
    sd.plad.fill(1.0f / 18.0f);
  } else {
    reader rd("leaf_lad.in");
    std::int32_t nf = 0, nw = 0;
    float coef = 0.0f;
    rd.read() >> nf >> nw >> coef;
    if (nw != nclass) fail::stop("angle number must be 18 in leaf_lad.in");
    const auto listed = static_cast<std::int32_t>(t.listed.size());
    if (nf > listed) fail::stop("more category blocks in leaf_lad.in than categories in cat.rt");
    inrange::count(inrange::at(rd), nf, 0, listed, "the block count");
    inrange::finite(inrange::at(rd), coef, "the scale factor");
    std::string word;
    rd.read() >> word;  // title
    for (int i = 0; i < nf; ++i) {
      rd.read() >> word;  // block name
      const int cat = catmap::category_of_block(t.listed, i + 1);
      auto r = rd.read();
      std::array<float, nclass> freq{};
      for (int j = 1; j <= nclass; ++j) r >> sd.plad_at(cat, j);
      r.end();
      for (int j = 1; j <= nclass; ++j) freq[static_cast<std::size_t>(j - 1)] = sd.plad_at(cat, j) *= coef;
      inrange::frequencies(inrange::at(rd), freq);
    }
  }
  side_fractions(sd);
}

// Returns the number of blocks, filed under the first numbers of "cat.rt" record 1.
int read_optics(bandtabs& t) {
  console(list() << "  >>reading rhos/taus from optics.in");
  reader rd("optics.in");
  std::int32_t cnt = 0;
  float coef = 0.0f;
  rd.read() >> cnt >> t.nb >> coef;
  const auto listed = static_cast<std::int32_t>(t.listed.size());
  if (cnt > listed) fail::stop("more category blocks in optics.in than categories in cat.rt");
  inrange::count(inrange::at(rd), cnt, 0, listed, "the category count");
  inrange::finite(inrange::at(rd), coef, "the scale factor");
  {
    auto r = rd.read();
    std::string label;
    r.name(label, 80);
    t.wl.assign(static_cast<std::size_t>(std::max(t.nb, 0)), 0.0f);
    for (float& wl : t.wl) r >> wl;
  }
  chain::require_band_order(rd, t.wl);
  std::string word;
  for (int i = 0; i < cnt; ++i) {
    const int cat = catmap::category_of_block(t.listed, i + 1);
    rd.read() >> word;
    {
      auto r = rd.read();
      for (int b = 1; b <= t.nb; ++b) r >> t.rhos(b, cat);
    }
    const inrange::where rho_at = inrange::at(rd);
    {
      auto r = rd.read();
      for (int b = 1; b <= t.nb; ++b) r >> t.taus(b, cat);
    }
    std::array<float, mxband> rho{}, tau{};
    for (int b = 1; b <= t.nb; ++b) {
      rho[static_cast<std::size_t>(b - 1)] = t.rhos(b, cat) *= coef;
      tau[static_cast<std::size_t>(b - 1)] = t.taus(b, cat) *= coef;
    }
    const auto nb = static_cast<std::size_t>(t.nb);
    inrange::optics(rho_at, inrange::at(rd), std::span<const float>(rho).first(nb),
                    std::span<const float>(tau).first(nb));
  }
  return cnt;
}

void read_ref(sharedef& sd, bandtabs& t) {
  console(list() << "  >>reading sun angles from ref.in");
  reader rd("ref.in");
  float zen = 0.0f, azim = 0.0f;
  std::int32_t ndir = 0;
  rd.read() >> zen >> azim;
  inrange::finite(inrange::at(rd), zen, "the sun zenith");
  inrange::finite(inrange::at(rd), azim, "the sun azimuth");
  inrange::sun_zenith(zen, "ref.in record 1");
  rd.read() >> ndir;
  console(list() << "    >>number of directions is " << ndir);
  t.sun = sun_vector(sd.sun_given, sd.sun_zen, zen, azim);
  if (sd.sun_given) {
    t.sun_used = {sd.sun_zen, 0.0f};
    t.sun_from = "-sza " + textio::shortest(sd.sun_zen);
  } else {
    t.sun_used = {zen, azim};
    t.sun_from = "ref.in record 1";
  }
  {
    auto r = rd.read();
    for (int b = 0; b < t.nb; ++b) r >> t.skyl[b];
  }
  for (int b = 0; b < t.nb; ++b)
    inrange::share(inrange::at(rd), t.skyl[b], "the sky fraction of band " + std::to_string(b + 1));
  {
    auto r = rd.read();
    for (int b = 0; b < t.nb; ++b) r >> t.radtot[b];
  }
  for (int b = 0; b < t.nb; ++b)
    inrange::at_least(inrange::at(rd), t.radtot[b], 0.0f, "the irradiance of band " + std::to_string(b + 1));
  // a sweep relaxed by f leaves at least |f - 1| of every error behind (the
  // spectral radius of the relaxed sweep is at least that), so outside
  // (0, 2) no sweep converges; a negative threshold is never met; a limit of
  // 0 sweeps keeps the source terms, with the limit lines
  rd.read() >> t.f;
  inrange::between(inrange::at(rd), t.f, 0.0f, 2.0f, "the relaxation factor",
                   ": relaxed Gauss-Seidel sweeps cannot converge outside it (1: plain sweeps)");
  rd.read() >> t.eps >> t.maxiter;
  inrange::at_least(inrange::at(rd), t.eps, 0.0f, "the convergence threshold");
  inrange::count_at_least(inrange::at(rd), t.maxiter, 0, "the iteration limit");
  t.fixed_sweeps = t.eps == 0.0f || t.maxiter == 0;
  list ls, lr;
  ls << "    >>skyl = ";
  lr << "    >>radtot = ";
  for (int b = 0; b < std::min(t.nb, 10); ++b) {
    ls << t.skyl[b] << ", ";
    lr << t.radtot[b] << ", ";
  }
  console(ls);
  console(lr);
  for (int b = 0; b < t.nb; ++b) {
    t.raddir[b] = (1.0f - t.skyl[b]) * t.radtot[b];
    t.raddif[b] = t.skyl[b] * t.radtot[b];
  }
}

// Direct-sun factors, made for the sun of record 3: this run's sun.
void read_darea(sharedef& sd, const bandtabs& t) {
  console(list() << "  >>reading direct light from \"darea.dat\"");
  reader rd(darea::file_name);
  rd.skip_record();
  const std::int32_t count = count_record(rd);
  if (count != sd.maxpoly)
    polyfiles::wrong_polygon_count(rd, 2, count, sd.maxpoly, "invalid pol. num in newdarea.dat");
  chain::require_same_sun(darea::read_sun(rd), t.sun_used, t.sun_from);
  rd.skip_record();
  for (int k = 1; k <= 2 * sd.maxpoly; ++k) {
    // the lit share (column 3) is taken by the output pass: checked here,
    // before anything of an earlier run is removed
    const darea::facet f = darea::read_facet(rd);
    sd.darea[k - 1] = f.factor;
    rd.require_number("facet", f.number, k);
    inrange::share(inrange::at(rd), sd.darea[k - 1], "the direct-sun factor");
    inrange::share(inrange::at(rd), f.lit, "the lit share");
  }
  require_facets_only(rd, sd.maxpoly);
}

void read_emis(sharedef& sd, const bandtabs& t) {
  if (!reader::exists("emis.dat")) {
    // no emission: the tables stay 0, where no temperatures ask for it
    chain::require_emission([&] { return t.wl; }, false);
    return;
  }
  console(list() << "  >>reading from \"emis.dat\"");
  reader rd("emis.dat");
  const std::int32_t count = header_count(rd);
  if (count != sd.maxpoly)
    polyfiles::wrong_polygon_count(rd, 2, count, sd.maxpoly, "invalid pol. num in emis.dat");
  for (int k = 1; k <= 2 * sd.maxpoly; ++k) {
    // (i10,2x,<2*nb>e16.8): facet, sunlit and shaded emission of every band
    std::int32_t facet = 0;
    {
      auto r = rd.read();
      r >> facet;
      for (int b = 1; b <= t.nb; ++b) r >> sd.elit_at(b, k);
      for (int b = 1; b <= t.nb; ++b) r >> sd.emis_at(b, k);
      r.end_layout(1 + 2 * t.nb);
    }
    rd.require_number("facet", facet, k);
    for (int b = 1; b <= t.nb; ++b) {
      inrange::at_least(inrange::at(rd), sd.elit_at(b, k), 0.0f,
                        "the sunlit emission of band " + std::to_string(b));
      inrange::at_least(inrange::at(rd), sd.emis_at(b, k), 0.0f,
                        "the shaded emission of band " + std::to_string(b));
    }
  }
  require_facets_only(rd, sd.maxpoly);
}

void read_pcenter(sharedef& sd) {
  console(list() << "  >>reading pcenter.dat");
  const std::string wrong = "wrong polygons in pcenter.dat";
  polyfiles::read_points(polyfiles::points::centres, sd.maxpoly, sd.pcenter.span(), wrong, wrong);
  sd.xleft = 99999.0f;
  sd.xright = -99999.0f;
  sd.ybottom = 99999.0f;
  sd.ytop = -99999.0f;
  for (int p = 1; p <= sd.maxpoly; ++p) {
    const float* c = &sd.pcenter[3 * (p - 1)];
    if (c[0] < sd.xleft) sd.xleft = c[0];
    if (c[0] > sd.xright) sd.xright = c[0];
    if (c[1] > sd.ytop) sd.ytop = c[1];
    if (c[1] < sd.ybottom) sd.ybottom = c[1];
  }
}

void read_pnorm(sharedef& sd) {
  console(list() << "  >>reading pnorm.dat");
  const std::string wrong = "wrong polygons in pnorm.dat";
  polyfiles::read_points(polyfiles::points::normals, sd.maxpoly, sd.pnorm.span(), wrong, wrong);
}

void read_vfnum(sharedef& sd) {
  console(list() << "  >>reading from \"vfnum.dat\"");
  vfnum::read_counts(sd.vfnum.span());
  // the walks open the merged table only when it holds entries; a missing
  // file, or one of another length than the entries counted, is refused
  // here, before any earlier product is removed
  vfnum::require_table_lengths(sd.vfnum.span());
}

// The self-view counts of polygons 1 .. N, all on record 1, then blank
// records only: a count missing or left over, or a second record of counts,
// would hand the counts to other polygons.
void read_vfsc(sharedef& sd) {
  if (!reader::exists("vfsc.dat")) return;  // no self-view counts: isc stays 0
  console(list() << "  >>reading from \"vfsc.dat\"");
  const std::int64_t n = sd.maxpoly;
  reader file("vfsc.dat", textio::record_limit_for(n));
  // record 1 on its own, closed by a slash: a short record does not go on into the next
  reader rd("vfsc.dat", file.take_record() + "\n/\n");
  rd.set_record_limit(textio::record_limit_for(n));
  std::int64_t found = 0;
  {
    auto r = rd.read();
    for (; found < n; ++found) {
      r >> sd.isc[found];
      if (r.slashed()) break;
    }
    if (found == n && !r.skip_value().slashed()) found = n + 1;
  }
  if (found != n)
    rd.damaged(1, "holds " + (found > n ? "more than " + std::to_string(n) : std::to_string(found)) +
                      " self-view counts for the " + std::to_string(n) + " polygons of poly.in");
  for (std::int64_t p = 0; p < n; ++p)
    inrange::count_at_least({"vfsc.dat", 1}, sd.isc[p], 0, "a self-view count");
  file.require_blank_rest("the self-view counts of record 1");
}

}  // namespace

void check_ages() {
  chain::require_current({"fd.dat", "pint.dat", "vfsc.dat", catmap::file_name, "pnorm.dat", "pcenter.dat",
                          "table1.000", "table2.000", "vfnum.dat", "darea.dat", "emis.dat"},
                         "poly.in", {"radflux.dat", "selfflux.dat"});
  // view factors, direct sun and emission of one kind of scene (finite or endless)
  std::vector<chain::combined> parts{{"the view factors", runrec::view_factors},
                                     {"darea.dat", runrec::solar_direct}};
  if (reader::exists("emis.dat")) parts.push_back({"emis.dat", runrec::emission});
  chain::require_one_kind(parts);
}

void check_facet_files(const sharedef& sd) {
  console(list() << "  >>reading from \"fd.dat\"");
  std::int32_t jjc = 0;
  {
    reader fd("fd.dat");
    jjc = header_count(fd);
  }
  if (reader::exists("pint.dat")) {
    reader pt("pint.dat");
    const std::int32_t counted = header_count(pt);
    // the count of "pint.dat" governs the reads; one of "fd.dat" that differs
    // is another run's, whose first rows would pass for this scene's facets
    if (counted != jjc)
      fail::stop("fd.dat record 2 counts " + std::to_string(jjc) + " polygons, pint.dat record 2 counts " +
                 std::to_string(counted) + ": the files belong to different view-factor runs; run " +
                 chain::again_of("fd.dat"));
    jjc = counted;
  }
  console(list() << "  >>number of polygons is " << jjc);
  if (jjc > sd.maxpoly) fail::stop("too many polygons");
  // every per-polygon array must be filled for all N polygons
  if (jjc < sd.maxpoly) fail::stop("too few polygons in fd.dat or pint.dat for poly.in");
}

std::array<float, 3> sun_vector(bool given, float sun_zen, float zen, float azim) {
  float z = zen, a = azim;
  if (given) {
    console(list() << "    >> zen done from command line");
    z = sun_zen;
    a = 0.0f;
  } else {
    console(list() << "    >> zen and azim done from ref.in");
  }
  z = math::rad(z);
  a = math::rad(a);
  return {std::sin(z) * std::cos(a), std::sin(z) * std::sin(a), std::cos(z)};
}

void side_fractions(sharedef& sd) {
  for (int cat = 1; cat <= mxcat; ++cat) {
    float u_sum = 0.0f, l_sum = 0.0f, t_sum = 0.0f;
    for (int j = 1; j <= nclass; ++j) {
      // class j: inclination 90 - 5j degrees, less 0.01 radian
      const float a = math::rad(static_cast<float>(90 - 5 * j)) - 0.01f;
      const float u = 0.5f * std::cos(a) + 0.5f;
      const float pj = sd.plad_at(cat, j);
      u_sum = u_sum + u * pj;
      l_sum = l_sum + (1.0f - u) * pj;
      t_sum = t_sum + pj;
    }
    if (t_sum > 0.0f) {
      sd.fra_upper[cat - 1] = u_sum / t_sum;
      sd.fra_lower[cat - 1] = l_sum / t_sum;
    } else {
      sd.fra_upper[cat - 1] = u_sum;
      sd.fra_lower[cat - 1] = l_sum;
    }
  }
}

void read_inputs(sharedef& sd, bandtabs& t) {
  read_fd(sd);
  read_catrt(sd, t);
  const long header = read_poly(sd, t);
  read_leaf_lad(sd, t);
  const int blocks = read_optics(t);
  // every category of a polygon has its block of "optics.in" (a category
  // without one would be swept as black), but category 1, which keeps the
  // optical values of the last polygon header without one
  catmap::require_blocks("optics.in", blocks, t.listed, t.uses, true);
  if (catmap::block_of(t.listed, blocks, 1) == 0) check_header_optics(sd, t, header);
  read_ref(sd, t);
  read_darea(sd, t);
  read_emis(sd, t);
  read_pcenter(sd);
  read_pnorm(sd);
  read_vfnum(sd);
  read_vfsc(sd);
}

}  // namespace solver
