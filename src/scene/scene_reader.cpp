// Scene reader and categories. Routines: `getpol`.

#include "scene/scene_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chain/category_map.hpp"
#include "chain/chain_age.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "scene/scene_files.hpp"

namespace scene {

namespace {

using textio::say;

using optics3 = std::array<float, 3>;  // one optical value in each compared band

// Reference optics of the categories made so far (0-based by category - 1).
struct category_refs {
  std::vector<optics3> rho;
  std::vector<optics3> tau;
  std::vector<std::int32_t> first;  // polygon whose values made the category
  std::vector<long> record;         // record of that polygon's header
  std::int32_t count() const { return static_cast<std::int32_t>(rho.size()); }
  // First category whose reference optics agree with (r, t) in nbp bands; 0 when none.
  std::int32_t match(int nbp, const optics3& r, const optics3& t) const {
    for (std::int32_t c = 1; c <= count(); ++c) {
      const auto ci = static_cast<std::size_t>(c - 1);
      if (math::isgn(nbp, r.data(), rho[ci].data(), t.data(), tau[ci].data()) == 1) return c;
    }
    return 0;
  }
};

// Shoot parameters: defaults in every row, then the blocks of "shoot.in".
void read_shoots(state::sharedef& s) {
  s.pshoot.assign(static_cast<std::size_t>(std::max(s.maxcat, 0)) + 1, std::array<float, 6>{0, 1, 8, 6, 45, 123});
  s.pshoot[0] = {};
  if (!textio::reader::exists("shoot.in")) {
    say("  >>W A N R I N G: shoot.in missing");
    say("  >>default values applied for all canopies");
    return;
  }
  textio::reader rd("shoot.in");
  std::int32_t nf = 0, nw = 0;
  rd.read() >> nf >> nw;
  if (nf > s.maxcat)
    fail::stop("shoot.in: " + std::to_string(nf) + " blocks, more than the " + std::to_string(s.maxcat) +
               " categories of optics.in");
  if (nw > 5) fail::stop("shoot.in: " + std::to_string(nw) + " values per block, at most 5 are held");
  scenefiles::read_title(rd);
  for (std::int32_t i = 1; i <= nf; ++i) {
    const std::string name = scenefiles::read_block_name(rd);
    say("  >>" + std::string(textio::trim_right(name)));
    auto st = rd.read();
    for (std::int32_t j = 1; j <= nw; ++j) st >> s.pshoot[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  }
}

// What "cat. # not match!!" leaves unsaid: the count of "optics.cat" and the
// polygons whose optical values made each category, so that a polygon whose
// values were meant to match another set can be found.
std::string count_mismatch(const textio::reader& rd, std::int32_t nf, const category_refs& refs,
                           const std::string& scene) {
  const std::int32_t mcat = refs.count();
  std::vector<std::string> first;
  for (std::int32_t c = 1; c <= mcat; ++c) {
    const auto ci = static_cast<std::size_t>(c - 1);
    first.push_back("polygon " + std::to_string(refs.first[ci]) + " (record " + std::to_string(refs.record[ci]) +
                    ")");
  }
  return rd.name() + " record " + std::to_string(rd.record_no()) + " counts " + std::to_string(nf) +
         (nf == 1 ? " entry" : " entries") + ", but the polygon headers of " + scene + " hold " +
         std::to_string(mcat) + (mcat == 1 ? " set" : " sets") + " of optical values, first seen at " +
         textio::joined(first) +
         ": give optics.cat one entry for each set, or correct the values of a polygon that should share a "
         "set";
}

// Names the established categories from "optics.cat" and returns the
// category that each entry matched (idxcat, 0-based by entry - 1).
std::vector<std::int32_t> name_categories(const category_refs& refs, int nbp, std::vector<std::string>& names,
                                          const std::string& scene) {
  const std::int32_t mcat = refs.count();
  textio::reader rd("optics.cat");
  std::int32_t nf = 0, nw = 0;
  float coef = 0.0f;
  rd.read() >> nf >> nw >> coef;
  if (nf != mcat) fail::stop("cat. # not match!!\n" + count_mismatch(rd, nf, refs, scene));
  inrange::finite(inrange::at(rd), coef, "the scale factor");
  scenefiles::read_title(rd);
  std::vector<std::int32_t> entry_cat;
  for (std::int32_t i = 1; i <= mcat; ++i) {
    const std::string name = scenefiles::read_block_name(rd);
    say("    >>" + std::string(textio::trim_right(name)));
    optics3 r{}, t{};
    {
      auto st = rd.read();
      for (int b = 0; b < nbp; ++b) st >> r[static_cast<std::size_t>(b)];
    }
    const inrange::where r_at = inrange::at(rd);
    {
      auto st = rd.read();
      for (int b = 0; b < nbp; ++b) st >> t[static_cast<std::size_t>(b)];
    }
    // compared with the values of "poly.in", which may be written in percent
    for (int b = 0; b < nbp; ++b) {
      r[static_cast<std::size_t>(b)] = r[static_cast<std::size_t>(b)] * coef;
      t[static_cast<std::size_t>(b)] = t[static_cast<std::size_t>(b)] * coef;
      inrange::finite(r_at, r[static_cast<std::size_t>(b)], "a reflectance");
      inrange::finite(inrange::at(rd), t[static_cast<std::size_t>(b)], "a transmittance");
    }
    const std::int32_t c = refs.match(nbp, r, t);
    if (c == 0) fail::stop("cannot find proper cat. in optics.cat!");
    names[static_cast<std::size_t>(c - 1)] = name;
    entry_cat.push_back(c);
  }
  return entry_cat;
}

// Leaf angle distributions: the blocks of "leaf_lad.in" filed by idxcat, or
// the spherical default.
void read_leaf_angles(state::sharedef& s) {
  if (!textio::reader::exists("leaf_lad.in")) {
    say("  >>W A N R I N G: leaf_lad.in missing");
    say("  >>Sphere LAD distribution used");
    // sin of the class angle, with the factor 0.017453 per degree; not normalised
    const std::int32_t ncat = std::min(s.maxcat, scenefiles::lad_categories);
    for (std::int32_t c = 1; c <= ncat; ++c)
      for (int j = 1; j <= scenefiles::lad_classes; ++j)
        s.plad[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)] =
            std::sin(static_cast<float>(92 - 5 * j) * 0.017453f);
    return;
  }
  say("  >>reading leaf_lad.in for LAD");
  textio::reader rd("leaf_lad.in");
  const scenefiles::lad_head h = scenefiles::read_lad_head(rd);
  if (h.nw != scenefiles::lad_classes) fail::stop("angle number must be 18 in leaf_lad.in");
  scenefiles::read_title(rd);
  for (std::int32_t i = 1; i <= s.maxcat; ++i) {
    const std::string name = scenefiles::read_block_name(rd);
    textio::console(textio::list() << "  >>" << i << textio::trim_right(name));
    const auto freq = scenefiles::read_lad_freq(rd, h.coef);
    const auto c = static_cast<std::size_t>(
        catmap::filed_category(std::span<const std::int32_t>(s.idxcat).subspan(1), i, scenefiles::lad_categories,
                               "leaf_lad.in"));
    float sum = 0.0f, weighted = 0.0f;
    for (int j = 1; j <= scenefiles::lad_classes; ++j) {
      const float f = freq[static_cast<std::size_t>(j - 1)];
      s.plad[c][static_cast<std::size_t>(j)] = f;
      weighted = weighted + static_cast<float>(90 - 5 * j) * f;
      sum = sum + f;
    }
    // mean leaf angle, degrees; a block of zero frequencies has none
    s.mla[c] = sum != 0.0f ? weighted / sum : 0.0f;
  }
}

// The box of the scene keeps a centre and a span whose square is finite in
// single precision (math::box_finite): the pixel mapping divides the picture
// by the radius about the centre.
bool extent_finite(const std::array<float, 4>& vmin, const std::array<float, 4>& vmax) {
  return math::box_finite(vmin.data(), vmax.data());
}

constexpr std::string_view extent_range = math::box_range;

// The vertex that took the box beyond single precision: its coordinate along
// the axis whose centre or span overflowed, among the axes along which this
// vertex moved the box (moved).
[[noreturn]] void refuse_vertex(const textio::reader& rd, std::int32_t k, const std::array<float, 3>& p,
                                const std::array<bool, 3>& moved, const std::array<float, 4>& vmin,
                                const std::array<float, 4>& vmax) {
  std::size_t axis = 0;
  float widest = -1.0f;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!moved[i]) continue;
    const float span = vmax[i] - vmin[i];
    const float w =
        std::isfinite(0.5f * (vmin[i] + vmax[i])) ? std::fabs(span) : std::numeric_limits<float>::infinity();
    if (w > widest) {
      widest = w;
      axis = i;
    }
  }
  fail::stop(rd.name() + ": a vertex coordinate " + textio::shortest(p[axis]) + " of polygon " +
             std::to_string(k) + " in record " + std::to_string(rd.record_no()) + " is out of range (" +
             std::string(extent_range) + ")");
}

// A layer height that raised the top of the box beyond single precision.
[[noreturn]] void refuse_layer_top(const std::string& file, std::int32_t k, long header, float ph, float z) {
  fail::stop(file + ": the layer height " + textio::shortest(ph) + " of polygon " + std::to_string(k) +
             " in record " + std::to_string(header) +
             " is out of range (the top of its layer, this height above z " + textio::shortest(z) +
             ", counts in the scene: " + std::string(extent_range) + ")");
}

// Records after polygon n, the last that record 3 of the scene file counts,
// would never be read: a polygon appended without raising the count is lost.
// Only blank records may follow, and an end-of-file mark (Ctrl-Z), which
// some editors leave at the end of a file, as the last of them.
void refuse_records_after(textio::reader& rd, std::int32_t n) {
  while (!rd.at_end()) {
    const std::string record = rd.take_record();
    if (record.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (textio::end_of_file_mark(record) && rd.only_blank_left()) return;
    fail::stop(
        rd.name() + ": record " + std::to_string(rd.record_no()) + " follows polygon " + std::to_string(n) +
        ", the last that record 3 counts, and is not blank (raise the count of record 3, or remove the "
        "record)");
  }
}

}  // namespace

void getpol(state::sharedef& s, const std::string& fname, std::int32_t& jj, std::int32_t& npoly, float& dx,
            float& dy, std::int32_t maxpoint, std::array<float, 4>& vmin, std::array<float, 4>& vmax) {
  // 1-2: categories from "cat.rt", or established in this call
  say("  >>checking if cat.rt exists ...");
  // a map older than a file it is made from belongs to an earlier scene; one
  // dated in the future would hide every later edit of its sources
  const std::string newer =
      textio::reader::exists(catmap::file_name) ? chain::remake_reason(catmap::file_name, fname) : std::string();
  const bool establish = !textio::reader::exists(catmap::file_name) || !newer.empty();
  int nbp = 0;  // compared bands, min(nb, 3)
  catmap::map stored;
  if (establish) {
    if (newer.empty()) {
      say("  >>cat.rt not found,establish it for each poly...");
    } else {
      say("  >>cat.rt is " + newer + ", establish it again for each poly...");
      if (!textio::reader::exists("optics.cat"))
        fail::stop(
            "cat.rt is " + newer +
            " and cannot be established again without optics.cat (a cat.rt written after its inputs is "
            "used as it stands)");
      // the new map replaces the old one whole once it is written; a run that
      // stops before leaves the old one, still older than its inputs
    }
    textio::reader rd("optics.in");
    nbp = std::min(scenefiles::read_optics_head(rd).nb, 3);
  } else {
    textio::console(textio::list() << "  >>cat.rt found, read cats from " << "\"cat.rt\"" << "...");
    // the soil categories would serve only a soil-extension step that no run
    // takes: the names are not kept here
    stored = catmap::read(false, npoly);
    for (std::int32_t i = 1; i <= stored.mcat; ++i)
      s.idxcat[static_cast<std::size_t>(i)] = stored.listed[static_cast<std::size_t>(i - 1)];
    npoly = stored.n;
  }

  // 3: the scene file's head records
  textio::console(textio::list() << "  >>reading polygon vertices from " << "\"" + textio::escaped(textio::padded(fname, 15)) + "\"");
  textio::reader rd(fname);
  const scenefiles::poly_head head = scenefiles::read_poly_head(rd);
  textio::console(textio::list() << "  >>number of polygons will be " << head.n);

  // 4: the polygon count is the only check of "cat.rt" against the scene
  if (!establish && stored.n != head.n) fail::stop("# of polygon not match between cat.rt and poly.in!!");
  const std::int32_t held = static_cast<std::int32_t>(s.plai.size()) - 1;
  if (npoly > held)
    fail::stop(fname + ": " + std::to_string(npoly) + " polygons, more than the " + std::to_string(held) +
               " the run was sized for");
  if (!establish)
    for (std::int32_t k = 1; k <= npoly; ++k)
      s.fsign[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(stored.cats[static_cast<std::size_t>(k - 1)]);

  // 5-6: polygons and vertices
  category_refs refs;
  jj = 0;
  for (std::int32_t k = 1; k <= npoly; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const scenefiles::poly_header h = scenefiles::read_poly_header(rd);
    const long header = rd.record_no();
    if (h.nl < 3 || h.nl > 4) {
      textio::console(textio::list() << "  >>ipol=" << k);
      fail::stop("invalid number of vertices\n" + rd.name() + ": polygon " + std::to_string(k) +
                 " in record " + std::to_string(header) + " has " + std::to_string(h.nl) +
                 " vertices (3 or 4 expected): cut it into triangles and quadrilaterals, each with a header "
                 "record and its 3 or 4 vertex records");
    }
    if (!state::solid_lai(h.plai)) s.ishole = 1;
    if (establish) {
      // the lowest-numbered category that agrees; else a new one with these optics
      std::int32_t c = refs.match(nbp, h.rho, h.tau);
      if (c == 0) {
        c = refs.count() + 1;
        if (c > max_established) fail::stop("cat # >10- increasing maxcat!!");
        refs.rho.push_back(h.rho);
        refs.tau.push_back(h.tau);
        refs.first.push_back(k);
        refs.record.push_back(header);
      }
      s.fsign[kk] = static_cast<std::int8_t>(c);
    }
    s.visib[kk] = static_cast<char>(h.ivis);
    s.plai[kk] = h.plai;
    s.ilad[kk] = h.ilad;
    s.pr[kk] = h.pr;
    s.ph[kk] = h.ph;
    s.plsize[kk] = h.plsize;
    s.plthick[kk] = h.plthick;
    for (std::int32_t l = 1; l <= h.nl; ++l) {
      ++jj;
      if (jj > maxpoint) fail::stop("getpol: too many vertices");
      const auto p = scenefiles::read_vertex(rd);
      const auto slot = static_cast<std::size_t>(jj);
      s.za[slot] = p;
      s.zpoint[slot] = jj;
      std::array<bool, 3> moved{};
      for (std::size_t i = 0; i < 3; ++i) {
        moved[i] = p[i] < vmin[i] || p[i] > vmax[i];
        if (p[i] < vmin[i]) vmin[i] = p[i];
        if (p[i] > vmax[i]) vmax[i] = p[i];
      }
      if (!extent_finite(vmin, vmax)) refuse_vertex(rd, k, p, moved, vmin, vmax);
      if (h.ph > 0.0f && p[2] + h.ph > vmax[2]) {
        vmax[2] = p[2] + h.ph;
        if (!extent_finite(vmin, vmax)) refuse_layer_top(rd.name(), k, header, h.ph, p[2]);
      }
    }
    s.nlist[static_cast<std::size_t>(jj)] = h.nl;
  }
  refuse_records_after(rd, npoly);

  // 7: the extents of the file give way to those of the vertices
  dx = vmax[0] - vmin[0];
  dy = vmax[1] - vmin[1];

  // 8
  read_shoots(s);

  // 9: name the established categories and write "cat.rt"
  if (establish) {
    const std::int32_t mcat = refs.count();
    if (mcat > s.maxcat) say("  >>Warning: mcat>MAXCAT!!");
    textio::console(textio::list() << "  >>" << mcat << " cats established");
    // a category that no entry names (two entries matched one category) is written as "unnamed"
    std::vector<std::string> names(static_cast<std::size_t>(mcat), "unnamed");
    const std::vector<std::int32_t> entry_cat = name_categories(refs, nbp, names, fname);
    for (std::int32_t i = 1; i <= mcat; ++i)
      s.idxcat[static_cast<std::size_t>(i)] = entry_cat[static_cast<std::size_t>(i - 1)];
    std::vector<std::int32_t> cats;
    for (std::int32_t k = 1; k <= npoly; ++k) cats.push_back(s.fsign[static_cast<std::size_t>(k)]);
    scenefiles::write_category_map(catmap::file_name, entry_cat, names, refs.rho, refs.tau, nbp, cats);
    say("    >>the order, cat.name, rhos/taus & fsign          of each poly stored in cat.rt");
  }

  // 10
  read_leaf_angles(s);
}

}  // namespace scene
