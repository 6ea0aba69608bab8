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
#include <optional>

#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"
#include "foundation/run_record.hpp"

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

// The rows of the chain, in chain order. Every scanopy run but emis reads the
// scene files "poly.in", "leaf_lad.in", "texture.in", "leaf_clump.in" and
// "soilhigh.in" with the category map "cat.rt"; view-factor and solar-direct
// runs on a piece of a larger scene draw "../0/poly.in" as well. tools/gather-split
// keeps a copy of the rows of the files of a view-factor run (SCENE_OF),
// which a test holds to the rows between the two marker lines.
// chain table begin
// clang-format off
constexpr made_file chain_table[] = {
    {"table<t>.<nnn>", "scanopy (or scanopy inf)", "", "view-factor run", runrec::view_factors, false,
     {"poly.in", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in", "../0/poly.in"}},
    {"fd.dat", "scanopy (or scanopy inf)", "", "view-factor run", runrec::view_factors, false,
     {"poly.in", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in", "../0/poly.in"}},
    {"pint.dat", "scanopy (or scanopy inf)", "", "view-factor run", runrec::view_factors, false,
     {"poly.in", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in", "../0/poly.in"}},
    {"vfsc.dat", "scanopy (or scanopy inf)", "", "view-factor run", runrec::view_factors, false,
     {"poly.in", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in", "../0/poly.in"}},
    {"fileno.dat", "scanopy (or scanopy inf)", "", "view-factor run", runrec::view_factors, false,
     {"poly.in", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in", "../0/poly.in"}},
    {"cat.rt", "scanopy", "", "scanopy run", "", true, {"poly.in", "optics.cat"}},
    {"pnorm.dat", "scanopy spec (or any scanopy run but emis)", "", "scanopy run", "", true, {"poly.in"}},
    {"pcenter.dat", "scanopy spec (or any scanopy run but emis)", "", "scanopy run", "", true, {"poly.in"}},
    {"table1.000", "tabjoin", all_directions, "merge", "", false,
     {"poly.in", "table<t>.<nnn>", "fileno.dat", "pnorm.dat", "pcenter.dat"}},
    {"table2.000", "tabjoin", all_directions, "merge", "", false,
     {"poly.in", "table<t>.<nnn>", "fileno.dat", "pnorm.dat", "pcenter.dat"}},
    {"vfnum.dat", "tabjoin", all_directions, "merge", "", false,
     {"poly.in", "table<t>.<nnn>", "fileno.dat", "pnorm.dat", "pcenter.dat", "fd.dat", "pint.dat", "vfsc.dat"}},
    {"darea.dat", "scanopy spec (or scanopy inf spec)", "", "solar-direct run", runrec::solar_direct, false,
     {"poly.in", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in", "../0/poly.in"}},
    {"subdarea.dat", "scanopy spec (or scanopy inf spec)", "", "solar-direct run", runrec::solar_direct, false,
     {"poly.in", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in", "../0/poly.in"}},
    {"emis.dat", "scanopy emis", "", "emission run", runrec::emission, false,
     {"cat.rt", "pcenter.dat", "darea.dat", "tc.in", "optics.in"}},
    {"radflux.dat", "fluxeq", "", "fluxeq run", "", false,
     {"poly.in", "cat.rt", "leaf_lad.in", "optics.in", "fd.dat", "pint.dat", "vfsc.dat", "pnorm.dat",
      "pcenter.dat", "table1.000", "table2.000", "vfnum.dat", "darea.dat", "emis.dat"}},
    {"selfflux.dat", "fluxeq", "", "fluxeq run", "", false,
     {"poly.in", "cat.rt", "leaf_lad.in", "optics.in", "fd.dat", "pint.dat", "vfsc.dat", "pnorm.dat",
      "pcenter.dat", "table1.000", "table2.000", "vfnum.dat", "darea.dat", "emis.dat"}},
    {"leaf_view<cc>.dat", "scanopy base", "", "base run", runrec::base_tables, false,
     {"poly.in", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in"}},
};
// clang-format on
// chain table end

constexpr std::string_view dumps_row = "table<t>.<nnn>";
constexpr std::string_view whole_scene = "../0/poly.in";

// Position of row in the chain.
std::size_t chain_place(const made_file* row) {
  return static_cast<std::size_t>(row - std::begin(chain_table));
}

const made_file& named_row(std::string_view name) {
  for (const made_file& r : chain_table)
    if (r.name == name) return r;
  std::abort();  // every name asked for here is a row of the table
}

// What the checks of one call know of the working directory: the records of
// "runwords.dat" and whether it holds a piece of a larger scene.
struct directory {
  std::vector<runrec::run_line> lines = runrec::all_recorded();
  bool partial = partial_scene_dir();

  std::optional<runrec::run_line> of(std::string_view product) const {
    if (product.empty()) return std::nullopt;
    return runrec::recorded(lines, product);
  }
};

// The words of a view-factor run of all directions: without its direction
// selector (a run of one direction makes no file of all directions) and
// without "hom", which runs the view factors only where no category is
// textured.
std::vector<std::string> all_directions_words(const std::vector<std::string>& words) {
  std::vector<std::string> kept;
  for (const std::string& w : runrec::without(words, "-para"))
    if (textio::trim_right(w) != "hom" && textio::trim_right(w) != "HOM") kept.push_back(w);
  return kept;
}

// The view-factor command of a record, and the split runs named beside it
// for the finite scene.
std::string all_directions_command(const runrec::run_line& line) {
  std::string text = runrec::command(all_directions_words(line.words));
  if (line.kind != runrec::scene_kind::endless) text += ", or the split runs gathered by tools/gather-split";
  return text;
}

// The command that makes the file of row, with its recorded words.
std::string command_in(const directory& dir, const made_file& row) {
  const std::optional<runrec::run_line> line = dir.of(row.product);
  if (!line) return std::string(row.writer);
  if (row.product == runrec::view_factors) {
    const bool selector = runrec::without(line->words, "-para").size() != line->words.size();
    const std::string words = runrec::command(all_directions_words(line->words));
    return selector ? words + " (or the split runs gathered by tools/gather-split)" : words;
  }
  return runrec::command(line->words);
}

std::string all_directions_in(const directory& dir) {
  const std::optional<runrec::run_line> line = dir.of(runrec::view_factors);
  if (!line) return std::string(all_directions);
  return "the view factors of all directions (" + all_directions_command(*line) + "), then tabjoin again";
}

// What to run to make the file of row again, after "run ".
std::string again_of(const directory& dir, const made_file& row) {
  if (row.again == all_directions) return all_directions_in(dir);
  if (!row.again.empty()) return std::string(row.again);
  return command_in(dir, row) + " again";
}

// Adds the sources of row to out, each once, a file that any run makes again
// and the dumps replaced by their own sources.
void gather_sources(const directory& dir, const made_file& row, const std::string& scene,
                    std::vector<std::string>& out) {
  const std::optional<runrec::run_line> line = dir.of(row.product);
  const bool endless = line && line->kind == runrec::scene_kind::endless;
  for (const std::string_view s : row.sources) {
    if (s.empty()) continue;
    if (s == whole_scene && (!dir.partial || endless)) continue;
    const made_file* by = row_of(s);
    if (by && (by->remade || by->name == dumps_row)) {
      gather_sources(dir, *by, scene, out);
      continue;
    }
    std::string name = s == "poly.in" ? scene : std::string(s);
    if (std::find(out.begin(), out.end(), name) != out.end()) continue;
    out.push_back(std::move(name));
    if (by) gather_sources(dir, *by, scene, out);
  }
}

std::vector<std::string> made_from_in(const directory& dir, std::string_view name, const std::string& scene) {
  std::vector<std::string> out;
  if (const made_file* row = row_of(name)) gather_sources(dir, *row, scene, out);
  return out;
}

// A file dated later than this is in the future; the margin spares the
// clock of a file server that runs a little ahead of this one.
fs::file_time_type present_time() { return fs::file_time_type::clock::now() + std::chrono::seconds(2); }

// One file of an earlier run found older than a source, or dated in the future.
struct stale_file {
  std::size_t place;  // chain place of its row
  std::string name;
  std::string source;  // its first newer source ("": the file is dated in the future)
};

// The names of files in chain order: "a", "a and b", "a, b and c"; more
// than three dumps as "table1.001 to table3.250 (750 dumps)".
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

// The line of an input dated in the future: the chain again from the first
// run whose files are made from it (the first of them present, if any); a
// file that any scanopy run makes again is no such run.
std::string future_input_line(const directory& dir, const std::string& input, const std::string& scene) {
  const made_file* first = nullptr;
  const made_file* first_present = nullptr;
  for (const made_file& r : chain_table) {
    if (r.remade) continue;
    std::vector<std::string> sources;
    gather_sources(dir, r, scene, sources);
    if (std::find(sources.begin(), sources.end(), input) == sources.end()) continue;
    if (!first) first = &r;
    if (!first_present && r.name.find('<') == std::string_view::npos &&
        textio::reader::exists(std::string(r.name)))
      first_present = &r;
  }
  const made_file* from = first_present ? first_present : first;
  return input +
         " is dated in the future: set its time to the present (or correct the clock), then run the "
         "chain again from " +
         (from ? command_in(dir, *from) : std::string("scanopy"));
}

// The lines of files of one kind of trouble, in chain order: files that the
// same runs make again (and, when stale, older than the same source) share a
// line.
void add_lines(const directory& dir, std::vector<stale_file> files, std::string& message) {
  std::stable_sort(files.begin(), files.end(),
                   [](const stale_file& a, const stale_file& b) { return a.place < b.place; });
  const std::size_t dumps_place = chain_place(&named_row(dumps_row));
  for (std::size_t i = 0; i < files.size();) {
    const std::string again = again_of(dir, chain_table[files[i].place]);
    const std::string& source = files[i].source;
    std::size_t j = i + 1;
    while (j < files.size() && files[j].source == source &&
           again_of(dir, chain_table[files[j].place]) == again)
      ++j;
    const std::vector<stale_file> group(files.begin() + static_cast<std::ptrdiff_t>(i),
                                        files.begin() + static_cast<std::ptrdiff_t>(j));
    const std::string names = listed(group, dumps_place) + (group.size() == 1 ? " is" : " are");
    if (source.empty()) {
      message += names + " dated in the future: run " + again + ", then the runs after it\n";
    } else {
      std::string cause;
      if (const made_file* by = row_of(source)) cause = " (a later " + std::string(by->run) + ")";
      message += names + " older than " + source + cause + ": run " + again + "\n";
    }
    i = j;
  }
}

bool exists(const std::string& name) {
  std::error_code ec;
  return fs::exists(name, ec);
}

}  // namespace

const made_file* row_of(std::string_view name) {
  for (const made_file& r : chain_table)
    if (r.name == name) return &r;
  if (name.size() == 15 && name.substr(0, 9) == "leaf_view" && is_digits(name.substr(9, 2)) &&
      name.substr(11) == ".dat")
    return &named_row("leaf_view<cc>.dat");
  std::string_view index;
  if (table_file(name, index) && index != "000") return &named_row(dumps_row);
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

std::vector<std::string> made_from(std::string_view name, const std::string& scene) {
  return made_from_in(directory{}, name, scene);
}

bool partial_scene_dir() {
  std::error_code ec;
  std::string name = fs::current_path(ec).filename().string();
  if (ec) return false;
  if (name.size() > 255) name.resize(255);
  const std::string_view trimmed = textio::trim_right(name);
  if (!trimmed.empty() && trimmed.back() == '0') return false;  // the whole scene's directory
  return exists(std::string(whole_scene));
}

std::string command_of(std::string_view name) {
  const made_file* row = row_of(name);
  return row ? command_in(directory{}, *row) : std::string();
}

std::string again_of(std::string_view name) {
  const made_file* row = row_of(name);
  return row ? again_of(directory{}, *row) : std::string();
}

void require_current(const std::vector<std::string>& reads, const std::string& scene,
                     const std::vector<std::string>& writes) {
  const directory dir;
  const fs::file_time_type future = present_time();
  std::error_code ec;

  // the files read, and the files of earlier runs that they are made from
  std::vector<std::string> checked;
  auto check = [&](const std::string& name) {
    if (exists(name) && std::find(checked.begin(), checked.end(), name) == checked.end())
      checked.push_back(name);
  };
  for (const std::string& file : reads) {
    check(file);
    if (!exists(file)) continue;
    for (const std::string& s : made_from_in(dir, file, scene))
      if (row_of(s)) check(s);
  }

  std::vector<std::string> ahead_inputs;  // in the order met
  std::vector<stale_file> ahead_made;
  // true when name is dated in the future (and noted so)
  auto ahead = [&](const std::string& name, fs::file_time_type t) {
    if (t <= future) return false;
    if (const made_file* row = row_of(name)) {
      const bool noted = std::any_of(ahead_made.begin(), ahead_made.end(),
                                     [&](const stale_file& f) { return f.name == name; });
      if (!noted) ahead_made.push_back({chain_place(row), name, ""});
    } else if (std::find(ahead_inputs.begin(), ahead_inputs.end(), name) == ahead_inputs.end()) {
      ahead_inputs.push_back(name);
    }
    return true;
  };

  std::vector<stale_file> stale;
  for (const std::string& file : checked) {
    const fs::file_time_type made = fs::last_write_time(file, ec);
    if (ec) continue;
    const bool file_ahead = ahead(file, made);
    std::string newer;
    for (const std::string& source : made_from_in(dir, file, scene)) {
      const fs::file_time_type t = fs::last_write_time(source, ec);
      if (ec || ahead(source, t) || file_ahead) continue;
      if (t > made && newer.empty()) newer = source;
    }
    if (!newer.empty()) stale.push_back({chain_place(row_of(file)), file, newer});
  }
  // the inputs of the files this run writes: one in the future would leave them older at once
  for (const std::string& file : writes)
    for (const std::string& source : made_from_in(dir, file, scene)) {
      const fs::file_time_type t = fs::last_write_time(source, ec);
      if (!ec) ahead(source, t);
    }
  if (ahead_inputs.empty() && ahead_made.empty() && stale.empty()) return;

  std::string message;
  for (const std::string& input : ahead_inputs) message += future_input_line(dir, input, scene) + "\n";
  add_lines(dir, ahead_made, message);
  add_lines(dir, stale, message);
  message +=
      "after a copy that did not keep the file times, restore them from the original instead "
      "(docs/running.md, \"Copying a run directory\")";
  fail::stop(message);
}

std::string remake_reason(std::string_view name, const std::string& scene) {
  const std::string file(name);
  std::error_code ec;
  const fs::file_time_type made = fs::last_write_time(file, ec);
  if (ec) return {};
  if (made > present_time()) return "dated in the future";
  for (const std::string& source : made_from(name, scene)) {
    const fs::file_time_type t = fs::last_write_time(source, ec);
    if (!ec && t > made) return "older than " + source;
  }
  return {};
}

std::string all_directions_remedy() { return "run " + all_directions_in(directory{}); }

void require_one_kind(const std::vector<combined>& parts, runrec::scene_kind this_kind,
                      const std::vector<std::string>& this_words) {
  using runrec::scene_kind;
  struct item {
    std::string part;
    std::string_view product;  // "": this run
    scene_kind kind;
    std::vector<std::string> words;
  };
  std::vector<item> items;
  if (this_kind != scene_kind::unknown) items.push_back({"this run", "", this_kind, this_words});
  const directory dir;
  for (const combined& p : parts)
    if (const std::optional<runrec::run_line> line = dir.of(p.product);
        line && line->kind != scene_kind::unknown)
      items.push_back({p.part, p.product, line->kind, line->words});
  if (std::all_of(items.begin(), items.end(), [&](const item& i) { return i.kind == items.front().kind; }))
    return;

  std::string message = "runs on two kinds of scene:";
  for (std::size_t i = 0; i < items.size(); ++i)
    message += std::string(i == 0 ? " " : ", ") + items[i].part + " on the " +
               runrec::kind_text(items[i].kind) + " (" + runrec::command(items[i].words) + ")";
  message += "; the runs of one chain draw one kind of scene:";
  // what to run for either kind, the kind of the first item first
  const scene_kind first = items.front().kind;
  for (const scene_kind target :
       {first, first == scene_kind::finite ? scene_kind::endless : scene_kind::finite}) {
    std::vector<std::string> runs;
    bool later = false;   // runs of the chain follow the ones named
    bool plural = false;  // more than one run named
    for (const item& i : items) {
      if (i.kind == target) continue;
      if (i.product.empty()) {
        runs.push_back(runrec::command(runrec::of_kind(i.words, target)));
        continue;
      }
      later = true;
      if (i.product == runrec::view_factors) {
        const runrec::run_line line{std::string(i.product), target, runrec::of_kind(i.words, target)};
        runs.push_back("the view factors of all directions (" + all_directions_command(line) +
                       ") and tabjoin");
        plural = true;
      } else if (i.product == runrec::emission) {
        runs.push_back(runrec::command(runrec::of_kind(i.words, scene_kind::finite)));  // emis draws no scene
      } else {
        runs.push_back(runrec::command(runrec::of_kind(i.words, target)));
      }
    }
    std::string list;
    for (std::size_t r = 0; r < runs.size(); ++r) list += (r == 0 ? "" : ", ") + runs[r];
    plural = plural || runs.size() > 1;
    message += std::string(target == first ? " for the " : "; for the ") + runrec::kind_text(target) +
               " run " + list +
               (later ? (plural ? ", then the runs after them" : ", then the runs after it") : "");
  }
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

void require_same_sun(sun_angles made, sun_angles used, std::string_view used_from, bool reflectance) {
  float a[3], b[3];
  unit(made, a);
  unit(used, b);
  const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                            (a[2] - b[2]) * (a[2] - b[2]));
  if (d <= 1.0e-4f) return;
  // the solar-direct run again, with this run's "-sza" in place of its own
  std::string again = writer_of("darea.dat");
  if (const std::optional<runrec::run_line> line = runrec::recorded(runrec::solar_direct)) {
    std::vector<std::string> words = runrec::without(line->words, "-sza");
    if (used_from.substr(0, 5) == "-sza ") {
      words.emplace_back("-sza");
      words.emplace_back(used_from.substr(5));
    }
    again = runrec::command(words);
  }
  fail::stop("darea.dat record 3 holds the sun at zenith " + textio::shortest(made.zen) + ", azimuth " +
             textio::shortest(made.azim) + "; this run's sun is at zenith " + textio::shortest(used.zen) +
             ", azimuth " + textio::shortest(used.azim) + " (" + std::string(used_from) + "): run " + again +
             " again with this sun" +
             (reflectance
                  ? ", then fluxeq; -sza gives this run another sun (that zenith at azimuth 0) in place "
                    "of ref.in record 1"
                  : ""));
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
