// The age of the files of earlier runs against the files they are made
// from, and their dates against the present.

#include "foundation/chain_age.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>

#include "foundation/chain_advice.hpp"
#include "foundation/chain_files.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace chain {

namespace {

namespace fs = std::filesystem;

// Position of row in the chain.
std::size_t chain_place(const made_file* row) { return static_cast<std::size_t>(row - rows().data()); }

bool exists(const std::string& name) {
  std::error_code ec;
  return fs::exists(name, ec);
}

// A file dated later than this is in the future; the margin spares the
// clock of a file server that runs a little ahead of this one.
fs::file_time_type present_time() { return fs::file_time_type::clock::now() + std::chrono::seconds(2); }

// One file of an earlier run found older than a source, dated in the future,
// or made with a scene file that is gone.
struct stale_file {
  std::size_t place;  // chain place of its row
  std::string name;
  std::string source;  // its first newer source ("": the file is dated in the future), or the files gone
  bool gone = false;   // source names the scene files it was made with that are gone
};

// "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& names) {
  std::string t;
  for (std::size_t i = 0; i < names.size(); ++i)
    t += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return t;
}

// The names of files in chain order: "a", "a and b", "a, b and c"; more
// than three dumps as "table1.001 to table3.250 (750 dumps)".
std::string listed(const std::vector<stale_file>& files, std::size_t dumps_place) {
  std::vector<std::string> parts;
  std::vector<std::string> dumps;
  for (const stale_file& f : files) (f.place == dumps_place ? dumps : parts).push_back(f.name);
  if (dumps.size() > 3)
    dumps = {dumps.front() + " to " + dumps.back() + " (" + std::to_string(dumps.size()) + " dumps)"};
  parts.insert(parts.begin(), dumps.begin(), dumps.end());
  return joined(parts);
}

// The line of an input dated in the future: the chain again from the first
// run whose files are made from it (the first of them present, if any); a
// file that any scanopy run makes again is no such run.
std::string future_input_line(const directory& dir, const std::string& input, const std::string& scene) {
  const made_file* first = nullptr;
  const made_file* first_present = nullptr;
  for (const made_file& r : rows()) {
    if (r.remade) continue;
    const std::vector<std::string> sources = made_from(dir, r, scene);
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
         (from ? command_of(dir, *from) : std::string("scanopy"));
}

// The line of files made with scene files that are gone (several when
// source holds " and ").
std::string gone_line(const std::string& names, std::size_t count, const std::string& source,
                      const std::string& again) {
  const bool several = source.find(" and ") != std::string::npos;
  return names + (count == 1 ? " was" : " were") + " made with " + source +
         (several ? ", which are gone: restore them" : ", which is gone: restore it") + ", or run " + again +
         "\n";
}

// The lines of files of one kind of trouble, in chain order: files that the
// same runs make again (and, when stale, older than the same source) share a
// line.
void add_lines(const directory& dir, std::vector<stale_file> files, std::string& message) {
  std::stable_sort(files.begin(), files.end(),
                   [](const stale_file& a, const stale_file& b) { return a.place < b.place; });
  const std::size_t dumps_place = chain_place(row_of("table1.001"));
  for (std::size_t i = 0; i < files.size();) {
    const std::string again = again_of(dir, rows()[files[i].place]);
    const std::string& source = files[i].source;
    std::size_t j = i + 1;
    while (j < files.size() && files[j].source == source && files[j].gone == files[i].gone &&
           again_of(dir, rows()[files[j].place]) == again)
      ++j;
    const std::vector<stale_file> group(files.begin() + static_cast<std::ptrdiff_t>(i),
                                        files.begin() + static_cast<std::ptrdiff_t>(j));
    const std::string names = listed(group, dumps_place) + (group.size() == 1 ? " is" : " are");
    if (files[i].gone) {
      message += gone_line(listed(group, dumps_place), group.size(), source, again);
    } else if (source.empty()) {
      message += names + " dated in the future: run " + again + ", then the runs after it\n";
    } else {
      std::string cause;
      // a map made again or edited by hand: no run of the chain to name
      if (const made_file* by = row_of(source); by && !by->remade)
        cause = " (a later " + std::string(by->run) + ")";
      message += names + " older than " + source + cause + ": run " + again + "\n";
    }
    i = j;
  }
}

}  // namespace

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
    // ("cat.rt", which any scanopy run makes again when due, only where read)
    for (const std::string& s : made_from(dir, file, scene))
      if (const made_file* by = row_of(s); by && !by->remade) check(s);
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
    for (const std::string& source : made_from(dir, file, scene)) {
      const fs::file_time_type t = fs::last_write_time(source, ec);
      if (ec || ahead(source, t) || file_ahead) continue;
      if (t > made && newer.empty()) newer = source;
    }
    if (!newer.empty()) stale.push_back({chain_place(row_of(file)), file, newer});
  }
  // the inputs of the files this run writes: one in the future would leave
  // them older at once ("cat.rt", "pnorm.dat" and "pcenter.dat" this run
  // makes again when so dated)
  for (const std::string& file : writes)
    for (const std::string& source : made_from(dir, file, scene)) {
      if (const made_file* by = row_of(source); by && by->remade) continue;
      const fs::file_time_type t = fs::last_write_time(source, ec);
      if (!ec) ahead(source, t);
    }
  const bool timed = !ahead_inputs.empty() || !ahead_made.empty() || !stale.empty();

  // the files made with a scene file that is gone, as the records of their
  // runs list what they read; a file named already is not named again
  for (const std::string& file : checked) {
    const auto named = [&](const std::vector<stale_file>& files) {
      return std::any_of(files.begin(), files.end(), [&](const stale_file& f) { return f.name == file; });
    };
    if (named(stale) || named(ahead_made)) continue;
    const std::vector<std::string> gone = made_with_gone(dir, file);
    if (!gone.empty()) stale.push_back({chain_place(row_of(file)), file, joined(gone), true});
  }
  if (!timed && stale.empty()) return;

  std::string message;
  for (const std::string& input : ahead_inputs) message += future_input_line(dir, input, scene) + "\n";
  add_lines(dir, ahead_made, message);
  add_lines(dir, stale, message);
  if (timed)
    message +=
        "after a copy that did not keep the file times, restore them from the original instead "
        "(docs/running.md, \"Copying a run directory\")";
  else
    message.pop_back();  // the last line's end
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

}  // namespace chain
