// scanopy's shared state and its accessors. Routines: `isporous`, `getlai`, `ishet`,
// `getdrawpolygon`, `get_maxnumleaf`, `get_zbuffer`, `get_gapoption`, `clear_zbuffer`,
// `set_picsub`, `set_reverse_project`, `allocate_subleaf`, `get_drawsub`, `get_fsign`,
// `get_subleaf`, `getht`, `getleafsize`, `printtime`.

#include "state/shared_state.hpp"

#include <algorithm>
#include <ctime>

#include "foundation/large_array.hpp"
#include "foundation/textio.hpp"

namespace state {

void real_table::allocate(std::int32_t nrows, std::int32_t ncols, std::string_view what) {
  rows = nrows > 0 ? nrows : 0;
  cols = ncols > 0 ? ncols : 0;
  // the whole table is cleared, also beyond 2^29 values
  foundation::zero_filled(v, std::int64_t{rows} * cols, what);
  allocated = true;
}

void real_table::release() {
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
  s.viewfile.resize(40, ' ');
}

void allocate_subleaf(sharedef& s, std::int32_t nleaf, std::int32_t jjc) {
  if (s.crsubleaf.allocated) return;
  s.crsubleaf.allocate(nleaf, jjc,
                       "the sub-leaf table crsubleaf (" + std::to_string(nleaf) +
                           " sub-leaves for each of the " + std::to_string(jjc) +
                           " polygons of \"poly.in\")");
}

void prepare_brf_pictures(sharedef& s, std::int32_t n) {
  std::fill(s.pic.begin(), s.pic.end(), 0);
  std::fill(s.pic2.begin(), s.pic2.end(), 0);
  std::fill(s.pic_sub.begin(), s.pic_sub.end(), std::int16_t{0});
  allocate_subleaf(s, s.nmaxnumleaf, n);
  std::fill_n(s.pint.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);
  s.isbrf = 1;
}

void clear_zbuffer(sharedef& s, float z0) {
  // rows 1..mypic, columns 1..mxpic; row and column 0 stay
  for (std::int32_t j = 1; j <= s.mypic; ++j) {
    float* row = s.zbuffer.data() + pixel(s.mxpic, 0, j);
    for (std::int32_t i = 1; i <= s.mxpic; ++i) row[i] = z0;
  }
}

void printtime(const sharedef& s) {
  textio::console(textio::list() << "addq=" << s.run_time[1] << "list=" << s.run_time[2] << s.run_time[3]);
}

}  // namespace state
