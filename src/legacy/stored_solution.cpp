// The reader of a stored solution vector "xsol.dat". Routines: `fxsol`.

#include "legacy/stored_solution.hpp"

#include <span>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace legacy {

stored_solution fxsol(const state::sharedef& s, std::int32_t nslot, const std::string& path) {
  stored_solution sol;
  sol.x.assign(static_cast<std::size_t>(nslot) + 1, {});
  sol.rhs.assign(static_cast<std::size_t>(nslot) + 1, {});
  textio::reader rd(path);
  for (std::int32_t slot = 1; slot <= nslot; ++slot) {
    if (s.zpoint[slot] != slot) continue;
    rd.read() >> std::span<float>(sol.x[slot]) >> std::span<float>(sol.rhs[slot]);
  }
  // vertices shared by several polygons: the rows of their representatives
  for (std::int32_t slot = 1; slot <= nslot; ++slot) {
    const std::int32_t rep = s.zpoint[slot];
    if (rep == slot) continue;
    if (rep < 1 || rep > nslot)
      fail::stop(path + ": vertex slot " + std::to_string(slot) + " has the representative " +
                 std::to_string(rep) + " outside 1.." + std::to_string(nslot));
    sol.x[slot] = sol.x[rep];
    sol.rhs[slot] = sol.rhs[rep];
  }
  return sol;
}

}  // namespace legacy
