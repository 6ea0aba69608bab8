/*
 * Sets up and runs one solve from the command words. parse_words sets flags and an optional sun
 * zenith, read_counts takes the polygon, category and band counts from "poly.in" and "optics.in",
 * and size_state sizes the shared state from those counts. setup must keep that order, because
 * sizing needs the counts and read_inputs fills the arrays that sizing made. shellso owns the
 * sharedef and bandtabs of the run, solves, and then stops normally.
 */
#include "solver/driver.hpp"

#include <string_view>

#include "foundation/fail.hpp"
#include "foundation/sharedef.hpp"
#include "foundation/textio.hpp"
#include "solver/inputs.hpp"
#include "solver/solve.hpp"

namespace solver {

namespace {

using textio::console;
using textio::list;

// A command word as compared: at most 80 characters, trailing blanks dropped.
std::string_view as_word(const std::string& w) { return textio::trim_right(std::string_view(w).substr(0, 80)); }

// Polygon count from "poly.in" record 3, category and band counts from
// "optics.in" record 1.
void read_counts(sharedef& sd) {
  {
    textio::reader rd("poly.in");
    float v = 0.0f;
    // The first two records are read into a throwaway value only to get past them.
    rd.read() >> v;
    rd.read() >> v;
    rd.read() >> sd.maxpoly;
  }
  {
    textio::reader rd("optics.in");
    rd.read() >> sd.maxcat >> sd.maxband;
  }
  if (sd.maxpoly < 1) fail::stop("no polygons in poly.in");
  if (sd.maxband < 1 || sd.maxband > mxband) fail::stop("number of bands in optics.in outside 1..99");
}

}  // namespace

void parse_words(sharedef& sd, const std::vector<std::string>& words) {
  // Each flag and the zenith are reset first, so that only words from this call take effect.
  sd.c_vfsum = false;
  sd.pint_cor = false;
  sd.c_skip = false;
  sd.sun_zen = -1.0f;
  sd.fisc = 1.0f;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view w = as_word(words[i]);
    if (w == "vf") sd.c_vfsum = true;
    if (w == "old") sd.pint_cor = true;
    if (w == "skip") sd.c_skip = true;
    if (w == "-sza") {
      // the next word is the zenith; it is compared with the keywords in its turn
      if (i + 1 >= words.size()) fail::unchecked({"Error: no value after -sza on the command line"});
      textio::reader rd("command line", words[i + 1]);
      rd.read() >> sd.sun_zen;
    }
  }
}

void size_state(sharedef& sd, std::int64_t maxcoef_override) {
  const std::size_t n = static_cast<std::size_t>(sd.maxpoly);
  // A default of 2000 coefficients per polygon, so 3 polygons give 6000, unless a positive
  // override replaces it.
  sd.maxcoef = static_cast<std::int64_t>(2000.0f * static_cast<float>(sd.maxpoly));
  if (maxcoef_override > 0) sd.maxcoef = maxcoef_override;
  // For example, 3 polygons with 2 bands give 12.
  sd.maxp6 = 2 * sd.maxpoly * sd.maxband;
  // One value per band for each of the two facets of every polygon.
  const std::size_t nbf = static_cast<std::size_t>(sd.maxband) * 2 * n;
  sd.fsign.assign(n, 0);
  sd.fd.assign(2 * n, 0.0f);
  sd.pint.assign(2 * n, 0.0f);
  sd.darea.assign(2 * n, 0.0f);
  sd.pnorm.assign(3 * n, 0.0f);
  sd.pcenter.assign(3 * n, 0.0f);
  sd.perc.assign(n, 0.0f);
  sd.emis.assign(nbf, 0.0f);
  sd.elit.assign(nbf, 0.0f);
  sd.vfnum.assign(2 * n, 0);
  sd.ja.resize(static_cast<std::size_t>(sd.maxcoef));
  sd.an.resize(static_cast<std::size_t>(sd.maxcoef));
  state::memset64(sd.ja.data(), sd.maxcoef);
  state::memset64(sd.an.data(), sd.maxcoef);
  sd.plai.assign(n, 0.0f);
  sd.isc.assign(n, 0);
}

std::int64_t memory_bytes(const sharedef& sd) {
  const std::int64_t n2 = 2 * std::int64_t(sd.maxpoly);
  // Each coefficient takes 8 bytes, as a 4-byte index in ja plus a 4-byte value in an; the other
  // terms add per-band and per-facet arrays.
  return 8 * sd.maxcoef + 8 * std::int64_t(sd.maxband) * sd.maxcat +
         4 * (2 * std::int64_t(sd.maxp6) + std::int64_t(sd.maxband) * n2) + 4 * n2 + sd.maxpoly;
}

void setup(sharedef& sd, bandtabs& t, const std::vector<std::string>& words, std::int64_t maxcoef_override) {
  parse_words(sd, words);
  read_counts(sd);
  size_state(sd, maxcoef_override);
  // Integer division truncates, so a need below 1 MB prints as 0.
  const std::int64_t mb = memory_bytes(sd) / 1024 / 1024;
  const std::string_view rule = "==============================================";
  console(list() << rule);
  console(list() << "   starting to solve the radiosity equation...");
  console(list() << "   fluxeq.exe, 2018.4.14");
  console(list() << rule);
  console(list() << "  >>will use memory " << mb << " MB");
  read_inputs(sd, t);
}

void shellso(const std::vector<std::string>& words, std::int64_t maxcoef_override) {
  sharedef sd;
  bandtabs t;
  setup(sd, t, words, maxcoef_override);
  solve(sd, t);
  // Reached only after solve has returned.
  fail::stop_normal("Solving done.");
}

}  // namespace solver
