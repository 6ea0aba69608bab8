// tabjoin stopped after every single file operation of a disk-path merge
// (write, rename, remove, cut), killed or failing there, and then run again:
// the second run gives the merged table of an uninterrupted run byte for
// byte, or finds that table already complete, says so and changes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/file_ops.hpp"
#include "merger/disk_merge.hpp"
#include "merger_fixture.hpp"

namespace {

namespace fs = mtest::fs;

constexpr int killed = 99;          // exit status of a child stopped at its operation
constexpr std::int64_t cap = 120;   // work arrays: several sets, buffers of 30 entries

// The operation counter of the watcher (one process, one run at a time).
struct stop_plan {
  int at = 0;             // operation after which the run stops; 0: never
  bool fail = false;      // fail as a helper failure would, instead of dying at once
  bool memory = false;    // with fail: as an allocation that fails
  int seen = 0;           // operations completed so far
  std::int64_t peak = 0;  // largest disk use seen after an operation, bytes
  std::map<fileops::op, int> kinds;
  std::vector<std::pair<fileops::op, std::string>> log;  // the operations in order
};
stop_plan plan;

// Bytes of the table files (dumps, scratch sets, merged table) on disk.
std::int64_t disk_use() {
  std::int64_t bytes = 0;
  for (const auto& e : fs::directory_iterator(fs::current_path())) {
    const std::string name = e.path().filename().string();
    for (int kind = 1; kind <= 8; ++kind)
      if (tables::is_table_name(name, kind)) bytes += std::int64_t(e.file_size());
  }
  return bytes;
}

void watcher(fileops::op what, const std::string& name) {
  ++plan.seen;
  if (plan.at == 0) {  // the uninterrupted run: what it does and its disk use
    ++plan.kinds[what];
    plan.log.emplace_back(what, name);
    plan.peak = std::max(plan.peak, disk_use());
    return;
  }
  if (plan.seen != plan.at) return;
  if (plan.fail && plan.memory) throw std::bad_alloc();
  if (plan.fail) fail::helper("injected failure");
  std::fflush(nullptr);
  ::_exit(killed);  // as a kill: no unwinding, nothing flushed or closed by the program
}

struct result {
  std::map<std::string, std::string> files;  // name -> bytes, every file of the directory
};

result snapshot() {
  result r;
  for (const std::string& f : mtest::files()) r.files[f] = mtest::read_text(f);
  return r;
}

const char* merged[] = {"table1.000", "table2.000", "vfnum.dat"};

class Faults : public mtest::workdir {
 protected:
  // Six dumps of a porous-and-solid scene; equal pairs across batches, so
  // the final merge sums and carries pairs across its buffers.
  void write_inputs() {
    const mtest::scene s = mtest::stacked(7);
    d_ = mtest::random_dumps(s, 6, 25, 11);
    mtest::write_inputs(s, d_);
    dump_bytes_ = 0;
    for (const std::string& f : mtest::files())
      if (tables::is_table_name(f, tables::kind_table)) dump_bytes_ += std::int64_t(fs::file_size(f));
  }

  // Runs tabjoin in this process, its console discarded.
  fail::run_end run(const std::vector<std::string>& words = {}) {
    std::string out;
    return mtest::run_captured(out, words, cap);
  }

  // Runs tabjoin in a child process stopped after operation k; its exit status.
  int run_killed(int k, const std::vector<std::string>& words) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!std::freopen("/dev/null", "w", stdout)) ::_exit(98);
      plan = {};
      plan.at = k;
      fileops::watch(watcher);
      const fail::run_end e = mtest::run(words, cap);
      ::_exit(e.status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs tabjoin afresh on the files of start (the inputs when null),
  // failing after operation k as a helper failure or, with memory, as an
  // allocation that fails; one that comes out of the run unchanged ends it
  // with status passed_on.
  static constexpr int passed_on = -2;
  fail::run_end run_failing_after(int k, const std::vector<std::string>& words, std::int64_t capacity = cap,
                                  bool memory = false, const result* start = nullptr) {
    for (const std::string& f : mtest::files()) fs::remove(f);
    mtest::write_files((start ? *start : inputs_).files);
    plan = {};
    plan.at = k;
    plan.fail = true;
    plan.memory = memory;
    fileops::watch(watcher);
    fail::run_end e{};
    ::testing::internal::CaptureStdout();
    try {
      e = mtest::run(words, capacity);
    } catch (const std::bad_alloc&) {
      e = {passed_on, "std::bad_alloc", fail::channel::none};
    }
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    fileops::watch(nullptr);
    return e;
  }

  // What a stopped run left and what running again makes of it.
  void check_stopped_run(int k, const std::string& how, const std::vector<std::string>& words,
                         const result& want) {
    const result left = snapshot();
    const bool complete = left.files.count("vfnum.dat") > 0;
    if (complete) {
      // "vfnum.dat" present: the complete merged table is there
      for (const char* f : merged) EXPECT_EQ(left.files.at(f), want.files.at(f)) << how << k << f;
    } else {
      // every dump whole, as written
      for (const auto& [name, bytes] : inputs_.files)
        EXPECT_EQ(left.files.count(name) ? left.files.at(name) : "(missing)", bytes) << how << k << name;
    }
    const fail::run_end again = run(words);
    const result after = snapshot();
    EXPECT_EQ(again.status, 0) << how << k << ": " << again.message;
    if (again.message != "Merging done.") {
      // only a run stopped while it erased the dumps leaves some missing:
      // the merge ended, and the run again says so and changes nothing
      EXPECT_TRUE(complete) << how << k << ": " << again.message;
      EXPECT_EQ(again.message.rfind("The dumps are merged already: ", 0), 0u) << how << k << again.message;
      EXPECT_EQ(after.files, left.files) << how << k;
    } else {
      EXPECT_EQ(after.files, want.files) << how << k;
    }
  }

  // Kills after every operation in turn, and with failures also makes the
  // run fail there.
  void stop_after_every_operation(const std::vector<std::string>& words, bool failures) {
    write_inputs();
    inputs_ = snapshot();
    // the uninterrupted run, counting its operations
    plan = {};
    fileops::watch(watcher);
    ASSERT_EQ(run(words).message, "Merging done.");
    fileops::watch(nullptr);
    const int operations = plan.seen;
    std::printf("%d operations, peak disk use %lld bytes for %lld bytes of dumps\n", operations,
                static_cast<long long>(plan.peak), static_cast<long long>(dump_bytes_));
    const result want = snapshot();
    for (const fileops::op kind : {fileops::op::write, fileops::op::rename, fileops::op::remove, fileops::op::cut})
      EXPECT_GT(plan.kinds[kind], 0) << int(kind);
    // disk use: the dumps, scratch sets of at most twice their entries and the
    // set copied in a cut, plus the work arrays' worth of entries held twice
    EXPECT_LE(plan.peak, 11 * dump_bytes_ / 3 + 12 * cap) << plan.peak << " " << dump_bytes_;

    for (int k = 1; k <= operations; ++k) {
      for (const std::string& f : mtest::files()) fs::remove(f);
      mtest::write_files(inputs_.files);
      ASSERT_EQ(run_killed(k, words), killed) << "kill after operation " << k;
      check_stopped_run(k, "kill after operation ", words, want);
      if (!failures) continue;

      const fail::run_end e = run_failing_after(k, words);
      // (followed by the line on "skip" when the merged set is complete)
      ASSERT_EQ(e.message.rfind("injected failure", 0), 0u) << k;
      EXPECT_EQ(e.status, 1);
      check_stopped_run(k, "failure after operation ", words, want);
    }
  }

  mtest::dumps d_;
  std::int64_t dump_bytes_ = 0;
  result inputs_;
};

// ---------------------------------------------------------------- one merge

using set = std::vector<mtest::entry>;

// Raw files of one table set aligned from their ends (the part that every
// file still holds after cuts that replaced each file by its tail) or from
// their starts (appended output); a missing file reads as empty.
set recover(int kind, int index, bool from_end, int other_kind = 0) {
  std::vector<std::int32_t> t[3];
  std::size_t n = SIZE_MAX;
  for (int k = 0; k < 3; ++k) {
    std::string name = mtest::name(kind, k + 1, index);
    if (!fs::exists(name) && other_kind) name = mtest::name(other_kind, k + 1, 0);
    t[k] = mtest::read_raw(name);
    n = std::min(n, t[k].size());
  }
  set s;
  for (std::size_t i = 0; i < n; ++i) {
    const auto at = [&](int k) { return from_end ? t[k][t[k].size() - n + i] : t[k][i]; };
    s.push_back({at(0), at(1), at(2)});
  }
  return s;
}

std::map<std::pair<int, int>, std::int64_t> sums(const std::vector<set>& sets) {
  std::map<std::pair<int, int>, std::int64_t> m;
  for (const set& s : sets)
    for (const mtest::entry& e : s) m[{e.a, e.b}] += e.c;
  return m;
}

// Sorted set of n entries over few pairs, with repeated pairs next to each
// other (as a merge that is not final leaves them).
set sorted_set(std::mt19937& gen, int n) {
  set s;
  for (int i = 0; i < n; ++i) s.push_back({int(gen() % 4) + 1, int(gen() % 5) + 1, int(gen() % 9) + 1});
  std::stable_sort(s.begin(), s.end(),
                   [](const mtest::entry& x, const mtest::entry& y) { return std::tie(x.a, x.b) < std::tie(y.a, y.b); });
  return s;
}

// A merge failing after any one of its operations: every pair's count is
// still on disk in full, in the inputs (cut to their tails) or the output.
TEST_F(Faults, MergeKeepsEveryEntryOnDiskAtEveryStop) {
  struct merge_case {
    int kin1, kin2, kout;
    bool final;
  };
  std::mt19937 gen(5);
  const set s1 = sorted_set(gen, 70), s2 = sorted_set(gen, 55);
  const auto want = sums({s1, s2});
  for (const merge_case c : {merge_case{3, 4, 2, false}, merge_case{1, 2, 1, true}}) {
    for (int k = 1;; ++k) {
      for (const std::string& f : mtest::files()) fs::remove(f);
      mtest::write_set(tables::kind_temp, c.kin1, s1);
      mtest::write_set(tables::kind_temp, c.kin2, s2);
      merger::sharedef sd = mtest::make_state(4, 24);  // buffers of 6 entries
      plan = {};
      plan.at = k;
      plan.fail = true;
      fileops::watch(watcher);
      ::testing::internal::CaptureStdout();
      bool stopped = false;
      try {
        merger::merge2(sd, c.kin1, c.kin2, c.kout, c.final, 0);
      } catch (const fail::run_end& e) {
        stopped = e.message == "injected failure";
      }
      ::testing::internal::GetCapturedStdout();
      fileops::watch(nullptr);
      const int out_kind = c.final ? tables::kind_tempx : tables::kind_temp;
      const int out_index = c.final ? 0 : c.kout;
      const set output = c.final ? recover(tables::kind_table, 0, false, tables::kind_tempx)
                                 : recover(out_kind, out_index, false);
      if (!stopped) {
        // the whole merge ran: its output alone holds everything
        EXPECT_EQ(sums({output}), want) << c.kout;
        EXPECT_GT(k, 20) << "too few operations to stop after";
        break;
      }
      // before the output's renames the inputs are whole sets of tails
      const set in1 = recover(tables::kind_temp, c.kin1, true), in2 = recover(tables::kind_temp, c.kin2, true);
      const auto have = sums({in1, in2, output});
      for (const auto& [pair, count] : want) {
        const auto it = have.find(pair);
        EXPECT_GE(it == have.end() ? 0 : it->second, count)
            << "pair " << pair.first << " " << pair.second << " lost after operation " << k << " of merge into "
            << c.kout;
      }
    }
  }
}

TEST_F(Faults, DiskMergeStoppedAfterEveryOperation) { stop_after_every_operation({}, true); }

TEST_F(Faults, DiskMergeKeepingTheDumpsKilledAfterEveryOperation) { stop_after_every_operation({"^e"}, false); }

// tabjoin started beside the finished table of a "^e" run (its dumps kept,
// "vfnum.dat" present), with a stale "vfnum.dat.tmp" and the scratch sets
// that a killed disk-path run leaves: killed after every operation, the
// directory holds either no "vfnum.dat" or the complete table, and running
// again gives the table of an uninterrupted run byte for byte, with no
// leftover behind.
TEST_F(Faults, RunBesideAFinishedTableKilledAfterEveryOperation) {
  write_inputs();
  ASSERT_EQ(run({"^e"}).message, "Merging done.");
  const result want = snapshot();
  ASSERT_EQ(want.files.count("vfnum.dat"), 1u);

  // what an earlier run killed on the way may have left besides
  const std::string junk(48, '\x7f');
  result start = want;
  start.files["vfnum.dat.tmp"] = "         1      9   1         1\r\n";
  for (int t = 1; t <= 3; ++t) {
    start.files[mtest::name(tables::kind_temp, t, 1)] = junk;
    start.files[mtest::name(tables::kind_temp, t, 2)] = junk;
    start.files[mtest::name(tables::kind_tempx, t, 0)] = junk;
    start.files[mtest::name(tables::kind_tempy, t, 1)] = junk;
  }
  auto restore = [&] {
    for (const std::string& f : mtest::files()) fs::remove(f);
    mtest::write_files(start.files);
  };

  restore();
  plan = {};
  fileops::watch(watcher);
  ASSERT_EQ(run({"^e"}).message, "Merging done.");
  fileops::watch(nullptr);
  const int operations = plan.seen;
  EXPECT_EQ(snapshot().files, want.files);
  // every leftover goes before the run writes anything, so that no later
  // stop can leave it beside files of this run
  std::set<std::string> removed;
  for (const auto& [what, name] : plan.log) {
    if (what != fileops::op::remove) break;
    removed.insert(name);
  }
  for (const auto& [name, bytes] : start.files) {
    if (!want.files.count(name)) {
      EXPECT_EQ(removed.count(name), 1u) << name;
    }
  }
  EXPECT_EQ(removed.count("vfnum.dat"), 1u);

  for (int k = 1; k <= operations; ++k) {
    restore();
    ASSERT_EQ(run_killed(k, {"^e"}), killed) << "kill after operation " << k;
    const result left = snapshot();
    if (left.files.count("vfnum.dat")) {
      for (const char* f : merged) EXPECT_EQ(left.files.at(f), want.files.at(f)) << "kill after operation " << k << f;
    }
    for (const auto& [name, bytes] : want.files) {  // the dumps stay whole
      if (tables::is_table_name(name, tables::kind_table) && name.substr(name.size() - 4) != ".000") {
        EXPECT_EQ(left.files.count(name) ? left.files.at(name) : "(missing)", bytes) << k << name;
      }
    }
    ASSERT_EQ(run({"^e"}).message, "Merging done.") << k;
    EXPECT_EQ(snapshot().files, want.files) << "kill after operation " << k;
  }
}


// ---------------------------------------------------------------- where to go on

namespace skip_hint {

const std::string line =
    "table1.000, table2.000 and table3.000 hold the complete merged table: run tabjoin skip once space is free";

// The merged set of an uninterrupted run as it lies before the final renames
// (viewing facets, seen facets, counts) is whole under its names: the final
// "table1.000" holds the seen facets, "table2.000" the counts.
bool set_complete(const result& left, const result& want) {
  const auto has = [&](const std::string& f) { return left.files.count(f) > 0; };
  for (const std::string f : {"tempx1.000", "tempx2.000", "tempx3.000"})
    if (has(f)) return false;
  return has("table1.000") && has("table2.000") && has("table3.000") &&
         left.files.at("table2.000") == want.files.at("table1.000") &&
         left.files.at("table3.000") == want.files.at("table2.000") &&
         left.files.at("table1.000").size() == want.files.at("table1.000").size();
}

// The merged table of a run with "skip" equals that of the uninterrupted
// run (the dumps stay: "skip" reads none and erases none).
void expect_skip_finishes(const result& want, const std::string& how) {
  std::string out;
  const fail::run_end e = mtest::run_captured(out, {"skip"});
  EXPECT_EQ(e.message, "Merging done.") << how;
  const result after = snapshot();
  for (const char* f : merged) {
    EXPECT_EQ(after.files.count(f) ? after.files.at(f) : "(missing)", want.files.at(f)) << how << f;
  }
  EXPECT_EQ(after.files.count("table3.000"), 0u) << how;
}

}  // namespace skip_hint

// A failure after any single operation, in memory and on the disk path, as
// a helper failure or as an allocation that fails: the stop says that
// `tabjoin skip` goes on exactly when this run's whole merged set lies under
// its names, and "skip" then makes the table of an uninterrupted run. The
// merged set of an earlier run stopped before its final renames (of other
// dumps), and the working copies of its renames, are no such set: the line
// waits until this run has replaced them. An allocation failure without the
// line leaves the run as it came.
TEST_F(Faults, AStopBesideTheCompleteMergedSetSaysToRunSkip) {
  const struct {
    const char* what;
    bool earlier_set;   // "table1.000" - "table3.000" of another merge
    bool working_set;   // "tempx1.000" - "tempx3.000" beside it
  } starts[] = {
      {"fresh directory", false, false},
      {"earlier merged set", true, false},
      {"earlier merged set and working copies", true, true},
  };
  for (const std::int64_t capacity : {std::int64_t{1000}, cap}) {
    for (const std::string& f : mtest::files()) fs::remove(f);
    write_inputs();
    inputs_ = snapshot();
    std::string out;
    ASSERT_EQ(mtest::run_captured(out, {}, capacity).message, "Merging done.");
    EXPECT_EQ(out.find("FINAL MERGE") != std::string::npos, capacity == cap);
    const result want = snapshot();
    for (const auto& s : starts) {
      result start = inputs_;
      for (int t = 1; t <= 3; ++t) {
        if (s.earlier_set) start.files[mtest::name(tables::kind_table, t, 0)] = std::string(8 * t, '\1');
        if (s.working_set) start.files[mtest::name(tables::kind_tempx, t, 0)] = std::string(4 * t, '\2');
      }
      for (const std::string& f : mtest::files()) fs::remove(f);
      mtest::write_files(start.files);
      plan = {};
      fileops::watch(watcher);
      ASSERT_EQ(mtest::run_captured(out, {}, capacity).message, "Merging done.") << s.what;
      fileops::watch(nullptr);
      EXPECT_EQ(snapshot().files, want.files) << s.what;
      const int operations = plan.seen;
      for (const bool memory : {false, true}) {
        const std::string failed = memory ? "? Error: memory allocation failed" : "injected failure";
        const std::string told = failed + (memory ? "\n? " : "\n") + skip_hint::line;
        int hinted = 0;
        for (int k = 1; k <= operations; ++k) {
          const std::string how = std::string(s.what) + ", capacity " + std::to_string(capacity) + ", " +
                                  (memory ? "allocation" : "helper") + " failure after operation " +
                                  std::to_string(k) + ": ";
          const fail::run_end e = run_failing_after(k, {}, capacity, memory, &start);
          const result left = snapshot();
          const bool complete = skip_hint::set_complete(left, want);
          if (complete) {
            EXPECT_EQ(e.message, told) << how;
            EXPECT_EQ(e.status, memory ? 255 : 1) << how;
          } else if (memory) {
            EXPECT_EQ(e.status, passed_on) << how << e.message;
          } else {
            EXPECT_EQ(e.message, failed) << how;
          }
          if (!complete) continue;
          ++hinted;
          skip_hint::expect_skip_finishes(want, how);
        }
        // at least the last rename into the set and the write of the counts file
        EXPECT_GE(hinted, 2) << s.what << capacity;
      }
    }
  }
}

// A disk that fills up at a chosen point: once the operation `after` on
// file `name` is done, the file `full` becomes a link to /dev/full, where
// every write fails for want of space.
struct filling {
  fileops::op after = fileops::op::write;
  std::string name;
  std::string full;
};
filling fill;

void filler(fileops::op what, const std::string& name) {
  if (what == fill.after && name == fill.name && !fs::exists(fill.full)) fs::create_symlink("/dev/full", fill.full);
}

// The disk fills while the merged set is written (the run stops naming the
// file and the reason; a whole run then goes on once space is free), or
// while "vfnum.dat" is written after the set is complete (the stop says that
// `tabjoin skip` goes on from it, and it does).
TEST_F(Faults, DiskFillingUpNamesTheFileTheReasonAndWhereToGoOn) {
  write_inputs();
  inputs_ = snapshot();
  std::string out;
  ASSERT_EQ(mtest::run_captured(out, {}, 1000).message, "Merging done.");
  const result want = snapshot();
  const struct {
    fileops::op after;
    const char* name;
    const char* full;
    std::string message;  // the stop's lines
    bool skip;            // "skip" goes on from what is left
  } cases[] = {
      {fileops::op::write, "tempx1.000", "tempx2.000",
       "0\t" + std::to_string(want.files.at("table1.000").size()) + "\ntempx2.000: No space left on device", false},
      {fileops::op::rename, "table3.000", "vfnum.dat.tmp",
       "? Error: write failed on file \"vfnum.dat.tmp\"\n? No space left on device\n? " + skip_hint::line, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.full);
    for (const std::string& f : mtest::files()) fs::remove(f);
    mtest::write_files(inputs_.files);
    fill = {c.after, c.name, c.full};
    fileops::watch(filler);
    const fail::run_end e = mtest::run_captured(out, {}, 1000);
    fileops::watch(nullptr);
    EXPECT_NE(e.status, 0);
    EXPECT_EQ(e.message, c.message);
    // space is free again
    fs::remove(c.full);
    EXPECT_EQ(mtest::files().count("vfnum.dat"), 0u);
    if (c.skip) {
      skip_hint::expect_skip_finishes(want, c.full);
    } else {
      ASSERT_EQ(mtest::run_captured(out, {}, 1000).message, "Merging done.");
      EXPECT_EQ(snapshot().files, want.files);
    }
  }
}

}  // namespace
