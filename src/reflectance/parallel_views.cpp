// The view directions of the reflectance loop side by side on worker threads.

#include "reflectance/parallel_views.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "foundation/in_order.hpp"
#include "foundation/workers.hpp"
#include "viewfactors/projection.hpp"

namespace reflectance {

namespace {

// The "soil.brf" records of the run, read in direction order whichever
// worker asks first: each direction gets its own record, and a record that
// cannot be read stops the direction that one thread would have stopped in
// (and every later one that asks).
class soil_records {
 public:
  soil_records(bidir_inputs& in, std::int32_t first) : in_(in), first_(first) {}

  // The record of direction iac into sbrf[1..nb], as read (not yet divided).
  void fetch(std::int32_t iac, std::span<float> sbrf) {
    const std::lock_guard<std::mutex> lock(m_);
    while (!error_ && next_ <= iac) read_next();
    if (error_ && iac >= failed_) std::rethrow_exception(error_);
    const std::vector<float>& rec = read_.at(iac);
    std::copy(rec.begin() + 1, rec.end(), sbrf.begin() + 1);
    read_.erase(iac);
  }

 private:
  // The record of the next direction; those before the first direction of
  // the loop are passed over, and the file is closed after the last one.
  void read_next() {
    const std::int32_t d = std::max(next_, first_);
    try {
      std::vector<float> rec(static_cast<std::size_t>(in_.nb) + 1, 0.0f);
      read_direction_record(in_, d, next_, rec);
      read_[d] = std::move(rec);
    } catch (...) {
      failed_ = d;
      error_ = std::current_exception();
    }
  }

  std::mutex m_;
  bidir_inputs& in_;                                 // the run's inputs, holding the open file
  std::int32_t first_;                               // first direction of the loop
  std::int32_t next_ = 1;                            // direction whose record comes next
  std::map<std::int32_t, std::vector<float>> read_;  // [direction] records not yet taken
  std::int32_t failed_ = 0;                          // direction whose record could not be read
  std::exception_ptr error_;                         // what its reading threw
};

// One worker: its state, inputs, sums, workspace and carried sample values.
struct view_worker {
  std::unique_ptr<state::sharedef> s;
  std::unique_ptr<bidir_inputs> in;
  refl_sums sums;  // slot 0 the sample, slot 1 the direction in work
  viewfactors::workspace ws;
  direction_carry carry;
  bidir_hooks hooks;
  soil_step soil;
};

}  // namespace

void take_direction(bidir_inputs& in, refl_sums& r, std::int32_t dir, const direction_result& e) {
  put_slot(r, dir, e.means);
  sample_state st;
  st.iac = dir;
  st.zen = e.zen;
  st.in = &in;
  direction_totals(st, r);
  in.indexmax = std::max(in.indexmax, e.indexmax);
}

std::unique_ptr<state::sharedef> view_worker_state(const state::sharedef& s) {
  return state::worker_copy(s, state::worker_pairs::none);
}

std::uint64_t view_worker_bytes(const state::sharedef& s, const bidir_inputs& in, const refl_sums& r) {
  const auto floats = [](const std::vector<float>& v) {
    return sizeof(float) * static_cast<std::uint64_t>(v.size());
  };
  const std::uint64_t inputs = sizeof(bidir_inputs) + floats(in.bs1.v) + floats(in.bu1.v) + floats(in.bs2.v) +
                               floats(in.bu2.v) + floats(in.fgapview.v) + floats(in.zenith) +
                               floats(in.azimuth);
  // six tables of two slots, and the pixel sums of two slots
  const std::uint64_t slots = 2 * (static_cast<std::uint64_t>(r.nb) * static_cast<std::uint64_t>(r.ncat + 1));
  const std::uint64_t sums = sizeof(refl_sums) + 6 * sizeof(double) * slots +
                             sizeof(float) * 2 * static_cast<std::uint64_t>(2 * (r.ncat + 1) + 1);
  return state::worker_bytes(s, state::worker_pairs::none) + inputs + sums;
}

int view_workers(const state::sharedef& s, const bidir_inputs& in, const refl_sums& r,
                 std::int32_t directions) {
  const int wanted =
      static_cast<int>(std::min<std::int64_t>(workers::threads(), std::max<std::int32_t>(directions, 1)));
  if (wanted <= 1) return 1;
  return workers::fit_in_memory(wanted, view_worker_bytes(s, in, r), "the reflectance directions");
}

void parallel_views(state::sharedef& s, const viewfactors::alldir_args& args, bidir_inputs& in,
                    const bidir_hooks& hooks, int nworkers, std::int32_t istar, std::int32_t iend,
                    refl_sums& r) {
  if (hooks.steps.check_outputs) viewfactors::touch_check_file();
  const std::int64_t count = static_cast<std::int64_t>(iend) - istar + 1;
  const sun_images sun{&s.pic2, &s.pic_sub_sun};
  std::unique_ptr<soil_records> records;
  if (in.corrs && in.csoil == 'm' && in.soilbrf_file) records = std::make_unique<soil_records>(in, istar);

  // the workers: own pictures and counts
  std::vector<view_worker> pool(static_cast<std::size_t>(nworkers));
  for (view_worker& w : pool) {
    w.s = view_worker_state(s);
    w.in = std::make_unique<bidir_inputs>(in);
    w.in->soilbrf_file.reset();
    w.sums = make_refl_sums(r.nb, 1, r.ncat);
    w.ws = viewfactors::shared_workspace(*w.s, w.s->pic);
    w.hooks.seconds = hooks.seconds;
    w.hooks.steps = hooks.steps;
    w.hooks.accumulate = [&args, &w](state::sharedef& ws, const sample_state& st) {
      return accumulate_sample(ws, args, st, w.sums);
    };
    w.soil = [&args, &w, &records](std::int32_t iac, std::int32_t jac, float zen, float azim,
                                   std::span<float> sbrf) {
      if (w.in->csoil == 'm') {
        // the direction's own record, at its first sample
        if (jac != 1 || !records) return;
        records->fetch(iac, sbrf);
        soil_ratio(*w.in, sbrf);
        return;
      }
      std::int32_t unused = 0;  // the soil model reads no record
      soil_correction(args, *w.in, iac, jac, zen, azim, unused, sbrf);
    };
  }

  // r, in.tsum and in.indexmax grow in direction order
  workers::in_order<direction_result> results(count);
  workers::for_each_in_order(count, nworkers, [&](std::int64_t item, int id) {
    view_worker& w = pool[static_cast<std::size_t>(id)];
    const std::int32_t iac = istar + static_cast<std::int32_t>(item);
    clear_slot(w.sums, 1);
    const sample_state last =
        direction_samples(*w.s, w.ws, args, *w.in, w.hooks, sun, w.soil, iac, 1, w.carry);
    direction_done(last);

    direction_result d{take_slot(w.sums, 1), last.zen, w.in->indexmax};
    results.put(item, std::move(d), [&](std::int64_t done, const direction_result& e) {
      take_direction(in, r, istar + static_cast<std::int32_t>(done), e);
    });
  });
}

}  // namespace reflectance
