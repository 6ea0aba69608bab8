// The age of the files of earlier runs against the files they are made
// from, and their dates against the present.

#include "chain/chain_age.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "chain/chain_advice.hpp"
#include "chain/chain_files.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace chain {

namespace {

namespace fs = std::filesystem;

// Position of row in the chain.
std::size_t chain_place(const made_file* row) { return static_cast<std::size_t>(row - rows().data()); }

// A file dated later than this is in the future; the margin spares the
// clock of a file server that runs a little ahead of this one.
fs::file_time_type present_time() { return fs::file_time_type::clock::now() + std::chrono::seconds(2); }

// What the record of a file's run says is wrong with its optional scene
// files (chain::recorded_inputs): none (the file is judged by its times),
// made with some that are gone, or made without some that are there now;
// or the file is made from the temperatures, which are gone (its run cannot
// make it again without them).
enum class inputs_of { as_recorded, gone, lacking, temperatures_gone };

// One file of an earlier run found older than a source, dated in the future,
// or made with a scene file that is gone, or without one that is there now.
struct stale_file {
  std::size_t place;  // chain place of its row
  std::string name;
  std::string source;  // its first newer source ("": the file is dated in the future), or the files
                       // gone or lacking
  inputs_of inputs = inputs_of::as_recorded;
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
  return textio::joined(parts);
}

// Appends to steps those of more that it does not hold yet.
void add_new(std::vector<step>& steps, const std::vector<step>& more) {
  for (const step& s : more)
    if (std::find(steps.begin(), steps.end(), s) == steps.end()) steps.push_back(s);
}

// steps, then the runs that make again the files of checked made from a file
// that steps write (their rows' makers among steps), in chain order, once
// each: the later runs of the chain that a stop names after steps.
std::vector<step> with_runs_after(const directory& dir, std::vector<step> steps,
                                  const std::vector<std::string>& checked, const std::string& scene) {
  auto written = [&](const made_file* row) {
    return row && std::find(steps.begin(), steps.end(), maker_of(dir, *row)) != steps.end();
  };
  std::vector<const made_file*> later;
  for (const std::string& file : checked) {
    const made_file* row = row_of(file);
    if (!row || written(row)) continue;
    const std::vector<std::string> sources = made_from(dir, *row, scene);
    if (std::any_of(sources.begin(), sources.end(), [&](const std::string& s) { return written(row_of(s)); }))
      later.push_back(row);
  }
  std::sort(later.begin(), later.end());  // rows lie in chain order
  for (const made_file* row : later) add_new(steps, remakers_of(dir, *row));
  return steps;
}

// The runs that make the files of checked made from input again, in chain
// order; where none is checked, those of the first run whose files are made
// from it (the first of them present, if any). A file that any scanopy run
// makes again is no such run.
std::vector<step> runs_from(const directory& dir, const std::string& input,
                            const std::vector<std::string>& checked, const std::string& scene) {
  auto made_from_input = [&](const made_file& r) {
    const std::vector<std::string> sources = made_from(dir, r, scene);
    return !r.remade && std::find(sources.begin(), sources.end(), input) != sources.end();
  };
  std::vector<const made_file*> from;
  for (const std::string& file : checked)
    if (const made_file* row = row_of(file); row && made_from_input(*row)) from.push_back(row);
  std::sort(from.begin(), from.end());
  if (from.empty()) {
    const made_file* first = nullptr;
    const made_file* first_present = nullptr;
    for (const made_file& r : rows()) {
      if (!made_from_input(r)) continue;
      if (!first) first = &r;
      if (!first_present && r.name.find('<') == std::string_view::npos &&
          textio::reader::exists(std::string(r.name)))
        first_present = &r;
    }
    if (const made_file* r = first_present ? first_present : first) from.push_back(r);
  }
  std::vector<step> steps;
  for (const made_file* row : from) add_new(steps, remakers_of(dir, *row));
  return steps;
}

// The line of the inputs dated in the future: once their times are set
// right, every file made from them is older than they are, so the runs that
// make those of checked again, in chain order, held in steps.
std::string future_inputs_line(const directory& dir, const std::vector<std::string>& inputs,
                               const std::vector<std::string>& checked, const std::string& scene,
                               std::vector<step>& steps) {
  std::vector<step> all;
  for (const std::string& input : inputs) add_new(all, runs_from(dir, input, checked, scene));
  // in chain order: the runs of each input are, those of several together not
  for (const made_file& r : rows())
    if (!r.remade)
      for (const step& s : remakers_of(dir, r))
        if (std::find(all.begin(), all.end(), s) != all.end()) add_new(steps, {s});
  const bool one = inputs.size() == 1;
  return textio::joined(inputs) + (one ? " is" : " are") + " dated in the future: set " +
         (one ? "its time" : "their times") + " to the present (or correct the clock), then run " +
         steps_text(steps);
}

// The commands of steps alone, "A, then B".
std::string commands(const std::vector<step>& steps) {
  std::string text;
  for (const step& s : steps) text += (text.empty() ? "" : ", then ") + s.command;
  return text;
}

// A scanopy run that makes again "cat.rt", "pnorm.dat" and "pcenter.dat"
// when due: every one but emis.
bool remakes_derived(const step& s) {
  return s.product == runrec::view_factors || s.product == runrec::solar_direct ||
         s.product == runrec::base_tables;
}

// The line of files made with scene files that are gone, with what makes
// them again without those, or made without scene files that are there now
// (several when source holds " and ").
std::string inputs_line(const std::string& names, std::size_t count, const std::string& source,
                        inputs_of inputs, const std::string& remedy) {
  const bool several = source.find(" and ") != std::string::npos;
  const std::string made = names + (count == 1 ? " was" : " were");
  if (inputs == inputs_of::lacking)
    return made + " made without " + source + (several ? ", which are" : ", which is") + " there now: " +
           remedy + "\n";
  return made + " made with " + source +
         (several ? ", which are gone: restore them" : ", which is gone: restore it") + ", or " + remedy +
         "\n";
}

// The lines of files of one kind of trouble, in chain order: files that the
// same runs make again (and, when stale, older than the same source) share a
// line. A file dated in the future names the runs that make it again, then
// the runs of the files checked that are made from what those write; where
// the line of the inputs dated in the future (before, its runs) names them
// all, it says so ("made again by ... above"). A stale file names the runs
// that make it again but those named on an earlier line: a file that any
// scanopy run makes again names the first such run named before it, and a
// line whose runs were all named before says so; the later files, stale
// too, have lines of their own. named holds the runs named by the lines
// before these, and receives those of these lines.
void add_lines(const directory& dir, std::vector<stale_file> files, const std::vector<std::string>& checked,
               const std::string& scene, std::vector<step>& named, std::string& message) {
  std::stable_sort(files.begin(), files.end(),
                   [](const stale_file& a, const stale_file& b) { return a.place < b.place; });
  const std::size_t dumps_place = chain_place(row_of("table1.001"));
  // the runs that make f again: a stale file that any scanopy run but emis
  // makes again takes the first such run named before it, but "cat.rt",
  // which counts by its own time, its own
  auto runs_of = [&](const stale_file& f) {
    const made_file& row = rows()[f.place];
    if (row.remade && !row.own_time && !f.source.empty())
      if (const auto earlier = std::find_if(named.begin(), named.end(), remakes_derived);
          earlier != named.end())
        return std::vector<step>{*earlier};
    return remakers_of(dir, row);
  };
  for (std::size_t i = 0; i < files.size();) {
    const std::vector<step> runs = runs_of(files[i]);
    const std::string& source = files[i].source;
    std::size_t j = i + 1;
    while (j < files.size() && files[j].source == source && files[j].inputs == files[i].inputs &&
           runs_of(files[j]) == runs)
      ++j;
    const std::vector<stale_file> group(files.begin() + static_cast<std::ptrdiff_t>(i),
                                        files.begin() + static_cast<std::ptrdiff_t>(j));
    const std::string names = listed(group, dumps_place) + (group.size() == 1 ? " is" : " are");
    if (files[i].inputs == inputs_of::temperatures_gone) {
      message += temperatures_gone_line(listed(group, dumps_place)) + "\n";  // no run to name
    } else if (source.empty()) {
      const std::vector<step> steps = with_runs_after(dir, runs, checked, scene);
      const bool above = std::all_of(steps.begin(), steps.end(), [&](const step& s) {
        return std::find(named.begin(), named.end(), s) != named.end();
      });
      message += names + " dated in the future: " +
                 (above ? "made again by " + commands(runs) + " above" : "run " + steps_text(steps)) + "\n";
      add_new(named, steps);
    } else {
      std::vector<step> fresh;
      for (const step& s : runs)
        if (std::find(named.begin(), named.end(), s) == named.end()) fresh.push_back(s);
      add_new(named, fresh);
      const std::string remedy =
          fresh.empty() ? "made again by " + commands(runs) + " above" : "run " + steps_text(fresh);
      if (files[i].inputs != inputs_of::as_recorded) {
        message += inputs_line(listed(group, dumps_place), group.size(), source, files[i].inputs, remedy);
      } else {
        std::string cause;
        // a map made again or edited by hand: no run of the chain to name
        if (const made_file* by = row_of(source); by && !by->remade)
          cause = " (a later " + std::string(by->run) + ")";
        message += names + " older than " + source + cause + ": " + remedy + "\n";
      }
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

  // what the files of a row are made from, walked once for all the files of
  // the row (the dumps share one), and the times of files, each taken once
  const row_sources no_row;
  std::map<const made_file*, row_sources> walks;
  auto walk = [&](const std::string& file) -> const row_sources& {
    const made_file* row = row_of(file);
    if (!row) return no_row;
    auto [at, fresh] = walks.try_emplace(row);
    if (fresh) at->second = sources_of_row(dir, *row, scene);
    return at->second;
  };
  std::map<std::string, std::optional<fs::file_time_type>> times;
  auto time_of = [&](const std::string& name) -> const std::optional<fs::file_time_type>& {
    auto [at, fresh] = times.try_emplace(name);
    if (fresh && present(name)) {
      const fs::file_time_type t = fs::last_write_time(name, ec);
      if (!ec) at->second = t;
    }
    return at->second;
  };
  // a file whose recorded run read the temperatures, which are gone: that
  // run cannot make it again, so this comes before its times
  auto temperatures_gone = [&](const std::string& file) {
    const made_file* row = row_of(file);
    if (!row || std::find(row->sources.begin(), row->sources.end(), temperatures) == row->sources.end())
      return false;
    const std::vector<std::string>& gone = walk(file).gone;
    return std::find(gone.begin(), gone.end(), temperatures) != gone.end();
  };

  // the files read, and the files of earlier runs that they are made from
  std::vector<std::string> checked;
  std::set<std::string> seen;
  auto check = [&](const std::string& name) {
    if (!present(name)) return false;
    if (seen.insert(name).second) checked.push_back(name);
    return true;
  };
  for (const std::string& file : reads) {
    if (!check(file)) continue;
    // ("cat.rt", which any scanopy run makes again when due, only where read)
    for (const std::string& s : walk(file).sources)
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
    const std::optional<fs::file_time_type> made = time_of(file);
    if (!made) continue;
    const bool file_ahead = ahead(file, *made);
    std::string newer;
    for (const std::string& source : walk(file).sources) {
      const std::optional<fs::file_time_type> t = time_of(source);
      if (!t || ahead(source, *t) || file_ahead) continue;
      if (*t > *made && newer.empty()) newer = source;
    }
    if (!newer.empty() && !temperatures_gone(file)) stale.push_back({chain_place(row_of(file)), file, newer});
  }
  // the inputs of the files this run writes: one in the future would leave
  // them older at once ("cat.rt", "pnorm.dat" and "pcenter.dat" this run
  // makes again when so dated)
  for (const std::string& file : writes)
    for (const std::string& source : walk(file).sources) {
      if (const made_file* by = row_of(source); by && by->remade) continue;
      if (const std::optional<fs::file_time_type> t = time_of(source)) ahead(source, *t);
    }
  const bool timed = !ahead_inputs.empty() || !ahead_made.empty() || !stale.empty();

  // the files made with a scene file that is gone, or without one that is
  // there now, as the records of their runs list what they read; a file
  // named already is not named again
  for (const std::string& file : checked) {
    const auto named = [&](const std::vector<stale_file>& files) {
      return std::any_of(files.begin(), files.end(), [&](const stale_file& f) { return f.name == file; });
    };
    if (named(stale) || named(ahead_made)) continue;
    const row_sources& found = walk(file);
    if (temperatures_gone(file))
      stale.push_back(
          {chain_place(row_of(file)), file, std::string(temperatures), inputs_of::temperatures_gone});
    else if (!found.gone.empty())
      stale.push_back({chain_place(row_of(file)), file, textio::joined(found.gone), inputs_of::gone});
    else if (!found.lacking.empty())
      stale.push_back({chain_place(row_of(file)), file, textio::joined(found.lacking), inputs_of::lacking});
  }
  if (!timed && stale.empty()) return;

  std::string message;
  std::vector<step> named;  // the runs named by the lines so far
  if (!ahead_inputs.empty()) message += future_inputs_line(dir, ahead_inputs, checked, scene, named) + "\n";
  add_lines(dir, ahead_made, checked, scene, named, message);
  add_lines(dir, stale, checked, scene, named, message);
  if (timed)
    message +=
        "after a copy that did not keep the file times, restore them from the original instead "
        "(docs/running.md, \"Copying a run directory\")";
  else
    message.pop_back();  // the last line's end
  fail::stop(message);
}

std::string temperatures_gone_line(std::string_view file) {
  return std::string(file) + " was made with " + std::string(temperatures) +
         ", which is gone: restore it, or remove " + std::string(file) + " to solve without emission";
}

std::string remake_reason(std::string_view name, const std::string& scene) {
  const std::string file(name);
  std::error_code ec;
  const fs::file_time_type made = fs::last_write_time(file, ec);
  if (ec) return {};
  if (made > present_time()) return "dated in the future";
  // (the sources of these rows are scene files alone: no record to read)
  for (const std::string& source : sources_of(name, scene)) {
    const fs::file_time_type t = fs::last_write_time(source, ec);
    if (!ec && t > made) return "older than " + source;
  }
  return {};
}

}  // namespace chain
