// Gap-object reflectance loop. Routines: `gap_alldir`.

#include "legacy/gap_object_loop.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "chain/category_map.hpp"
#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "legacy/crown_sunlit_shares.hpp"
#include "porous/base_tables.hpp"
#include "porous/sunlit_fractions.hpp"
#include "reflectance/field_of_view.hpp"
#include "reflectance/reflectance_loop.hpp"
#include "scene/scene_files.hpp"
#include "state/view_transform.hpp"
#include "viewfactors/direction_loop.hpp"
#include "viewfactors/hemisphere.hpp"
#include "viewfactors/projection.hpp"

namespace legacy {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

const std::string optics_file = "optics.in";

constexpr float loop_pi = 3.1415927f;
// Samples that always run before the convergence test may end a series.
constexpr std::int32_t min_samples = 4;
// Zenith (rad) below which a direction stands for the nadir view.
constexpr float nadir_zenith = 0.1f;

// Reflectances and transmittances of every block of "optics.in", filed by category.
void read_optics(const state::sharedef& s, std::int32_t n, gap_inputs& g) {
  textio::say("reading rhos/taus from optics.in");
  textio::reader rd(optics_file);
  const scenefiles::optics_head head = scenefiles::read_optics_head(rd);
  g.in.mcat = head.mcat;
  g.in.nb = head.nb;
  rd.skip_record();  // wavelengths
  for (std::int32_t i = 1; i <= head.mcat; ++i) {
    const scenefiles::optics_block blk = scenefiles::read_optics_block(rd, head.nb, head.coef);
    const std::int32_t c =
        catmap::filed_category(std::span<const std::int32_t>(s.idxcat).subspan(1), i,
                               reflectance::bidir_categories, optics_file);
    for (std::int32_t b = 1; b <= head.nb; ++b) {
      g.rhos[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)] =
          blk.rho[static_cast<std::size_t>(b - 1)];
      g.in.taus[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)] =
          blk.tau[static_cast<std::size_t>(b - 1)];
    }
  }
  // the category of every polygon indexes the per-category tables and the base-scene tables
  reflectance::check_categories(s, n, head.mcat);
}

void read_ref(gap_inputs& g) {
  textio::reader rd("ref.in");
  rd.skip_record();  // sun angles, read as text
  rd.skip_record();  // number of view-factor directions
  const scenefiles::ref_light light = scenefiles::read_ref_light(rd, g.in.nb);
  for (std::int32_t b = 1; b <= g.in.nb; ++b) {
    g.skyl[static_cast<std::size_t>(b)] = light.skyl[static_cast<std::size_t>(b - 1)];
    g.radtot[static_cast<std::size_t>(b)] = light.radtot[static_cast<std::size_t>(b - 1)];
  }
  g.in.ispec = light.ispec;
  g.in.rin = light.rin;
  g.in.phong = light.phong;
  if (g.in.ispec == 1) {
    textio::say("specular reflection ON");
    textio::console(flist() << "reflective index = " << g.in.rin);
    textio::console(flist() << "Phong constant   = " << g.in.phong);
    // the Fresnel angle of a refractive index below 1 is undefined
    if (!(g.in.rin >= 1.0f))
      fail::stop("ref.in: refractive index " + textio::shortest(g.in.rin) +
                 " of the specular term is below 1");
  } else {
    textio::say("specular reflection OFF");
  }
  // the direct irradiance of band 1 stands for every band in the specular term
  if (g.in.nb >= 1) g.in.raddir = (1.0f - g.skyl[1]) * g.radtot[1];
}

// The view file's directions, then the hot-spot grids.
void read_view_file(const state::sharedef& s, const viewfactors::alldir_args& args,
                    reflectance::bidir_inputs& in) {
  const reflectance::view_records v =
      reflectance::read_view_records(s.viewfile, "view directions:", args.single);
  in.fov = v.fov;
  in.csoil = v.csoil;
  in.nn = v.nn;
  in.zenith = v.zenith;
  in.azimuth = v.azimuth;
  if (args.hs)
    hemi::tilesnew(in.nn, hotspot_grid, args.sunzen, args.sunazim, in.zenith, in.azimuth,
                   viewfactors::max_directions);
  if (in.nn == 0)
    hemi::tilesnew(in.nn, empty_view_grid, args.sunzen, args.sunazim, in.zenith, in.azimuth,
                   viewfactors::max_directions);
}

// A leaf layer or crown whose sub-leaves scatter: 0 < plai < 0.9.
bool leaf_layer(float plai) { return !state::solid_lai(plai) && plai < 0.9f; }

// Whether polygon k takes its sunlit share from fhetsunlit.
bool share_from_sunlit(const state::sharedef& s, const gap_inputs& g, std::int32_t k) {
  return gap_crown(s.plai[k]) && (g.nnleaf[static_cast<std::size_t>(k)] <= 1 || s.ntexture > 0);
}

// Single-scattering radiance of the sub-leaves of polygon k (0 < plai < 0.9)
// in band b toward direction iac, before the irradiance factor: the
// reflectance or transmittance of each sub-leaf of positive weight times its
// sun value and weight; count receives the weight count. Rows of
// "subdarea.dat" beyond those of crsubleaf (the cells of a textured crown
// drawn as points, nine per disc) have no weight in this picture.
float subleaf_sum(const state::sharedef& s, const gap_inputs& g, std::int32_t k, std::int32_t b,
                  std::int32_t icat, std::int32_t iac, std::int32_t& count) {
  const float rho = g.rhos[static_cast<std::size_t>(b)][static_cast<std::size_t>(icat)];
  const float tau = g.in.taus[static_cast<std::size_t>(b)][static_cast<std::size_t>(icat)];
  const std::int32_t n = static_cast<std::int32_t>(g.nnleaf.size()) - 1;
  const std::int32_t leaves = g.nnleaf[static_cast<std::size_t>(k)];
  const std::int32_t weighted = std::min(leaves, s.crsubleaf.rows);
  const std::int32_t lit1 = s.irea[static_cast<std::size_t>(k)];
  const std::int32_t lit2 = s.irea[static_cast<std::size_t>(n + k)];
  float x0 = 0.0f;
  count = 0;
  for (std::int32_t isub = 1; isub <= weighted; ++isub) {
    const float w = s.crsubleaf(isub, k);
    if (!(w > 0.0f)) continue;
    if (leaves == 1) {
      // one sub-leaf: the crown's sunlit pixels weighted by the base-scene sun values
      x0 = rho * g.in.fgapview(4, icat, iac) * static_cast<float>(lit1) +
           tau * g.in.fgapview(5, icat, iac) * static_cast<float>(lit2);
      count += lit1 + lit2;
    } else {
      const float side = g.fsubview(isub, k) > 0 ? rho : tau;
      x0 = x0 + side * g.fsubarea(isub, k) * w;
      count = static_cast<std::int32_t>(static_cast<float>(count) + w);
    }
  }
  return x0;
}

// After the last sample of direction iac at zenith zen: below 0.1 rad the
// nadir value of every band, else the albedo sum grows by the scene value x
// cos zen x sin zen.
void direction_end(reflectance::sub_sums& r, std::int32_t iac, float zen) {
  if (zen < nadir_zenith) {
    for (std::int32_t b = 1; b <= r.nb; ++b)
      r.f_nadir[static_cast<std::size_t>(b)] = static_cast<float>(r.brflit(b, iac, 0) + r.brfshd(b, iac, 0));
    return;
  }
  const float cz = std::cos(zen), sz = std::sin(zen);
  for (std::int32_t b = 1; b <= r.nb; ++b) {
    float& t = r.tsum[static_cast<std::size_t>(b)];
    t = static_cast<float>(t + (r.brflit(b, iac, 0) + r.brfshd(b, iac, 0)) * cz * sz);
  }
  ++r.ntsum;
}

}  // namespace

gap_inputs read_gap_inputs(state::sharedef& s, const viewfactors::alldir_args& args) {
  const std::int32_t n = args.jjc;
  gap_inputs g;
  reflectance::bidir_inputs& in = g.in;
  {
    // the files of earlier runs belong to this scene and sun before any is
    // read; the loop reads the tables of every category
    textio::reader rd(optics_file);
    std::vector<std::int32_t> every(
        static_cast<std::size_t>(std::max(scenefiles::read_optics_head(rd).mcat, 0)));
    std::iota(every.begin(), every.end(), 1);
    reflectance::check_ages(args.single, every);
  }
  reflectance::sum_darea(s, n, "invalid number of polygons in darea.dat");
  textio::console(flist() << "sun zen,azim = " << math::deg(args.sunzen) << math::deg(args.sunazim));
  viewing::view2(args.sunzen, args.sunazim, in.xhs.data(), in.yhs.data(), in.zhs.data());
  read_optics(s, n, g);
  read_ref(g);
  read_view_file(s, args, in);
  const std::string radiosity = reflectance::radiosity_name(args.single);
  textio::say("reading " + radiosity + "...");
  reflectance::read_radiosity_file(radiosity, in.nb, n, in.bs1, in.bu1, in.bs2, in.bu2);
  textio::say("reading radiosity done.");

  // sub-leaf tables
  porous::read_subdarea(g.fsubarea, 1, g.nnleaf, s.nmaxnumleaf, n);
  g.fsubview.rows = s.nmaxnumleaf;
  g.fsubview.cols = n;
  g.fsubview.v.assign(
      static_cast<std::size_t>(std::max<std::int32_t>(s.nmaxnumleaf, 0)) * static_cast<std::size_t>(n), 0);
  porous::read_basescenes(in.fgapview, in.nn, in.mcat,
                          {std::string(textio::trim_right(s.viewfile)), in.zenith, in.azimuth});
  if (args.corrs) reflectance::soil_setup(args, in, "");
  return g;
}

void check_gap_tables(const state::sharedef& s, const viewfactors::alldir_args& args, const gap_inputs& g,
                      std::int32_t last) {
  const std::int32_t n = args.jjc;
  for (std::int32_t k = 1; k <= n; ++k) {
    // the sub-leaf term reads the weights of the listed sub-leaves of leaf
    // layers, as far as crsubleaf has rows
    const std::int32_t leaves = g.nnleaf[static_cast<std::size_t>(k)];
    if (leaf_layer(s.plai[k]) && leaves > 0 && (!s.crsubleaf.allocated || s.crsubleaf.cols < n))
      fail::stop("gap_alldir: polygon " + std::to_string(k) + " lists " + std::to_string(leaves) +
                 " sub-leaves in subdarea.dat, beyond the sub-leaf weights crsubleaf (" +
                 std::to_string(s.crsubleaf.rows) + " x " + std::to_string(s.crsubleaf.cols) + ")");
    if (s.busemid && outside_mid(s, k, args.map.dx, args.map.dy)) continue;
    if (!share_from_sunlit(s, g, k)) continue;
    const std::int32_t rows = s.fhetsunlit.allocated ? s.fhetsunlit.rows : 0;
    const std::int32_t cols = s.fhetsunlit.allocated ? s.fhetsunlit.cols : 0;
    if (rows < n || cols < last)
      fail::stop(
          "gap_alldir: crown " + std::to_string(k) + " takes its sunlit share from gap_sunlit, which " +
          (rows < n ? std::string("has not filled it") : "filled " + std::to_string(cols) + " directions") +
          "; direction " + std::to_string(last) + " is needed");
  }
}

bool gap_sample(state::sharedef& s, const viewfactors::alldir_args& args, gap_inputs& g, std::int32_t iac,
                std::int32_t jac, float zen, float azim, std::span<const float> sbrf,
                reflectance::sub_sums& r, gap_counts& c) {
  reflectance::bidir_inputs& in = g.in;
  const std::int32_t n = args.jjc;
  const std::int32_t nb = r.nb;
  const state::point3 v = viewfactors::direction_vector(zen, azim);
  const bool spec_on = in.ispec == 1;
  const bool soil_on = in.corrs;
  const float cos_sun = std::cos(args.sunzen);
  const reflectance::radiosity_rows rad{in.bs1, in.bu1, in.bs2, in.bu2};

  // a fresh sample: counters and direction 0 of the tables
  c = gap_counts{};
  for (std::int32_t ic = 0; ic <= r.maxcat; ++ic)
    for (reflectance::refl_table* t : {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd}) {
      const std::span<double> row = t->bands(0, ic);
      std::fill(row.begin(), row.end(), 0.0);
    }
  std::int64_t isum = 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    if (s.busemid && outside_mid(s, k, args.map.dx, args.map.dy)) continue;
    const state::point3& nrm = s.pnorm[static_cast<std::size_t>(k)];
    const float cv = math::dot(nrm.data(), v.data());
    if (std::fabs(cv) > 1.001f) fail::stop("invalid dot product");
    // specular term, the same in every band
    const float spb = spec_on ? reflectance::specular(nrm, v, in.zhs, in, c.rhomax, c.phgmax) : 0.0f;
    const std::size_t kf = static_cast<std::size_t>(k), kb = static_cast<std::size_t>(n + k);
    c.btot += spb * static_cast<float>(s.irea[kf]);
    const std::int32_t icat = state::get_fsign(s, k);
    r.indexmax = std::max(r.indexmax, icat);

    // crown override: the sunlit share of gap_sunlit
    if (share_from_sunlit(s, g, k)) {
      const std::int32_t t = s.irea[kf] + s.irea[kb] + s.irea2[kf];
      s.irea[kf] = static_cast<std::int32_t>(static_cast<float>(t) * s.fhetsunlit(k, iac));
      s.irea2[kf] = t - s.irea[kf];
    }
    const reflectance::polygon_pixels px{s.irea[kf], s.irea[kb], s.irea2[kf], s.irea2[kb]};
    const bool soil = soil_on && icat == in.icats;
    const bool leafy = leaf_layer(s.plai[kf]);
    // side 1 seen unless cv <= 0: a NaN facing value sees side 1 here, side 2 in the other loops
    const bool side1 = !(cv <= 0.0f);
    // sums and spread products formed in 32 bits
    reflectance::weigh_polygon(r, c, rad, k, icat, px, side1, nb, soil ? sbrf : std::span<const float>{},
                               args.single, reflectance::spread_product::single,
                               [&](std::int32_t b, const reflectance::band_radiosity&) {
                                 // single scattering of the sub-leaves; a sun on or below the horizon
                                 // brings no direct light (the division would give a huge or infinite term)
                                 float x0 = 0.0f;
                                 if (leafy) {
                                   std::int32_t count = 0;
                                   x0 = subleaf_sum(s, g, k, b, icat, iac, count);
                                   if (!(cos_sun > 0.0f)) {
                                     x0 = 0.0f;
                                   } else {
                                     x0 = (1.0f - g.skyl[static_cast<std::size_t>(b)]) *
                                          g.radtot[static_cast<std::size_t>(b)] * x0 / cos_sun;
                                     if (count > 0) x0 = x0 / static_cast<float>(count);
                                   }
                                 }
                                 // specular and sub-leaf terms on the side seen
                                 return spb + x0;
                               });
    isum += static_cast<std::int64_t>(px.lit1) + px.shd1 + px.lit2 + px.shd2;
    if (isum > INT32_MAX) fail::stop("isum overflow detected");
  }

  // sample totals
  c.isum = static_cast<std::int32_t>(isum) - (c.nszero + c.nuzero);
  if (c.isum == 0) {
    textio::say("zero proj. area!");
    c.isum = 1;
  }
  if (jac == 1) {
    textio::console(flist() << c.ns << " zero B for nonzero irea:" << c.nszero);
    textio::console(flist() << c.nu << " zero B for nonzero irea2:" << c.nuzero);
  }
  if (spec_on) {
    textio::console(flist() << "max. phong          = " << c.phgmax);
    textio::console(flist() << "max. rhospec        = " << c.rhomax);
    textio::console(flist() << "total spec contrib. = " << c.btot / static_cast<float>(c.isum));
  }
  reflectance::sample_statistics(r, c, nb, r.indexmax);
  reflectance::update_means(r, c, iac, jac, nb, r.indexmax);
  if (jac <= 1) return false;
  return reflectance::fsgn(nb, jac, r.brflit.bands(0, 0), r.brfshd.bands(0, 0), r.brflit.bands(iac, 0),
                           r.brfshd.bands(iac, 0), reflectance::fsgn_tolerance);
}

void gap_directions(state::sharedef& s, const viewfactors::alldir_args& args, gap_inputs& g,
                    reflectance::sub_sums& r, clk::seconds_source seconds) {
  reflectance::bidir_inputs& in = g.in;
  std::int32_t istar = 1, iend = in.nn;
  viewfactors::select_directions(s.ndir, in.nn, istar, iend);
  check_gap_tables(s, args, g, iend);

  viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
  std::array<float, bidir_bands + 1> sbrf{};  // [b] soil factors of the sample
  std::int32_t next_soil_record = 1;
  gap_counts counts;
  for (std::int32_t iac = istar; iac <= iend; ++iac) {
    const float zenith = in.zenith[static_cast<std::size_t>(iac)];
    const float azimuth = in.azimuth[static_cast<std::size_t>(iac)];
    textio::console(flist() << "doing direction #" << iac << " zen,azim = " << math::deg(zenith)
                            << math::deg(azimuth));
    reflectance::fov_streams streams = reflectance::seed_streams(seconds());
    const std::int32_t nfov = reflectance::sample_limit(in.fov);
    std::int32_t jac = 1;
    float last_zen = zenith;  // zenith of the direction's last sample
    for (;;) {
      float zen = zenith, azim = azimuth;
      if (jac > 1) reflectance::next_sample(streams, zenith, azimuth, in.fov, zen, azim);
      if (in.corrs) reflectance::soil_correction(args, in, iac, jac, zen, azim, next_soil_record, sbrf);
      raster::view_dir view;
      gap_view_picture(s, ws, args, jac, zen, azim, in.xhs, in.yhs, view);
      porous::read_subview(g.fsubview, s.nmaxnumleaf, args.jjc);
      const bool converged = gap_sample(s, args, g, iac, jac, zen, azim, sbrf, r, counts);
      last_zen = zen;
      if (!(in.fov >= 1.0f && jac + 1 <= nfov && (jac + 1 <= min_samples || !converged))) break;
      jac = jac + 1;
    }
    direction_end(r, iac, last_zen);
    if (in.fov >= 1.0f)
      textio::console(flist() << "done" << jac << " angles within" << in.fov << " FOV for direction" << iac);
  }
}

void gap_alldir(state::sharedef& s, viewfactors::alldir_args& args, clk::seconds_source seconds) {
  const std::int32_t n = args.jjc;
  textio::console(flist() << "within limite scene projection" << n << args.maxhash);
  if (!args.loadb)
    fail::stop(
        "gap_alldir: loadb is false; the loop reads its radiances and sub-leaf tables only with loadb");
  // the sun picture's element codes, kept for the whole loop
  s.pic_sub_sun.allocate(s.pic_sub.size(), "the sun sub-element image pic_sub_sun");
  std::copy(s.pic_sub.begin(), s.pic_sub.end(), s.pic_sub_sun.begin());
  std::fill_n(s.pint.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);
  std::fill_n(s.fd.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);

  gap_inputs g = read_gap_inputs(s, args);
  args.nn = g.in.nn;
  reflectance::sub_sums r = reflectance::make_sub_sums(g.in.nb, g.in.nn, g.in.mcat);
  r.mcat = g.in.mcat;
  std::copy_n(g.in.zenith.begin(), g.in.nn + 1, r.zenith.begin());
  std::copy_n(g.in.azimuth.begin(), g.in.nn + 1, r.azimuth.begin());
  gap_directions(s, args, g, r, seconds);
  r.lone = viewfactors::lone_direction(s.ndir, g.in.nn);

  // the sub-leaf tables go before the product stage, which also frees pic_sub_sun
  g.fsubarea.release();
  g.nnleaf = {};
  reflectance::sub_products(s, r, args.single, reflectance::product_variant::gap_objects);
}

}  // namespace legacy
