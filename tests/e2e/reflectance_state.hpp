// Reflectance runs prepared in process: the chain before them runs as
// processes in the current directory, then the run sequence of
// "scanopy bidir ..." up to the whole-scene driver's sun picture runs in
// process, so that a test can take over the direction loop from there (with
// its own clock, for instance).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "raster/pair_table.hpp"
#include "reflectance/whole_scene_driver.hpp"
#include "scanopy/command_line.hpp"
#include "scanopy/run_sequence.hpp"
#include "scanopy/sizing.hpp"
#include "state/shared_state.hpp"
#include "support/scratch.hpp"

namespace reflectance_e2e {

inline std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// One of the three programs in the current directory; its exit status.
inline int program(const std::string& name, const std::string& words) {
  const std::string cmd =
      std::string(CANOPY_BIN_DIR) + "/" + name + " " + words + " > " + name + ".out 2> " + name + ".err";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The shared state of "scanopy <words>" as the whole-scene driver hands it
// to its direction loop: the scene prepared, the sun picture in pic2 with its
// element codes in pic_sub, crsubleaf allocated.
struct reflectance_state {
  std::unique_ptr<state::sharedef> holder = std::make_unique<state::sharedef>();
  state::sharedef& s = *holder;
  reflectance::reflect_run run;
  viewfactors::alldir_args args;

  explicit reflectance_state(const std::vector<std::string>& words) {
    const support::outcome o = support::run([&] {
      scanopy::switches sw;
      scanopy::start_values(sw, s);
      scanopy::parse_words(words, sw, s);
      const scanopy::run_sizes z = scanopy::read_sizes(s, sw.loadb);
      scanopy::allocate_all(s, z);
      const scanopy::prepared_scene p = scanopy::prepare_scene(s, sw, z);
      pairtab::getfun(s.pairs.islot, p.npoly, p.npoly, z.maxhash);
      run = scanopy::reflect_setup(p, sw, z);
    });
    if (o.end) ADD_FAILURE() << "the preparation ended the run: " << o.end->message << "\n" << o.out;
    sun_picture();
  }
  // Draws the sun picture again (a routine's view pictures overwrite pic_sub).
  void sun_picture() {
    raster::view_dir view;
    const support::outcome o =
        support::run([&] { args = reflectance::loop_args(run, reflectance::sun_picture(s, run, view)); });
    if (o.end) ADD_FAILURE() << "the sun picture ended the run: " << o.end->message;
  }
};

}  // namespace reflectance_e2e
