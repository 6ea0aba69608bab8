// The sun of "darea.dat" against the sun of a run.

#include "chain/sun_check.hpp"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chain/chain_advice.hpp"
#include "chain/chain_files.hpp"
#include "chain/run_record.hpp"
#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace chain {

namespace {

// Unit vector toward a sun given in degrees.
void unit(darea::sun_angles s, float v[3]) {
  const float z = math::rad(s.zen);
  const float a = math::rad(s.azim);
  v[0] = std::sin(z) * std::cos(a);
  v[1] = std::sin(z) * std::sin(a);
  v[2] = std::cos(z);
}

// True when a base table "leaf_view<cc>.dat" lies in the working directory.
bool base_tables_present() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(".", ec)) {
    const made_file* row = row_of(e.path().filename().string());
    if (row && row->product == runrec::base_tables) return true;
  }
  return false;
}

}  // namespace

void require_same_sun(darea::sun_angles made, darea::sun_angles used, std::string_view used_from,
                      bool reflectance) {
  float a[3], b[3];
  unit(made, a);
  unit(used, b);
  const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                            (a[2] - b[2]) * (a[2] - b[2]));
  if (d <= 1.0e-4f) return;
  // the solar-direct run again with this run's sun ("-sza" in place of its
  // own), then the runs after it whose files hold the sun of darea.dat: the
  // emission, the radiosities of a reflectance run and the base tables
  const std::string sza =
      used_from.substr(0, 5) == "-sza " ? std::string(used_from.substr(5)) : std::string();
  const directory dir;
  std::vector<step> runs{recorded_step_with(dir, runrec::solar_direct, "-sza", sza)};
  if (textio::reader::exists("emis.dat")) runs.push_back(recorded_step(dir, runrec::emission));
  if (reflectance) runs.push_back(solver_step(sza));
  if (base_tables_present()) runs.push_back(recorded_step_with(dir, runrec::base_tables, "-sza", sza));
  fail::stop("darea.dat record 3 holds the sun at zenith " + textio::shortest(made.zen) + ", azimuth " +
             textio::shortest(made.azim) + "; this run's sun is at zenith " + textio::shortest(used.zen) +
             ", azimuth " + textio::shortest(used.azim) + " (" + std::string(used_from) + "): run " +
             steps_text(runs) +
             (reflectance
                  ? "; -sza gives this run another sun (that zenith at azimuth 0) in place of ref.in record 1"
                  : ""));
}

}  // namespace chain
