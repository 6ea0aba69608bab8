// Files between the runs of the chain: their writers, their age against the
// scene, and the sun of "darea.dat".

#include "foundation/chain_files.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "foundation/file_ops.hpp"
#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"

namespace chain {

namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A table file "table<t>.<index>" with a table number of 1 to 3; the index
// of three digits or more.
bool table_file(std::string_view name, std::string_view& index) {
  if (name.size() < 10 || name.substr(0, 5) != "table" || name[6] != '.') return false;
  if (name[5] < '1' || name[5] > '3') return false;
  index = name.substr(7);
  return index.size() >= 3 && is_digits(index);
}

// Unit vector toward a sun given in degrees.
void unit(sun_angles s, float v[3]) {
  const float z = math::rad(s.zen);
  const float a = math::rad(s.azim);
  v[0] = std::sin(z) * std::cos(a);
  v[1] = std::sin(z) * std::sin(a);
  v[2] = std::cos(z);
}

// Whole word as a real number, or false.
bool number(const std::string& word, float& v) {
  if (word.empty()) return false;
  char* end = nullptr;
  v = std::strtof(word.c_str(), &end);
  return end == word.c_str() + word.size() && std::isfinite(v);
}

}  // namespace

std::string writer_of(std::string_view name) {
  constexpr std::string_view view_factors = "scanopy (or scanopy inf)";
  if (name == "fd.dat" || name == "pint.dat" || name == "vfsc.dat" || name == "fileno.dat")
    return std::string(view_factors);
  if (name == "darea.dat" || name == "subdarea.dat") return "scanopy spec (or scanopy inf spec)";
  if (name == "pnorm.dat" || name == "pcenter.dat") return "scanopy spec (or any scanopy run but emis)";
  if (name == "cat.rt") return "scanopy";
  if (name == "emis.dat") return "scanopy emis";
  if (name == "vfnum.dat") return "tabjoin";
  if (name == "radflux.dat" || name == "selfflux.dat") return "fluxeq";
  if (name.size() == 15 && name.substr(0, 9) == "leaf_view" && is_digits(name.substr(9, 2)) &&
      name.substr(11) == ".dat")
    return "scanopy base";
  std::string_view index;
  if (table_file(name, index)) {
    if (index == "000") return name[5] == '3' ? "" : "tabjoin";
    return std::string(view_factors);  // the dumps
  }
  return {};
}

std::string missing_hint(std::string_view name) {
  const std::string w = writer_of(name);
  if (w.empty()) return {};
  return std::string(name) + " is written by " + w + ": run it first";
}

void require_current(const std::string& file, const std::vector<std::string>& sources) {
  const std::string newer = fileops::newer_input(file, sources);
  if (newer.empty()) return;
  std::string cmd = writer_of(file);
  if (cmd.empty()) cmd = "the run that writes it";
  fail::stop(file + " is older than " + newer + ": run " + cmd + " again, or touch " + file +
             " if the scene is unchanged, for example after a copy that did not keep the times");
}

sun_angles read_darea_sun(textio::reader& rd) {
  const std::string record = rd.take_record();
  // the numbers of the record, whatever words stand around them
  std::vector<float> found;
  std::string word;
  for (std::size_t i = 0; i <= record.size(); ++i) {
    const char c = i < record.size() ? record[i] : ' ';
    if (c == ' ' || c == ',' || c == '\t' || c == '=' || c == '\r') {
      float v = 0.0f;
      if (number(word, v)) found.push_back(v);
      word.clear();
    } else {
      word += c;
    }
  }
  if (found.size() < 2)
    fail::stop(textio::escaped(rd.name()) + ": record " + std::to_string(rd.record_no()) +
               " does not hold the sun zenith and azimuth");
  return {found[0], found[1]};
}

void require_same_sun(sun_angles made, sun_angles used, std::string_view used_from) {
  float a[3], b[3];
  unit(made, a);
  unit(used, b);
  const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                            (a[2] - b[2]) * (a[2] - b[2]));
  if (d <= 1.0e-4f) return;
  fail::stop("darea.dat record 3 holds the sun at zenith " + textio::shortest(made.zen) + ", azimuth " +
             textio::shortest(made.azim) + "; this run's sun is at zenith " + textio::shortest(used.zen) +
             ", azimuth " + textio::shortest(used.azim) + " (" + std::string(used_from) +
             "): run " + writer_of("darea.dat") + " again with this sun");
}

void check_sun_zenith(float zen, std::string_view source) {
  if (zen >= 0.0f && zen < 90.0f) return;
  fail::stop(std::string(source) + ": the sun zenith " + textio::shortest(zen) +
             " is out of range (0 to below 90 degrees)");
}

}  // namespace chain
