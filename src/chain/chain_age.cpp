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

// The runs that make the files of checked made from the inputs dated in the
// future again, in chain order: once their times are set right, every such
// file is older than they are.
std::vector<step> future_inputs_runs(const directory& dir, const std::vector<std::string>& inputs,
                                     const std::vector<std::string>& checked, const std::string& scene) {
  std::vector<step> all;
  for (const std::string& input : inputs) add_new(all, runs_from(dir, input, checked, scene));
  // in chain order: the runs of each input are, those of several together not
  std::vector<step> steps;
  for (const made_file& r : rows())
    if (!r.remade)
      for (const step& s : remakers_of(dir, r))
        if (std::find(all.begin(), all.end(), s) != all.end()) add_new(steps, {s});
  return steps;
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

// The place of the run s in the chain: that of the first file it writes
// (view factors, tabjoin, direct sun, emission, fluxeq, base tables).
std::size_t run_place(const step& s) {
  for (const made_file& r : rows()) {
    if (r.remade) continue;
    const bool writes = s.product.empty() ? r.product.empty() && s.command.starts_with(r.writer)
                                          : r.product == s.product;
    if (writes) return chain_place(&r);
  }
  return rows().size();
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
           remedy;
  return made + " made with " + source +
         (several ? ", which are gone: restore them" : ", which is gone: restore it") + ", or " + remedy;
}

// The files present that are made from file directly ("radflux.dat" and
// "selfflux.dat" from "emis.dat"), in chain order.
std::vector<std::string> present_products_of(std::string_view file) {
  std::vector<std::string> products;
  for (const made_file& r : rows())
    if (r.name.find('<') == std::string_view::npos &&
        std::find(r.sources.begin(), r.sources.end(), file) != r.sources.end() && present(r.name))
      products.emplace_back(r.name);
  return products;
}

// What a line of the stop says of its files.
enum class says {
  future_inputs,  // inputs dated in the future
  future,         // files of earlier runs dated in the future
  stale,          // files older than a source, or made with or without scene files (inputs_of)
  removal,        // a file made from the temperatures that are gone, with the files made from it
};

// One line of the stop.
struct stop_line {
  says what;
  std::string names;      // the files it names ("fd.dat, pint.dat and vfsc.dat"), or the inputs
  std::size_t count = 0;  // how many
  std::string source;     // a stale file's first newer source; the scene files gone or lacking
  inputs_of inputs = inputs_of::as_recorded;
  bool follows = false;     // "pnorm.dat" and "pcenter.dat" made again by the run of another line: after
                            // the lines of that run
  std::vector<step> own;    // the runs that make its files again
  std::vector<step> runs;   // the runs that its files need, in chain order: own, and for a date in the
                            // future the runs of the files checked made from what those write
  std::vector<step> named;  // the runs this line names
};

// One file of a line, with the runs that make it again and those it needs.
struct file_runs {
  stale_file file;
  std::vector<step> own;
  std::vector<step> runs;
  bool follows = false;
};

// The lines of files of one kind of trouble, in chain order: files that the
// same runs make again (and, when stale, older than the same source, or made
// with or without the same scene files) share a line.
void add_lines(std::vector<file_runs> files, says what, std::vector<stop_line>& lines) {
  std::stable_sort(files.begin(), files.end(),
                   [](const file_runs& a, const file_runs& b) { return a.file.place < b.file.place; });
  const std::size_t dumps_place = chain_place(row_of("table1.001"));
  for (std::size_t i = 0; i < files.size();) {
    const file_runs& first = files[i];
    std::size_t j = i + 1;
    while (j < files.size() && files[j].file.source == first.file.source &&
           files[j].file.inputs == first.file.inputs && files[j].own == first.own &&
           files[j].follows == first.follows)
      ++j;
    std::vector<stale_file> group;
    for (std::size_t k = i; k < j; ++k) group.push_back(files[k].file);
    stop_line line{first.file.inputs == inputs_of::temperatures_gone ? says::removal : what,
                   listed(group, dumps_place), group.size(), first.file.source, first.file.inputs,
                   first.follows, first.own, first.runs, {}};
    lines.push_back(std::move(line));
    i = j;
  }
}

// The runs of every line named once, in chain order over the lines read top
// to bottom, so that running them as the lines name them mends the chain.
// The line of the inputs dated in the future stays first (their times are set
// before any run); the others go by the first run they need, lines that need
// the same first run in chain order of their files. Each run is named on the
// first line that needs it, unless a later line names a run that comes
// before it in the chain: then on that later line, after that run. A line of
// "pnorm.dat" and "pcenter.dat" made again by the run of another line goes
// after the line that names it.
void name_runs(std::vector<stop_line>& lines) {
  const auto first_place = [](const stop_line& l) {
    std::size_t place = rows().size();
    for (const step& s : l.runs) place = std::min(place, run_place(s));
    return place;
  };
  std::vector<stop_line> following;
  for (auto it = lines.begin(); it != lines.end();)
    if (it->follows) {
      following.push_back(std::move(*it));
      it = lines.erase(it);
    } else {
      ++it;
    }
  const auto pinned = lines.begin() + (!lines.empty() && lines.front().what == says::future_inputs ? 1 : 0);
  std::stable_sort(pinned, lines.end(),
                   [&](const stop_line& a, const stop_line& b) { return first_place(a) < first_place(b); });
  std::vector<step> all;
  for (const stop_line& l : lines) add_new(all, l.runs);
  std::stable_sort(all.begin(), all.end(),
                   [](const step& a, const step& b) { return run_place(a) < run_place(b); });
  std::size_t at = 0;  // the line of the run named last
  for (const step& s : all) {
    std::size_t first = 0;
    while (std::find(lines[first].runs.begin(), lines[first].runs.end(), s) == lines[first].runs.end())
      ++first;
    at = std::max(at, first);
    lines[at].named.push_back(s);
  }
  // (after the lines that follow the same line already)
  for (stop_line& f : following) {
    auto by = std::find_if(lines.begin(), lines.end(), [&](const stop_line& l) {
      return std::find(l.named.begin(), l.named.end(), f.own.front()) != l.named.end();
    });
    for (++by; by != lines.end() && by->follows && by->own == f.own;) ++by;
    lines.insert(by, std::move(f));
  }
}

// What a line names to run: the runs named on it, or, where every run it
// needs is named on another line, that they make its files again.
std::string remedy(const std::vector<stop_line>& lines, std::size_t i) {
  const stop_line& l = lines[i];
  if (!l.named.empty()) return "run " + steps_text(l.named);
  const auto named_above = [&](const step& s) {
    for (std::size_t k = 0; k < i; ++k)
      if (std::find(lines[k].named.begin(), lines[k].named.end(), s) != lines[k].named.end()) return true;
    return false;
  };
  const bool above = std::all_of(l.runs.begin(), l.runs.end(), named_above);
  return "made again by " + commands(l.own) + (above ? " above" : " below");
}

// The text of line i.
std::string line_text(const std::vector<stop_line>& lines, std::size_t i) {
  const stop_line& l = lines[i];
  const bool one = l.count == 1;
  switch (l.what) {
    case says::future_inputs:
      return l.names + (one ? " is" : " are") + " dated in the future: set " + (one ? "its time" : "their times") +
             " to the present (or correct the clock)" +
             (l.named.empty() && !l.runs.empty()
                  ? std::string("; the runs below make the files made from ") + (one ? "it" : "them") + " again"
                  : ", then run " + steps_text(l.named));
    case says::future:
      return l.names + (one ? " is" : " are") + " dated in the future: " + remedy(lines, i);
    case says::removal:
      return temperatures_gone_line(l.names);
    case says::stale:
      break;
  }
  if (l.inputs != inputs_of::as_recorded) return inputs_line(l.names, l.count, l.source, l.inputs, remedy(lines, i));
  std::string cause;
  // a map made again or edited by hand: no run of the chain to name
  if (const made_file* by = row_of(l.source); by && !by->remade) cause = " (a later " + std::string(by->run) + ")";
  return l.names + (one ? " is" : " are") + " older than " + l.source + cause + ": " + remedy(lines, i);
}

// What one check finds of the files of the chain: what the files of a row
// are made from, walked once for all the files of the row (the dumps share
// one), and the times of files, each taken once.
class chain_view {
 public:
  explicit chain_view(const std::string& scene) : scene_(scene) {}

  const directory& dir() const { return dir_; }
  const std::string& scene() const { return scene_; }

  const row_sources& sources(const std::string& file) {
    const made_file* row = row_of(file);
    if (!row) return no_row_;
    auto [at, fresh] = walks_.try_emplace(row);
    if (fresh) at->second = sources_of_row(dir_, *row, scene_);
    return at->second;
  }

  const std::optional<fs::file_time_type>& time_of(const std::string& name) {
    auto [at, fresh] = times_.try_emplace(name);
    if (fresh && present(name)) {
      std::error_code ec;
      const fs::file_time_type t = fs::last_write_time(name, ec);
      if (!ec) at->second = t;
    }
    return at->second;
  }

  // A file whose recorded run read the temperatures, which are gone: that
  // run cannot make it again, so this comes before its times.
  bool temperatures_gone(const std::string& file) {
    const made_file* row = row_of(file);
    if (!row || std::find(row->sources.begin(), row->sources.end(), temperatures) == row->sources.end())
      return false;
    const std::vector<std::string>& gone = sources(file).gone;
    return std::find(gone.begin(), gone.end(), temperatures) != gone.end();
  }

 private:
  const directory dir_;
  const std::string scene_;
  const row_sources no_row_;
  std::map<const made_file*, row_sources> walks_;
  std::map<std::string, std::optional<fs::file_time_type>> times_;
};

// The files read that are there, and the files of earlier runs that they are
// made from ("cat.rt", which any scanopy run makes again when due, only where
// read), each once, in the order met.
std::vector<std::string> files_checked(chain_view& view, const std::vector<std::string>& reads) {
  std::vector<std::string> checked;
  std::set<std::string> seen;
  auto check = [&](const std::string& name) {
    if (!present(name)) return false;
    if (seen.insert(name).second) checked.push_back(name);
    return true;
  };
  for (const std::string& file : reads) {
    if (!check(file)) continue;
    for (const std::string& s : view.sources(file).sources)
      if (const made_file* by = row_of(s); by && !by->remade) check(s);
  }
  return checked;
}

// A file made from the temperatures that are gone, and the files made from
// it that are there: the way out without emission removes them all, and no
// other line names them, nor a run that would make them again.
std::set<std::string> files_removed(chain_view& view, const std::vector<std::string>& checked) {
  std::set<std::string> removed;
  for (const std::string& file : checked)
    if (view.temperatures_gone(file)) {
      removed.insert(file);
      for (const std::string& p : present_products_of(file)) removed.insert(p);
    }
  return removed;
}

// The files found dated in the future: inputs, and files of earlier runs
// (those to be removed left out).
struct future_dates {
  explicit future_dates(const std::set<std::string>& to_remove) : removed(to_remove) {}

  const fs::file_time_type future = present_time();
  const std::set<std::string>& removed;
  std::vector<std::string> inputs;  // in the order met
  std::vector<stale_file> made;

  // True when name, of time t, is dated in the future (and noted so).
  bool note(const std::string& name, fs::file_time_type t) {
    if (t <= future) return false;
    if (const made_file* row = row_of(name)) {
      const bool noted =
          std::any_of(made.begin(), made.end(), [&](const stale_file& f) { return f.name == name; });
      if (!noted && !removed.contains(name)) made.push_back({chain_place(row), name, ""});
    } else if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) {
      inputs.push_back(name);
    }
    return true;
  }
};

// The files checked that are older than a source (its first newer one),
// noting on the way those dated in the future, files and sources alike: a
// date in the future says nothing of the age.
std::vector<stale_file> files_older(chain_view& view, const std::vector<std::string>& checked,
                                    const std::set<std::string>& removed, future_dates& ahead) {
  std::vector<stale_file> stale;
  for (const std::string& file : checked) {
    const std::optional<fs::file_time_type> made = view.time_of(file);
    if (!made) continue;
    const bool file_ahead = ahead.note(file, *made);
    std::string newer;
    for (const std::string& source : view.sources(file).sources) {
      const std::optional<fs::file_time_type> t = view.time_of(source);
      if (!t || ahead.note(source, *t) || file_ahead) continue;
      if (*t > *made && newer.empty()) newer = source;
    }
    if (!newer.empty() && !removed.contains(file)) stale.push_back({chain_place(row_of(file)), file, newer});
  }
  return stale;
}

// The inputs of the files this run writes dated in the future: they would
// leave them older at once ("cat.rt", "pnorm.dat" and "pcenter.dat" this run
// makes again when so dated).
void note_future_sources(chain_view& view, const std::vector<std::string>& writes, future_dates& ahead) {
  for (const std::string& file : writes)
    for (const std::string& source : view.sources(file).sources) {
      if (const made_file* by = row_of(source); by && by->remade) continue;
      if (const std::optional<fs::file_time_type> t = view.time_of(source)) ahead.note(source, *t);
    }
}

// The files checked made with a scene file that is gone, or without one that
// is there now, as the records of their runs list what they read, and the
// file made from the temperatures that are gone; a file named already is not
// named again.
void add_files_of_other_inputs(chain_view& view, const std::vector<std::string>& checked,
                               const std::set<std::string>& removed, const future_dates& ahead,
                               std::vector<stale_file>& stale) {
  for (const std::string& file : checked) {
    const auto named = [&](const std::vector<stale_file>& files) {
      return std::any_of(files.begin(), files.end(), [&](const stale_file& f) { return f.name == file; });
    };
    if (named(stale) || named(ahead.made)) continue;
    const row_sources& found = view.sources(file);
    if (view.temperatures_gone(file))
      stale.push_back(
          {chain_place(row_of(file)), file, std::string(temperatures), inputs_of::temperatures_gone});
    else if (removed.contains(file))
      continue;
    else if (!found.gone.empty())
      stale.push_back({chain_place(row_of(file)), file, textio::joined(found.gone), inputs_of::gone});
    else if (!found.lacking.empty())
      stale.push_back({chain_place(row_of(file)), file, textio::joined(found.lacking), inputs_of::lacking});
  }
}

// The lines of the stop, in their order, with the runs each names: a file
// dated in the future needs the runs that make it again, then those of the
// files checked (kept: those runs make again) made from what they write; a
// stale file those that make it again, but "pnorm.dat" and "pcenter.dat"
// (any scanopy run but emis makes them again) the first such run that
// another line needs, where one does; the file made from the temperatures
// that are gone is removed at the place of the emission run.
std::vector<stop_line> stop_lines(chain_view& view, const future_dates& ahead,
                                  const std::vector<stale_file>& stale, const std::vector<std::string>& kept) {
  const directory& dir = view.dir();
  const auto derived = [](const stale_file& f) {
    const made_file& row = rows()[f.place];
    return row.remade && !row.own_time && !f.source.empty();
  };
  std::vector<step> needed;  // by the files but "pnorm.dat" and "pcenter.dat" that are stale
  std::vector<step> inputs_runs;
  if (!ahead.inputs.empty()) {
    inputs_runs = future_inputs_runs(dir, ahead.inputs, kept, view.scene());
    add_new(needed, inputs_runs);
  }
  std::vector<file_runs> ahead_files, stale_files;
  for (const stale_file& f : ahead.made) {
    const std::vector<step> own = remakers_of(dir, rows()[f.place]);
    ahead_files.push_back({f, own, with_runs_after(dir, own, kept, view.scene())});
    add_new(needed, ahead_files.back().runs);
  }
  for (const stale_file& f : stale) {
    file_runs fr{f, {}, {}};
    if (f.inputs == inputs_of::temperatures_gone)
      fr.runs = {recorded_step(dir, runrec::emission)};  // no run names it: its place
    else if (!derived(f))
      fr.own = fr.runs = remakers_of(dir, rows()[f.place]);
    stale_files.push_back(std::move(fr));
    add_new(needed, stale_files.back().runs);
  }
  std::stable_sort(needed.begin(), needed.end(),
                   [](const step& a, const step& b) { return run_place(a) < run_place(b); });
  const auto by_other = std::find_if(needed.begin(), needed.end(), remakes_derived);
  for (file_runs& fr : stale_files) {
    if (!derived(fr.file)) continue;
    fr.follows = by_other != needed.end();
    fr.own = fr.runs = fr.follows ? std::vector<step>{*by_other} : remakers_of(dir, rows()[fr.file.place]);
  }

  std::vector<stop_line> lines;
  if (!ahead.inputs.empty())
    lines.push_back({says::future_inputs, textio::joined(ahead.inputs), ahead.inputs.size(), "",
                     inputs_of::as_recorded, false, inputs_runs, inputs_runs, {}});
  add_lines(ahead_files, says::future, lines);
  add_lines(stale_files, says::stale, lines);
  name_runs(lines);
  return lines;
}

}  // namespace

void require_current(const std::vector<std::string>& reads, const std::string& scene,
                     const std::vector<std::string>& writes) {
  chain_view view(scene);
  const std::vector<std::string> checked = files_checked(view, reads);
  const std::set<std::string> removed = files_removed(view, checked);
  std::vector<std::string> kept;  // the files checked that runs make again
  for (const std::string& file : checked)
    if (!removed.contains(file)) kept.push_back(file);

  future_dates ahead(removed);
  std::vector<stale_file> stale = files_older(view, checked, removed, ahead);
  note_future_sources(view, writes, ahead);
  const bool timed = !ahead.inputs.empty() || !ahead.made.empty() || !stale.empty();
  add_files_of_other_inputs(view, checked, removed, ahead, stale);
  if (!timed && stale.empty()) return;

  const std::vector<stop_line> lines = stop_lines(view, ahead, stale, kept);
  std::string message;
  for (std::size_t i = 0; i < lines.size(); ++i) message += line_text(lines, i) + "\n";
  if (timed)
    message +=
        "after a copy that did not keep the file times, restore them from the original instead "
        "(docs/running.md, \"Copying a run directory\")";
  else
    message.pop_back();  // the last line's end
  fail::stop(message);
}

std::string temperatures_gone_line(std::string_view file) {
  std::vector<std::string> removed{std::string(file)};
  for (const std::string& p : present_products_of(file)) removed.push_back(p);
  return std::string(file) + " was made with " + std::string(temperatures) +
         ", which is gone: restore it, or remove " + textio::joined(removed) + " to solve without emission";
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
