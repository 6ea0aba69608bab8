// Soil reflectance model. Routines: `soil_brf`, `soilbrf`.

#include "reflectance/soil_model.hpp"

#include <cmath>
#include <string>

#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace soil {

namespace {

const std::string spara_file = "spara.in";
constexpr float model_pi = 3.1416f;  // the model's own pi

textio::list flist() { return textio::list(textio::list::style::counted); }

// Legendre term of the phase function: c (3 x^2 - 1) / 2.
float legendre2(float c, float x) { return c * (3.0f * (x * x) - 1.0f) / 2.0f; }

// Chandrasekhar's H function of the isotropic approximation.
float hfun(float mu, float root) { return (1.0f + 2.0f * mu) / (1.0f + 2.0f * mu * root); }

}  // namespace

void soil_brf(std::int32_t nb, std::span<float> asoil, cjmnd& par) {
  textio::reader rd(spara_file);
  {
    auto st = rd.read();
    for (int i = 1; i <= 5; ++i) st >> par.xpar[static_cast<std::size_t>(i)];
  }
  textio::console(flist() << "xpar = " << par.xpar[1] << par.xpar[5] << nb);
  for (int i = 2; i <= 5; ++i)
    inrange::finite(inrange::at(rd), par.xpar[static_cast<std::size_t>(i)], "a phase function coefficient");
  rd.read() >> asoil.subspan(1, static_cast<std::size_t>(nb));

  // the peak width divides the tangent of the phase angle; the albedo sits under a root
  if (!(par.xpar[1] > 0.0f))
    fail::stop(spara_file + ": the width of the opposition peak must be above 0, not " +
               textio::shortest(par.xpar[1]));
  for (std::int32_t b = 1; b <= nb; ++b) {
    const float w = asoil[static_cast<std::size_t>(b)];
    if (!(w >= 0.0f && w <= 1.0f))
      fail::stop(spara_file + ": the albedo of band " + std::to_string(b) + " must lie in 0 to 1, not " +
                 textio::shortest(w));
  }
}

bool soilbrf(std::int32_t nb, float mup, float phip, float mu, float phi, std::span<const float> albedo,
             std::span<float> sbrf, const cjmnd& par) {
  const float sum = mu + mup;
  if (!(sum > 0.0f)) return false;  // both directions at or below the horizon

  const float hinv = 1.0f / par.xpar[1];
  const float b = par.xpar[2], c = par.xpar[3], bp = par.xpar[4], cp = par.xpar[5];
  const float a = mu * mup;
  const float s1 = std::sqrt(1.0f - mup * mup);
  const float s2 = std::sqrt(1.0f - mu * mu);
  const float cdphi = std::cos(phip - phi);
  // phase angle g (0 in the hot spot) and the angle g' to the specular direction
  const float cosg = a + s1 * s2 * cdphi;
  const float cosgp = a - s1 * s2 * cdphi;
  float g = 0.0f;
  if (std::fabs(cosg) < 1.0f) {
    g = std::acos(cosg);
  } else if (cosg <= -1.0f) {
    textio::say("x>1 in acos(x) in Jmnd's soil model!");
    g = model_pi;
  }
  // phase function and opposition peak
  const float p = 1.0f + b * cosg + legendre2(c, cosg) + bp * cosgp + legendre2(cp, cosgp);
  const float bpeak = 1.0f / (1.0f + hinv * std::tan(g / 2.0f));

  for (std::int32_t i = 1; i <= nb; ++i) {
    const float w = albedo[static_cast<std::size_t>(i)];
    const float root = std::sqrt(1.0f - w);
    const float hsun = hfun(mup, root);
    const float hview = hfun(mu, root);
    sbrf[static_cast<std::size_t>(i)] = w / 4.0f * ((1.0f + bpeak) * p + hsun * hview - 1.0f) / sum;
  }
  return true;
}

void soil_factor(std::int32_t nb, float mup, float phip, float mu, float phi, std::span<const float> albedo,
                 std::span<const float> sbrf0, std::span<float> sbrf, const cjmnd& par) {
  if (!soilbrf(nb, mup, phip, mu, phi, albedo, sbrf, par)) {
    for (std::int32_t i = 1; i <= nb; ++i) sbrf[static_cast<std::size_t>(i)] = 1.0f;
    return;
  }
  for (std::int32_t i = 1; i <= nb; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (sbrf0[k] > 0.0f) sbrf[k] = sbrf[k] / sbrf0[k];
  }
}

}  // namespace soil
