// Files between the runs of the chain: their writers, their age against the
// scene, and the sun of "darea.dat".

#include "foundation/chain_files.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"

namespace chain {

namespace {

namespace fs = std::filesystem;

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

// The rows of the chain, in chain order. tools/gather-split keeps a copy of
// the sources of the files of a view-factor run (SCENE_OF), which a test
// holds to the rows between the two marker lines.
// chain table begin
constexpr made_file chain_table[] = {
    {"table<t>.<nnn>", "scanopy (or scanopy inf)", "", "view-factor run", {"poly.in"}},
    {"fd.dat", "scanopy (or scanopy inf)", "", "view-factor run", {"poly.in"}},
    {"pint.dat", "scanopy (or scanopy inf)", "", "view-factor run", {"poly.in"}},
    {"vfsc.dat", "scanopy (or scanopy inf)", "", "view-factor run", {"poly.in"}},
    {"fileno.dat", "scanopy (or scanopy inf)", "", "view-factor run", {"poly.in"}},
    {"cat.rt", "scanopy", "", "scanopy run", {"poly.in", "optics.cat"}},
    {"pnorm.dat", "scanopy spec (or any scanopy run but emis)", "", "scanopy run", {"poly.in"}},
    {"pcenter.dat", "scanopy spec (or any scanopy run but emis)", "", "scanopy run", {"poly.in"}},
    {"table1.000", "tabjoin", all_directions, "merge", {"poly.in"}},
    {"table2.000", "tabjoin", all_directions, "merge", {"poly.in"}},
    {"vfnum.dat", "tabjoin", all_directions, "merge", {"poly.in", "fd.dat", "pint.dat", "vfsc.dat"}},
    {"darea.dat", "scanopy spec (or scanopy inf spec)", "", "solar-direct run", {"poly.in"}},
    {"subdarea.dat", "scanopy spec (or scanopy inf spec)", "", "solar-direct run", {"poly.in"}},
    {"emis.dat", "scanopy emis", "", "emission run", {"poly.in", "darea.dat", "tc.in"}},
    {"radflux.dat", "fluxeq", "", "fluxeq run", {"poly.in", "darea.dat", "vfnum.dat", "emis.dat"}},
    {"selfflux.dat", "fluxeq", "", "fluxeq run", {"poly.in", "darea.dat", "vfnum.dat", "emis.dat"}},
    {"leaf_view<cc>.dat", "scanopy base", "", "base run", {"poly.in"}},
};
// chain table end

// Position of row in the chain.
std::size_t chain_place(const made_file* row) {
  return static_cast<std::size_t>(row - std::begin(chain_table));
}

const made_file& named_row(std::string_view name) {
  for (const made_file& r : chain_table)
    if (r.name == name) return r;
  std::abort();  // every name asked for here is a row of the table
}

// What to run to make the file of row again, after "run ".
std::string again_of(const made_file& row) {
  return row.again.empty() ? std::string(row.writer) + " again" : std::string(row.again);
}

// A source dated later than this is in the future; the margin spares the
// clock of a file server that runs a little ahead of this one.
fs::file_time_type present_time() { return fs::file_time_type::clock::now() + std::chrono::seconds(2); }

// One file found older than a source.
struct stale_file {
  std::size_t place;  // chain place of its row
  std::string name;
  std::string source;  // its first newer source not in the future
};

// The names of stale files in chain order: "a", "a and b", "a, b and c";
// more than three dumps as "table1.001 to table3.250 (750 dumps)".
std::string listed(const std::vector<stale_file>& files, std::size_t dumps_place) {
  std::vector<std::string> parts;
  std::vector<std::string> dumps;
  for (const stale_file& f : files) (f.place == dumps_place ? dumps : parts).push_back(f.name);
  if (dumps.size() > 3)
    dumps = {dumps.front() + " to " + dumps.back() + " (" + std::to_string(dumps.size()) + " dumps)"};
  parts.insert(parts.begin(), dumps.begin(), dumps.end());
  std::string t;
  for (std::size_t i = 0; i < parts.size(); ++i)
    t += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return t;
}

// The line of a source dated in the future.
std::string future_line(const std::string& source, const std::string& scene) {
  const std::string head = source + " is dated in the future: ";
  if (const made_file* row = row_of(source))
    return head + "run " + again_of(*row) + ", then the runs after it";
  // an input: the chain again from the first run whose files are made from it
  const std::string_view role = source == scene ? std::string_view("poly.in") : std::string_view(source);
  std::string first;
  for (const made_file& r : chain_table)
    if (first.empty() && std::find(r.sources.begin(), r.sources.end(), role) != r.sources.end())
      first = r.writer;
  return head + "set its time to the present (or correct the clock), then run the chain again from " + first;
}

}  // namespace

const made_file* row_of(std::string_view name) {
  for (const made_file& r : chain_table)
    if (r.name == name) return &r;
  if (name.size() == 15 && name.substr(0, 9) == "leaf_view" && is_digits(name.substr(9, 2)) &&
      name.substr(11) == ".dat")
    return &named_row("leaf_view<cc>.dat");
  std::string_view index;
  if (table_file(name, index) && index != "000") return &named_row("table<t>.<nnn>");
  return nullptr;
}

std::string writer_of(std::string_view name) {
  const made_file* row = row_of(name);
  return row ? std::string(row->writer) : std::string();
}

std::string missing_hint(std::string_view name) {
  const std::string w = writer_of(name);
  if (w.empty()) return {};
  return std::string(name) + " is written by " + w + ": run it first";
}

std::vector<std::string> sources_of(std::string_view name, const std::string& scene) {
  std::vector<std::string> sources;
  if (const made_file* row = row_of(name))
    for (const std::string_view s : row->sources)
      if (!s.empty()) sources.push_back(s == "poly.in" ? scene : std::string(s));
  return sources;
}

void require_current(const std::vector<std::string>& files, const std::string& scene) {
  const fs::file_time_type future = present_time();
  std::vector<std::string> ahead;  // sources dated in the future, in the order met
  std::vector<stale_file> stale;
  std::error_code ec;
  for (const std::string& file : files) {
    const fs::file_time_type made = fs::last_write_time(file, ec);
    if (ec) continue;  // absent: the reader names it
    std::string newer;
    for (const std::string& source : sources_of(file, scene)) {
      const fs::file_time_type t = fs::last_write_time(source, ec);
      if (ec || t <= made) continue;
      if (t > future) {
        if (std::find(ahead.begin(), ahead.end(), source) == ahead.end()) ahead.push_back(source);
      } else if (newer.empty()) {
        newer = source;
      }
    }
    if (!newer.empty()) stale.push_back({chain_place(row_of(file)), file, newer});
  }
  if (ahead.empty() && stale.empty()) return;

  std::string message;
  for (const std::string& source : ahead) message += future_line(source, scene) + "\n";
  std::stable_sort(stale.begin(), stale.end(),
                   [](const stale_file& a, const stale_file& b) { return a.place < b.place; });
  // files older than the same source and made again by the same runs share a line
  const std::size_t dumps_place = chain_place(&named_row("table<t>.<nnn>"));
  for (std::size_t i = 0; i < stale.size();) {
    const std::string again = again_of(chain_table[stale[i].place]);
    const std::string& source = stale[i].source;
    std::size_t j = i + 1;
    while (j < stale.size() && stale[j].source == source && again_of(chain_table[stale[j].place]) == again)
      ++j;
    const std::vector<stale_file> group(stale.begin() + static_cast<std::ptrdiff_t>(i),
                                        stale.begin() + static_cast<std::ptrdiff_t>(j));
    std::string cause;
    if (const made_file* by = row_of(source)) cause = " (a later " + std::string(by->run) + ")";
    message += listed(group, dumps_place) + (group.size() == 1 ? " is" : " are") + " older than " + source +
               cause + ": run " + again + "\n";
    i = j;
  }
  message +=
      "after a copy that did not keep the file times, restore them from the original instead "
      "(docs/running.md, \"Copying a run directory\")";
  fail::stop(message);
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
  sun_zenith_out_of_range(source, textio::shortest(zen));
}

void sun_zenith_out_of_range(std::string_view source, std::string_view shown, std::string_view tail) {
  fail::stop(std::string(source) + ": the sun zenith " + std::string(shown) +
             " is out of range (0 to below 90 degrees)" + std::string(tail));
}

}  // namespace chain
