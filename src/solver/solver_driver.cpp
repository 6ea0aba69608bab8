// Driver of fluxeq. Routines: `shellso`.

#include "solver/solver_driver.hpp"

#include <string>
#include <string_view>

#include "foundation/large_array.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "foundation/usage.hpp"
#include "foundation/workers.hpp"
#include "solver/band_loop.hpp"
#include "solver/flux_products.hpp"
#include "solver/inputs.hpp"
#include "solver/view_factor_files.hpp"

namespace solver {

namespace {

using textio::console;
using textio::list;

// A command word as compared: at most 80 characters, trailing blanks dropped.
std::string_view as_word(const std::string& w) {
  return textio::trim_right(std::string_view(w).substr(0, 80));
}

// The usage text, one line per word.
constexpr std::string_view usage_lines[] = {
    "fluxeq solves the radiosity equations band by band in the working directory",
    "(after scanopy and tabjoin) and writes radflux.dat, absorb.dat... The words:",
    " vf:means also write vfsum.dat (view factor sums)",
    " old:means leave out the self view of porous polygons",
    " -sza 30:means sun zenith 30 (0 to below 90), azimuth 0, instead of ref.in",
    " skip:means solve every band, but write no vfsum.dat and no result file",
    " -h:means print this help and stop",
    " --help:the same as -h",
    usage::threads_line,
};

// "-h" or "--help" prints the usage text and ends the run; a word that no
// rule reads (a keyword, or the zenith after "-sza") stops it.
void check_words(const std::vector<std::string>& words) {
  usage::check_words(words, usage_lines, [&](std::size_t i) {
    const std::string_view w = as_word(words[i]);
    const bool value = i > 0 && as_word(words[i - 1]) == "-sza";
    return value || w == "vf" || w == "old" || w == "-sza" || w == "skip";
  });
}

// Polygon count from "poly.in" record 3, category and band counts from
// "optics.in" record 1.
void read_counts(sharedef& sd) {
  {
    textio::reader rd("poly.in");
    float v = 0.0f;
    rd.read() >> v;
    rd.read() >> v;
    rd.read() >> sd.maxpoly;
  }
  {
    textio::reader rd("optics.in");
    rd.read() >> sd.maxcat >> sd.maxband;
  }
  if (sd.maxpoly < 1) fail::stop("no polygons in poly.in");
  if (sd.maxpoly > max_polygons)
    fail::stop("poly.in: the polygon count " + std::to_string(sd.maxpoly) + " is out of range (1 to " +
               std::to_string(max_polygons) + ")");
  if (sd.maxband < 1 || sd.maxband > mxband) fail::stop("number of bands in optics.in outside 1..99");
}

}  // namespace

void parse_words(sharedef& sd, const std::vector<std::string>& words) {
  check_words(words);
  sd.c_vfsum = false;
  sd.pint_cor = false;
  sd.c_skip = false;
  sd.sun_given = false;
  sd.sun_zen = 0.0f;
  sd.fisc = 1.0f;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view w = as_word(words[i]);
    if (w == "vf") sd.c_vfsum = true;
    if (w == "old") sd.pint_cor = true;
    if (w == "skip") sd.c_skip = true;
    if (w == "-sza") {
      // the next word is the zenith; it is compared with the keywords in its turn
      if (i + 1 >= words.size()) fail::unchecked({"Error: no value after -sza on the command line"});
      // one value, any value given is used: 0 is the sun at the zenith; one outside 0 to below 90 stops
      sd.sun_zen = usage::sun_zenith_word(words[i + 1]);
      sd.sun_given = true;
    }
  }
}

void set_sizes(sharedef& sd, std::int64_t maxcoef_override) {
  sd.maxcoef = static_cast<std::int64_t>(2000.0f * static_cast<float>(sd.maxpoly));
  if (maxcoef_override > 0) sd.maxcoef = maxcoef_override;
  sd.maxp6 = 2 * std::int64_t(sd.maxpoly) * sd.maxband;
}

void allocate_state(sharedef& sd) {
  const std::int64_t n = sd.maxpoly;
  const std::string polygons = " (" + std::to_string(n) + " polygons of \"poly.in\")";
  const std::string bands = " (" + std::to_string(sd.maxband) + " bands of \"optics.in\" for " +
                            std::to_string(n) + " polygons of \"poly.in\")";
  sd.fsign.allocate(n, "the categories" + polygons);
  sd.fd.allocate(2 * n, "the sky fractions" + polygons);
  sd.pint.allocate(2 * n, "the pixel totals" + polygons);
  sd.darea.allocate(2 * n, "the direct-sun factors" + polygons);
  sd.pnorm.allocate(3 * n, "the polygon normals" + polygons);
  sd.pcenter.allocate(3 * n, "the polygon centres" + polygons);
  sd.perc.allocate(n, "the lit shares" + polygons);
  sd.emis.allocate(sd.maxband * 2 * n, "the shaded emission" + bands);
  sd.elit.allocate(sd.maxband * 2 * n, "the sunlit emission" + bands);
  sd.vfnum.allocate(2 * n, "the facet entry counts" + polygons);
  const std::string chunk = " (" + std::to_string(sd.maxcoef) + " entries for the " + std::to_string(n) +
                            " polygons of \"poly.in\")";
  sd.ja.allocate(sd.maxcoef, "the table chunk ja" + chunk);
  sd.an.allocate(sd.maxcoef, "the table chunk an" + chunk);
  // the chunk comes zeroed from the allocator; the notice of the 64-bit clear stays
  if (foundation::memset64_plan(sd.maxcoef).announce)
    for (int k = 0; k < 2; ++k) console(list() << "Array length is greater than 2GB");
  sd.plai.allocate(n, "the leaf area indices" + polygons);
  sd.isc.allocate(n, "the self-view counts" + polygons);
}

void size_state(sharedef& sd, std::int64_t maxcoef_override) {
  set_sizes(sd, maxcoef_override);
  allocate_state(sd);
}

std::int64_t memory_bytes(const sharedef& sd) {
  const std::int64_t n2 = 2 * std::int64_t(sd.maxpoly);
  return 8 * sd.maxcoef + 8 * std::int64_t(sd.maxband) * sd.maxcat +
         4 * (2 * std::int64_t(sd.maxp6) + std::int64_t(sd.maxband) * n2) + 4 * n2 + sd.maxpoly;
}

void setup(sharedef& sd, bandtabs& t, const std::vector<std::string>& words, std::int64_t maxcoef_override) {
  parse_words(sd, words);
  // a run that writes its products finds nothing but files in their place
  if (!sd.c_skip) require_clear_products();
  sd.threads = workers::threads();
  read_counts(sd);
  set_sizes(sd, maxcoef_override);
  const std::int64_t mb = memory_bytes(sd) / 1024 / 1024;
  const std::string_view rule = "==============================================";
  console(list() << rule);
  console(list() << "   starting to solve the radiosity equation...");
  console(list() << "   fluxeq.exe, 2018.4.14");
  console(list() << rule);
  console(list() << "  >>will use memory " << mb << " MB");
  require_all_directions();
  check_ages();
  check_facet_files(sd);
  allocate_state(sd);
  read_inputs(sd, t);
}

void shellso(const std::vector<std::string>& words, std::int64_t maxcoef_override) {
  sharedef sd;
  bandtabs t;
  setup(sd, t, words, maxcoef_override);
  solve(sd, t);
  fail::stop_normal("Solving done.");
}

}  // namespace solver
