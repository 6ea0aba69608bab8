// Tiled reflectance driver: set-up and direction loop over the tiles. Routines: `brdf_sub`.

#include "reflectance/tiled_driver.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chain/category_map.hpp"
#include "foundation/geometry.hpp"
#include "foundation/in_order.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "foundation/workers.hpp"
#include "raster/polygon_entry.hpp"
#include "reflectance/directional_products.hpp"
#include "reflectance/parallel_views.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "reflectance/sunlit_classifier.hpp"
#include "scene/scene_files.hpp"
#include "state/view_transform.hpp"
#include "viewfactors/projection.hpp"

namespace reflectance {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

const std::string optics_file = "optics.in";
const std::string ref_file = "ref.in";

constexpr float far_depth = -9999.0f;  // depth of an empty pixel
constexpr float nadir_zenith = 0.1f;   // zenith (rad) below which a direction is the nadir view

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

// "optics.in": its counts size the tables; the reflectances and
// transmittances are read as the file must hold them and not used.
scenefiles::optics_head read_optics(const state::sharedef& s) {
  textio::say("reading rhos/taus from optics.in");
  textio::reader rd(optics_file);
  const scenefiles::optics_head head = scenefiles::read_optics_head(rd);
  if (head.nb < 0 || head.nb > sub_bands)
    fail::stop(optics_file + ": band count " + std::to_string(head.nb) + " is out of range (0 to " +
               std::to_string(sub_bands) + ")");
  if (head.mcat < 0 || head.mcat > sub_categories)
    fail::stop(optics_file + ": category count " + std::to_string(head.mcat) + " is out of range (0 to " +
               std::to_string(sub_categories) + ")");
  rd.skip_record();  // wavelengths
  for (std::int32_t i = 1; i <= head.mcat; ++i) {
    scenefiles::read_optics_block(rd, head.nb, head.coef);
    catmap::filed_category(std::span<const std::int32_t>(s.idxcat).subspan(1), i, sub_categories, optics_file);
  }
  return head;
}

// "ref.in": only the specular settings are reported.
void read_ref(std::int32_t nb) {
  textio::reader rd(ref_file);
  rd.skip_record();  // sun angles
  rd.skip_record();  // number of view-factor directions
  const scenefiles::ref_light light = scenefiles::read_ref_light(rd, nb);
  if (light.ispec == 1) {
    textio::say("specular reflection ON");
    textio::console(flist() << "reflective index = " << light.rin);
    textio::console(flist() << "Phong constant   = " << light.phong);
  } else {
    textio::say("specular reflection OFF");
  }
}

sub_radiosity read_radiosity(std::int32_t nb, std::int32_t n, bool single) {
  const std::string name = reflectance::radiosity_name(single);
  textio::say("reading " + name + "...");
  sub_radiosity rad;
  reflectance::read_radiosity_file(name, nb, n, rad.bs1, rad.bu1, rad.bs2, rad.bu2);
  textio::say("reading radiosity done.");
  return rad;
}

// x and y of p within the square's bounds, both inclusive.
bool in_square(const sub_scene& sub, float x, float y) {
  return sub.lo[0] <= x && x <= sub.hi[0] && sub.lo[1] <= y && y <= sub.hi[1];
}

// Bounds, height range, centre and radius of square (ix, iy).
sub_cell make_cell(const state::sharedef& s, std::int32_t n, const std::array<float, 4>& smin,
                   const std::array<float, 4>& smax, std::int32_t ix, std::int32_t iy, std::int32_t nx,
                   std::int32_t ny) {
  sub_cell cell;
  cell.ix = ix;
  cell.iy = iy;
  sub_scene& sub = cell.sub;
  sub.lo[0] = smin[0] + static_cast<float>(ix - 1) * subsize;
  sub.lo[1] = smin[1] + static_cast<float>(iy - 1) * subsize;
  sub.hi[0] = std::min(sub.lo[0] + subsize, smax[0]);
  sub.hi[1] = std::min(sub.lo[1] + subsize, smax[1]);
  sub.last_column = ix == nx;
  sub.last_row = iy == ny;

  // height range of the polygon centres in the square, crossed at the start
  sub.lo[2] = smax[2];
  sub.hi[2] = smin[2];
  for (std::int32_t k = 1; k <= n; ++k) {
    const state::point3& c = s.pcenter[at(k)];
    if (!in_square(sub, c[0], c[1])) continue;
    sub.lo[2] = std::min(sub.lo[2], c[2]);
    sub.hi[2] = std::max(sub.hi[2], c[2]);
  }
  for (int i = 0; i < 3; ++i) cell.centre[at(i)] = 0.5f * (sub.lo[at(i)] + sub.hi[at(i)]);

  // radius over the vertices in the square
  float radi = 0.0f;
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t top = s.ind[at(k)];
    const std::int32_t nl = s.nlist[at(top)];
    for (std::int32_t m = 1; m <= nl; ++m) {
      const state::point3& p = s.za[at(s.zpoint[at(top - nl + m)])];
      if (!in_square(sub, p[0], p[1])) continue;
      const float d0 = p[0] - cell.centre[0], d1 = p[1] - cell.centre[1], d2 = p[2] - cell.centre[2];
      radi = std::max(radi, std::sqrt((d0 * d0 + d1 * d1) + d2 * d2));
    }
  }
  cell.radi = radi;
  return cell;
}

// The mapping of a square: the grid's scale, the picture centre as offset.
viewfactors::pixel_map cell_map(const state::sharedef& s, const sub_grid& grid) {
  return {grid.a, 0.5f * static_cast<float>(s.mxpic), grid.a, 0.5f * static_cast<float>(s.mypic)};
}

// Sun and view pictures of one square, classified into s.irea and s.irea2.
void draw_square(state::sharedef& s, std::int32_t n, const reflect_run& run, const state::point3& sun_basis_x,
                 const state::point3& sun_basis_y, const state::point3& sun_basis_z, const sub_cell& cell,
                 const viewfactors::pixel_map& map, float zen, float azim, const state::point3& sun2,
                 raster::view_dir& view) {
  state::prepare_brf_pictures(s, n);

  textio::console(flist() << "          >>"
                          << "projecting into SUN direction...");
  state::clear_zbuffer(s, far_depth);
  raster::view_dir sunview;
  project_sub(s, run.zen, run.azim, run.sun, s.pic2, map, cell.sub, n, sunview);
  // the sun's element codes
  std::copy(s.pic_sub.begin(), s.pic_sub.end(), s.pic_sub_sun.begin());

  // the view picture; its depth image serves the classifier
  std::fill(s.pic_sub.begin(), s.pic_sub.end(), std::int16_t{0});
  state::clear_zbuffer(s, far_depth);
  project_sub(s, zen, azim, sun2, s.pic, map, cell.sub, n, view);

  const reflectance::gap_bases bases{view.xh, view.yh, view.zh, sun_basis_x, sun_basis_y, sun_basis_z};
  const reflectance::gap_pictures pics{&s.pic, &s.pic2, &s.pic_sub, &s.pic_sub_sun};
  reflectance::hist_gap(s, n, s.irea, s.irea2, pics, bases, map);
}

// Workers for the directions of the sums r on state s: the thread count,
// no more than the directions, no more than fit in memory.
int tiled_workers(const state::sharedef& s, const sub_sums& r) {
  const int wanted = static_cast<int>(std::min<std::int64_t>(workers::threads(), std::max(r.nn, 1)));
  if (wanted <= 1) return 1;
  const auto bytes = [](const auto& a) { return static_cast<std::uint64_t>(a.size()) * sizeof(a[0]); };
  // a worker draws the sun picture of each square too (pic2, pic_sub_sun and
  // the sub-leaf table crsubleaf, nmaxnumleaf rows a polygon); its sums hold
  // one direction
  const std::uint64_t per_worker =
      state::worker_bytes(s, state::worker_pairs::none) + bytes(s.pic) + bytes(s.pic_sub) +
      sizeof(float) * static_cast<std::uint64_t>(s.nmaxnumleaf) * static_cast<std::uint64_t>(s.pnorm.size()) +
      6 * sizeof(double) * 2 * static_cast<std::uint64_t>(r.maxband) *
          static_cast<std::uint64_t>(r.maxcat + 1);
  return workers::fit_in_memory(wanted, per_worker, "the tiled reflectance directions");
}

// One direction of the tiled loop: iac on state w into slot `slot` of q,
// the basis of its last view into wview.
using tiled_direction = std::function<void(state::sharedef& w, std::int32_t iac, std::int32_t slot,
                                           sub_sums& q, raster::view_dir& wview)>;

// Directions 1..r.nn side by side on nworkers workers, each on its own state
// (with its own sun picture) and its own sums of one direction; what each
// direction leaves goes into r in direction order as one thread leaves it:
// its slot, the largest category met and the albedo sums. view receives the
// basis of the last view drawn when the squares are drawn at all (draws).
void tiled_directions(const state::sharedef& s, sub_sums& r, int nworkers, const tiled_direction& direction,
                      bool draws, raster::view_dir& view) {
  struct worker {
    std::unique_ptr<state::sharedef> s;
    sub_sums sums;  // slot 1: the direction in work
  };
  struct result {
    direction_means means;
    std::int32_t indexmax = 0;
    raster::view_dir view;  // basis of its last view
  };
  std::vector<worker> pool(static_cast<std::size_t>(nworkers));
  for (worker& w : pool) {
    w.s = view_worker_state(s);
    w.s->pic2.allocate(s.pic.size(), "a worker's sun picture pic2");
    w.s->pic_sub_sun.allocate(s.pic_sub.size(), "a worker's sun element codes pic_sub_sun");
    w.sums = make_sub_sums(r.maxband, 1, r.maxcat);
    w.sums.nb = r.nb;
    w.sums.mcat = r.mcat;
  }
  // r and view grow in direction order
  const std::int64_t count = r.nn;
  workers::in_order<result> results(count);
  workers::for_each_in_order(count, nworkers, [&](std::int64_t item, int id) {
    worker& w = pool[static_cast<std::size_t>(id)];
    result e;
    clear_slot(w.sums, 1);
    direction(*w.s, static_cast<std::int32_t>(item + 1), 1, w.sums, e.view);
    e.means = take_slot(w.sums, 1);
    e.indexmax = w.sums.indexmax;
    results.put(item, std::move(e), [&](std::int64_t done, const result& d) {
      const auto dir = static_cast<std::int32_t>(done + 1);
      r.indexmax = std::max(r.indexmax, d.indexmax);
      put_slot(r, dir, d.means);
      albedo_sums(r, dir, r.zenith[at(dir)]);
      if (draws) view = d.view;
    });
  });
}

}  // namespace

std::int32_t grid_count(float extent) {
  const float q = extent / subsize;
  auto count = static_cast<std::int32_t>(q);
  if (q > static_cast<float>(count)) ++count;
  return std::max(count, 1);
}

sub_grid make_sub_grid(const state::sharedef& s, std::int32_t n, const std::array<float, 4>& smin,
                       const std::array<float, 4>& smax, float dx, float dy) {
  sub_grid grid;
  grid.nx = grid_count(dx);
  grid.ny = grid_count(dy);
  const float half_x = 0.5f * static_cast<float>(s.mxpic - 2);
  const float half_y = 0.5f * static_cast<float>(s.mypic - 2);
  bool any = false;
  for (std::int32_t ix = 1; ix <= grid.nx; ++ix)
    for (std::int32_t iy = 1; iy <= grid.ny; ++iy) {
      sub_cell cell = make_cell(s, n, smin, smax, ix, iy, grid.nx, grid.ny);
      if (cell.radi > 0.0f) {
        // the square's vertices fit with one pixel to spare on every side
        const float a = std::min(half_x / cell.radi, half_y / cell.radi);
        grid.a = any ? std::min(grid.a, a) : a;
        any = true;
      }
      grid.cells.push_back(cell);
    }
  return grid;
}

direction_counts weigh_direction(const state::sharedef& s, std::int32_t n, const sub_radiosity& rad,
                                 std::span<const std::int32_t> irea, std::span<const std::int32_t> irea2,
                                 const state::point3& sun2, std::int32_t iac, float zen, bool single,
                                 sub_sums& r) {
  const std::int32_t nb = r.nb;
  direction_counts dc;
  // the direction in work
  for (reflectance::refl_table* t : {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd})
    for (std::int32_t c = 0; c <= r.maxcat; ++c) {
      const std::span<double> row = t->bands(0, c);
      std::fill(row.begin(), row.end(), 0.0);
    }

  const bool textured = s.ntexture != 0;
  const reflectance::radiosity_rows rows{rad.bs1, rad.bu1, rad.bs2, rad.bu2};
  for (std::int32_t k = 1; k <= n; ++k) {
    const state::point3& nrm = s.pnorm[at(k)];
    const float facing = textured ? nrm[2] : math::dot(nrm.data(), sun2.data());
    const std::int32_t m = state::get_fsign(s, k);
    r.indexmax = std::max(r.indexmax, m);
    const reflectance::polygon_pixels px{irea[at(k)], irea[at(n + k)], irea2[at(k)], irea2[at(n + k)]};
    // no soil factor and no extra term: the tiled run sets up neither
    reflectance::weigh_polygon(
        r, dc, rows, k, m, px, facing > 0.0f, nb, {}, single, reflectance::spread_product::widened,
        [](std::int32_t, reflectance::band_radiosity&) { return reflectance::no_extra; });
    const std::int64_t pixels = static_cast<std::int64_t>(px.lit1) + px.shd1 + px.lit2 + px.shd2;
    if (__builtin_add_overflow(dc.isum, pixels, &dc.isum)) fail::stop("isum overflow detected");
  }

  dc.isum = dc.isum - dc.nszero - dc.nuzero;
  textio::console(flist() << dc.ns << " zero B for nonzero irea:" << dc.nszero);
  textio::console(flist() << dc.nu << " zero B for nonzero irea2:" << dc.nuzero);
  if (dc.isum == 0) {
    textio::say("zero proj. area!");
    dc.isum = 1;
  }

  // shares of the pixel sum and the scene value
  const auto isum = static_cast<double>(dc.isum);
  for (std::int32_t b = 1; b <= nb; ++b)
    for (std::int32_t m = 1; m <= r.indexmax; ++m) {
      r.brflit(b, 0, m) /= isum;
      r.brfshd(b, 0, m) /= isum;
      r.brflit(b, 0, 0) += r.brflit(b, 0, m);
      r.brfshd(b, 0, 0) += r.brfshd(b, 0, m);
    }
  reflectance::category_means(r, nb, r.indexmax, std::span<const std::int64_t>(dc.nlit),
                              std::span<const std::int64_t>(dc.nshd), std::span<const std::int64_t>(dc.ireas),
                              std::span<const std::int64_t>(dc.ireau));

  // the direction's slot
  r.fsum[at(iac)] = static_cast<float>(dc.isum);
  for (reflectance::refl_table* t : {&r.brflit, &r.brfshd})
    for (std::int32_t b = 1; b <= nb; ++b) (*t)(b, iac, 0) = (*t)(b, 0, 0);
  for (std::int32_t m = 1; m <= r.indexmax; ++m) {
    r.freas_at(iac, m) = static_cast<float>(dc.ireas[at(m)]);
    r.freau_at(iac, m) = static_cast<float>(dc.ireau[at(m)]);
    for (reflectance::refl_table* t : {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd})
      for (std::int32_t b = 1; b <= nb; ++b) (*t)(b, iac, m) = (*t)(b, 0, m);
  }

  albedo_sums(r, iac, zen);
  return dc;
}

void albedo_sums(sub_sums& r, std::int32_t iac, float zen) {
  const std::int32_t nb = r.nb;
  if (zen < nadir_zenith) {
    for (std::int32_t b = 1; b <= nb; ++b)
      r.f_nadir[at(b)] = static_cast<float>(r.brflit(b, iac, 0) + r.brfshd(b, iac, 0));
  } else {
    const double cz = std::cos(zen), sz = std::sin(zen);
    for (std::int32_t b = 1; b <= nb; ++b)
      r.tsum[at(b)] =
          static_cast<float>(r.tsum[at(b)] + (r.brfshd(b, iac, 0) + r.brflit(b, iac, 0)) * cz * sz);
    ++r.ntsum;
  }
}

void brdf_sub(state::sharedef& s, const reflect_run& run, raster::view_dir& view) {
  const std::int32_t n = run.npoly;

  // the sun's element codes of the square being drawn
  s.pic_sub_sun.allocate(s.pic_sub.size(), "the sun sub-element image pic_sub_sun");

  const reflectance::run_sun sun{{s.theta_sun, s.phi_sun}, run.sun_from, run.inf, run.words};
  // the files of earlier runs read below belong to this scene (the tiled run reads no base tables)
  reflectance::check_ages(run.single, {}, &sun);
  reflectance::sum_darea(s, n, "invalid polygon number in darea.dat", &sun);
  textio::console(flist() << "sun zen,azim = " << math::deg(run.zen) << math::deg(run.azim));
  state::point3 xhs{}, yhs{}, zhs{};
  viewing::view2(run.zen, run.azim, xhs.data(), yhs.data(), zhs.data());

  const scenefiles::optics_head head = read_optics(s);
  reflectance::check_categories(s, n, head.mcat);
  read_ref(head.nb);
  const reflectance::view_records views =
      reflectance::read_view_records(s.viewfile, "view directions:", run.single);
  const sub_radiosity rad = read_radiosity(head.nb, n, run.single);
  check_product_inputs(head.nb);

  sub_sums r = make_sub_sums(head.nb, views.nn, head.mcat);
  r.mcat = head.mcat;
  r.zenith = views.zenith;
  r.azimuth = views.azimuth;

  // the squares, and the porous polygons listed once at their scale as the
  // squares' pictures list them (as elements, never as points)
  const sub_grid grid = make_sub_grid(s, n, run.map.smin, run.map.smax, run.map.dx, run.map.dy);
  const viewfactors::pixel_map map = cell_map(s, grid);
  raster::check_element_lists(s, n, {.pictures = true, .scale = map.a});

  // every input checked and the sums in place: no product of an earlier run
  // is left to pass for this one's
  remove_earlier_products(s.viewfile, run.single, false);

  // direction iac on state w into slot `slot` of the sums q
  const auto direction = [&](state::sharedef& w, std::int32_t iac, std::int32_t slot, sub_sums& q,
                             raster::view_dir& wview) {
    const float zen = r.zenith[at(iac)], azim = r.azimuth[at(iac)];
    const state::point3 sun2 = viewfactors::direction_vector(zen, azim);
    std::fill_n(w.irea.begin() + 1, 2 * at(n), 0);
    std::fill_n(w.irea2.begin() + 1, 2 * at(n), 0);
    for (const sub_cell& cell : grid.cells) {
      // the square's mapping, in the shared state with its centre
      w.xvw = cell.centre;
      w.scalea = map.a;
      w.scaleb = map.c;
      w.offa = map.b;
      w.offb = map.d;
      textio::console(flist() << iac << "%" << r.nn << cell.ix << cell.iy << "a,b,c,d=" << map.a << map.b
                              << map.c << map.d);
      if (cell.radi == 0.0f) continue;
      draw_square(w, n, run, xhs, yhs, zhs, cell, map, zen, azim, sun2, wview);
    }
    weigh_direction(w, n, rad, w.irea, w.irea2, sun2, slot, zen, run.single, q);
  };
  const int nworkers = tiled_workers(s, r);
  if (nworkers > 1) {
    const bool draws =
        std::any_of(grid.cells.begin(), grid.cells.end(), [](const sub_cell& c) { return c.radi != 0.0f; });
    tiled_directions(s, r, nworkers, direction, draws, view);
    // the mapping of the last square, as the loop leaves it on one thread
    if (!grid.cells.empty()) {
      s.xvw = grid.cells.back().centre;
      s.scalea = map.a;
      s.scaleb = map.c;
      s.offa = map.b;
      s.offb = map.d;
    }
  } else {
    for (std::int32_t iac = 1; iac <= r.nn; ++iac) direction(s, iac, iac, r, view);
  }

  sub_products(s, r, run.single, product_variant::tiled);
}

}  // namespace reflectance
