// The emission that thermal bands beside "tc.in" need.

#include "chain/emission_check.hpp"

#include <algorithm>
#include <string>

#include "chain/chain_advice.hpp"
#include "chain/chain_files.hpp"
#include "foundation/run_end.hpp"

namespace chain {

void require_emission(const std::function<std::vector<float>()>& wavelengths, bool solved) {
  const std::string emission_file = "emis.dat";
  if (!present(temperatures) || present(emission_file)) return;
  const std::vector<float> wl = wavelengths();
  if (std::none_of(wl.begin(), wl.end(), thermal_band)) return;
  const directory dir;
  std::string text = emission_file + " is written by " +
                     steps_text({recorded_step(dir, runrec::emission)}, false) + " from " +
                     std::string(temperatures) + ": run it first";
  if (solved) text += ", then " + steps_text({solver_step(dir)});
  fail::stop(text + " (or move " + std::string(temperatures) + " away to solve without emission)");
}

}  // namespace chain
