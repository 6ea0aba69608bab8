/*
 * Both list_porous_trunk and list_sub_soil list no elements here: each sets num_leaf to 0 and
 * leaves nl, flen, fwd and list as they were.
 */
#include "porous/elements.hpp"

namespace porous {

void list_porous_trunk(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                       std::int32_t& num_leaf, element_list& list) {
  num_leaf = 0;
}
void list_sub_soil(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                   std::int32_t& num_leaf, element_list& list) {
  num_leaf = 0;
}

}  // namespace porous
