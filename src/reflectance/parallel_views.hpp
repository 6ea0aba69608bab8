// The view directions of the reflectance loop side by side on worker
// threads, with the results of one thread.
//
// Each worker draws into a state of its own (state::worker_copy: its own
// id, depth, edge work and element images, counts, G-function of the
// direction and generator) and classifies against the run's sun picture,
// which nobody writes during the loop. It accumulates into a copy of the
// run's inputs (where the accumulation keeps the largest category met) and
// into sums of one direction: the sample in slot 0, the direction's running
// means in slot 1. The field-of-view streams of a direction are seeded from
// the clock source as one thread seeds them.
//
// What a direction leaves in the run's sums is handed over in direction
// order under a lock, exactly as one thread leaves it: its running means
// copied into its slot, then the near-nadir BRF or the hemispheric sum
// added (float additions in direction order). The "soil.brf" records are
// read in direction order whichever worker asks first, so a bad record
// stops the run with the message of one thread, after the lines of the
// directions before it. The console lines of every direction come out in
// direction order; a stop in a direction ends the run as the first failing
// direction in order would.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "reflectance/accumulation.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "reflectance/reflectance_loop.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"

namespace reflectance {

// The six tables of a run's sums (refl_sums or sub_sums), in one order.
template <class Sums>
std::array<refl_table*, 6> slot_tables(Sums& r) {
  return {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd};
}
template <class Sums>
std::array<const refl_table*, 6> slot_tables(const Sums& r) {
  return {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd};
}

// What one direction leaves in direction slot d of a run's sums: bands
// 1..nb of every category 0..ncat of each table (the tables' own bounds),
// the pixel sum and the pixel counts of every category.
struct direction_means {
  std::array<std::vector<double>, 6> tables;
  float fsum = 0.0f;
  std::vector<float> freas, freau;  // [c] c = 0..ncat
};

template <class Sums>
direction_means take_slot(const Sums& r, std::int32_t d) {
  direction_means m;
  const std::array<const refl_table*, 6> t = slot_tables(r);
  for (std::size_t i = 0; i < t.size(); ++i)
    for (std::int32_t c = 0; c <= t[i]->ncat; ++c)
      for (std::int32_t b = 1; b <= t[i]->nb; ++b) m.tables[i].push_back((*t[i])(b, d, c));
  m.fsum = r.fsum[static_cast<std::size_t>(d)];
  for (std::int32_t c = 0; c <= r.brflit.ncat; ++c) {
    m.freas.push_back(r.freas_at(d, c));
    m.freau.push_back(r.freau_at(d, c));
  }
  return m;
}

template <class Sums>
void put_slot(Sums& r, std::int32_t d, const direction_means& m) {
  const std::array<refl_table*, 6> t = slot_tables(r);
  for (std::size_t i = 0; i < t.size(); ++i) {
    std::size_t at = 0;
    for (std::int32_t c = 0; c <= t[i]->ncat; ++c)
      for (std::int32_t b = 1; b <= t[i]->nb; ++b) (*t[i])(b, d, c) = m.tables[i][at++];
  }
  r.fsum[static_cast<std::size_t>(d)] = m.fsum;
  for (std::int32_t c = 0; c <= r.brflit.ncat; ++c) {
    r.freas_at(d, c) = m.freas[static_cast<std::size_t>(c)];
    r.freau_at(d, c) = m.freau[static_cast<std::size_t>(c)];
  }
}

// Direction slot d as a run's sums start it: zero.
template <class Sums>
void clear_slot(Sums& r, std::int32_t d) {
  for (refl_table* t : slot_tables(r))
    for (std::int32_t c = 0; c <= t->ncat; ++c) {
      const std::span<double> row = t->bands(d, c);
      std::fill(row.begin(), row.end(), 0.0);
    }
  r.fsum[static_cast<std::size_t>(d)] = 0.0f;
  for (std::int32_t c = 0; c <= r.brflit.ncat; ++c) {
    r.freas_at(d, c) = 0.0f;
    r.freau_at(d, c) = 0.0f;
  }
}

// What one direction of the loop on the workers hands over to the run.
struct direction_result {
  direction_means means;      // its running means
  float zen = 0.0f;           // zenith of its last sample, rad
  std::int32_t indexmax = 0;  // largest category its worker's accumulation met up to its end
};

// Direction dir's result e taken into the run as one thread leaves it (the
// directions come in direction order): its running means into slot dir of
// r, then its near-nadir BRF or its share of the hemispheric sum, and
// in.indexmax raised to e.indexmax, so that every category any direction
// met gets its product files.
void take_direction(bidir_inputs& in, refl_sums& r, std::int32_t dir, const direction_result& e);

// A worker's copy of the run's state s for drawing view pictures: every
// member, its own zeroed images, no pair table (nothing counts pairs).
std::unique_ptr<state::sharedef> view_worker_state(const state::sharedef& s);

// Bytes one worker of the reflectance loop takes on state s with inputs in
// and sums r: its state copy without a pair table, its copy of the inputs
// and its sums of one direction.
std::uint64_t view_worker_bytes(const state::sharedef& s, const bidir_inputs& in, const refl_sums& r);

// Workers for the reflectance loop over `directions` directions: the thread
// count of the run (workers::threads), no more than the directions, and no
// more than fit in memory (a console line when fewer fit). 1 means: run the
// loop on the calling thread (bidir_loop).
int view_workers(const state::sharedef& s, const bidir_inputs& in, const refl_sums& r,
                 std::int32_t directions);

// The reflectance loop over directions istar..iend of in on nworkers
// workers with the run's own accumulation into r (accumulate_sample, then
// accumulate_direction): the check file touched (hooks.steps.check_outputs),
// then every direction as bidir_loop takes it, with hooks.seconds and
// hooks.steps. On return r, in.tsum and in.indexmax hold what one thread
// leaves; "soil.brf" is read and closed as one thread reads it.
void parallel_views(state::sharedef& s, const viewfactors::alldir_args& args, bidir_inputs& in,
                    const bidir_hooks& hooks, int nworkers, std::int32_t istar, std::int32_t iend,
                    refl_sums& r);

}  // namespace reflectance
