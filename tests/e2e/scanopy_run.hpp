// Whole runs of scanopy in temporary working directories: the directory,
// the run with its captured console streams, and line lookups.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace scanopy_e2e {

namespace fs = std::filesystem;

struct run_result {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A temporary working directory; the captured console streams live beside it.
class rundir {
 public:
  rundir() {
    std::string tmpl = (fs::temp_directory_path() / "scanopy-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    fs::create_directory(root_ / "work");
  }
  ~rundir() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  rundir(const rundir&) = delete;
  rundir& operator=(const rundir&) = delete;

  fs::path root() const { return root_; }
  fs::path work() const { return root_ / "work"; }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(work() / name, std::ios::binary) << text;
  }
  std::string get(const std::string& name) const { return slurp(work() / name); }
  bool has(const std::string& name) const { return fs::exists(work() / name); }

  run_result scanopy(const std::string& words) const { return run("scanopy", words); }

  // A run of one of the three programs in the working directory; with a
  // time limit (seconds) a run that has not ended by then is killed and
  // reported with status 124.
  run_result run(const std::string& program, const std::string& words, int limit = 0) const {
    const std::string timed = limit > 0 ? "timeout -k 5 " + std::to_string(limit) + " " : "";
    const std::string cmd = "cd '" + work().string() + "' && " + timed + "'" CANOPY_BIN_DIR "/" + program +
                            "' " + words + " > '" + (root_ / "stdout").string() + "' 2> '" +
                            (root_ / "stderr").string() + "'";
    const int rc = std::system(cmd.c_str());
    run_result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(root_ / "stdout");
    r.err = slurp(root_ / "stderr");
    return r;
  }

 private:
  fs::path root_;
};

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

inline bool has_line(const run_result& r, const std::string& line) {
  for (const std::string& l : lines_of(r.out))
    if (l == line) return true;
  return false;
}

// The numbers of the records of a product file from its third record on
// (records without a leading number, such as the albedo row, left out).
inline std::vector<std::vector<double>> rows(const std::string& text) {
  std::vector<std::vector<double>> out;
  const auto ls = lines_of(text);
  for (std::size_t i = 2; i < ls.size(); ++i) {
    std::istringstream in(ls[i]);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    if (!v.empty()) out.push_back(v);
  }
  return out;
}

// The bundled example scenes.
inline const fs::path examples_dir = fs::path(CANOPY_TEST_DATA).parent_path().parent_path() / "examples";

// Copies every file of example scene `name` into the working directory.
inline void put_example(const rundir& d, const std::string& name) {
  for (const auto& e : fs::directory_iterator(examples_dir / name))
    if (e.is_regular_file()) d.put(e.path().filename().string(), slurp(e.path()));
}

// Runs the steps (program, words) of a chain in d one after another; returns
// the first step that failed with its status and standard error, or an empty
// string when every step ran.
inline std::string run_steps(const rundir& d, const std::vector<std::pair<std::string, std::string>>& steps) {
  for (const auto& [program, words] : steps) {
    const run_result r = d.run(program, words);
    if (r.status != 0) return program + " " + words + ": status " + std::to_string(r.status) + "\n" + r.err;
  }
  return {};
}

// Copies every file of from's working directory into to's, keeping their
// times (as "cp -p" does): a run that compares the age of a file with the
// scene files it is made from sees the copy as it saw the original.
inline void copy_work(const rundir& from, const rundir& to) {
  for (const auto& e : fs::directory_iterator(from.work())) {
    if (!e.is_regular_file()) continue;
    const fs::path target = to.work() / e.path().filename();
    fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
    fs::last_write_time(target, e.last_write_time());
  }
}

// text with record r (1-based) replaced by value; the other records keep
// their line ends.
inline std::string with_record(const std::string& text, std::size_t r, const std::string& value) {
  std::vector<std::string> recs = lines_of(text);
  recs.at(r - 1) = value;
  std::string out;
  for (const std::string& l : recs) out += l + "\n";
  return out;
}

// Record 2 of "ref.in": the number of sky directions.
inline void set_directions(const rundir& d, int nn) {
  d.put("ref.in", with_record(d.get("ref.in"), 2, std::to_string(nn)));
}

// "../0/poly.in" beside the working directory of a partial-scene run: the
// run's own "poly.in" with polygon 2 given 7 vertices, which the far patches
// cannot read ("../0/poly.in: polygon 2 has 7 vertices (3 or 4 expected)").
inline void put_damaged_whole_scene(const rundir& d) {
  fs::create_directory(d.root() / "0");
  std::string poly = d.get("poly.in");
  const std::size_t header = poly.find("\n4 ", poly.find("\n4 ") + 1);  // polygon 2
  poly.replace(header + 1, 1, "7");
  std::ofstream(d.root() / "0" / "poly.in", std::ios::binary) << poly;
  // there from the start, as old as the piece: no file of an earlier run is older than it, and
  // the runs of the finite scene recorded it among the files they read
  fs::last_write_time(d.root() / "0" / "poly.in", fs::last_write_time(d.work() / "poly.in"));
  if (!d.has("runwords.dat")) return;
  std::string records = d.get("runwords.dat");
  for (const char* drawn : {" view-factors finite [", " solar-direct finite [", " reflectance finite ["})
    if (const std::size_t at = records.find(drawn); at != std::string::npos) {
      const std::size_t close = records.find(']', at);
      records.insert(close, records[close - 1] == '[' ? "../0/poly.in" : " ../0/poly.in");
    }
  const auto t = fs::last_write_time(d.work() / "runwords.dat");
  d.put("runwords.dat", records);
  fs::last_write_time(d.work() / "runwords.dat", t);
}

// Position of the first stdout line equal to line; -1 when absent.
inline long line_pos(const run_result& r, const std::string& line) {
  const auto ls = lines_of(r.out);
  for (std::size_t i = 0; i < ls.size(); ++i)
    if (ls[i] == line) return static_cast<long>(i);
  return -1;
}

}  // namespace scanopy_e2e
