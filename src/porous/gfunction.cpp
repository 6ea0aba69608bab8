#include "porous/gfunction.hpp"

namespace porous {

void getpdflad(const state::sharedef& s, std::int32_t& idlad, class_table& pdflad) {}
void g_all(state::sharedef& s, float theta, float phi) {}
float get_g(const state::sharedef& s, std::int32_t ics) { return 0.5f; }
float g_porous_leaf(const state::sharedef& s, std::int32_t nl, std::int32_t ics, float theta, float phi,
                    float& fupper, float& subcos1, float& subcos2) {
  return 0.5f;
}
void side_het(const state::sharedef& s, float thetas, float phis, float thetav, float phiv,
              side_shares& fpositive) {}
void rand_lad(state::sharedef& s, lad_draws& fzen, azimuth_draws& fazim) {}
void eff_pnorm(state::sharedef& s, std::int32_t ipoly) {}
void corr_irea(state::sharedef& s, std::int32_t npoly) {}
void darea_upcoef(const state::sharedef& s, upper_shares& upcoef) {}
float side_porous_leaf(const state::sharedef& s, std::int32_t ics, float thetas, float phis, float thetav,
                       float phiv) {
  return 0.0f;
}
float side_pixel(float thetas, float phis, float thetav, float phiv, float finc, float fazim) { return 0.0f; }

}  // namespace porous
