// The reflectance branch of the direction loop over the view directions. Routines: `alldir`.

#include "reflectance/reflectance_loop.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/file_ops.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/gfunction.hpp"
#include "raster/picture_files.hpp"
#include "reflectance/directional_products.hpp"
#include "reflectance/field_of_view.hpp"
#include "reflectance/parallel_views.hpp"
#include "reflectance/soil_model.hpp"
#include "reflectance/sunlit_classifier.hpp"
#include "viewfactors/far_patches.hpp"
#include "viewfactors/infinite_scene.hpp"

namespace reflectance {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

// Depth every pixel of a sample's projection starts from.
constexpr float far_depth = -9999.0f;
// Samples that always run before the convergence test may end a series.
constexpr std::int32_t min_samples = 4;

// "ireavoran.txt": polygon k, irea(k), irea2(k) for k = 1..n, written under
// a scratch name and renamed into place, so it never appears half written.
void write_check_file(const state::sharedef& s, std::int32_t n) {
  const std::string part = fileops::part_name(viewfactors::check_file);
  textio::writer w(part);
  for (std::int32_t k = 1; k <= n; ++k) w.record(flist() << k << s.irea[k] << s.irea2[k]);
  w.close();
  std::error_code ec;
  std::filesystem::rename(part, viewfactors::check_file, ec);
  if (ec)
    fail::unchecked(
        {"Error: cannot rename \"" + part + "\" to \"" + viewfactors::check_file + "\"", ec.message()});
}

// Pictures, classification and check outputs of one sample at (zen, azim).
void sample_pictures(state::sharedef& s, viewfactors::workspace& ws, const viewfactors::alldir_args& args,
                     const bidir_inputs& in, const sample_steps& steps, const sun_images& sun,
                     std::int32_t iac, std::int32_t jac, float zen, float azim) {
  const std::int32_t n = args.jjc;
  const std::size_t facets = 2 * static_cast<std::size_t>(n);
  s.isbrf = 1;
  std::fill(s.pic_sub.begin(), s.pic_sub.end(), std::int16_t{0});
  state::clear_zbuffer(s, far_depth);
  raster::view_dir view;
  viewfactors::onedir(s, ws, zen, azim, iac, true, args.map.pix, n, viewfactors::pair_counter{}, view);

  gap_bases bases{view.xh, view.yh, view.zh, in.xhs, in.yhs, in.zhs};
  gap_pictures pics{&s.pic, sun.ids, &s.pic_sub, sun.codes};
  const viewfactors::pixel_map& map = args.map.pix;
  if (args.infbidir) {
    // pixels hidden by the neighbouring tiles cleared in pic1
    infscene::blocks(args.infsize, s.pic, s.pic1, s.mxpic, s.mypic, view.xh, view.yh, view.zh, args.map);
    textio::say(steps.gap_line);
    std::fill_n(s.irea.begin() + 1, facets, 0);
    std::fill_n(s.irea2.begin() + 1, facets, 0);
    pics.view = &s.pic1;
    hist_gap(s, n, s.irea, s.irea2, pics, bases, map);
    // the rest of the sample sees the blocked picture
    std::copy(s.pic1.begin(), s.pic1.end(), s.pic.begin());
  } else {
    s.do_far = true;
    viewfactors::block_far(s, ws, zen, azim, map, args.map.smin, args.map.smax);
    s.do_far = false;
    std::fill_n(s.irea.begin() + 1, facets, 0);
    std::fill_n(s.irea2.begin() + 1, facets, 0);
    if (steps.gap_line_finite) textio::say(steps.gap_line);
    hist_gap(s, n, s.irea, s.irea2, pics, bases, map);
  }
  if (steps.check_outputs && iac == 1) {
    if (jac == 1) write_check_file(s, n);
    // the last sample's picture remains
    raster::writepic(1, s.pic.data(), s.mxpic, s.mypic);
  }
}

}  // namespace

void read_soil_record(textio::reader& rd, std::int32_t nb, std::span<float> sbrf) {
  float vza = 0.0f;  // read and not used
  rd.read() >> vza >> sbrf.subspan(1, static_cast<std::size_t>(nb));
  for (std::int32_t b = 1; b <= nb; ++b)
    inrange::at_least(inrange::at(rd), sbrf[b], 0.0f, "the soil reflectance of band " + std::to_string(b));
}

void soil_ratio(const bidir_inputs& in, std::span<float> sbrf) {
  for (std::int32_t b = 1; b <= in.nb; ++b)
    if (in.sbrf0[b] > 0.0f) sbrf[b] = sbrf[b] / in.sbrf0[b];
}

void read_direction_record(bidir_inputs& in, std::int32_t iac, std::int32_t& next_record,
                           std::span<float> sbrf) {
  textio::reader& rd = *in.soilbrf_file;
  for (; next_record < iac; ++next_record) rd.skip_record();
  read_soil_record(rd, in.nb, sbrf);
  ++next_record;
  if (iac == in.nn) in.soilbrf_file.reset();
}

void soil_correction(const viewfactors::alldir_args& args, bidir_inputs& in, std::int32_t iac,
                     std::int32_t jac, float zen, float azim, std::int32_t& next_record,
                     std::span<float> sbrf) {
  const std::int32_t nb = in.nb;
  if (in.csoil == 'm') {
    if (jac != 1 || !in.soilbrf_file) return;
    read_direction_record(in, iac, next_record, sbrf);
    soil_ratio(in, sbrf);
    return;
  }
  textio::say("correct soil brf...");
  soil::soil_factor(nb, std::cos(args.sunzen), args.sunazim, std::cos(zen), azim, in.asoil, in.sbrf0, sbrf,
                    in.jmnd);
  for (std::int32_t b = 1; b <= nb; ++b) textio::console(flist() << sbrf[b]);
}

sample_state direction_samples(state::sharedef& s, viewfactors::workspace& ws,
                               const viewfactors::alldir_args& args, bidir_inputs& in,
                               const bidir_hooks& hooks, const sun_images& sun, const soil_step& soil,
                               std::int32_t iac, std::int32_t slot, direction_carry& carry) {
  const float zenith = in.zenith[static_cast<std::size_t>(iac)];
  const float azimuth = in.azimuth[static_cast<std::size_t>(iac)];
  textio::console(flist() << hooks.steps.direction_line << iac << " zen,azim = " << math::deg(zenith)
                          << math::deg(azimuth));
  porous::g_all(s, zenith, azimuth);

  const float sun_zen = math::rad(s.theta_sun);
  const float sun_azim = math::rad(s.phi_sun);
  fov_streams streams = seed_streams(hooks.seconds());
  sample_state st;
  st.iac = iac;
  st.slot = slot;
  st.nfov = sample_limit(in.fov);
  st.in = &in;
  st.sbrf = carry.sbrf;
  st.fpositive = &carry.fpositive;
  std::int32_t jac = 1;
  for (;;) {
    float zen = zenith, azim = azimuth;
    if (jac > 1) next_sample(streams, zenith, azimuth, in.fov, zen, azim);
    if (in.corrs) soil(iac, jac, zen, azim, carry.sbrf);
    sample_pictures(s, ws, args, in, hooks.steps, sun, iac, jac, zen, azim);
    if (hooks.steps.side_shares) porous::side_het(s, sun_zen, sun_azim, zen, azim, carry.fpositive);
    st.jac = jac;
    st.zen = zen;
    st.azim = azim;
    const bool converged = hooks.accumulate ? hooks.accumulate(s, st) : false;
    jac = jac + 1;
    if (!(in.fov >= 1.0f && jac <= st.nfov && (jac <= min_samples || !converged))) break;
  }
  return st;
}

void bidir_loop(state::sharedef& s, const viewfactors::alldir_args& args, bidir_inputs& in,
                const bidir_hooks& hooks) {
  std::int32_t istar = 1, iend = in.nn;
  viewfactors::select_directions(s.ndir, in.nn, istar, iend);
  if (hooks.steps.check_outputs) viewfactors::touch_check_file();

  viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
  const sun_images sun{&s.pic2, &s.pic_sub_sun};
  // sbrf and fpositive go on from one direction to the next
  direction_carry carry;
  std::int32_t next_soil_record = 1;  // view direction whose "soil.brf" record comes next
  const soil_step soil = [&](std::int32_t iac, std::int32_t jac, float zen, float azim,
                             std::span<float> sbrf) {
    soil_correction(args, in, iac, jac, zen, azim, next_soil_record, sbrf);
  };
  for (std::int32_t iac = istar; iac <= iend; ++iac) {
    const sample_state st = direction_samples(s, ws, args, in, hooks, sun, soil, iac, 0, carry);
    if (hooks.direction_end) hooks.direction_end(s, st);
  }
}

namespace {

// The line that opens the loop and its entry steps.
void loop_start(state::sharedef& s, const viewfactors::alldir_args& args) {
  textio::console(flist() << "within limite scene projection" << args.jjc << args.maxhash);
  viewfactors::loop_entry(s, args);
}

// The directions of inputs in, accumulated (the run's own accumulation
// where hooks leaves it unset), then the products; the run's arrays released.
void directions_and_products(state::sharedef& s, const viewfactors::alldir_args& args, bidir_inputs& in,
                             const bidir_hooks& hooks) {
  refl_sums sums = make_refl_sums(in.nb, in.nn, in.mcat);
  bidir_hooks run = hooks;
  if (!run.accumulate)
    run.accumulate = [&](state::sharedef& st, const sample_state& smp) {
      return accumulate_sample(st, args, smp, sums);
    };
  if (!run.direction_end)
    run.direction_end = [&](state::sharedef&, const sample_state& smp) { accumulate_direction(smp, sums); };
  // the run's own accumulation: its directions side by side when there are workers for them
  std::int32_t istar = 1, iend = in.nn;
  viewfactors::select_directions(s.ndir, in.nn, istar, iend);
  const bool own = !hooks.accumulate && !hooks.direction_end;
  const int nworkers = own ? view_workers(s, in, sums, iend - istar + 1) : 1;
  if (nworkers > 1)
    parallel_views(s, args, in, run, nworkers, istar, iend, sums);
  else
    bidir_loop(s, args, in, run);
  write_products(s, in, sums, args.single);
  // the run's arrays: sun codes, radiosities and accumulators
  s.pic_sub_sun = {};
}

}  // namespace

void alldir(state::sharedef& s, const viewfactors::alldir_args& args, const bidir_hooks& hooks) {
  loop_start(s, args);
  bidir_inputs in = read_bidir_inputs(s, args);
  check_refl_inputs(s, args.jjc, in);
  directions_and_products(s, args, in, hooks);
}

void alldir(state::sharedef& s, const viewfactors::alldir_args& args, bidir_inputs& in) {
  loop_start(s, args);
  directions_and_products(s, args, in, {});
}

void check_soil_records(const bidir_inputs& in, std::int32_t istar, std::int32_t iend) {
  textio::reader rd(soilbrf_name);
  rd.skip_record();  // title
  std::array<float, bidir_bands + 1> sbrf{};
  // the records of the directions before the first one computed are passed over
  for (std::int32_t d = 1; d < istar; ++d) rd.skip_record();
  for (std::int32_t d = istar; d <= iend; ++d) read_soil_record(rd, in.nb, sbrf);
}

void check_run_inputs(const state::sharedef& s, const viewfactors::alldir_args& args,
                      const bidir_inputs& in) {
  check_refl_inputs(s, args.jjc, in);
  std::int32_t istar = 1, iend = in.nn;
  viewfactors::select_directions(s.ndir, in.nn, istar, iend);
  if (in.corrs && in.csoil == 'c') check_soil_model(args, in, istar, iend);
  if (in.corrs && in.csoil == 'm') check_soil_records(in, istar, iend);
  check_product_inputs(in.nb);
  // what the samples read of the neighbouring tiles or of the whole scene
  if (args.infbidir)
    infscene::check_range(args.infsize);
  else
    viewfactors::check_far_patches();
}

}  // namespace reflectance
