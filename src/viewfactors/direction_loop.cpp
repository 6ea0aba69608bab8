// The view-factor branch of the direction loop. Routines: `alldir`.

#include "viewfactors/direction_loop.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/large_array.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/gfunction.hpp"
#include "raster/pair_table.hpp"
#include "viewfactors/far_patches.hpp"
#include "viewfactors/hemisphere.hpp"
#include "viewfactors/parallel_directions.hpp"
#include "viewfactors/sky_counts.hpp"

namespace viewfactors {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

// Depth every pixel of a fresh projection starts from (rows and columns 1..).
constexpr float far_depth = -9999.0f;

}  // namespace

void touch_check_file() {
  std::FILE* f = std::fopen(check_file.c_str(), "ab");
  if (!f || std::fclose(f) != 0)
    fail::unchecked({"Error: cannot open file \"" + check_file + "\"", std::strerror(errno)});
}

void select_directions(std::int32_t ndir, std::int32_t nn, std::int32_t& istar, std::int32_t& iend) {
  istar = 1;
  iend = nn;
  // a negative selector would compute every direction under a selector's
  // file names, beside the dumps and "fileno.dat" of an earlier run
  if (ndir < 0)
    fail::stop("-para " + std::to_string(ndir) +
               ": a direction number is 1 or more (without -para every direction is computed)");
  if (ndir == 0) return;
  // a direction the list does not hold has no view or base-scene rows to read
  if (ndir > nn)
    fail::stop("-para " + std::to_string(ndir) + ": there are only " + std::to_string(nn) + " directions");
  istar = iend = ndir;
}

void vf_direction(state::sharedef& s, workspace& ws, const alldir_args& args, std::int32_t iac, float zen,
                  float azim, std::int32_t& ifull) {
  const std::int32_t n = args.jjc;
  raster::view_dir view;
  state::clear_zbuffer(s, far_depth);
  // projection with pair counting
  onedir(s, ws, zen, azim, iac, args.loadb, args.map.pix, n, pair_counter{args.maxhash, &ifull}, view);
  const state::point3 sun2 = direction_vector(zen, azim);
  // far patches hide sky after the pairs are counted
  s.do_far = true;
  block_far(s, ws, zen, azim, args.map.pix, args.map.smin, args.map.smax);
  s.do_far = false;
  // visible pixels, then the sky counts of both facets
  hist(s, ws, n, sun2);
  set_fd(s, n, zen, sun2, ws.irea, ws.irea2, s.fd);
}

void loop_entry(state::sharedef& s, const alldir_args& args) {
  const std::int32_t n = args.jjc;
  const std::int64_t m = args.maxhash;
  // the sun picture's element codes, kept for the whole loop
  s.pic_sub_sun.allocate(s.pic_sub.size(), "the sun sub-element image pic_sub_sun (-size)");
  std::copy(s.pic_sub.begin(), s.pic_sub.end(), s.pic_sub_sun.begin());
  // an empty pair table, no dump yet
  s.pairs.clear(m);
  std::fill_n(s.pint.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);
  std::fill_n(s.fd.begin() + 1, 2 * static_cast<std::size_t>(n), 0.0f);
}

std::optional<std::int32_t> vf_loop(state::sharedef& s, const alldir_args& args, std::int64_t& hashstart,
                                    bool check_file, const std::string& direction_line, bool on_workers) {
  const std::int32_t n = args.jjc;
  const std::int64_t m = args.maxhash;
  std::int32_t ifull = 0;
  std::int32_t ifile = 0;
  std::vector<float> zenith(max_directions + 1), azimuth(max_directions + 1);
  hemi::tiles(args.nn, zenith, azimuth, max_directions);
  check_share_categories(s, n);

  // direction selector
  std::int32_t istar = 1, iend = args.nn;
  select_directions(s.ndir, args.nn, istar, iend);
  if (check_file) touch_check_file();

  // several directions: side by side on the workers
  // direction iac on state w (after a due dump)
  const auto direction = [&](state::sharedef& w, std::int32_t iac, std::int32_t& wfull) {
    const float zen = zenith[iac];
    const float azim = azimuth[iac];
    textio::console(flist() << direction_line << iac << " zen,azim = " << math::deg(zen) << math::deg(azim));
    porous::g_all(w, zen, azim);
    workspace ws = shared_workspace(w, w.pic);
    vf_direction(w, ws, args, iac, zen, azim, wfull);
  };

  // several directions: side by side on the workers
  const int nworkers = on_workers && s.ndir <= 0 ? direction_workers(s, iend - istar + 1) : 1;
  if (nworkers > 1) {
    const std::int32_t files =
        parallel_directions(s, args, nworkers, istar, iend, zenith, azimuth, nullptr, direction, hashstart);
    textio::console(flist() << files << " table file(s) generated.");
    return pairtab::fileno_count(s.ndir, args.nn, files);
  }

  for (std::int32_t iac = istar; iac <= iend; ++iac) {
    if (pairtab::dump_due(ifull, m))
      pairtab::dumptables(s, m, pairtab::dump_kind::periodic, hashstart, ifile, ifull);
    direction(s, iac, ifull);
  }

  pairtab::dumptables(s, m, pairtab::dump_kind::final, hashstart, ifile, ifull);
  textio::console(flist() << ifile << " table file(s) generated.");
  // selector runs: only the last direction's run tells the merger the count
  return pairtab::fileno_count(s.ndir, args.nn, ifile);
}

std::optional<std::int32_t> alldir(state::sharedef& s, const alldir_args& args, std::int64_t& hashstart) {
  const std::int32_t n = args.jjc;
  textio::console(flist() << "within limite scene projection" << n << args.maxhash);
  loop_entry(s, args);
  const std::optional<std::int32_t> files =
      vf_loop(s, args, hashstart, true, whole_scene_direction_line, true);
  s.pic_sub_sun = {};
  return files;
}

}  // namespace viewfactors
