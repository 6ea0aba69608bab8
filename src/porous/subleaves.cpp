/*
 * Four element-listing routines for porous objects with one shared signature; each one only sets
 * num_leaf to zero, so callers get no elements, and list, flen, fwd and nl keep the values they
 * came in with.
 */
#include "porous/elements.hpp"

namespace porous {

// hist5new copies num_leaf into its element limit, so a leaf layer listed here ends up with no
// element maps.
void list_porous_leaf(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                      std::int32_t& num_leaf, element_list& list) {
  num_leaf = 0;
}
void list_hetobj_leaf(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                      std::int32_t& num_leaf, element_list& list) {
  num_leaf = 0;
}
void list_porous_leaf01(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                        std::int32_t& num_leaf, element_list& list) {
  num_leaf = 0;
}
void list_porous_leaf02(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                        std::int32_t& num_leaf, element_list& list) {
  num_leaf = 0;
}

}  // namespace porous
