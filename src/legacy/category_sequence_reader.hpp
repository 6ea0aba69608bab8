// A category reader that no program runs: "ref.in" whose tenth line is a sequence of
// category names with nested repeat groups ("2(a,3(b))"), one name per
// polygon, followed by the three reflectance/transmittance pairs of each
// category up to the word END.
//
// Routines: `readr`, `expandseq`, `addsymbol`.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace legacy {

inline constexpr int readr_maxcat = 100;                    // category capacity
inline constexpr std::int64_t readr_max_names = 100000000;  // expansion bound

// Categories of the reader: names numbered from 1 in order of first appearance.
struct category_table {
  std::vector<std::string> names;  // names[c - 1] is category c
  std::vector<std::int8_t>& cats;  // [k - 1] category of polygon k
  std::int32_t npoly = 0;          // polygons to assign
  std::int64_t assigned = 0;       // names expanded so far
};

// Records the next name of the sequence as the category of the next polygon;
// a new name gets the next category number.
void addsymbol(category_table& t, std::string_view name);
// Expands the sequence, calling addsymbol for every name in order.
void expandseq(category_table& t, std::string_view seq);

// Reads "ref.in". rho and tau hold 100 x 3 reals, category c and band b
// (0 = R, 1 = G, 2 = B) at (c - 1) + 100 b; cats receives one category per
// polygon.
void readr(std::span<float> rho, std::span<float> tau, int maxcat, std::vector<std::int8_t>& cats,
           std::int32_t npoly);

}  // namespace legacy
