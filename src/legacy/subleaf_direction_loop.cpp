// Variant of the direction loop that also keeps sub-leaf view tables. Routines: `alldir_sub`.

#include "legacy/subleaf_direction_loop.hpp"

#include <algorithm>
#include <utility>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "raster/pair_table.hpp"
#include "reflectance/accumulation.hpp"
#include "reflectance/reflectance_loop.hpp"
#include "viewfactors/direction_loop.hpp"

namespace legacy {

reflectance::sample_steps subleaf_steps() {
  reflectance::sample_steps steps;
  steps.check_outputs = false;
  steps.side_shares = false;
  steps.gap_line = "beigin hist_gap";
  steps.gap_line_finite = false;
  steps.direction_line = subleaf_direction_line;
  return steps;
}

void sample_subview(porous::subview_table& fsubview, std::int32_t nmaxnumleaf, std::int32_t jjc) {
  if (textio::reader::exists(porous::subview_file)) {
    porous::read_subview(fsubview, nmaxnumleaf, jjc);
    return;
  }
  // no classification ran before to create it: the table keeps its defaults
  textio::say("WARNING: subdview.dat is missing");
  fsubview.rows = std::max(nmaxnumleaf, std::int32_t{0});
  fsubview.cols = std::max(jjc, std::int32_t{0});
  fsubview.v.assign(static_cast<std::size_t>(fsubview.rows) * static_cast<std::size_t>(fsubview.cols), 0);
}

reflectance::sub_sums subleaf_directions(state::sharedef& s, const viewfactors::alldir_args& args,
                            clk::seconds_source seconds) {
  const std::int32_t n = args.jjc;
  // inputs of the whole-scene run, base-scene tables and soil set-up included
  reflectance::bidir_inputs in = reflectance::read_bidir_inputs(s, args, "");
  reflectance::check_specular_index(in);
  reflectance::refl_sums sums = reflectance::make_refl_sums(in.nb, in.nn, in.mcat);
  porous::subview_table fsubview;  // read at every sample; the weighting does not consult it

  reflectance::bidir_hooks hooks;
  hooks.seconds = seconds;
  hooks.steps = subleaf_steps();
  hooks.accumulate = [&](state::sharedef& st, const reflectance::sample_state& smp) {
    sample_subview(fsubview, st.nmaxnumleaf, n);
    return reflectance::accumulate_sample(st, args, smp, sums, subleaf_weighting);
  };
  hooks.direction_end = [&](state::sharedef&, const reflectance::sample_state& smp) {
    reflectance::accumulate_direction(smp, sums);
  };
  reflectance::bidir_loop(s, args, in, hooks);

  // what the product stage reads
  reflectance::sub_sums r = reflectance::make_sub_sums(in.nb, 0, 0);
  r.maxcat = r.mcat = in.mcat;
  r.nn = in.nn;
  r.zenith = std::move(in.zenith);
  r.azimuth = std::move(in.azimuth);
  r.brflit = std::move(sums.brflit);
  r.brfshd = std::move(sums.brfshd);
  r.rlit = std::move(sums.rlit);
  r.rshd = std::move(sums.rshd);
  r.elit = std::move(sums.elit);
  r.eshd = std::move(sums.eshd);
  r.freas = std::move(sums.freas);
  r.freau = std::move(sums.freau);
  r.fsum = std::move(sums.fsum);
  std::copy(in.tsum.begin(), in.tsum.end(), r.tsum.begin());
  std::copy(sums.f_nadir.begin(), sums.f_nadir.end(), r.f_nadir.begin());
  r.ntsum = sums.ntsum;
  r.indexmax = in.indexmax;
  r.lone = viewfactors::lone_direction(s.ndir, in.nn);
  return r;
}

void alldir_sub(state::sharedef& s, const viewfactors::alldir_args& args, std::int64_t& hashstart,
                clk::seconds_source seconds) {
  // the sun element image belongs to this loop from here to its end
  if (!s.pic_sub_sun.empty())
    fail::stop("alldir_sub: the sun sub-element image pic_sub_sun is still allocated");
  viewfactors::loop_entry(s, args);
  if (args.loadb) {
    reflectance::sub_sums r = subleaf_directions(s, args, seconds);
    // also releases the sun element image
    reflectance::sub_products(s, r, args.single, reflectance::product_variant::subleaf);
    return;
  }
  const std::optional<std::int32_t> files =
      viewfactors::vf_loop(s, args, hashstart, false, subleaf_direction_line);
  s.pic_sub_sun = {};
  // no other output of this loop follows its dumps
  if (files) pairtab::write_fileno(*files);
}

}  // namespace legacy
