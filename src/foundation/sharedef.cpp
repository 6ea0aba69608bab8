/*
 * Sizes and frees zero-filled float tables, reads the process clock, and puts a sharedef into its
 * start values.
 */
#include "foundation/sharedef.hpp"

#include <ctime>

namespace state {

void real_table::allocate(std::int32_t nrows, std::int32_t ncols) {
  // Negative counts clamp to 0, so allocate(-3, 4) gives an empty table.
  rows = nrows > 0 ? nrows : 0;
  cols = ncols > 0 ? ncols : 0;
  // the whole table is cleared, also beyond 2^29 values
  v.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0f);
  allocated = true;
}

void real_table::release() {
  // Swapping with an empty vector also gives back the memory it held.
  std::vector<float>().swap(v);
  rows = 0;
  cols = 0;
  allocated = false;
}

float process_seconds() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

void set_start_values(sharedef& s) {
  s.run_time[1] = 0.0f;
  s.run_time[2] = 0.0f;
  s.run_time[3] = 0.0f;
  s.dospec = false;
  s.draw_picsub = true;
  s.busemid = false;
  s.do_far = false;
  s.usegap = false;
  s.mustgap = false;
  s.mustsolid = false;
  s.reverse_project = false;
  s.ndir = 0;
  s.max_dis = 100.0f;
  s.nmaxnumleaf = 50;
  s.mxpic = 5000;
  s.mypic = 5000;
  s.iseed = 7531012;
  s.isbrf = 0;
  s.ishole = 0;
  s.polyidtodraw = 0;
  s.viewfile = "viewbidir.dat";
  // The name is padded with spaces to a fixed 40 characters.
  s.viewfile.resize(40, ' ');
}

}  // namespace state
