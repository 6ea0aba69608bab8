// scanopy's shared state and its accessors. Routines: `isporous`, `getlai`, `ishet`,
// `getdrawpolygon`, `get_maxnumleaf`, `get_zbuffer`, `get_gapoption`, `clear_zbuffer`,
// `set_picsub`, `set_reverse_project`, `allocate_subleaf`, `get_drawsub`, `get_fsign`,
// `get_subleaf`, `getht`, `getleafsize`, `printtime`.

#include "state/shared_state.hpp"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>

#include "foundation/large_array.hpp"
#include "foundation/textio.hpp"
#include "foundation/usage.hpp"

namespace state {

// Sets up scanopy's run-wide state and derives worker states from it. It covers the 1-based real
// tables, the start values, the sub-leaf table and picture clearing a reflectance run needs before
// a sun picture, and the depth-image reset. worker_copy gives a direction-loop worker its own
// state: small members are copied one by one, while the images and pair table are allocated zeroed
// at the shared sizes. worker_bytes prices that copy from the same members, so the two lists have
// to stay in step. prepare_brf_pictures relies on allocate_subleaf leaving an existing table
// untouched.
void real_table::allocate(std::int32_t nrows, std::int32_t ncols, std::string_view what) {
  // Negative bounds clamp to 0, so a bad size gives an empty table rather than a huge one; the
  // product below is formed in 64 bits, so 50000 rows by 50000 columns do not overflow.
  rows = nrows > 0 ? nrows : 0;
  cols = ncols > 0 ? ncols : 0;
  // the whole table is cleared, also beyond 2^29 values
  foundation::zero_filled(v, std::int64_t{rows} * cols, what);
  allocated = true;
}

void real_table::release() {
  // Swapping with an empty vector hands the capacity back, which clear() would keep.
  std::vector<float>().swap(v);
  rows = 0;
  cols = 0;
  allocated = false;
}

float process_seconds() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

// Later steps override several of these, for example nmaxnumleaf once porous objects give their
// estimate.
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
  s.nmaxnumleaf = first_subleaf_limit;
  s.mxpic = usage::default_size;
  s.mypic = usage::default_size;
  s.iseed = 7531012;
  s.isbrf = 0;
  s.ishole = 0;
  s.polyidtodraw = 0;
  s.viewfile = "viewbidir.dat";
  // Pads the name with blanks to the fixed 40 characters that the viewfile member keeps.
  s.viewfile.resize(40, ' ');
}

void allocate_subleaf(sharedef& s, std::int32_t nleaf, std::int32_t jjc) {
  // A table already allocated is kept with its size and contents, even when nleaf or jjc differ
  // from the first call.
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
  // Clears elements 1..2n, the two facets of polygons 1..n (pint[k] and pint[n + k]); element 0
  // stays, and pint must hold at least 2n + 1 values.
  std::fill_n(s.pint.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);
  s.isbrf = 1;
}

void clear_zbuffer(sharedef& s, float z0) {
  // rows 1..mypic, columns 1..mxpic; row and column 0 stay
  for (std::int32_t j = 1; j <= s.mypic; ++j) {
    // Row j starts at element (mxpic + 1) * j, so row[i] is pixel (i, j); with mxpic = 3 and j = 2
    // the loop sets elements 9..11 and leaves element 8, column 0.
    float* row = s.zbuffer.data() + pixel(s.mxpic, 0, j);
    for (std::int32_t i = 1; i <= s.mxpic; ++i) row[i] = z0;
  }
}

void printtime(const sharedef& s) {
  textio::console(textio::list() << "addq=" << s.run_time[1] << "list=" << s.run_time[2] << s.run_time[3]);
}

namespace {

template <class T>
std::uint64_t bytes_of(const foundation::large_array<T>& a) {
  return static_cast<std::uint64_t>(a.size()) * sizeof(T);
}
template <class T>
std::uint64_t bytes_of(const std::vector<T>& v) {
  return static_cast<std::uint64_t>(v.size()) * sizeof(T);
}

}  // namespace

// The worker's small arrays are copies of s at this moment, so later changes to s are not seen by
// a worker made earlier.
std::unique_ptr<sharedef> worker_copy(const sharedef& s, worker_pairs pairs) {
  auto w = std::make_unique<sharedef>();
  // every member but the large arrays, in storage order
  w->busemid = s.busemid;
  w->dospec = s.dospec;
  w->do_far = s.do_far;
  w->draw_picsub = s.draw_picsub;
  w->gveg = s.gveg;
  w->idxcat = s.idxcat;
  w->isbrf = s.isbrf;
  w->iseed = s.iseed;
  w->iseed_sun = s.iseed_sun;
  w->ishole = s.ishole;
  w->maxband = s.maxband;
  w->maxcat = s.maxcat;
  w->max_dis = s.max_dis;
  w->mla = s.mla;
  w->mustgap = s.mustgap;
  w->mustsolid = s.mustsolid;
  w->mxpic = s.mxpic;
  w->mypic = s.mypic;
  w->ndir = s.ndir;
  // The probe-length statistic starts from the shared value; the worker's entries themselves start
  // empty.
  w->pairs.nhash = s.pairs.nhash;
  w->nmaxnumleaf = s.nmaxnumleaf;
  w->npad = s.npad;
  w->ntexture = s.ntexture;
  w->ntextures = s.ntextures;
  w->offa = s.offa;
  w->offb = s.offb;
  w->phi_sun = s.phi_sun;
  w->plad = s.plad;
  w->polyidtodraw = s.polyidtodraw;
  w->reverse_project = s.reverse_project;
  w->run_time = s.run_time;
  w->scalea = s.scalea;
  w->scaleb = s.scaleb;
  w->texture = s.texture;
  w->theta_sun = s.theta_sun;
  w->usegap = s.usegap;
  w->viewfile = s.viewfile;
  w->xvw = s.xvw;
  w->xytextures = s.xytextures;
  w->generator = s.generator;
  w->cpu_time = s.cpu_time;
  w->aa = s.aa;
  w->crsubleaf = s.crsubleaf;
  w->darea = s.darea;
  w->fd = s.fd;
  w->fhetsunlit = s.fhetsunlit;
  w->fsign = s.fsign;
  w->ilad = s.ilad;
  w->ind = s.ind;
  w->indx = s.indx;
  w->irea = s.irea;
  w->irea2 = s.irea2;
  w->isc = s.isc;
  w->pairs.islot = s.pairs.islot;
  w->pairs.islotfull = s.pairs.islotfull;
  w->pairs.divisors = s.pairs.divisors;
  w->marker = s.marker;
  w->nlist = s.nlist;
  w->pcenter = s.pcenter;
  w->pclump = s.pclump;
  w->clump_record = s.clump_record;
  w->ph = s.ph;
  w->pint = s.pint;
  w->plai = s.plai;
  w->plsize = s.plsize;
  w->plthick = s.plthick;
  w->pnorm = s.pnorm;
  w->pr = s.pr;
  w->pshoot = s.pshoot;
  w->psize = s.psize;
  w->skips = s.skips;
  w->soilhigh = s.soilhigh;
  w->vertexcount = s.vertexcount;
  w->visib = s.visib;
  w->xsol = s.xsol;
  w->za = s.za;
  w->zpoint = s.zpoint;
  // the rasters and the pair table: the worker's own, empty
  if (pairs == worker_pairs::own_table) w->pairs.allocate(s.pairs.capacity(), "a worker's pair table");
  w->pad.allocate(s.pad.size(), "a worker's copy of pad");
  w->pic.allocate(s.pic.size(), "a worker's copy of pic");
  w->pic1.allocate(s.pic1.size(), "a worker's copy of pic1");
  w->pic_sub.allocate(s.pic_sub.size(), "a worker's copy of pic_sub");
  w->zbuffer.allocate(s.zbuffer.size(), "a worker's copy of zbuffer");
  return w;
}

// Sizes come from s, which match the worker's because worker_copy allocates each large array at
// the size it has in s; pic2 and pic_sub_sun are left out, as the worker never gets them.
std::uint64_t worker_bytes(const sharedef& s, worker_pairs pairs) {
  const std::uint64_t table = pairs == worker_pairs::own_table ? bytes_of(s.pairs.entries) : 0;
  const std::uint64_t large = table + bytes_of(s.pad) + bytes_of(s.pic) + bytes_of(s.pic1) +
                              bytes_of(s.pic_sub) + bytes_of(s.zbuffer);
  // the per-polygon and per-slot members copied whole
  const std::uint64_t small =
      bytes_of(s.aa) + bytes_of(s.darea) + bytes_of(s.fd) + bytes_of(s.fsign) + bytes_of(s.ilad) +
      bytes_of(s.ind) + bytes_of(s.indx) + bytes_of(s.irea) + bytes_of(s.irea2) + bytes_of(s.isc) +
      bytes_of(s.pairs.islot) + bytes_of(s.pairs.islotfull) + bytes_of(s.pairs.divisors) +
      bytes_of(s.marker) + bytes_of(s.nlist) + bytes_of(s.pcenter) + bytes_of(s.pclump) +
      bytes_of(s.clump_record) + bytes_of(s.ph) + bytes_of(s.pint) + bytes_of(s.plai) + bytes_of(s.plsize) +
      bytes_of(s.plthick) + bytes_of(s.pnorm) + bytes_of(s.pr) + bytes_of(s.pshoot) + bytes_of(s.psize) +
      bytes_of(s.skips) + bytes_of(s.soilhigh) + bytes_of(s.vertexcount) + bytes_of(s.visib) +
      bytes_of(s.xsol) + bytes_of(s.za) + bytes_of(s.zpoint) +
      sizeof(float) * (s.crsubleaf.v.size() + s.fhetsunlit.v.size());
  // sizeof(sharedef) adds the fixed tables held inside the record, about 0.4 MB.
  return large + small + sizeof(sharedef);
}

}  // namespace state
