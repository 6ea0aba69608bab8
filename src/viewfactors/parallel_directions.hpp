// The directions of a view-factor loop side by side on worker threads, with
// the results of one thread.
//
// Each worker draws into a state of its own (state::worker_copy: its own
// images, edge marker, depth order, counters, G-function table, pair table
// and probe statistics; worker 0 borrows the images and the pair table of
// the run's state, which are in memory already, and no worker draws the
// sub-element image, which no direction reads) and dumps its own pair table
// when due; dump numbers
// are handed out in the order the dumps are made, so the dumps are cut and
// numbered differently from one thread, while the merger, which sums the
// counts of every pair over every dump, makes the same table of them.
//
// What one direction adds to the run's sums is kept as integers and added to
// the shared state in direction order, exactly as one thread adds it: the
// pixel totals pint (one addition per facet and direction) and the sky
// counts fd (set_fd on the direction's visible-pixel counts). The self-view
// counts isc are integer sums over the workers. The console lines of every
// direction come out in direction order; a stop in a direction ends the run
// as the first failing direction in order would.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"

namespace viewfactors {

// The numbers of the workers' periodic dumps, handed out in the order the
// dumps are made: each number once, whichever workers ask at the same time
// (a fetch and an increment in one atomic step).
class dump_numbers {
 public:
  // The number before that of the next dump (dumptables writes number + 1).
  std::int32_t take() { return handed_.fetch_add(1); }
  // Numbers handed out so far: the dumps written.
  std::int32_t handed() const { return handed_.load(); }

 private:
  std::atomic<std::int32_t> handed_{0};
};

// Workers for a loop over `directions` directions on state s: the thread
// count of the run (workers::threads), no more than the directions, and no
// more than fit in memory (a console line when fewer fit). 1 means: run the
// loop in the calling thread.
int direction_workers(const state::sharedef& s, std::int32_t directions);

// Lines a direction prints before its periodic dump, if any (the infinite
// loop opens each direction with a line of its own).
using direction_opening = std::function<void(std::int32_t iac)>;
// One direction iac on worker state w with the worker's fill counter: its
// line, its G-functions, its projection with pair counting, pint and the
// visible-pixel counts irea, irea2 left in w, set_fd on w.fd.
using direction_work = std::function<void(state::sharedef& w, std::int32_t iac, std::int32_t& ifull)>;

// Runs directions istar..iend on nworkers workers (zenith, azimuth indexed
// by direction) and adds their pint, fd and isc to s in direction order.
// Dumps each worker's pair table when due before one of its directions and
// once at the end when it holds pairs (a run that found no pair dumps the
// placeholder of one empty table). Returns the number of dumps written;
// hashstart is that of the last one.
std::int32_t parallel_directions(state::sharedef& s, const alldir_args& args, int nworkers,
                                 std::int32_t istar, std::int32_t iend, std::span<const float> zenith,
                                 std::span<const float> azimuth, const direction_opening& opening,
                                 const direction_work& work, std::int64_t& hashstart);

}  // namespace viewfactors
