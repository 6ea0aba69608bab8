// Stops followed as a user follows them: after a change to a finished chain
// (an input edited or added, a product removed, emptied or dated in the
// future, anything but a file in its place, a run of another kind, a solve
// that failed, runs left out), the runs of the chain go on; every
// run that a stop names is run as written, in order, each followed the same
// way, and then the run that stopped again, until the last run of the chain
// passes. The products
// must then be those of a fresh chain of the same inputs, byte for byte, and
// no stop may come twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanopy_run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace scanopy_e2e;
using step_list = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t npos = std::string::npos;

// ---------------------------------------------------------------- reading a stop

constexpr std::array<std::string_view, 3> programs = {"scanopy", "tabjoin", "fluxeq"};

// A command begins at pos: a program name, then a blank or the end.
bool command_at(const std::string& text, std::size_t pos) {
  for (const std::string_view p : programs)
    if (text.compare(pos, p.size(), p) == 0 && (pos + p.size() == text.size() || text[pos + p.size()] == ' '))
      return true;
  return false;
}

// The commands of "A again (...), then B again, ..." from pos on, up to a
// semicolon outside parentheses: each ends before " again", a parenthesis
// (another way, or what a placeholder means), a comma or a semicolon.
void take_steps(const std::string& line, std::size_t pos, std::vector<std::string>& runs) {
  while (pos < line.size() && command_at(line, pos)) {
    std::size_t end = line.size();
    for (const char* mark : {" again", " (", ",", ";"}) end = std::min(end, line.find(mark, pos));
    runs.push_back(line.substr(pos, end - pos));
    std::size_t next = npos;
    int depth = 0;
    for (std::size_t i = end; i < line.size() && next == npos; ++i) {
      if (line[i] == '(') ++depth;
      if (line[i] == ')') --depth;
      if (depth == 0 && line[i] == ';') break;
      if (depth == 0 && line.compare(i, 7, ", then ") == 0) next = i + 7;
    }
    if (next == npos) return;
    pos = next;
  }
}

// The runs that the lines of a stop name, in order, as a user reads them:
// "<file> is written by <command>: run it first" names that command (the
// words from " from " on say what it is made from), and the runs after ",
// then "; on any other line the runs follow the first "run " before a
// command. Of alternatives the first is taken; what follows a semicolon (the
// remedy for the other kind of scene, an explanation) is not a run. A line
// that names no run but files to remove ("restore it, or remove emis.dat and
// radflux.dat to solve without emission") gives "remove <file>" for each,
// and so does a line that says to move a file's name away ("fileno.dat is a
// directory, ...: move it away, ..."), followed by the runs it names after
// that ("move it away, then run scanopy emis, or ..."), or to delete a file
// ("delete cat.rt and run ..."). A line of fluxeq's failed bands
// gives the change of "ref.in" it names: "set factor" for a relaxation
// factor nearer 1 (1.0 in record 5), "raise limit" for the sweep limit
// (record 6's, 100 times).
std::vector<std::string> named_runs(const std::string& stop) {
  std::vector<std::string> runs;
  for (std::string line : lines_of(stop)) {
    if (line.rfind("? ", 0) == 0) line.erase(0, 2);
    if (const std::size_t away = line.find(", where a file of that name is read: move it away");
        away != npos) {
      runs.push_back("remove " + line.substr(0, line.find(" is ")));
      const std::string then = ": move it away, then run ";
      if (const std::size_t p = line.find(then); p != npos) take_steps(line, p + then.size(), runs);
      continue;
    }
    if (const std::size_t p = line.find("delete "); p != npos) {
      const std::size_t end = line.find(" and run ", p);
      if (end != npos) runs.push_back("remove " + line.substr(p + 7, end - p - 7));
    }
    if (line.rfind("band", 0) == 0) {
      if (line.find("a relaxation factor nearer 1") != npos) runs.push_back("set factor");
      if (line.ends_with("raise the sweep limit there")) runs.push_back("raise limit");
      continue;
    }
    const std::size_t by = line.find(" is written by ");
    const std::size_t first = line.find(": run it first");
    if (by != npos && first != npos && by < first) {
      const std::string command = line.substr(by + 15, first - by - 15);
      runs.push_back(command.substr(0, std::min(command.find(" ("), command.find(" from "))));
      const std::string then = ": run it first, then ";
      if (line.compare(first, then.size(), then) == 0) take_steps(line, first + then.size(), runs);
      continue;
    }
    const std::size_t named = runs.size();
    for (std::size_t p = line.find("run "); p != npos; p = line.find("run ", p + 1))
      if ((p == 0 || line[p - 1] == ' ') && command_at(line, p + 4)) {
        take_steps(line, p + 4, runs);
        break;
      }
    if (const std::size_t p = line.find(", or remove "); runs.size() == named && p != npos) {
      // "a", "a and b", "a, b and c", up to " to "
      std::string names = line.substr(p + 12, line.find(" to ", p) - p - 12);
      for (const char* mark : {", ", " and "})
        for (std::size_t at = names.find(mark); at != npos; at = names.find(mark))
          names.replace(at, std::string_view(mark).size(), " ");
      for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find(' ', at), names.size());
        runs.push_back("remove " + names.substr(at, end - at));
        at = end + 1;
      }
    }
  }
  return runs;
}

// ---------------------------------------------------------------- following the stops

// A command line as program and words.
std::pair<std::string, std::string> split_command(const std::string& command) {
  const std::size_t blank = command.find(' ');
  if (blank == npos) return {command, ""};
  return {command.substr(0, blank), command.substr(blank + 1)};
}

// The last lines of standard output.
std::string tail(const std::string& out) {
  const std::vector<std::string> lines = lines_of(out);
  std::string t;
  for (std::size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i) t += lines[i] + "\n";
  return t;
}

// Runs commands in a working directory, following every stop.
class follower {
 public:
  explicit follower(const rundir& d) : d_(d) {}

  // Runs command; while it stops, runs each run the stop names (followed the
  // same way), then command again. False, with trouble() saying why, when a
  // stop comes twice, names no run or names a command that is not whole, or
  // when command, named by a stop before the runs later, stops naming one of
  // them: that stop named its runs out of order.
  bool run(const std::string& command, int depth = 0, const std::vector<std::string>& later = {}) {
    if (command.rfind("remove ", 0) == 0) {
      const std::string name = command.substr(7);
      log_ += std::string(2 * static_cast<std::size_t>(depth), ' ') + command + "\n";
      if (name.find('/') == npos && fs::remove(d_.work() / name)) return true;
      trouble_ = "a stop names \"" + command + "\", which removes no file of the directory";
      return false;
    }
    if (command == "set factor" || command == "raise limit") {
      log_ += std::string(2 * static_cast<std::size_t>(depth), ' ') + command + "\n";
      const std::vector<std::string> ref = lines_of(d_.get("ref.in"));
      const std::size_t r = command == "set factor" ? 5 : 6;
      const std::string end = ref.at(r - 1).ends_with('\r') ? "\r" : "";  // the record's own line end
      std::istringstream in(ref.at(r - 1));
      std::string eps;
      long limit = 0;
      in >> eps >> limit;
      const std::string record = r == 5 ? "1.0" : eps + " " + std::to_string(100 * limit);
      d_.put("ref.in", with_record(d_.get("ref.in"), r, record + end));
      return true;
    }
    if (command.empty() || command == "scanopy" || command.find(" N") != npos) {
      trouble_ = "a stop names \"" + command + "\", which is not a whole command";
      return false;
    }
    if (depth > 8) {
      trouble_ = "stops nested more than 8 deep at " + command;
      return false;
    }
    for (int attempt = 0; attempt < 12; ++attempt) {
      const auto [program, words] = split_command(command);
      const run_result r = d_.run(program, words);
      log_ += std::string(2 * static_cast<std::size_t>(depth), ' ') + command + ": status " +
              std::to_string(r.status) + "\n";
      if (r.out.find("================ HELP") != npos) {
        trouble_ = command + " printed the help";
        return false;
      }
      if (r.status == 0) return true;
      // the failures of table files stand at the end of standard output
      const std::string stop = r.err.empty() ? tail(r.out) : r.err;
      log_ += stop;
      if (!seen_.insert(stop).second) {
        trouble_ = "the same stop came twice";
        return false;
      }
      const std::vector<std::string> runs = named_runs(stop);
      if (runs.empty()) {
        trouble_ = command + " stopped naming no run";
        return false;
      }
      for (const std::string& next : runs)
        if (std::find(later.begin(), later.end(), next) != later.end()) {
          trouble_ = "a stop named " + command + " before " + next + ", which it needs";
          return false;
        }
      for (std::size_t i = 0; i < runs.size(); ++i)
        if (!run(runs[i], depth + 1, {runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, runs.end()}))
          return false;
    }
    trouble_ = command + " still stops after 12 rounds";
    return false;
  }

  std::string trouble() const { return trouble_ + "\nruns:\n" + log_; }

 private:
  const rundir& d_;
  std::set<std::string> seen_;
  std::string log_;
  std::string trouble_;
};

// The files of fresh whose bytes differ in got, or that got lacks, but those
// that skip names.
std::string differences(const rundir& got, const rundir& fresh,
                        const std::function<bool(const std::string&)>& skip) {
  std::string diff;
  for (const auto& e : fs::directory_iterator(fresh.work())) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || skip(name)) continue;
    if (!got.has(name))
      diff += name + " is missing\n";
    else if (got.get(name) != slurp(e.path()))
      diff += name + " differs\n";
  }
  return diff;
}

// Every file of directory made two seconds earlier, as if the runs had ended
// then: a file written now is newer than each, whatever the file system's
// time resolution.
void made_earlier(const fs::path& directory) {
  for (const auto& e : fs::directory_iterator(directory))
    if (e.is_regular_file()) fs::last_write_time(e.path(), e.last_write_time() - std::chrono::seconds(2));
}

// ---------------------------------------------------------------- chains and changes

using setup = std::function<void(const rundir&)>;

const std::string sz = "-size 150";

// A change after some runs of a chain.
struct change {
  std::string what;
  std::size_t after;  // runs of the chain before it; the rest of the chain follows it
  setup make;
  bool inputs = false;   // a change of the inputs: the fresh chain runs on them
  step_list fresh = {};  // the fresh chain, where it is not the chain's
  step_list then = {};   // the runs after it, where they are not the rest of the chain (a user who
                         // leaves runs out, or runs an earlier one again)
};

// The file name written again with its record r replaced by value, after
// the runs.
setup edit(std::string name, std::size_t r, std::string value) {
  return [=](const rundir& d) {
    made_earlier(d.work());
    d.put(name, with_record(d.get(name), r, value));
  };
}

// A file added with text after the runs.
setup add(std::string name, std::string text) {
  return [=](const rundir& d) {
    made_earlier(d.work());
    d.put(name, text);
  };
}

setup remove(std::string name) {
  return [=](const rundir& d) { ASSERT_TRUE(fs::remove(d.work() / name)) << name; };
}

// Nothing changed: the runs of the change go on from the chain as it ran.
setup nothing() {
  return [](const rundir&) {};
}

// What stands in place of the file name after the runs: a directory, or a
// link to nothing.
setup a_directory(std::string name) {
  return [=](const rundir& d) {
    fs::remove(d.work() / name);
    fs::create_directory(d.work() / name);
  };
}
setup a_link_to_nothing(std::string name) {
  return [=](const rundir& d) {
    fs::remove(d.work() / name);
    fs::create_symlink("nowhere", d.work() / name);
  };
}

// The file dated two hours ahead of the present (where it is there: the
// fresh chain of changed inputs has none yet).
setup future(std::string name) {
  return [=](const rundir& d) {
    if (d.has(name))
      fs::last_write_time(d.work() / name, fs::file_time_type::clock::now() + std::chrono::hours(2));
  };
}

// A file moved back in with text after the runs, keeping the time it had
// before they ran (an hour ago), as mv keeps it.
setup moved_in(std::string name, std::string text) {
  return [=](const rundir& d) {
    d.put(name, text);
    fs::last_write_time(d.work() / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  };
}

// The changes one after the other.
setup both(setup first, setup second) {
  return [=](const rundir& d) {
    first(d);
    second(d);
  };
}

// A run of the user's after the chain.
setup user_run(std::string program, std::string words) {
  return [=](const rundir& d) {
    made_earlier(d.work());
    const run_result r = d.run(program, words);
    ASSERT_EQ(r.status, 0) << program << " " << words << "\n" << r.err;
  };
}

// A solve that failed after the runs: "ref.in" record r set to value, then
// fluxeq with words ends with status 1, its radiosities written for
// inspection; then "ref.in" mended as its stop says.
setup failed_solve(std::size_t r, std::string value, std::string words) {
  return [=](const rundir& d) {
    made_earlier(d.work());
    const std::string ref = d.get("ref.in");
    d.put("ref.in", with_record(ref, r, value));
    const run_result f = d.run("fluxeq", words);
    ASSERT_EQ(f.status, 1) << f.err;
    ASSERT_TRUE(d.has("radflux.dat"));
    d.put("ref.in", ref);
  };
}

struct chain_case {
  std::string name;
  setup inputs;     // the scene's files
  step_list runs;   // the chain, after the split runs where split
  step_list whole;  // the same chain without split runs (the fresh chain of changed inputs)
  bool split = false;
  std::vector<change> changes;
};

// examples/<name> with "ref.in" record 2 set to 12 directions.
setup example(std::string name, std::vector<std::pair<std::string, std::string>> extra = {}) {
  return [=](const rundir& d) {
    put_example(d, name);
    set_directions(d, 12);
    for (const auto& [file, text] : extra) d.put(file, text);
  };
}

// The crowns of examples/crowns laid flat (a height of 0): no layer gives
// their category a base table any more.
setup flat_crowns() {
  return [](const rundir& d) {
    made_earlier(d.work());
    std::string poly = d.get("poly.in");
    for (std::size_t at = poly.find(" 1.50 1.50 "); at != npos; at = poly.find(" 1.50 1.50 ", at))
      poly.replace(at, 11, " 1.50 0.00 ");
    d.put("poly.in", poly);
  };
}

// The scene of explicit leaves that "leafs" derives from the crowns in place
// of "poly.in", "cat.rt" removed to be made for it, and runs of the chain on
// it: the crowns' base table stays, and no polygon uses it.
setup explicit_leaves(step_list runs) {
  return [=](const rundir& d) {
    if (!d.has("poly_real.in")) user_run("scanopy", "leafs " + sz)(d);
    made_earlier(d.work());
    d.put("poly.in", d.get("poly_real.in"));
    ASSERT_TRUE(fs::remove(d.work() / "cat.rt"));
    for (const auto& [program, words] : runs) user_run(program, words)(d);
  };
}

// A directory in place of "fileno.dat", beside a merged table removed.
setup count_a_directory() {
  return [](const rundir& d) {
    for (const char* f : {"fileno.dat", "vfnum.dat", "table1.000", "table2.000"})
      ASSERT_TRUE(fs::remove(d.work() / f)) << f;
    fs::create_directory(d.work() / "fileno.dat");
  };
}

const std::string crowns_tc =
    "3 2 1.0\ntemperatures\nstem\n25 20\n20 18\ncrown\n30 28\n25 22\nsoil\n35 30\n22 20\n";
const std::string two_views = " 0 0 m\r\n 2\r\n 0 0\r\n 30 90\r\n";

std::vector<chain_case> chains() {
  const step_list finite = {
      {"scanopy", sz}, {"scanopy", "spec " + sz}, {"scanopy", "emis"},       {"tabjoin", ""},
      {"fluxeq", ""},  {"scanopy", "base " + sz}, {"scanopy", "bidir " + sz}};
  const step_list endless = {{"scanopy", "inf " + sz},
                             {"scanopy", "inf spec " + sz},
                             {"tabjoin", ""},
                             {"fluxeq", ""},
                             {"scanopy", "inf bidir " + sz}};
  const step_list hom = {
      {"scanopy", "hom " + sz}, {"scanopy", "hom spec " + sz}, {"tabjoin", ""}, {"fluxeq", ""}};
  const step_list plain = {{"scanopy", sz}, {"scanopy", "spec " + sz}, {"tabjoin", ""}, {"fluxeq", ""}};
  const step_list field = {
      {"scanopy", "-size 200"}, {"scanopy", "spec -size 200"}, {"tabjoin", ""}, {"fluxeq", ""}};
  const step_list thermal = {{"scanopy", "-size 120"}, {"scanopy", "spec -size 120"},
                             {"scanopy", "emis"},      {"tabjoin", ""},
                             {"fluxeq", ""},           {"scanopy", "bidir -size 120"}};
  // the finite chain without the emission run
  step_list no_emission = finite;
  no_emission.erase(no_emission.begin() + 2);
  // at the default resolution
  const step_list hom_default = {
      {"scanopy", "hom"}, {"scanopy", "hom spec"}, {"tabjoin", ""}, {"fluxeq", ""}};
  const step_list case0 = {{"scanopy", sz},
                           {"scanopy", "case0 " + sz},
                           {"scanopy", "spec " + sz},
                           {"tabjoin", ""},
                           {"fluxeq", ""}};
  const step_list sza = {{"scanopy", "inf " + sz},
                         {"scanopy", "inf spec -sza 40 " + sz},
                         {"tabjoin", ""},
                         {"fluxeq", "-sza 40"},
                         {"scanopy", "inf bidir -sza 40 " + sz}};
  const step_list infsize = {{"scanopy", "inf -infsize 2 " + sz},
                             {"scanopy", "inf spec -infsize 2 " + sz},
                             {"tabjoin", ""},
                             {"fluxeq", ""}};
  const step_list gathered = {{"scanopy", "spec " + sz}, {"tabjoin", ""}, {"fluxeq", ""}};
  const std::string crown_angles = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1";
  // a corner of the first soil polygon moved along its edge
  const std::string simple_corner = "5.0 9.5 0.0";
  return {
      {"finite",
       example("crowns", {{"tc.in", crowns_tc}, {"viewbidir.dat", two_views}}),
       finite,
       finite,
       false,
       {
           {"poly.in edited", 7, edit("poly.in", 6, "2.5000 0.1000 0.0000"), true},
           {"texture.in edited", 7, edit("texture.in", 7, "0.8 0.8 0.5"), true},
           {"leaf_clump.in added", 7, add("leaf_clump.in", "5 0.5\n"), true},
           {"optics.cat edited", 5, edit("optics.cat", 2, "reference_optics_of_the_crowns"), true},
           {"tc.in edited", 7, edit("tc.in", 4, "35 30"), true},
           {"optics.in edited", 7, edit("optics.in", 4, "0.12 0.40"), true},
           {"the sun of ref.in changed", 7, edit("ref.in", 1, "40.0 100.0"), true},
           {"pcenter.dat removed", 2, remove("pcenter.dat")},
           {"a dump removed", 3, remove("table2.001")},
           {"darea.dat dated in the future", 7, future("darea.dat")},
           {"radflux.dat removed", 7, remove("radflux.dat")},
           {"vfsc.dat a directory before fluxeq", 4, a_directory("vfsc.dat")},
           {"a direction selector run", 3, user_run("scanopy", "-para 3 " + sz)},
           {"poly.in edited beside a darea.dat dated in the future", 7,
            both(edit("poly.in", 6, "2.5000 0.1000 0.0000"), future("darea.dat")), true},
           {"tc.in removed", 3, remove("tc.in"), true, no_emission},
           {"tc.in removed after the chain", 7, remove("tc.in"), true, no_emission},
           {"tc.in removed, then a solar-direct run", 7,
            both(remove("tc.in"), user_run("scanopy", "spec " + sz)), true, no_emission},
           {"the crowns laid flat", 7, flat_crowns(), true},
           {"the explicit leaves of leafs in place of the crowns, the chain run again to fluxeq",
            7,
            explicit_leaves({finite.begin(), finite.begin() + 5}),
            true,
            {{"scanopy", "bidir " + sz}}},
       }},
      // the chain run while scene files were away, then the files moved back
      // in with their earlier times
      {"moved_back",
       [](const rundir& d) {
         example("crowns", {{"tc.in", crowns_tc}, {"viewbidir.dat", two_views}})(d);
         fs::remove(d.work() / "texture.in");
         fs::remove(d.work() / "leaf_lad.in");
       },
       finite,
       finite,
       false,
       {
           {"texture.in moved back before fluxeq", 4,
            moved_in("texture.in", slurp(examples_dir / "crowns" / "texture.in")), true},
           {"texture.in moved back after the chain", 7,
            moved_in("texture.in", slurp(examples_dir / "crowns" / "texture.in")), true},
           {"leaf_lad.in moved back before fluxeq", 4,
            moved_in("leaf_lad.in", slurp(examples_dir / "crowns" / "leaf_lad.in")), true},
           {"leaf_lad.in moved back after the chain", 7,
            moved_in("leaf_lad.in", slurp(examples_dir / "crowns" / "leaf_lad.in")), true},
           {"leaf_clump.in moved in before fluxeq", 4, moved_in("leaf_clump.in", "5 0.5\n"), true},
       }},
      {"endless",
       example("canopy", {{"viewbidir.dat", two_views}}),
       endless,
       endless,
       false,
       {
           {"leaf_lad.in edited", 5, edit("leaf_lad.in", 6, crown_angles), true},
           {"soilhigh.in added", 5, add("soilhigh.in", "0.5\n"), true},
           {"darea.dat removed", 3, remove("darea.dat")},
           {"pnorm.dat removed", 3, remove("pnorm.dat")},
           {"cat.rt removed", 3, remove("cat.rt")},
           {"cat.rt dated in the future", 3, future("cat.rt")},
           {"pcenter.dat dated in the future", 3, future("pcenter.dat")},
           {"table2.000 removed", 3, remove("table2.000")},
           {"fd.dat removed", 3, remove("fd.dat")},
           {"a solar-direct run of the finite scene", 3, user_run("scanopy", "spec " + sz)},
           {"a failed solve: a relaxation factor too near 2", 4, failed_solve(5, "1.9999999", "")},
       }},
      {"hom",
       [](const rundir& d) {
         example("crowns", {{"viewbidir.dat", two_views}})(d);
         fs::remove(d.work() / "texture.in");  // no textured category: "hom" runs the view factors
       },
       hom,
       hom,
       false,
       {
           {"texture.in added", 4,
            [](const rundir& d) {
              made_earlier(d.work());
              d.put("texture.in", slurp(examples_dir / "crowns" / "texture.in"));
            },
            true, plain},
           {"darea.dat removed", 3, remove("darea.dat")},
       }},
      // view factors of "hom" without textured categories and without
      // "-size": every word of the view-factor run drops from the run named
      {"hom_default",
       [](const rundir& d) {
         example("crowns")(d);
         set_directions(d, 4);
         fs::remove(d.work() / "texture.in");
       },
       hom_default,
       hom_default,
       false,
       {
           {"poly.in edited", 4, edit("poly.in", 6, "2.5000 0.1000 0.0000"), true},
       }},
      {"case0",
       example("simple"),
       case0,
       case0,
       false,
       {
           {"poly.in edited", 5, edit("poly.in", 7, simple_corner), true},
           {"fd.dat removed", 4, remove("fd.dat")},
       }},
      {"sza",
       example("canopy", {{"viewbidir.dat", two_views}}),
       sza,
       sza,
       false,
       {
           {"leaf_lad.in edited", 5, edit("leaf_lad.in", 6, crown_angles), true},
           {"radflux.dat removed", 5, remove("radflux.dat")},
           {"radflux.dat dated in the future", 5, future("radflux.dat")},
           {"a failed solve: the sweep limit reached", 4, failed_solve(6, "0.0001 3", "-sza 40")},
       }},
      {"infsize",
       example("simple"),
       infsize,
       infsize,
       false,
       {
           {"poly.in edited", 4, edit("poly.in", 7, simple_corner), true},
           {"darea.dat removed", 3, remove("darea.dat")},
           {"fileno.dat a directory, the merged table removed", 4, count_a_directory()},
       }},
      // without the emission run (and so without "tc.in", whose thermal
      // bands would need it), at the resolution and directions where no band
      // stalls at a relaxation factor of 1e-07
      {"field",
       [](const rundir& d) {
         put_example(d, "field");
         set_directions(d, 8);
         fs::remove(d.work() / "tc.in");
       },
       field,
       field,
       false,
       {
           // (the record keeps the line end of the example's records)
           {"a relaxation factor of 1e-07", 4, edit("ref.in", 5, "1e-07\r")},
       }},
      // thermal bands beside "tc.in": a user who runs fluxeq after the view
      // factors alone is led to the emission run too, and so is one whose
      // "emis.dat" is gone
      {"thermal",
       example("field"),
       thermal,
       thermal,
       false,
       {
           {"fluxeq and the reflectance run after the view factors alone",
            1,
            nothing(),
            false,
            {},
            {{"fluxeq", ""}, {"scanopy", "bidir -size 120"}}},
           {"emis.dat removed after the chain", 6, remove("emis.dat")},
           {"emis.dat a link to nothing before fluxeq", 4, a_link_to_nothing("emis.dat")},
       }},
      // files of a whole endless chain that do not read back, emptied after
      // it, then the merge run again
      {"unreadable",
       example("simple"),
       endless,
       endless,
       false,
       {
           {"cat.rt emptied, then tabjoin",
            5,
            add("cat.rt", ""),
            false,
            {},
            {{"tabjoin", ""}, {"fluxeq", ""}, {"scanopy", "inf bidir " + sz}}},
           {"vfnum.dat emptied, then tabjoin",
            5,
            add("vfnum.dat", ""),
            false,
            {},
            {{"tabjoin", ""}, {"fluxeq", ""}, {"scanopy", "inf bidir " + sz}}},
           {"table1.000 emptied, then tabjoin",
            5,
            add("table1.000", ""),
            false,
            {},
            {{"tabjoin", ""}, {"fluxeq", ""}, {"scanopy", "inf bidir " + sz}}},
           {"table2.000 emptied, then the reflectance run",
            5,
            add("table2.000", ""),
            false,
            {},
            {{"scanopy", "inf bidir " + sz}}},
       }},
      {"split",
       example("simple"),
       gathered,
       [&] {
         step_list whole = {{"scanopy", sz}};
         whole.insert(whole.end(), gathered.begin(), gathered.end());
         return whole;
       }(),
       true,
       {
           {"poly.in edited", 3, edit("poly.in", 7, simple_corner), true},
           {"darea.dat removed", 3, remove("darea.dat")},
           {"vfnum.dat removed", 3, remove("vfnum.dat")},
           {"pcenter.dat dated in the future", 3, future("pcenter.dat")},
       }},
  };
}

// The source tree's tools.
const fs::path tools_dir = fs::path(CANOPY_TEST_DATA).parent_path().parent_path() / "tools";

// The view factors of the scene of d split by direction, one run per
// direction beside the working directory, gathered into it.
std::string split_and_gather(const rundir& d) {
  const fs::path scene = d.root() / "scene";
  fs::create_directory(scene);
  for (const auto& e : fs::directory_iterator(d.work()))
    fs::copy_file(e.path(), scene / e.path().filename(), fs::copy_options::copy_symlinks);
  for (const auto& e : fs::directory_iterator(d.work())) fs::remove(e.path());
  const std::string root = d.root().string();
  std::string runs;
  for (int k = 1; k <= 12; ++k) {
    const std::string cmd = "cd '" + root + "' && PATH='" CANOPY_BIN_DIR "':\"$PATH\" bash '" +
                            (tools_dir / "split-direction.sh").string() + "' scene runs " +
                            std::to_string(k) + " " + sz + " > split.log 2>&1";
    if (std::system(cmd.c_str()) != 0) return "split run " + std::to_string(k) + " failed";
    char dir[32];
    std::snprintf(dir, sizeof dir, " runs/direction-%03d.run", k);
    runs += dir;
  }
  const std::string gather = "cd '" + root + "' && python3 '" + (tools_dir / "gather-split").string() +
                             "' work" + runs + " > gather.log 2>&1";
  if (std::system(gather.c_str()) != 0) return "gather-split failed: " + slurp(d.root() / "gather.log");
  return {};
}

// The files of a chain's working directory after its first `after` runs,
// made once for each count and shared by the changes.
class chain_states {
 public:
  explicit chain_states(const chain_case& c) : c_(c) {}

  const rundir* after(std::size_t runs) {
    std::unique_ptr<rundir>& state = states_[runs];
    if (state) return state.get();
    if (!base_) {
      base_ = std::make_unique<rundir>();
      c_.inputs(*base_);
      if (c_.split) {
        error_ = split_and_gather(*base_);
        if (!error_.empty()) return nullptr;
      }
      done_ = 0;
    }
    if (runs < done_) return nullptr;  // asked in increasing order
    for (; done_ < runs; ++done_) {
      error_ = run_steps(*base_, {c_.runs[done_]});
      if (!error_.empty()) return nullptr;
    }
    state = std::make_unique<rundir>();
    copy_work(*base_, *state);
    return state.get();
  }
  const std::string& error() const { return error_; }

 private:
  const chain_case& c_;
  std::unique_ptr<rundir> base_;
  std::size_t done_ = 0;
  std::map<std::size_t, std::unique_ptr<rundir>> states_;
  std::string error_;
};

class FollowedStops : public testing::TestWithParam<std::size_t> {};

TEST_P(FollowedStops, EndAsAFreshChain) {
  const std::vector<chain_case> all = chains();
  const chain_case& c = all.at(GetParam());
  chain_states states(c);
  // the states in increasing order of runs, each made once
  std::vector<const change*> order;
  for (const change& ch : c.changes) order.push_back(&ch);
  std::stable_sort(order.begin(), order.end(),
                   [](const change* a, const change* b) { return a->after < b->after; });
  std::map<std::size_t, const rundir*> state;
  for (const change* ch : order) {
    state[ch->after] = states.after(ch->after);
    ASSERT_NE(state[ch->after], nullptr) << states.error();
  }
  const rundir* finished = states.after(c.runs.size());
  ASSERT_NE(finished, nullptr) << states.error();
  // not compared: the words of the runs, the count of dump sets (one a thread
  // that took a share of the directions, or a split run) and the pictures of
  // the last run that drew
  const auto skip = [](const std::string& name) {
    return name == "runwords.dat" || name == "fileno.dat" || name.ends_with(".raw");
  };

  for (const change& ch : c.changes) {
    SCOPED_TRACE(c.name + ": " + ch.what);
    rundir d;
    copy_work(*state.at(ch.after), d);
    ch.make(d);
    follower f(d);
    bool done = true;
    // the rest of the chain, or its last run when the change came after all
    step_list rest(c.runs.begin() + static_cast<std::ptrdiff_t>(std::min(ch.after, c.runs.size() - 1)),
                   c.runs.end());
    if (!ch.then.empty()) rest = ch.then;
    for (std::size_t i = 0; i < rest.size() && done; ++i)
      done = f.run(rest[i].first + (rest[i].second.empty() ? "" : " " + rest[i].second));
    EXPECT_TRUE(done) << f.trouble();
    if (!done) continue;

    const rundir* fresh = finished;
    rundir own;
    if (ch.inputs) {
      c.inputs(own);
      ch.make(own);
      ASSERT_EQ(run_steps(own, ch.fresh.empty() ? c.whole : ch.fresh), "");
      fresh = &own;
    }
    EXPECT_EQ(differences(d, *fresh, skip), "") << f.trouble();
  }
}

std::string chain_name(const testing::TestParamInfo<std::size_t>& info) {
  return chains().at(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Chains, FollowedStops, testing::Range<std::size_t>(0, chains().size()), chain_name);

}  // namespace
