// Readers and writers of the scene and settings files.

#include "scene/scene_files.hpp"

#include <span>
#include <string>

#include "chain/emission_check.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"

namespace scenefiles {

namespace {

// A count read from a file that sizes or indexes a fixed table.
void check_count(std::int32_t v, std::int32_t hi, const std::string& file, std::string_view what) {
  // Stops the run for any count below 0 or above hi, naming the file, the quantity and the allowed
  // range; for example, a category count of 100 against max_categories 99 ends the run.
  if (v < 0 || v > hi)
    fail::stop(file + ": " + std::string(what) + " " + std::to_string(v) + " is out of range (0 to " +
               std::to_string(hi) + ")");
}

}  // namespace

// ---------------------------------------------------------------- "poly.in"

poly_head read_poly_head(textio::reader& rd) {
  poly_head h;
  // Each of the three head values comes from a record of its own. None is checked here; the scene
  // reader compares n against cat.rt and against the tables it was sized for.
  rd.read() >> h.dx;
  rd.read() >> h.dy;
  rd.read() >> h.n;
  return h;
}

poly_header read_poly_header(textio::reader& rd) {
  poly_header h;
  // All fourteen header values come from one read, in the order of the file's columns. The bands
  // are interleaved as rho1 tau1 rho2 tau2 rho3 tau3.
  rd.read() >> h.nl >> h.ivis >> h.rho[0] >> h.tau[0] >> h.rho[1] >> h.tau[1] >> h.rho[2] >> h.tau[2] >> h.plai >>
      h.ilad >> h.pr >> h.ph >> h.plsize >> h.plthick;
  // the optical values decide categories only (they may be written in percent)
  const inrange::where w = inrange::at(rd);
  // Only finiteness is required here, not a 0..1 range, so values written in percent still pass.
  for (std::size_t b = 0; b < 3; ++b) {
    inrange::finite(w, h.rho[b], "a reflectance");
    inrange::finite(w, h.tau[b], "a transmittance");
  }
  inrange::finite(w, h.plai, "the leaf area index");
  inrange::finite(w, h.pr, "the crown radius");
  inrange::finite(w, h.ph, "the layer height");
  inrange::finite(w, h.plsize, "the leaf size");
  inrange::finite(w, h.plthick, "the leaf thickness");
  return h;
}

std::array<float, 3> read_vertex(textio::reader& rd) {
  std::array<float, 3> p{};
  rd.read() >> p[0] >> p[1] >> p[2];
  for (const float c : p) inrange::finite(inrange::at(rd), c, "a vertex coordinate");
  return p;
}

// ---------------------------------------------------------------- "optics.in"

optics_head read_optics_head(textio::reader& rd) {
  optics_head h;
  // The category and band counts are bounded by check_count at 0..99, because they size or index
  // fixed tables later on.
  rd.read() >> h.mcat >> h.nb >> h.coef;
  check_count(h.mcat, max_categories, rd.name(), "category count");
  check_count(h.nb, max_bands, rd.name(), "band count");
  inrange::finite(inrange::at(rd), h.coef, "the scale factor");
  return h;
}

optics_bands read_optics_bands(textio::reader& rd, std::int32_t nb) {
  optics_bands b;
  // A negative band count gives an empty vector, so the record is read for its label only.
  b.wl.assign(static_cast<std::size_t>(nb > 0 ? nb : 0), 0.0f);
  auto st = rd.read();
  st.name(b.label, 80);
  st >> std::span<float>(b.wl);
  for (const float v : b.wl) inrange::finite(inrange::at(rd), v, "a band wavelength");
  // The band order is checked only after every wavelength is known to be finite.
  chain::require_band_order(rd, b.wl);
  return b;
}

optics_block read_optics_block(textio::reader& rd, std::int32_t nb, float coef) {
  optics_block b;
  const std::size_t n = static_cast<std::size_t>(nb > 0 ? nb : 0);
  b.rho.assign(n, 0.0f);
  b.tau.assign(n, 0.0f);
  b.name = read_block_name(rd);
  rd.read() >> std::span<float>(b.rho);
  // The record positions are taken right after each read, so a later range message can point at
  // the record that held the values.
  const inrange::where rho_at = inrange::at(rd);
  rd.read() >> std::span<float>(b.tau);
  const inrange::where tau_at = inrange::at(rd);
  // Scaling comes before the range check, so percent values with coef 0.01 are checked as shares.
  // For example, 45 becomes 0.45.
  for (float& v : b.rho) v = v * coef;
  for (float& v : b.tau) v = v * coef;
  inrange::optics(rho_at, tau_at, b.rho, b.tau);
  return b;
}

optics_file read_optics(const std::string& path) {
  textio::reader rd(path);
  optics_file f;
  f.head = read_optics_head(rd);
  f.bands = read_optics_bands(rd, f.head.nb);
  // Blocks are read one after another in file order, so blocks[i-1] holds category i = 1..mcat,
  // and each block starts where the previous one ended.
  for (std::int32_t i = 1; i <= f.head.mcat; ++i) f.blocks.push_back(read_optics_block(rd, f.head.nb, f.head.coef));
  return f;
}

// ---------------------------------------------------------------- "cat.rt"

void write_category_map(const std::string& path, std::span<const std::int32_t> idxcat,
                        std::span<const std::string> names, std::span<const std::array<float, 3>> rho,
                        std::span<const std::array<float, 3>> tau, int nbp, std::span<const std::int32_t> cats) {
  // The category count comes from idxcat. names, rho and tau must hold at least mcat entries, and
  // nbp at most 3, since rho and tau rows have three bands.
  const int mcat = static_cast<int>(idxcat.size());
  // written under a working name and renamed, so that a map is whole or absent
  fileops::staged result;
  textio::writer w(result.add(path));
  // (mcat+1)i3: the count, then the category of each optics.cat entry
  textio::fixed r1;
  // Every value takes three columns. For example, mcat 3 with idxcat {2, 1, 3} gives the record "
  // 3  2  1  3".
  r1.I(mcat, 3);
  for (const std::int32_t c : idxcat) r1.I(c, 3);
  w.record(r1);
  // i2,2x,a10, then per compared band f6.4,2x,f6.4,2x
  for (int c = 1; c <= mcat; ++c) {
    const auto ci = static_cast<std::size_t>(c - 1);
    const std::string nm = textio::padded(names[ci], name_length);
    textio::fixed r;
    // The category number takes two columns and the name is padded to name_length. The band pairs
    // then follow, each f6.4 with two spaces after it.
    r.I(c, 2).X(2).A(nm, name_length);
    for (int b = 0; b < nbp; ++b) r.F(rho[ci][static_cast<std::size_t>(b)], 6, 4).X(2).F(tau[ci][static_cast<std::size_t>(b)], 6, 4).X(2);
    w.record(r);
  }
  // Unlike the fixed records above, the polygon count and the category list are free format. The
  // list fills a single record.
  w.record(textio::list() << static_cast<std::int32_t>(cats.size()));
  textio::list all;
  for (const std::int32_t c : cats) all << c;
  w.record(all);
  // The writer is closed before commit, so the renamed file holds every record.
  w.close();
  result.commit();
}

// ---------------------------------------------------------------- "leaf_lad.in"

lad_head read_lad_head(textio::reader& rd) {
  lad_head h;
  // Neither the block count nor the class count is checked here; the callers require 18 classes.
  rd.read() >> h.nf >> h.nw >> h.coef;
  inrange::finite(inrange::at(rd), h.coef, "the scale factor");
  return h;
}

std::string read_block_name(textio::reader& rd) {
  std::string name;
  rd.read() >> name;
  return name;
}

// Only the first word of the title record is consumed; the rest of that record is not used.
void read_title(textio::reader& rd) { rd.read().skip_value(); }

std::array<float, lad_classes> read_lad_freq(textio::reader& rd, float coef) {
  std::array<float, lad_classes> f{};
  rd.read() >> std::span<float>(f);
  // The factor is applied first, so inrange::frequencies sees the scaled values.
  for (float& v : f) v = v * coef;
  inrange::frequencies(inrange::at(rd), f);
  return f;
}

// ---------------------------------------------------------------- "ref.in"

ref_sun read_ref_sun(textio::reader& rd) {
  ref_sun r;
  rd.read() >> r.zen >> r.azim;
  inrange::finite(inrange::at(rd), r.zen, "the sun zenith");
  inrange::finite(inrange::at(rd), r.azim, "the sun azimuth");
  // a sun on or below the horizon lights the scene from below
  inrange::sun_zenith(r.zen, rd.name() + " record " + std::to_string(rd.record_no()));
  // The direction count is read from its own record with no check here.
  rd.read() >> r.nn;
  return r;
}

ref_light read_ref_light(textio::reader& rd, std::int32_t nb) {
  ref_light r;
  // A band count at or below 0 leaves both vectors empty, yet the two band records are still read.
  const std::size_t n = static_cast<std::size_t>(nb > 0 ? nb : 0);
  r.skyl.assign(n, 0.0f);
  r.radtot.assign(n, 0.0f);
  rd.read() >> std::span<float>(r.skyl);
  for (std::size_t b = 0; b < n; ++b)
    inrange::share(inrange::at(rd), r.skyl[b], "the sky fraction of band " + std::to_string(b + 1));
  rd.read() >> std::span<float>(r.radtot);
  for (std::size_t b = 0; b < n; ++b)
    inrange::at_least(inrange::at(rd), r.radtot[b], 0.0f, "the irradiance of band " + std::to_string(b + 1));
  rd.read() >> r.f;
  inrange::finite(inrange::at(rd), r.f, "the relaxation factor");
  rd.read() >> r.eps;
  inrange::finite(inrange::at(rd), r.eps, "the convergence threshold");
  rd.read() >> r.xa;
  inrange::finite(inrange::at(rd), r.xa, "the pixel scale");
  rd.read() >> r.xb;
  inrange::finite(inrange::at(rd), r.xb, "the x offset");
  rd.read() >> r.xd;
  inrange::finite(inrange::at(rd), r.xd, "the y offset");
  // ispec is read unchecked. Only the value 1 turns on the Phong exponent check below; any other
  // value leaves phong unchecked.
  rd.read() >> r.ispec;
  rd.read() >> r.rin;
  inrange::finite(inrange::at(rd), r.rin, "the refractive index");
  rd.read() >> r.phong;
  // the specular term raises a cosine to this power: a negative one is infinite at 0
  if (r.ispec == 1) inrange::at_least(inrange::at(rd), r.phong, 0.0f, "the Phong exponent");
  return r;
}

}  // namespace scenefiles
