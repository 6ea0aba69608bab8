// Files between the runs of the chain: their writers and what each is made
// from.

#include "chain/chain_files.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iterator>

#include "foundation/textio.hpp"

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

using source_list = std::array<std::string_view, 14>;

// The scene files, then "../0/poly.in" for a run that draws the far patches
// of a piece of a larger scene.
constexpr source_list scene_sources(bool far) {
  source_list s{};
  std::size_t n = 0;
  for (const std::string_view f : scene_files) s[n++] = f;
  if (far) s[n] = whole_scene;
  return s;
}

// The view-factor and solar-direct runs draw the scene with its far patches;
// the base run reads the scene alone.
constexpr source_list drawn_scene = scene_sources(true);
constexpr source_list read_scene = scene_sources(false);

// The rows of the chain, in chain order. tools/gather-split keeps a copy of
// the rows of the files of a view-factor run (SCENE_OF), which a test holds
// to the rows between the two marker lines.
// chain table begin
// clang-format off
constexpr made_file chain_table[] = {
    {"table<t>.<nnn>", "scanopy -size N", "", "view-factor run", runrec::view_factors, false, drawn_scene},
    {"fd.dat", "scanopy -size N", "", "view-factor run", runrec::view_factors, false, drawn_scene},
    {"pint.dat", "scanopy -size N", "", "view-factor run", runrec::view_factors, false, drawn_scene},
    {"vfsc.dat", "scanopy -size N", "", "view-factor run", runrec::view_factors, false, drawn_scene},
    {"fileno.dat", "scanopy -size N", "", "view-factor run", runrec::view_factors, false, drawn_scene},
    {"cat.rt", "scanopy -size N", "", "scanopy run", "", true, {"poly.in", "optics.cat"}, true},
    {"pnorm.dat", "scanopy spec -size N", "", "scanopy run", "", true, {"poly.in"}},
    {"pcenter.dat", "scanopy spec -size N", "", "scanopy run", "", true, {"poly.in"}},
    {"table1.000", "tabjoin", all_directions, "merge", "", false,
     {"poly.in", "table<t>.<nnn>", "fileno.dat", "pnorm.dat", "pcenter.dat"}},
    {"table2.000", "tabjoin", all_directions, "merge", "", false,
     {"poly.in", "table<t>.<nnn>", "fileno.dat", "pnorm.dat", "pcenter.dat"}},
    {"vfnum.dat", "tabjoin", all_directions, "merge", "", false,
     {"poly.in", "table<t>.<nnn>", "fileno.dat", "pnorm.dat", "pcenter.dat", "fd.dat", "pint.dat", "vfsc.dat"}},
    {"darea.dat", "scanopy spec -size N", "", "solar-direct run", runrec::solar_direct, false,
     drawn_scene},
    {"subdarea.dat", "scanopy spec -size N", "", "solar-direct run", runrec::solar_direct, false,
     drawn_scene},
    {"emis.dat", "scanopy emis", "", "emission run", runrec::emission, false,
     {"cat.rt", "pcenter.dat", "darea.dat", "tc.in", "optics.in"}},
    {"radflux.dat", "fluxeq", "", "fluxeq run", "", false,
     {"poly.in", "cat.rt", "leaf_lad.in", "optics.in", "fd.dat", "pint.dat", "vfsc.dat", "pnorm.dat",
      "pcenter.dat", "table1.000", "table2.000", "vfnum.dat", "darea.dat", "emis.dat"}},
    {"selfflux.dat", "fluxeq", "", "fluxeq run", "", false,
     {"poly.in", "cat.rt", "leaf_lad.in", "optics.in", "fd.dat", "pint.dat", "vfsc.dat", "pnorm.dat",
      "pcenter.dat", "table1.000", "table2.000", "vfnum.dat", "darea.dat", "emis.dat"}},
    {"leaf_view<cc>.dat", "scanopy base -size N", "", "base run", runrec::base_tables, false, read_scene},
};
// clang-format on
// chain table end

constexpr std::string_view dumps_row = "table<t>.<nnn>";

const made_file& named_row(std::string_view name) {
  for (const made_file& r : chain_table)
    if (r.name == name) return r;
  std::abort();  // every name asked for here is a row of the table
}

// A file that any scanopy run makes again whose own time says nothing of
// the files made from it: "pnorm.dat" and "pcenter.dat", written anew by
// every "spec" run (not "cat.rt", which counts by its own time).
bool stands_for_its_sources(const made_file& row) {
  return row.name == dumps_row || (row.remade && !row.own_time);
}

void add_once(std::vector<std::string>& list, std::string_view name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

bool lists(const std::vector<std::string>& inputs, std::string_view name) {
  return std::find(inputs.begin(), inputs.end(), name) != inputs.end();
}

// What the records of the runs say of the optional scene files of row, made
// by the run of line: adds to gone those it read that are gone now, and to
// lacking those that its run reads when they are there, that are there now
// and that it did not read. A record of this version lists every one its
// run read, so a file missing from it was absent when the run ran: put back
// later with its earlier time (a move), it would pass the check of the
// times. A record of an earlier version may leave them out: one that lists
// none is not compared, one that lists some lacks only those that another
// run of the directory read.
void compare_inputs(const directory& dir, const made_file& row, const runrec::run_line& line,
                    std::vector<std::string>& gone, std::vector<std::string>& lacking) {
  for (const std::string& input : line.inputs)
    if (!present(input)) add_once(gone, input);
  if (!line.complete && line.inputs.empty()) return;
  const bool endless = line.kind == runrec::scene_kind::endless;
  for (const std::string_view s : row.sources) {
    const bool optional = std::find(optional_scene_files.begin(), optional_scene_files.end(), s) !=
                          optional_scene_files.end();
    const bool there = optional ? present(s) : s == whole_scene && dir.partial && !endless;
    if (!there || lists(line.inputs, s)) continue;
    if (line.complete || std::any_of(dir.lines.begin(), dir.lines.end(),
                                     [&](const runrec::run_line& other) { return lists(other.inputs, s); }))
      add_once(lacking, s);
  }
}

// Adds the sources of row to out, each once: pnorm.dat, pcenter.dat and the
// dumps replaced by their own sources, "cat.rt" after its own (own_time), a file of a
// run that is absent left out with its sources. Adds to gone and lacking
// what the records of the runs met say of their optional scene files
// (compare_inputs).
void gather_sources(const directory& dir, const made_file& row, const std::string& scene,
                    std::vector<std::string>& out, std::vector<std::string>& gone,
                    std::vector<std::string>& lacking) {
  const std::optional<runrec::run_line> line = dir.of(row.product);
  const bool endless = line && line->kind == runrec::scene_kind::endless;
  if (line) compare_inputs(dir, row, *line, gone, lacking);
  for (const std::string_view s : row.sources) {
    if (s.empty()) continue;
    if (s == whole_scene && (!dir.partial || endless)) continue;
    const made_file* by = row_of(s);
    if (by && stands_for_its_sources(*by)) {
      gather_sources(dir, *by, scene, out, gone, lacking);
      continue;
    }
    if (by && !by->remade && !present(s)) continue;  // made without it
    if (s == temperatures && line && !present(s)) add_once(gone, s);  // read by the run recorded
    std::string name = s == "poly.in" ? scene : std::string(s);
    if (std::find(out.begin(), out.end(), name) != out.end()) continue;
    if (by && by->remade) {
      gather_sources(dir, *by, scene, out, gone, lacking);  // what the map is made from first
      out.push_back(std::move(name));
      continue;
    }
    out.push_back(std::move(name));
    if (by) gather_sources(dir, *by, scene, out, gone, lacking);
  }
}

}  // namespace

bool present(std::string_view name) { return textio::reader::exists(std::string(name)); }

std::span<const made_file> rows() { return chain_table; }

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

std::vector<std::string> sources_of(std::string_view name, const std::string& scene) {
  std::vector<std::string> sources;
  if (const made_file* row = row_of(name))
    for (const std::string_view s : row->sources)
      if (!s.empty()) sources.push_back(s == "poly.in" ? scene : std::string(s));
  return sources;
}

std::optional<runrec::run_line> directory::of(std::string_view product) const {
  if (product.empty()) return std::nullopt;
  return runrec::recorded(lines, product);
}

std::vector<std::string> made_from(const directory& dir, const made_file& row, const std::string& scene) {
  return sources_of_row(dir, row, scene).sources;
}

row_sources sources_of_row(const directory& dir, const made_file& row, const std::string& scene) {
  row_sources found;
  gather_sources(dir, row, scene, found.sources, found.gone, found.lacking);
  return found;
}

std::vector<std::string> made_from(const directory& dir, std::string_view name, const std::string& scene) {
  const made_file* row = row_of(name);
  return row ? made_from(dir, *row, scene) : std::vector<std::string>{};
}

std::vector<std::string> made_from(std::string_view name, const std::string& scene) {
  return made_from(directory{}, name, scene);
}

std::vector<std::string> optional_inputs_read(bool far) {
  std::vector<std::string> read;
  for (const std::string_view f : optional_scene_files)
    if (present(f)) read.emplace_back(f);
  if (far && partial_scene_dir()) read.emplace_back(whole_scene);
  return read;
}

bool partial_scene_dir() {
  std::error_code ec;
  std::string name = fs::current_path(ec).filename().string();
  if (ec) return false;
  if (name.size() > 255) name.resize(255);
  const std::string_view trimmed = textio::trim_right(name);
  if (!trimmed.empty() && trimmed.back() == '0') return false;  // the whole scene's directory
  return present(whole_scene);
}

}  // namespace chain
