// Base mode: the base-scene tables of every porous category. Routines: `create_basescenes`.

#include "scanopy/base_mode.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/file_ops.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/base_tables.hpp"
#include "porous/elements.hpp"
#include "porous/gfunction.hpp"
#include "porous/subleaf_classify.hpp"
#include "porous/sunlit_fractions.hpp"
#include "raster/picture_files.hpp"
#include "raster/polygon_entry.hpp"
#include "state/view_transform.hpp"
#include "viewfactors/projection.hpp"

namespace scanopy {

namespace {

using state::point3;

// Directions of the view file, radians.
struct view_list {
  std::vector<float> zenith;
  std::vector<float> azimuth;
};

view_list read_view_directions(const state::sharedef& s) {
  const std::string name(textio::trim_right(s.viewfile));
  textio::reader rd(name);
  rd.read().skip_value();  // record 1: read, not used here
  std::int32_t nnview = 0;
  rd.read() >> nnview;
  if (nnview < 0 || nnview > base_max_directions)
    fail::stop(name + ": " + std::to_string(nnview) + " view directions, the base mode takes 0 to " +
               std::to_string(base_max_directions));
  textio::console(textio::list() << "view directions:" << nnview);
  view_list v;
  for (std::int32_t d = 0; d < nnview; ++d) {
    float zen = 0.0f, azim = 0.0f;
    rd.read() >> zen >> azim;
    inrange::finite(inrange::at(rd), zen, "a view zenith");
    inrange::finite(inrange::at(rd), azim, "a view azimuth");
    v.zenith.push_back(math::rad(zen));
    v.azimuth.push_back(math::rad(azim));
  }
  return v;
}

// The polygon count of "poly.in" record 3, which must be the prepared scene's.
void check_poly_count(std::int32_t npoly) {
  textio::reader rd("poly.in");
  float dx = 0.0f, dy = 0.0f;
  std::int32_t n = 0;
  rd.read() >> dx;
  rd.read() >> dy;
  rd.read() >> n;
  textio::console(textio::list() << "number of polygons will be " << n);
  if (n != npoly)
    fail::stop("poly.in: " + std::to_string(n) + " polygons, but the prepared scene holds " +
               std::to_string(npoly));
}

// Polygon p becomes the standard layer: corners (0, 0, 0), (1, 0, 0),
// (1, 1, 0) and, with four corners, (0, 1, 0), 0.2 m high; its normal, area
// and centre follow the new corners, so the sub-leaves of the layer carry
// the category's leaf area index whatever the tilt of the original polygon.
void make_layer(state::sharedef& s, std::int32_t p) {
  static constexpr std::array<point3, 4> square{
      {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}};
  const std::int32_t nl = std::min(s.nlist[s.ind[p]], std::int32_t{4});
  const std::int32_t base = s.ind[p] - nl;
  point3 centre{};
  for (std::int32_t l = 1; l <= nl; ++l) {
    const point3& c = square[static_cast<std::size_t>(l - 1)];
    s.za[s.zpoint[base + l]] = c;
    for (std::size_t m = 0; m < 3; ++m) centre[m] += c[m];
  }
  for (float& c : centre) c /= static_cast<float>(nl);
  s.ph[p] = 0.2f;
  s.pr[p] = 1.0f;
  s.pnorm[p] = {0.0f, 0.0f, 1.0f};
  s.psize[p] = nl == 4 ? 1.0f : 0.5f;
  s.pcenter[p] = centre;
}

// The porous polygons that give a category its layer: a leaf area index
// above 0.1 and a height.
bool gives_layer(const state::sharedef& s, std::int32_t p) { return s.plai[p] > 0.1f && s.ph[p] > 1e-5f; }

// The polygon whose layer stands for each category, in polygon order: the
// first of the category that gives a layer. Every polygon that gives one
// must be of a category 1 to 99, which names its table.
std::vector<std::int32_t> layer_polygons(const state::sharedef& s, std::int32_t n) {
  std::array<bool, 100> taken{};
  std::vector<std::int32_t> layers;
  for (std::int32_t p = 1; p <= n; ++p) {
    if (!gives_layer(s, p)) continue;
    const std::int32_t g = s.fsign[p];
    if (g < 1 || g > 99)
      fail::stop("base mode: polygon " + std::to_string(p) + " has category " + std::to_string(g) +
                 ", outside 1..99");
    if (taken[static_cast<std::size_t>(g)]) continue;
    taken[static_cast<std::size_t>(g)] = true;
    layers.push_back(p);
  }
  return layers;
}

// Polygon p made the standard layer and drawn alone, from above the layer's
// centre at the scale that fits it in the picture, with neither gap option.
void draw_alone(state::sharedef& s, std::int32_t p) {
  s.polyidtodraw = p;
  make_layer(s, p);
  s.xvw = {0.5f, 0.5f, 0.1f};
  const float ax = 0.5f * (static_cast<float>(s.mxpic) - 2.0f) / 0.8f;
  const float ay = 0.5f * (static_cast<float>(s.mypic) - 2.0f) / 0.8f;
  s.scalea = s.scaleb = ax < ay ? ax : ay;
  s.offa = 0.5f * static_cast<float>(s.mxpic);
  s.offb = 0.5f * static_cast<float>(s.mypic);
  s.usegap = s.mustgap = false;
}

// The sub-leaves of every layer listed once, set up as the drawing sets it
// up, before the run writes its first file: a layer whose sub-leaves find no
// place stops the run here. What the set-up changes is put back.
void check_layers(state::sharedef& s, std::span<const std::int32_t> layers) {
  const std::vector<point3> za = s.za, pnorm = s.pnorm, pcenter = s.pcenter;
  const std::vector<float> ph = s.ph, pr = s.pr, psize = s.psize;
  const point3 xvw = s.xvw;
  const float scalea = s.scalea, scaleb = s.scaleb, offa = s.offa, offb = s.offb;
  const std::int32_t alone = s.polyidtodraw;
  const bool gap = s.usegap, gapall = s.mustgap;
  auto list = std::make_unique<porous::element_list>();
  for (const std::int32_t p : layers) {
    draw_alone(s, p);
    porous::check_porous_leaf(s, p, *list);
  }
  s.za = za;
  s.pnorm = pnorm;
  s.pcenter = pcenter;
  s.ph = ph;
  s.pr = pr;
  s.psize = psize;
  s.xvw = xvw;
  s.scalea = scalea;
  s.scaleb = scaleb;
  s.offa = offa;
  s.offb = offb;
  s.polyidtodraw = alone;
  s.usegap = gap;
  s.mustgap = gapall;
}

// The sub-leaf marks of "subview.dat" for the n polygons, read whole before
// the run writes its first file, so that a damaged file stops it with the
// files of an earlier run as they were. The run never writes into the file,
// so every direction uses this one reading; an absent file marks nothing.
// Only a run that classifies a view (a layer drawn, a direction) reads it.
porous::subview_table read_marks(const state::sharedef& s, std::int32_t n, std::int32_t nnview) {
  porous::subview_table marks;
  bool drawn = false;
  for (std::int32_t p = 1; p <= n && !drawn; ++p) drawn = gives_layer(s, p);
  if (drawn && nnview > 0 && textio::reader::exists(porous::subview_file)) {
    porous::read_subview(marks, s.nmaxnumleaf, n);
    return marks;
  }
  marks.rows = s.nmaxnumleaf;
  marks.cols = drawn && nnview > 0 ? n : 0;
  marks.v.assign(static_cast<std::size_t>(marks.rows) * static_cast<std::size_t>(marks.cols), 0);
  return marks;
}

// The tables of earlier base runs of the categories that no layer of this
// run is of (the crowns of an earlier scene, or crowns since made solid or
// flat): the reflectance run would take them for this scene's.
std::vector<std::string> earlier_tables(const state::sharedef& s, std::span<const std::int32_t> layers) {
  std::array<bool, 100> drawn{};
  for (const std::int32_t p : layers) drawn[static_cast<std::size_t>(s.fsign[p])] = true;
  std::vector<std::string> found;
  for (std::int32_t g = 1; g <= 99; ++g)
    if (!drawn[static_cast<std::size_t>(g)] && textio::reader::exists(porous::table_name(g)))
      found.push_back(porous::table_name(g));
  return found;
}

// Creates "LAD.out" empty when absent; an existing one stays as it is (a
// directory of that name stops the run, naming it).
void touch_lad_out() {
  if (textio::reader::exists("LAD.out")) return;
  std::ofstream out("LAD.out", std::ios::binary | std::ios::app);
  if (!out) fail::unchecked({"? cannot create \"LAD.out\""});
}

}  // namespace

porous::basescene_row base_row(float zen_deg, float azim_deg, std::int32_t up, std::int32_t down,
                               std::int64_t shaded, float s1, float s2) {
  porous::basescene_row row;
  row.zen = zen_deg;
  row.azim = azim_deg;
  const std::int64_t t = static_cast<std::int64_t>(up) + down + shaded;
  if (t > 0) {
    const auto tt = static_cast<float>(t);
    row.v = {static_cast<float>(up) / tt, static_cast<float>(down) / tt, static_cast<float>(shaded) / tt, s1,
             s2};
  } else {
    // the layer shows no pixel: no information, as for a missing table
    row.v = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  }
  return row;
}

void create_basescenes(state::sharedef& s, std::int32_t npoly) {
  const std::int32_t n = npoly;
  // the crowns listed once as the reflectance run that reads the tables
  // draws them, in the scene with their texture discs: a clumping value
  // that leaves a sub-leaf no place there stops this run as it stops that one
  raster::check_element_lists(s, n, {.pictures = true, .scale = s.scalea});
  s.nmaxnumleaf = 2000;
  float xhs[3], yhs[3], zhs[3];
  viewing::view2(math::rad(s.theta_sun), math::rad(s.phi_sun), xhs, yhs, zhs);

  // every input is read and checked before the first file is written
  const view_list views = read_view_directions(s);
  const auto nnview = static_cast<std::int32_t>(views.zenith.size());
  check_poly_count(n);
  const porous::subview_table fsubview = read_marks(s, n, nnview);
  const std::vector<std::int32_t> layers = layer_polygons(s, n);
  check_layers(s, layers);
  const std::vector<std::string> earlier = earlier_tables(s, layers);
  touch_lad_out();
  // the tables made here are all the run leaves
  for (const std::string& table : earlier) fileops::remove(table);

  // per-sub-leaf tables, made when the first category is drawn
  state::real_table fsubarea;
  std::vector<std::int16_t> nnleaf;
  auto list = std::make_unique<porous::element_list>();
  const std::size_t image = state::image_size(s.mxpic, s.mypic);

  for (const std::int32_t p : layers) {
    const std::int32_t g = s.fsign[p];

    // the standard layer of category g, drawn alone
    draw_alone(s, p);
    const viewfactors::pixel_map map{s.scalea, s.offa, s.scaleb, s.offb};

    std::int32_t nl = 0, num_leaf = 0;
    float flen = 0.0f, fwd = 0.0f;
    porous::list_porous_leaf(s, nl, p, flen, fwd, num_leaf, *list);

    std::fill_n(s.irea.begin() + 1, 2 * static_cast<std::size_t>(n), 0);
    // every category's layer may have up to nmaxnumleaf sub-leaves
    state::prepare_brf_pictures(s, n);
    textio::say("projecting into SUN direction...");

    // sun picture into pic2
    const float zs = math::rad(s.theta_sun), as = math::rad(s.phi_sun);
    const point3 sun = viewfactors::direction_vector(zs, as);
    viewfactors::workspace sun_ws = viewfactors::shared_workspace(s, s.pic2);
    // depth order anew, no pair counting, pixel totals into pint
    const viewfactors::project_mode mode{
        .sortpol = true, .viewfac = false, .reverse = false, .drawsol = true};
    std::int32_t ifull = 0;
    const viewfactors::pair_counter pairs{s.pairs.capacity() + 1, &ifull};
    raster::view_dir view;
    viewfactors::project(s, sun_ws, zs, as, sun, map, n, mode, pairs, view);
    raster::writepic(0, s.pic2.data(), s.mxpic, s.mypic);
    raster::writepicsub(0, s.pic_sub.data(), s.mxpic, s.mypic);

    if (s.pic_sub_sun.size() != static_cast<std::int64_t>(image))
      s.pic_sub_sun.allocate(static_cast<std::int64_t>(image), "the sun's sub-element image pic_sub_sun");
    std::copy(s.pic2.begin(), s.pic2.begin() + static_cast<std::ptrdiff_t>(image), s.pic.begin());
    std::copy(s.pic_sub.begin(), s.pic_sub.begin() + static_cast<std::ptrdiff_t>(image),
              s.pic_sub_sun.begin());

    // sun values of the sub-leaves, through "subdarea0.dat"
    porous::hist_for_irad(s, n, sun.data());
    porous::read_subdarea(fsubarea, 0, nnleaf, s.nmaxnumleaf, n);

    std::vector<porous::basescene_row> rows;
    rows.reserve(static_cast<std::size_t>(nnview));
    for (std::int32_t d = 1; d <= nnview; ++d) {
      const float z = views.zenith[static_cast<std::size_t>(d - 1)];
      const float a = views.azimuth[static_cast<std::size_t>(d - 1)];
      textio::console(textio::list() << "doing direction #" << d << " zen,azim = " << math::deg(z)
                                     << math::deg(a));
      porous::g_all(s, z, a);
      s.isbrf = 1;
      std::fill(s.pic_sub.begin(), s.pic_sub.end(), std::int16_t{0});
      viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
      viewfactors::onedir(s, ws, z, a, d, true, map, n, pairs, view);

      const porous::picture_pair pics{s.pic, s.pic2, s.pic_sub, s.pic_sub_sun};
      const porous::view_sun_frame frame{view.xh.data(), view.yh.data(), xhs,   yhs,
                                         map.a,          map.b,          map.c, map.d};
      porous::hist5new(s, n, pics, frame);

      // sub-leaf means, weighted by each sub-leaf's pixels in this view
      float s1 = 0.0f, s2 = 0.0f;
      std::int64_t p1 = 0, p2 = 0;
      const std::int32_t leaves =
          std::min<std::int32_t>(nnleaf[static_cast<std::size_t>(p)], s.crsubleaf.rows);
      for (std::int32_t m = 1; m <= leaves; ++m) {
        const float w = s.crsubleaf(m, p);
        if (!(w > 0.0f)) continue;
        if (static_cast<float>(fsubview(m, p)) > 0.1f) {
          s1 += w * fsubarea(m, p);
          p1 += static_cast<std::int64_t>(w);
        } else {
          s2 += w * fsubarea(m, p);
          p2 += static_cast<std::int64_t>(w);
        }
      }
      if (p1 > 0) s1 = s1 / static_cast<float>(p1);
      if (p2 > 0) s2 = s2 / static_cast<float>(p2);

      rows.push_back(base_row(math::deg(z), math::deg(a), s.irea[p], s.irea[n + p],
                              static_cast<std::int64_t>(s.irea2[p]) + s.irea2[n + p], s1, s2));
    }
    porous::write_basescene(g, rows);
  }
}

}  // namespace scanopy
