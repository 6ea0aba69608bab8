// Thermal emission mode. Routines: `getemis`.

#include "scanopy/thermal_emission.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "chain/category_map.hpp"
#include "chain/chain_advice.hpp"
#include "chain/chain_age.hpp"
#include "chain/chain_files.hpp"
#include "chain/emission_check.hpp"
#include "foundation/darea_file.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/large_array.hpp"
#include "foundation/polygon_files.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "scene/scene_files.hpp"

namespace scanopy {

namespace {

using textio::console;
using textio::list;
using textio::say;

constexpr float c1 = 3.7419202e-16f;      // first radiation constant, W m^2
constexpr float c2 = 0.014388489f;        // second radiation constant, m K
constexpr float sigma = 5.67e-8f;         // Stefan-Boltzmann constant, W m^-2 K^-4
constexpr float celsius0 = 273.15f;       // 0 degrees Celsius in kelvin

constexpr const char* emis_file = "emis.dat";

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

// ---------------------------------------------------------------- "cat.rt"

enum class name_word { none, leaf, soil, stem };

// The word a category name holds first: "leaf", "soil" or "stem", searched
// from character position 1 to 7 of the 10-character name field and at each
// position in that order ("leaf_soil" is a leaf, "soil_leaf" is not).
name_word first_word(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, name_word>, 3> words{
      {{"leaf", name_word::leaf}, {"soil", name_word::soil}, {"stem", name_word::stem}}};
  const std::string field = textio::padded(name, scenefiles::name_length);
  for (std::size_t p = 0; p < 7; ++p)
    for (const auto& [w, kind] : words)
      if (field.compare(p, w.size(), w) == 0) return kind;
  return name_word::none;
}

// The category map as this mode uses it.
struct categories {
  std::vector<std::int32_t> numbers;  // [i] category number of block i = 1..m ("cat.rt" record 1); [0] unused
  std::vector<std::int32_t> leaves;   // positions 1..m of the categories named as leaves, at most 30
  std::vector<std::int32_t> cats;     // [k] category of polygon k = 1..N; [0] unused
  std::vector<catmap::first_use> uses;  // the first polygon of each category, in polygon order
  std::int32_t rows = 0;              // rows of the per-category tables: the largest category named
};

// Step 1: reads "cat.rt"; its polygon count must be the run's. The
// per-category tables hold every category that "cat.rt" names (at most 99)
// and the maxcat of "optics.in", so that a block filed under a category, or a
// polygon of one, always has its row; a category without a block of
// "optics.in" or "tc.in" is named once both are read.
categories read_categories(std::int32_t maxpoly, std::int32_t maxcat) {
  const catmap::map map = catmap::read(true, maxpoly);
  categories c;
  c.numbers.assign(1, 0);
  c.numbers.insert(c.numbers.end(), map.listed.begin(), map.listed.end());
  for (std::int32_t i = 1; i <= map.mcat; ++i) {
    // "soil" and "stem" only keep a later "leaf" from counting
    if (first_word(map.name[at(i - 1)]) != name_word::leaf) continue;
    if (static_cast<std::int32_t>(c.leaves.size()) == max_leaf_kinds)
      fail::stop("cat.rt: more than " + std::to_string(max_leaf_kinds) + " leaf categories");
    c.leaves.push_back(i);
  }
  if (map.n != maxpoly)
    fail::stop("cat.rt: the polygon count " + std::to_string(map.n) + " differs from the " +
               std::to_string(maxpoly) + " polygons of poly.in");
  c.cats.assign(1, 0);
  c.cats.insert(c.cats.end(), map.cats.begin(), map.cats.end());
  c.uses = catmap::first_uses(map.cats, map.records);
  c.rows = std::max(maxcat, 0);
  for (const std::int32_t g : map.listed) c.rows = std::max(c.rows, g);
  for (const std::int32_t g : map.cats) c.rows = std::max(c.rows, g);
  return c;
}

// The categories of the "optics.cat" entries, entry i at [i - 1].
std::span<const std::int32_t> listed(const categories& c) { return std::span<const std::int32_t>(c.numbers).subspan(1); }

// Step 2: the leaf categories found.
void report_leaves(const categories& c) {
  console(list() << "There are" << static_cast<std::int32_t>(c.leaves.size()) << " kinds of leaf");
  // A18, <ileaf_kinds>i3
  textio::fixed r;
  r.A("Leaf CID includes:", 18);
  for (const std::int32_t i : c.leaves) r.I(i, 3);
  console(r);
}

// A block count of a per-category file: every block needs a number in the
// "cat.rt" list to be filed under.
void check_blocks(std::int32_t count, const categories& c, const std::string& file) {
  const auto listed = static_cast<std::int32_t>(c.numbers.size()) - 1;
  if (count < 0 || count > listed)
    fail::stop(file + ": the category count " + std::to_string(count) + " is out of range (0 to " +
               std::to_string(listed) + ", the categories listed in cat.rt)");
}

// ---------------------------------------------------------------- "tc.in"

using layer_row = std::array<float, max_layers + 1>;  // [l] layer l = 1..20; [0] unused

std::string temperature_what(std::int32_t l) { return "the temperature of layer " + std::to_string(l); }

// Where the rows of one block of "tc.in" were read.
struct temperature_block {
  std::int32_t cat = 0;  // category the block is filed under
  long sun_record = 0;   // record of its sunlit row (the last, when the row goes on into more)
  long shd_record = 0;   // record of its shaded row
};

struct temperatures {
  std::int32_t nlyr = 0;                  // number of layers
  std::vector<layer_row> sun;             // [c][l] sunlit temperature of category c in layer l, deg C
  std::vector<layer_row> shd;             // [c][l] shaded temperature, deg C
  std::vector<temperature_block> blocks;  // [i-1] block i = 1..m, in file order
};

// nlyr temperatures in one read into row l = 1..nlyr, times coef; returns
// the record they were read from.
long read_layer_row(textio::reader& rd, std::int32_t nlyr, float coef, layer_row& row) {
  rd.read() >> std::span<float>(row.data() + 1, at(nlyr));
  list echo;
  for (std::int32_t l = 1; l <= nlyr; ++l) {
    row[at(l)] = row[at(l)] * coef;
    echo << row[at(l)];
  }
  console(echo);
  // below absolute zero the exitance has no meaning
  for (std::int32_t l = 1; l <= nlyr; ++l)
    inrange::at_least(inrange::at(rd), row[at(l)], -celsius0, temperature_what(l));
  return rd.record_no();
}

// Every category of the scene's polygons has one of the m blocks of file
// (catmap::require_blocks): without one its polygons would emit at 0 C
// ("tc.in") or with emissivity 1 ("optics.in"), the values the tables start
// with. With spare_first, category 1 may go without, and the result says
// whether a polygon of it does.
bool require_blocks(const categories& c, std::int32_t m, const std::string& file, bool spare_first = false) {
  return catmap::require_blocks(file, m, listed(c), c.uses, spare_first);
}

// Step 3 on an existing "tc.in": the blocks filed under the "cat.rt" list.
temperatures read_temperatures(const categories& c) {
  textio::reader rd("tc.in");
  temperatures tc;
  std::int32_t m = 0;
  float coef = 0.0f;
  rd.read() >> m >> tc.nlyr >> coef;
  inrange::finite(inrange::at(rd), coef, "the scale factor");
  std::string title;
  rd.read().name(title, 80);
  list echo;
  echo << m << tc.nlyr << coef << textio::trim_right(title);
  for (std::size_t i = 1; i <= 4 && i < c.numbers.size(); ++i) echo << c.numbers[i];
  console(echo);
  // the layer count sizes the bound tables and divides the canopy height
  if (tc.nlyr < 1 || tc.nlyr > max_layers)
    fail::stop("tc.in: the layer count " + std::to_string(tc.nlyr) + " is out of range (1 to " +
               std::to_string(max_layers) + ")");
  check_blocks(m, c, "tc.in");
  tc.sun.assign(at(c.rows) + 1, layer_row{});
  tc.shd.assign(at(c.rows) + 1, layer_row{});
  for (std::int32_t i = 1; i <= m; ++i) {
    temperature_block b;
    b.cat = catmap::filed_category(listed(c), i, c.rows, "tc.in");
    scenefiles::read_block_name(rd);
    b.sun_record = read_layer_row(rd, tc.nlyr, coef, tc.sun[at(b.cat)]);
    b.shd_record = read_layer_row(rd, tc.nlyr, coef, tc.shd[at(b.cat)]);
    tc.blocks.push_back(b);
  }
  require_blocks(c, m, "tc.in");
  return tc;
}

// ---------------------------------------------------------------- "pcenter.dat"

// Step 4: the centres into pcenter and their heights into h[k], k = 1..n;
// returns n, the run's polygon count: "pcenter.dat" made for another count
// stops the run ("too many polygons" above it).
std::int32_t read_heights(state::sharedef& s, std::int32_t maxpoly, std::vector<float>& h) {
  const std::int32_t n = maxpoly;
  std::vector<float> c(3 * at(n));
  polyfiles::read_points(polyfiles::points::centres, n, c, "too many polygons");
  h.assign(at(n) + 1, 0.0f);
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::size_t i = 3 * at(k - 1);
    s.pcenter[at(k)] = {c[i], c[i + 1], c[i + 2]};
    h[at(k)] = c[i + 2];
  }
  return n;
}

// ---------------------------------------------------------------- "optics.in"

struct optics_tables {
  std::int32_t nb = 0;                       // number of bands
  std::vector<float> wl;                     // [b-1] wavelength of band b, nm
  std::vector<std::vector<float>> rho, tau;  // [c][b-1] of category c, times the file's factor
};

// Category 1 without a block of "optics.in" keeps, as fluxeq gives it, the
// optical values of the last polygon header of "poly.in" in bands 1 to 3 (0
// in later bands), checked as a block of "optics.in" is.
void take_header_optics(optics_tables& o, std::int32_t npoly) {
  textio::reader rd("poly.in");
  scenefiles::read_poly_head(rd);
  scenefiles::poly_header h;
  long header = 0;
  for (std::int32_t k = 1; k <= npoly; ++k) {
    h = scenefiles::read_poly_header(rd);
    header = rd.record_no();
    // the vertex count says how many records to pass over
    inrange::count(inrange::at(rd), h.nl, 3, 4, "the vertex count");
    for (std::int32_t v = 0; v < h.nl; ++v) {
      float x = 0.0f;
      rd.read() >> x;
    }
  }
  const auto used = at(std::min(o.nb, 3));
  const inrange::where w{"poly.in", header};
  inrange::optics(w, w, std::span<const float>(h.rho).first(used), std::span<const float>(h.tau).first(used),
                  " of polygon " + std::to_string(npoly), std::string(catmap::header_optics_remedy));
  for (std::size_t b = 0; b < used; ++b) {
    o.rho[1][b] = h.rho[b];
    o.tau[1][b] = h.tau[b];
  }
}

// Step 8: the bands and the blocks filed under the "cat.rt" list; every
// category of the polygons has its block, category 1 its header values.
optics_tables read_optics_tables(const categories& c, std::int32_t maxband, std::int32_t npoly) {
  say("reading rhos/taus for emsssivity from optics.in");
  textio::reader rd("optics.in");
  const scenefiles::optics_head head = scenefiles::read_optics_head(rd);
  optics_tables o;
  o.nb = head.nb;
  o.wl = scenefiles::read_optics_bands(rd, head.nb).wl;
  if (head.nb > maxband) fail::stop("nb exceeds maxband!!");
  check_blocks(head.mcat, c, "optics.in");
  o.rho.assign(at(c.rows) + 1, std::vector<float>(at(o.nb), 0.0f));
  o.tau.assign(at(c.rows) + 1, std::vector<float>(at(o.nb), 0.0f));
  for (std::int32_t i = 1; i <= head.mcat; ++i) {
    const std::int32_t g = catmap::filed_category(listed(c), i, c.rows, "optics.in");
    scenefiles::optics_block b = scenefiles::read_optics_block(rd, head.nb, head.coef);
    o.rho[at(g)] = std::move(b.rho);
    o.tau[at(g)] = std::move(b.tau);
  }
  if (require_blocks(c, head.mcat, "optics.in", true)) take_header_optics(o, npoly);
  say("done");
  return o;
}

// Every temperature of "tc.in" gives in every band an emission finite in
// single precision. Checked at emissivity 1, the largest: a smaller one
// cannot make it larger, and the file is never written with a value that
// is not a number.
void check_emission_range(const temperatures& tc, const optics_tables& o) {
  for (const temperature_block& b : tc.blocks)
    for (const auto& [row, record] :
         {std::pair{&tc.sun[at(b.cat)], b.sun_record}, std::pair{&tc.shd[at(b.cat)], b.shd_record}})
      for (std::int32_t l = 1; l <= tc.nlyr; ++l)
        for (std::int32_t band = 1; band <= o.nb; ++band) {
          const float wl = o.wl[at(band - 1)];
          if (std::isfinite(exitance(wl, 1.0f, (*row)[at(l)] + celsius0))) continue;
          fail::stop("tc.in: " + temperature_what(l) + " " + textio::shortest((*row)[at(l)]) + " in record " +
                     std::to_string(record) + " is out of range (its emission in band " +
                     std::to_string(band) + " of optics.in, wavelength " + textio::shortest(wl) +
                     ", is not finite in single precision)");
        }
}

// ---------------------------------------------------------------- "darea.dat"

// Step 9: the lit fraction (third value) of facets 1..2n into darea.
void read_lit_fractions(state::sharedef& s, std::int32_t n) {
  textio::reader rd(darea::file_name);
  for (int r = 1; r <= 4; ++r) rd.skip_record();
  for (std::int32_t j = 1; j <= 2 * n; ++j) s.darea[at(j)] = darea::read_facet(rd).lit;
}

// ---------------------------------------------------------------- "emis.dat"

// Emission of polygons 1..n in bands 1..nb: value of polygon k in band b at
// [(k-1) nb + b-1].
struct emission {
  std::int32_t n = 0;
  std::int32_t nb = 0;
  std::vector<float> lit;  // sunlit part
  std::vector<float> shd;  // shaded part
  float lit_at(std::int32_t k, std::int32_t b) const { return lit[at((k - 1) * nb + b - 1)]; }
  float shd_at(std::int32_t k, std::int32_t b) const { return shd[at((k - 1) * nb + b - 1)]; }
};

// Step 11: the whole file under a scratch name, then renamed over "emis.dat",
// so a run that fails on the way leaves no file that looks complete.
void write_emis(const emission& em) {
  const std::string emis_part = fileops::part_name(emis_file);
  {
    textio::writer w(emis_part);
    w.record(list() << "number of polygons is");
    w.record(list() << em.n);
    w.record(list() << "Thermal Flux density(W/m2):");
    w.record(list() << "facet, lit (band 1->   " << em.nb << "), shd (band 1->   " << em.nb << ")");
    // i10, 2x, <2*nb>e16.8: facet n + k repeats polygon k
    for (std::int32_t j = 1; j <= 2 * em.n; ++j) {
      const std::int32_t k = j <= em.n ? j : j - em.n;
      textio::fixed r;
      r.I(j, 10).X(2);
      for (std::int32_t b = 1; b <= em.nb; ++b) r.E(em.lit_at(k, b), 16, 8);
      for (std::int32_t b = 1; b <= em.nb; ++b) r.E(em.shd_at(k, b), 16, 8);
      w.record(r);
    }
    w.close();
  }
  std::error_code ec;
  std::filesystem::rename(emis_part, emis_file, ec);
  if (ec)
    fail::unchecked({"Error: cannot rename \"" + emis_part + "\" to \"" + emis_file + "\"", ec.message()});
}

}  // namespace

float exitance(float wl, float e, float tk) {
  // solar band
  if (!chain::thermal_band(wl)) return 0.0f;
  // broad thermal band
  if (wl < 0.0f) return tk * tk * tk * tk * (e * sigma);
  // Planck's law per micrometre at the band's wavelength in metres
  const float lam = 1e-9f * wl;
  const float planck = 1e-6f * (e * c1) / (lam * lam * lam * lam * lam);
  return planck / (-1.0f + std::exp(c2 / (lam * tk)));
}

layering divide_layers(float h_lo, float h_hi, std::int32_t nlyr) {
  layering ly;
  ly.nlyr = nlyr;
  ly.t = (h_hi - h_lo) / static_cast<float>(nlyr);
  // upper bound of layer 1 is h_hi; each bound lies one thickness below the one above
  float upper = h_hi;
  for (std::int32_t i = 2; i <= nlyr; ++i) upper = upper - ly.t;
  ly.h_ref = nlyr == 1 ? h_lo : upper - ly.t;
  return ly;
}

std::int32_t layer_of(const layering& ly, float h) {
  // all heights equal: one layer
  if (!(ly.t > 0.0f)) return 1;
  const float q = (h - ly.h_ref) / ly.t;
  // at or above the top bound: layer 1
  if (!(q < static_cast<float>(ly.nlyr))) return 1;
  // a full thickness below the reference height, which the rounding of the
  // stepped bounds can leave above the lowest centre: the bottom layer
  if (q <= -1.0f) return ly.nlyr;
  return ly.nlyr - static_cast<std::int32_t>(q);
}

void getemis(state::sharedef& s, std::int32_t maxpoly) {
  const std::int32_t maxcat = s.maxcat;

  // The files of earlier runs that this mode reads are never rebuilt here:
  // each must be at least as new as the files it is made from, checked at
  // once ("pcenter.dat" and "darea.dat" are read only with "tc.in").
  // With "tc.in" the inputs of "emis.dat" must not be dated in the future either.
  std::vector<std::string> earlier{catmap::file_name};
  std::vector<std::string> written;
  if (textio::reader::exists(std::string(chain::temperatures))) {
    earlier.insert(earlier.end(), {"pcenter.dat", "darea.dat"});
    written.emplace_back("emis.dat");
  }
  chain::require_current(earlier, "poly.in", written);

  // 1-2: category map and leaf categories
  const categories cat = read_categories(maxpoly, maxcat);
  report_leaves(cat);

  // 3: temperatures; without them no emission, and an earlier "emis.dat"
  // (whose temperatures are gone) is for the user to remove
  if (!textio::reader::exists(std::string(chain::temperatures))) {
    say("TC.IN does not exist, stop calculating.");
    fail::stop(textio::reader::exists("emis.dat")
                   ? chain::temperatures_gone_line("emis.dat")
                   : "no emission without tc.in: write it (docs/inputs.md), or solve without emission");
  }
  const temperatures tc = read_temperatures(cat);

  // 4-5: heights, lowest and highest
  std::vector<float> h;
  const std::int32_t n = read_heights(s, maxpoly, h);
  say("Sorting the polygon from top to down..");
  std::vector<float> sorted(h.begin() + 1, h.end());
  math::sort(s.indx.data() + 1, sorted.data(), n, n);
  const float h_lo = sorted.front();
  const float h_hi = sorted.back();

  // 6-7: layers
  console(list() << "Dividinging the Canopy to layers " << tc.nlyr);
  const layering ly = divide_layers(h_lo, h_hi, tc.nlyr);

  // 8-9: optical properties, lit fractions; the temperatures checked against the bands
  const optics_tables op = read_optics_tables(cat, s.maxband, maxpoly);
  check_emission_range(tc, op);
  read_lit_fractions(s, n);

  // 10: emission of every polygon and band
  emission em;
  em.n = n;
  em.nb = op.nb;
  const std::string sized = " (" + std::to_string(op.nb) + " bands of \"optics.in\" for each of the " +
                            std::to_string(n) + " polygons of \"pcenter.dat\")";
  foundation::zero_filled(em.lit, std::int64_t{n} * op.nb, "the sunlit emission" + sized);
  foundation::zero_filled(em.shd, std::int64_t{n} * op.nb, "the shaded emission" + sized);
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t g = cat.cats[at(k)];
    const std::int32_t l = layer_of(ly, h[at(k)]);
    const float t_sun = tc.sun[at(g)][at(l)] + celsius0;
    const float t_shd = tc.shd[at(g)][at(l)] + celsius0;
    for (std::int32_t b = 1; b <= op.nb; ++b) {
      const float e = 1.0f - op.rho[at(g)][at(b - 1)] - op.tau[at(g)][at(b - 1)];
      const std::size_t i = at((k - 1) * op.nb + b - 1);
      em.lit[i] = exitance(op.wl[at(b - 1)], e, t_sun);
      em.shd[i] = exitance(op.wl[at(b - 1)], e, t_shd);
    }
  }

  // 11-12: the file
  write_emis(em);
  say("self-emission (sunlit/shaded) stored in \"emis.dat\" ");
}

}  // namespace scanopy
