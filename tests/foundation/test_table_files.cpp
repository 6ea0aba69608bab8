/*
 * Tests the table-file helpers: how names are built from kind, table and index; whole-file dumps,
 * reads and size queries; resumable reads and appending writes of a set through a handleset
 * cursor; cutting the unread tails of a set; moves, erases and the byte helpers. Tests on the
 * TableFiles fixture each work in a scratch directory of their own. run executes a call and keeps
 * what it printed and any run_end it raised. Failures are checked as one message with status 1 on
 * the out channel, with file_fault set only when a file is missing. run_process forks a child so
 * that the real exit status and output of the program's end handling can be checked too.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"
#include "foundation/table_files.hpp"
#include "support/scratch.hpp"

namespace fs = std::filesystem;
using tables::handleset;

namespace {

// Every test works in a fresh directory of its own: the routines work on
// names in the current directory.
class TableFiles : public support::scratch_dir_test {};

using support::outcome;
using support::raised;
using support::run;

// The end names file as missing, the advice (which the programs add where
// they end the run) going after the whole message.
void expect_missing(const fail::run_end& e, const std::string& file) {
  // about.at equal to the message length places the advice after the whole message, not inside it.
  EXPECT_EQ(e.about.fault, fail::file_fault::missing);
  EXPECT_EQ(e.about.file, file);
  EXPECT_EQ(e.about.at, e.message.size());
}

// Checks that a call ended as a table-file helper failure with this line,
// naming the file missing where given.
void expect_helper_failure(const outcome& o, const std::string& line, const std::string& missing = "") {
  ASSERT_TRUE(o.end.has_value()) << "the run did not end; expected: " << line;
  EXPECT_EQ(o.end->status, 1);
  EXPECT_EQ(o.end->where, fail::channel::out);
  EXPECT_EQ(o.end->message, line);
  if (missing.empty())
    EXPECT_EQ(o.end->about.fault, fail::file_fault::none);
  else
    expect_missing(*o.end, missing);
}

// How a child process that ran body through the program's end handling
// ended: its exit status and everything it printed on standard output.
struct process_end {
  int status = -1;
  std::string out;
};

// Declared ahead because run_process reads the child's capture file through it.
std::vector<unsigned char> bytes_of(const std::string& name);

process_end run_process(const std::function<void()>& body) {
  // The capture name is built before the fork, so it carries the parent's pid and both processes
  // use the same path.
  const fs::path capture = fs::temp_directory_path() / ("tables_child_" + std::to_string(::getpid()) + ".out");
  // Flushing before the fork keeps bytes already buffered in the parent from being written a
  // second time by the child.
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Status 99 marks a child that could not redirect its standard output.
    if (!std::freopen(capture.c_str(), "w", stdout)) ::_exit(99);
    // run_program turns the body's end into an exit status, so the status the parent sees comes
    // from the program's own end handling.
    const int status = fail::run_program(body);
    std::fflush(stdout);
    ::_exit(status);
  }
  process_end e;
  int ws = 0;
  // status stays -1 when the wait fails or when the child did not exit normally, for example on a
  // signal.
  if (pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) e.status = WEXITSTATUS(ws);
  const auto b = bytes_of(capture.string());
  e.out.assign(b.begin(), b.end());
  fs::remove(capture);
  return e;
}

// A file that cannot be opened yields no bytes, so a missing capture gives empty output.
std::vector<unsigned char> bytes_of(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Entries first, first + 1, ...
std::vector<std::int32_t> ramp(std::size_t n, std::int32_t first) {
  std::vector<std::int32_t> v(n);
  // For example, ramp(3, 1002) gives 1002, 1003, 1004.
  std::iota(v.begin(), v.end(), first);
  return v;
}

// Writes a set of n tables of kind/index, table t holding ramp(entries, 1000 t).
void make_set(int n, int kind, int index, std::size_t entries) {
  // Table t holds entries starting at 1000 t, so in a set of 5 entries table 2 holds 2000..2004.
  // Each dump is 4 bytes per entry and runs through run, so its announcement line is captured
  // rather than printed.
  for (int t = 1; t <= n; ++t) {
    const auto v = ramp(entries, 1000 * t);
    run([&] { tables::dumpf(v.data(), static_cast<std::int64_t>(4 * entries), kind, t, index); });
  }
}

std::vector<std::int32_t> read_whole(const std::string& name) {
  const auto b = bytes_of(name);
  // Whole little-endian 32-bit words: bytes 4, 3, 2, 1 decode to 0x01020304, and a trailing part
  // of fewer than 4 bytes is dropped.
  std::vector<std::int32_t> v(b.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<std::int32_t>(std::uint32_t(b[4 * i]) | std::uint32_t(b[4 * i + 1]) << 8 |
                                     std::uint32_t(b[4 * i + 2]) << 16 | std::uint32_t(b[4 * i + 3]) << 24);
  return v;
}

}  // namespace

// ---------------------------------------------------------------- names

TEST(TableNames, KindWordTableNumberAndPaddedIndex) {
  struct {
    int kind, table, index;
    const char* name;
  } cases[] = {
      {1, 2, 7, "table2.007"},     {3, 1, 0, "tempx1.000"},    {1, 3, 12, "table3.012"},
      {8, 1, 1000, "tempy1.1000"}, {2, 4, 999, "temp4.999"},   {4, 1, 1, "vfac1.001"},
      {5, 2, 3, "vfend2.003"},     {6, 1, 45, "oldvfac1.045"}, {7, 3, 12345, "specf3.12345"},
  };
  // The kind picks the word (1 table, 2 temp, 3 tempx, 4 vfac, 5 vfend, 6 oldvfac, 7 specf, 8
  // tempy). The index is padded with zeros to three digits, and longer indices such as 1000 and
  // 12345 are written in full.
  for (const auto& c : cases) EXPECT_EQ(tables::tablename(c.kind, c.table, c.index, "x"), c.name);
}

TEST_F(TableFiles, InvalidKindNamesTheCallerAndTheKind) {
  std::int64_t s = 0;
  bool big = false;
  std::int32_t buf[4] = {};
  handleset h;
  std::int64_t got = 0;
  struct {
    const char* caller;
    int kind;
    // Each case calls a helper with a kind outside those of the name table; the variables above
    // are only its targets.
    std::function<void(int)> call;
  } cases[] = {
      {"dumpf", 0, [&](int k) { tables::dumpf(buf, 4, k, 1, 1); }},
      {"getsiz", 9, [&](int k) { tables::getsiz(k, 1, 1, s); }},
      {"readfi", 0, [&](int k) { tables::readfi(buf, 16, k, 1, 1, s, big, false); }},
      {"readht", 9, [&](int k) { tables::readht(1, {buf}, 4, k, 1, h, got); }},
      {"writeht", -1, [&](int k) { tables::writeht(1, {buf}, 4, k, 1, h); }},
      {"movef", 0, [&](int k) { tables::movef(1, 1, 1, k, 1, 1); }},
      {"erasef", 9, [&](int k) { tables::erasef(k, 1, 1); }},
      {"erasecr", 0, [&](int k) { tables::erasecr(k, 1, 1); }},
      {"erasecr", 10, [&](int k) { tables::cutcopyht(1, k, 8, 1, h, buf, 16); }},
  };
  // cutcopyht with an invalid input kind reports under the name erasecr, which is why that caller
  // appears twice.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    expect_helper_failure(run([&] { c.call(c.kind); }),
                          std::string("invalid file index in ") + c.caller + ": " + std::to_string(c.kind));
  }
  // Every refusal comes before any file is opened, so the scratch directory is still empty.
  EXPECT_TRUE(fs::is_empty("."));  // nothing was created on the way
}

// ---------------------------------------------------------------- whole files

TEST_F(TableFiles, DumpWritesLittleEndianWordsAndAnnouncesTableOneOnly) {
  // 0x01020304 should land as bytes 4, 3, 2, 1, and -2 as fe ff ff ff.
  const std::int32_t v[3] = {0x01020304, -2, 7};
  auto o = run([&] { tables::dumpf(v, 12, 1, 1, 7); });
  EXPECT_FALSE(o.end);
  EXPECT_EQ(o.out, "dumping into \"table1.007\", 12 bytes\n");
  EXPECT_EQ(bytes_of("table1.007"),
            (std::vector<unsigned char>{4, 3, 2, 1, 0xfe, 0xff, 0xff, 0xff, 7, 0, 0, 0}));
  // Only table 1 of a set announces its dump; table 2 writes its 8 bytes silently.
  o = run([&] { tables::dumpf(v, 8, 1, 2, 7); });
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(fs::file_size("table2.007"), 8u);
}

TEST_F(TableFiles, DumpReplacesALongerReadOnlyFileAndZeroBytesLeavesAnEmptyFile) {
  make_set(1, 2, 3, 100);
  // The old file is 400 bytes and read-only, yet the dump replaces it with exactly 8 bytes and
  // leaves it writable by its owner.
  fs::permissions("temp1.003", fs::perms::owner_read);
  const std::int32_t v[2] = {5, 6};
  EXPECT_FALSE(run([&] { tables::dumpf(v, 8, 2, 1, 3); }).end);
  EXPECT_EQ(read_whole("temp1.003"), (std::vector<std::int32_t>{5, 6}));
  EXPECT_TRUE((fs::status("temp1.003").permissions() & fs::perms::owner_write) != fs::perms::none);
  // A zero-byte dump still leaves the file in place, now empty.
  EXPECT_FALSE(run([&] { tables::dumpf(v, 0, 2, 1, 3); }).end);
  EXPECT_TRUE(fs::exists("temp1.003"));
  EXPECT_EQ(fs::file_size("temp1.003"), 0u);
}

TEST_F(TableFiles, ReadWholeFileUpToTheMaximumAndFlagsALargerOne) {
  make_set(1, 1, 1, 10);
  std::vector<std::int32_t> buf(11, -7);
  std::int64_t size = 0;
  bool toobig = true;
  // exactly the maximum fits
  auto o = run([&] { tables::readfi(buf.data(), 40, 1, 1, 1, size, toobig, false); });
  EXPECT_FALSE(o.end);
  EXPECT_EQ(o.out, "reading from \"table1.001\", 40 bytes (< 40 max)\n");
  EXPECT_EQ(size, 40);
  EXPECT_FALSE(toobig);
  EXPECT_EQ(std::vector<std::int32_t>(buf.begin(), buf.begin() + 10), ramp(10, 1000));
  // The read stops at the file's size, so the eleventh entry keeps its fill value.
  EXPECT_EQ(buf[10], -7);
  // one byte short of room: flagged, size still reported, nothing read, line still printed
  std::vector<std::int32_t> other(11, -7);
  o = run([&] { tables::readfi(other.data(), 39, 1, 1, 1, size, toobig, false); });
  EXPECT_EQ(o.out, "reading from \"table1.001\", 40 bytes (< 39 max)\n");
  EXPECT_EQ(size, 40);
  EXPECT_TRUE(toobig);
  EXPECT_EQ(other, std::vector<std::int32_t>(11, -7));
  // quiet reads print nothing
  o = run([&] { tables::readfi(other.data(), 1000, 1, 1, 1, size, toobig, true); });
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(other[9], 1009);
}

TEST_F(TableFiles, SizeQuery) {
  // Tables of kind 3 and index 0 are tempx1.000 and tempx2.000, each 25 entries or 100 bytes.
  make_set(2, 3, 0, 25);
  std::int64_t size = 0;
  EXPECT_FALSE(run([&] { tables::getsiz(3, 2, 0, size); }).end);
  EXPECT_EQ(size, 100);
  // The first line names the helper and the file, the second gives the file with the system's
  // reason, and the end marks tempx3.000 as missing.
  expect_helper_failure(run([&] { tables::getsiz(3, 3, 0, size); }),
                        "getsiz_: Cannot find file \"tempx3.000\"\ntempx3.000: No such file or directory",
                        "tempx3.000");
}

// ---------------------------------------------------------------- reading sets

TEST_F(TableFiles, ResumableReadDeliversSlicesClosesAtTheEndAndStartsOver) {
  // Three 40-byte tables read 16 bytes per table per call. The remaining bytes fall 40 to 24 to 8
  // to 0, and that third call gets only 8 bytes. The first entry of each slice is entry 0, 4, then
  // 8. The fourth call finds the cursor closed and starts over from entry 0.
  make_set(3, 1, 5, 10);
  std::int32_t a[10], b[10], c[10];
  handleset h;
  std::int64_t got = -1;
  const std::int64_t expect_got[] = {16, 16, 8, 16};
  const std::int32_t expect_rem[] = {24, 8, 0, 24};
  const std::int32_t expect_first[] = {0, 4, 8, 0};
  for (int call = 0; call < 4; ++call) {
    SCOPED_TRACE(call);
    EXPECT_FALSE(run([&] { tables::readht(3, {a, b, c, nullptr}, 16, 1, 5, h, got); }).end);
    EXPECT_EQ(got, expect_got[call]);
    EXPECT_EQ(h.remaining, expect_rem[call]);
    // The cursor is open exactly while bytes remain.
    EXPECT_EQ(h.is_open(), expect_rem[call] != 0);  // the call delivering the last bytes closes
    EXPECT_EQ(a[0], 1000 + expect_first[call]);
    // b[1] is the second entry of table 2's slice: 2000 + 1 + the slice's first entry.
    EXPECT_EQ(b[1], 2001 + expect_first[call]);
    EXPECT_EQ(c[0], 3000 + expect_first[call]);
  }
  // a request larger than the rest delivers the rest and closes
  EXPECT_FALSE(run([&] { tables::readht(3, {a, b, c, nullptr}, 1000, 1, 5, h, got); }).end);
  // After the fourth call 24 bytes (6 entries) remain, so a request for 1000 delivers 24 and a[5]
  // is the last entry, 1009.
  EXPECT_EQ(got, 24);
  EXPECT_EQ(h.remaining, 0);
  EXPECT_FALSE(h.is_open());
  EXPECT_EQ(a[5], 1009);
}

TEST_F(TableFiles, ReadingAcrossChunkBoundariesKeepsEveryEntry) {
  // 30,001 entries: 120,004 bytes, more than two transfer chunks; odd slices
  const std::size_t n = 30001;
  make_set(2, 2, 4, n);
  std::vector<std::int32_t> a(n), b(n);
  handleset h;
  std::int64_t got = 0, at = 0;
  // Each call asks for 9,999 entries (39,996 bytes). Three calls deliver 119,988 bytes, and the
  // fourth gets the last 16 bytes and closes.
  for (int call = 0; call < 4; ++call) {  // 3 x 9,999 entries and the last 4
    // The destinations move on by the bytes already delivered divided by 4, so each slice lands
    // right after the previous one.
    tables::readht(2, {a.data() + at / 4, b.data() + at / 4}, 4 * 9999, 2, 4, h, got);
    at += got;
    EXPECT_EQ(h.is_open(), call < 3);
  }
  EXPECT_EQ(at, static_cast<std::int64_t>(4 * n));
  EXPECT_EQ(a, ramp(n, 1000));
  EXPECT_EQ(b, ramp(n, 2000));
}

TEST_F(TableFiles, ReadRequestOfZeroAndEmptySet) {
  handleset h;
  std::int32_t a[2] = {};
  std::int64_t got = 77;
  // nothing checked, opened or changed: the files do not even exist
  EXPECT_FALSE(run([&] { tables::readht(9, {a}, 0, 1, 1, h, got); }).end);
  // A zero-byte request returns before the count is checked, so even 9 tables with no files give
  // no error and got keeps 77.
  EXPECT_EQ(got, 77);
  EXPECT_FALSE(h.is_open());
  // an empty set is opened and closed in the same call
  make_set(1, 1, 2, 0);
  EXPECT_FALSE(run([&] { tables::readht(1, {a}, 8, 1, 2, h, got); }).end);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(h.remaining, 0);
  EXPECT_FALSE(h.is_open());
}

TEST_F(TableFiles, ReadFailures) {
  make_set(1, 1, 3, 4);
  std::int32_t a[4], b[4];
  std::int64_t got = 0;
  // Counts 0 and 5 are both refused before any file is opened.
  for (int n : {0, 5}) {
    handleset h;
    expect_helper_failure(run([&] {
                            tables::readht(n, {a, b}, 8, 1, 3, h, got);
                          }),
                          "readht_: incorrect number of tables (" + std::to_string(n) + ")");
  }
  handleset h;
  expect_helper_failure(run([&] {
                          // table1.003 exists but table2.003 was never made, so the open of the
                          // second table fails and names it.
                          tables::readht(2, {a, b}, 8, 1, 3, h, got);
                        }),
                        "cannot open table table2.003\ntable2.003: No such file or directory", "table2.003");
  std::int64_t size = 0;
  bool toobig = false;
  // Index 4 was never dumped; unlike the dump failure, readfi's first line quotes the name.
  expect_helper_failure(run([&] { tables::readfi(a, 16, 1, 1, 4, size, toobig, false); }),
                        "Cannot open dumpfile \"table1.004\"\ntable1.004: No such file or directory",
                        "table1.004");
}

TEST_F(TableFiles, ShortReadOfATruncatedTableWarnsThenFails) {
  // table 2 is shorter than table 1: its read comes up short
  make_set(2, 1, 6, 5);
  // Table 2 is cut to 8 bytes, so asking 20 bytes per table reads 20 from table 1 and only 8 from
  // table 2.
  fs::resize_file("table2.006", 8);
  std::int32_t a[5], b[5];
  handleset h;
  std::int64_t got = 0;
  const auto o = run([&] { tables::readht(2, {a, b}, 20, 1, 6, h, got); });
  EXPECT_EQ(o.out, "WARNING: ONLY 8 BYTES READ\n");
  // The warning line with the bytes actually read is printed first, then the run ends naming the
  // file and the bytes asked.
  expect_helper_failure(o, "readbuffer: short read of table2.006 (20 bytes asked)");
}

// ---------------------------------------------------------------- writing sets

TEST_F(TableFiles, AppendingWriterGrowsEveryFileAcrossCalls) {
  handleset h;
  const std::int32_t a[4] = {1, 2, 3, 4}, b[4] = {-1, -2, -3, -4};
  // Kind 3 with index 0 writes tempx1.000 and tempx2.000, two entries per table per call, each
  // call appending to the open files.
  EXPECT_FALSE(run([&] { tables::writeht(2, {a, b}, 8, 3, 0, h); }).end);
  EXPECT_TRUE(h.is_open());
  EXPECT_FALSE(run([&] { tables::writeht(2, {a + 2, b + 2}, 8, 3, 0, h); }).end);
  // closeht closes the two open files of the cursor.
  tables::closeht(h, 2);
  EXPECT_FALSE(h.is_open());
  EXPECT_EQ(read_whole("tempx1.000"), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(read_whole("tempx2.000"), (std::vector<std::int32_t>{-1, -2, -3, -4}));
  // a new pass with the same cursor empties the files first
  EXPECT_FALSE(run([&] { tables::writeht(2, {b, a}, 4, 3, 0, h); }).end);
  tables::closeht(h, 2);
  EXPECT_EQ(read_whole("tempx1.000"), (std::vector<std::int32_t>{-1}));
  EXPECT_EQ(read_whole("tempx2.000"), (std::vector<std::int32_t>{1}));
  // the written set reads back through the reader
  std::int32_t x[1], y[1];
  std::int64_t got = 0;
  // The reader can use the same cursor once the writer has closed it.
  tables::readht(2, {x, y}, 4, 3, 0, h, got);
  EXPECT_EQ(x[0], -1);
  EXPECT_EQ(y[0], 1);
}

TEST_F(TableFiles, WriterOfZeroLengthCreatesNothing) {
  handleset h;
  const std::int32_t a[1] = {1};
  // A zero-byte write returns before the count of 7 is checked and before anything is opened, and
  // closeht on a closed cursor does nothing.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(run([&] { tables::writeht(7, {a}, 0, 2, 1, h); }).end);
  EXPECT_FALSE(h.is_open());
  tables::closeht(h, 3);
  EXPECT_TRUE(fs::is_empty("."));
}

TEST_F(TableFiles, WriteFailures) {
  const std::int32_t a[1] = {1};
  {
    handleset h;
    expect_helper_failure(run([&] { tables::writeht(5, {a}, 4, 2, 1, h); }),
                          "writeht_: incorrect number of tables (5)");
  }
  {
    // A directory with the table's name makes the open fail, and the system's reason follows the
    // helper's line.
    fs::create_directory("temp2.001");  // a file of that name cannot be created
    handleset h;
    expect_helper_failure(run([&] {
                            tables::writeht(2, {a, a}, 4, 2, 1, h);
                          }),
                          "writeht_: cannot open table file temp2.001\ntemp2.001: Is a directory");
  }
  {
    // Writes to /dev/full fail with no space left, which stands in for a full disk.
    fs::create_symlink("/dev/full", "temp1.002");  // every write comes up short: a full disk
    handleset h;
    expect_helper_failure(run([&] { tables::writeht(1, {a}, 4, 2, 2, h); }),
                          "writebuffer: write failed.\ntemp1.002: No space left on device");
  }
  {
    // the second table of a set on a full disk: the first is written, the
    // failure names the second
    fs::create_symlink("/dev/full", "temp2.003");
    handleset h;
    expect_helper_failure(run([&] {
                            tables::writeht(3, {a, a, a}, 4, 2, 3, h);
                          }),
                          "writebuffer: write failed.\ntemp2.003: No space left on device");
    // The tables are written in order, so temp1.003 already holds its 4 bytes when temp2.003
    // fails.
    EXPECT_EQ(fs::file_size("temp1.003"), 4u);
  }
  {
    fs::create_directory("table1.003");
    // dumpf's open failure line names no file; the file comes only with the system's reason on the
    // next line.
    expect_helper_failure(run([&] { tables::dumpf(a, 4, 1, 1, 3); }),
                          "Cannot open dumpfile.\ntable1.003: Is a directory");
  }
  {
    fs::create_symlink("/dev/full", "table1.004");
    std::vector<std::int32_t> big(20000);
    const auto o = run([&] { tables::dumpf(big.data(), 80000, 1, 1, 4); });
    // The write failure line is printed before the end, and the run_end message then opens with
    // the tab-separated line checked below.
    EXPECT_EQ(o.out, "dumping into \"table1.004\", 80000 bytes\ndumpf_: write failed.\n");
    expect_helper_failure(o, "0\t50000\ntable1.004: No space left on device");
  }
}

TEST_F(TableFiles, WritesThatWouldReachTwoGigabytesFailBeforeWriting) {
  const std::int32_t a[2] = {1, 2};
  make_set(1, 1, 9, 3);
  // 2^31 bytes are announced, then refused before the file is opened for writing, so the 12-byte
  // file of make_set survives.
  const auto o = run([&] { tables::dumpf(a, std::int64_t{1} << 31, 1, 1, 9); });
  EXPECT_EQ(o.out, "dumping into \"table1.009\", 2147483648 bytes\n");
  expect_helper_failure(o, "dumpf_: table file \"table1.009\" would reach 2 GB");
  EXPECT_EQ(fs::file_size("table1.009"), 12u);  // the existing file is untouched

  handleset h;
  tables::writeht(1, {a}, 4, 2, 1, h);
  // The 4 bytes already written plus INT32_MAX would reach 2^31 + 3, so the write is refused and
  // the file stays at 4 bytes.
  expect_helper_failure(run([&] { tables::writeht(1, {a}, INT32_MAX, 2, 1, h); }),
                        "writeht_: table file temp1.001 would reach 2 GB");
  tables::closeht(h, 1);
  EXPECT_EQ(fs::file_size("temp1.001"), 4u);
}

// ---------------------------------------------------------------- cutting

TEST_F(TableFiles, CutLeavesTheUnreadTailsAndClosesTheCursor) {
  // Kind 2 with index 1 gives temp1.001 to temp3.001, 5 entries of 20 bytes each.
  make_set(3, 2, 1, 5);  // 20 bytes per file
  std::int32_t a[2], b[2], c[2];
  handleset h;
  std::int64_t got = 0;
  // Reading 8 bytes per table leaves 12 unread bytes, entries 2 to 4.
  tables::readht(3, {a, b, c}, 8, 2, 1, h, got);
  ASSERT_EQ(h.remaining, 12);
  std::int32_t copybuf[1];  // smaller than the tail: the copy runs in chunks
  // The arguments are the table count, the input kind, the scratch kind (8, tempy), the index, the
  // cursor, a copy buffer and its size in bytes. One "acess write" line is printed per table.
  const auto o = run([&] { tables::cutcopyht(3, 2, 8, 1, h, copybuf, 4); });
  EXPECT_FALSE(o.end);
  EXPECT_EQ(o.out, "acess write , 128\nacess write , 128\nacess write , 128\n");
  EXPECT_FALSE(h.is_open());
  // remaining keeps 12 while the cursor is closed; each file now holds just its former tail, for
  // example 3002, 3003, 3004 for table 3.
  EXPECT_EQ(h.remaining, 12);
  for (int t = 1; t <= 3; ++t)
    EXPECT_EQ(read_whole("temp" + std::to_string(t) + ".001"), ramp(3, 1000 * t + 2));
  // The tempy scratch file used for the copy does not remain after the cut.
  EXPECT_FALSE(fs::exists("tempy1.001"));
  // the next read opens the shortened set from its start
  std::int32_t x[3], y[3], z[3];
  // The shortened set is read from its start: 12 bytes per table, from 1002 in table 1 up to 3004
  // in table 3.
  tables::readht(3, {x, y, z}, 100, 2, 1, h, got);
  EXPECT_EQ(got, 12);
  EXPECT_EQ(x[0], 1002);
  EXPECT_EQ(z[2], 3004);
}

TEST_F(TableFiles, CutOfAFullyReadSetEmptiesItsFilesAndOfAnUnreadSetDoesNothing) {
  make_set(2, 2, 2, 5);
  std::int32_t a[5], b[5];
  handleset h;
  std::int64_t got = 0;
  tables::readht(2, {a, b}, 20, 2, 2, h, got);
  ASSERT_FALSE(h.is_open());
  std::int32_t copybuf[4];
  // After a full read the cursor is closed with nothing remaining, so the cut empties both files
  // and prints nothing.
  EXPECT_EQ(run([&] { tables::cutcopyht(2, 2, 8, 2, h, copybuf, 16); }).out, "");
  EXPECT_EQ(fs::file_size("temp1.002"), 0u);
  EXPECT_EQ(fs::file_size("temp2.002"), 0u);
  // a set never read (closed, bytes remaining) is left as it is
  make_set(2, 2, 2, 5);
  handleset unread;
  // A closed cursor that still has 20 bytes remaining counts as a set never read, and its files
  // keep their 20 bytes.
  unread.remaining = 20;
  tables::cutcopyht(2, 2, 8, 2, unread, copybuf, 16);
  EXPECT_EQ(fs::file_size("temp1.002"), 20u);
  // an input that never existed is created empty
  handleset none;
  // Index 3 has no files at all; the cut creates temp1.003 empty.
  tables::cutcopyht(1, 2, 8, 3, none, copybuf, 16);
  EXPECT_EQ(fs::file_size("temp1.003"), 0u);
}

TEST_F(TableFiles, CutFailuresKeepTheInput) {
  std::int32_t copybuf[4];
  {
    make_set(1, 2, 4, 5);
    std::int32_t a[1];
    handleset h;
    std::int64_t got = 0;
    tables::readht(1, {a}, 4, 2, 4, h, got);
    // tempy1.004 is a non-empty directory, so the scratch file cannot be opened and the input
    // keeps all 5 entries.
    fs::create_directories("tempy1.004/x");  // the scratch file cannot be created
    const auto o = run([&] { tables::cutcopyht(1, 2, 8, 4, h, copybuf, 16); });
    EXPECT_EQ(o.out, "acess write , 128\n");
    expect_helper_failure(o, "cutcopy: cannot open file tempy1.004\ntempy1.004: Is a directory");
    EXPECT_EQ(read_whole("temp1.004"), ramp(5, 1000));
  }
  {
    make_set(1, 2, 6, 5);
    std::int32_t a[1];
    handleset h;
    std::int64_t got = 0;
    tables::readht(1, {a}, 4, 2, 6, h, got);
    fs::create_symlink("/dev/full", "tempy1.006");  // the disk fills while the tail is copied
    const auto o = run([&] { tables::cutcopyht(1, 2, 8, 6, h, copybuf, 16); });
    expect_helper_failure(o, "writebuffer: write failed.\ntempy1.006: No space left on device");
    // The failed copy leaves the input whole.
    EXPECT_EQ(read_whole("temp1.006"), ramp(5, 1000));
  }
  {
    // A closed cursor with nothing remaining sends the cut to erasecr, which cannot delete or
    // recreate a non-empty directory.
    fs::create_directories("temp1.005/x");  // cannot be deleted nor created
    handleset h;
    expect_helper_failure(run([&] { tables::cutcopyht(1, 2, 8, 5, h, copybuf, 16); }),
                          "erasecr: cannot open file temp1.005\ntemp1.005: Is a directory");
  }
}

// ---------------------------------------------------------------- renaming and deleting

TEST_F(TableFiles, MoveReplacesAnExistingTargetAndEraseDeletes) {
  make_set(2, 1, 0, 4);
  // The target table1.000 is read-only, yet the move from table2.000 replaces it and the source
  // name is gone. The arguments are the source kind, table and index, then the target kind, table
  // and index.
  fs::permissions("table1.000", fs::perms::owner_read);
  EXPECT_FALSE(run([&] { tables::movef(1, 2, 0, 1, 1, 0); }).end);
  EXPECT_FALSE(fs::exists("table2.000"));
  EXPECT_EQ(read_whole("table1.000"), ramp(4, 2000));
  // a move to a name that does not exist yet
  EXPECT_FALSE(run([&] { tables::movef(1, 1, 0, 2, 3, 17); }).end);
  EXPECT_EQ(read_whole("temp3.017"), ramp(4, 2000));
  EXPECT_FALSE(run([&] { tables::erasef(2, 3, 17); }).end);
  EXPECT_FALSE(fs::exists("temp3.017"));
  // deleting a missing file is no error
  EXPECT_FALSE(run([&] { tables::erasef(2, 3, 17); }).end);
  EXPECT_TRUE(fs::is_empty("."));
}

// A rename that fails names both files, then the system's reason on the file
// it concerns: the one to rename when it is missing, otherwise the target.
TEST_F(TableFiles, FailedMovesNameTheReason) {
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string line;
  } cases[] = {
      {"missing source", [] {},
       "movef: cannot rename tempx1.000 to temp1.001\ntempx1.000: No such file or directory"},
      {"target a directory",
       [&] {
         make_set(1, 3, 0, 4);
         // The source tempx1.000 exists, and the target is a non-empty directory that cannot be
         // replaced.
         fs::create_directories("temp1.001/x");
       },
       "movef: cannot rename tempx1.000 to temp1.001\ntemp1.001: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share this test's directory, so it is cleared before each one is prepared.
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    c.prepare();
    // The move goes from tempx1.000 (kind 3, table 1, index 0) to temp1.001 (kind 2, table 1,
    // index 1).
    expect_helper_failure(run([&] { tables::movef(3, 1, 0, 2, 1, 1); }), c.line);
  }
}

// ---------------------------------------------------------------- failures as whole processes

TEST_F(TableFiles, EveryFailureEndsTheProcessWithItsLinesAndStatusOne) {
  // 20000 entries make 80000 bytes, enough for the dump case; the other cases read into or copy
  // out of parts of the same buffer.
  std::int32_t a[20000] = {};
  std::int64_t size = 0, got = 0;
  bool toobig = false;
  make_set(1, 2, 7, 5);     // temp1.007: a set to read from and cut
  make_set(2, 1, 8, 5);     // table1.008, table2.008 (truncated below)
  fs::resize_file("table2.008", 8);
  fs::create_directory("table2.003");                 // dumpf: cannot be created
  fs::create_symlink("/dev/full", "table1.004");      // dumpf: every write short
  fs::create_directory("temp2.001");                  // writeht: cannot be created
  fs::create_symlink("/dev/full", "temp1.002");       // writeht: every write short
  fs::create_directories("tempy1.007/x");             // cutcopy: scratch cannot be created
  fs::create_directories("temp1.005/x");              // erasecr: cannot be deleted nor created
  struct {
    const char* what;
    std::function<void()> body;
    std::string out;
  } cases[] = {
      {"kind", [&] { tables::dumpf(a, 4, 9, 1, 1); }, "invalid file index in dumpf: 9\n"},
      {"dumpf open", [&] { tables::dumpf(a, 4, 1, 2, 3); },
       "Cannot open dumpfile.\ntable2.003: Is a directory\n"},
      {"dumpf write", [&] { tables::dumpf(a, 80000, 1, 1, 4); },
       "dumping into \"table1.004\", 80000 bytes\ndumpf_: write failed.\n0\t50000\n"
       "table1.004: No space left on device\n"},
      {"getsiz", [&] { tables::getsiz(1, 1, 99, size); },
       "getsiz_: Cannot find file \"table1.099\"\ntable1.099: No such file or directory\n"},
      {"getsiz of a scratch file", [&] { tables::getsiz(2, 1, 99, size); },
       "getsiz_: Cannot find file \"temp1.099\"\ntemp1.099: No such file or directory\n"},
      {"readfi", [&] { tables::readfi(a, 16, 1, 1, 99, size, toobig, false); },
       "Cannot open dumpfile \"table1.099\"\ntable1.099: No such file or directory\n"},
      {"readht count",
       [&] {
         tables::handleset h;
         tables::readht(5, {a}, 4, 2, 7, h, got);
       },
       "readht_: incorrect number of tables (5)\n"},
      {"readht open",
       [&] {
         tables::handleset h;
         tables::readht(2, {a, a + 10}, 4, 2, 7, h, got);
       },
       "cannot open table temp2.007\ntemp2.007: No such file or directory\n"},
      {"readht of the merged table",
       [&] {
         tables::handleset h;
         // Kind 1 with index 0 is the merged table, and table1.000 was never made.
         tables::readht(2, {a, a + 10}, 4, 1, 0, h, got);
       },
       "cannot open table table1.000\ntable1.000: No such file or directory\n"},
      {"short read",
       [&] {
         tables::handleset h;
         tables::readht(2, {a, a + 10}, 20, 1, 8, h, got);
       },
       "WARNING: ONLY 8 BYTES READ\nreadbuffer: short read of table2.008 (20 bytes asked)\n"},
      {"writeht count",
       [&] {
         tables::handleset h;
         tables::writeht(0, {a}, 4, 2, 1, h);
       },
       "writeht_: incorrect number of tables (0)\n"},
      {"writeht open",
       [&] {
         tables::handleset h;
         tables::writeht(2, {a, a}, 4, 2, 1, h);
       },
       "writeht_: cannot open table file temp2.001\ntemp2.001: Is a directory\n"},
      {"writebuffer",
       [&] {
         tables::handleset h;
         tables::writeht(1, {a}, 4, 2, 2, h);
       },
       "writebuffer: write failed.\ntemp1.002: No space left on device\n"},
      {"cutcopy",
       [&] {
         tables::handleset h;
         tables::readht(1, {a}, 4, 2, 7, h, got);
         // The read leaves temp1.007 open with bytes remaining, so the cut goes on to the scratch
         // file, which cannot be created.
         tables::cutcopyht(1, 2, 8, 7, h, a + 100, 16);
       },
       "acess write , 128\ncutcopy: cannot open file tempy1.007\ntempy1.007: Is a directory\n"},
      {"erasecr",
       [&] {
         tables::handleset h;
         // A fresh cursor is closed with nothing remaining, so the cut goes straight to erasecr on
         // temp1.005.
         tables::cutcopyht(1, 2, 8, 5, h, a, 16);
       },
       "erasecr: cannot open file temp1.005\ntemp1.005: Is a directory\n"},
      {"a missing merged table", [&] { tables::require_table("table2.000", "cannot open table table2.000"); },
       "cannot open table table2.000\ntable2.000: No such file or directory\n"},
      {"movef", [&] { tables::movef(3, 1, 0, 2, 1, 1); },
       "movef: cannot rename tempx1.000 to temp1.001\ntempx1.000: No such file or directory\n"},
  };
  // the ends that name a file missing, for the advice the programs add
  const std::map<std::string, std::string> missing = {{"getsiz", "table1.099"},
                                                      {"readfi", "table1.099"},
                                                      {"readht of the merged table", "table1.000"},
                                                      {"a missing merged table", "table2.000"}};
  // The files prepared above persist, so every child sees the same directory. Each case must exit
  // with status 1 and print exactly its lines. Cases in the missing map are run once more in this
  // process through raised, to check that the end names the missing file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const process_end e = run_process(c.body);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.out, c.out);
    if (const auto m = missing.find(c.what); m != missing.end()) expect_missing(raised(c.body), m->second);
  }
  // the input of the failed cut is whole; a normal dump ends with status 0
  EXPECT_EQ(read_whole("temp1.007"), ramp(5, 1000));
  // A body that ends normally gives exit status 0 with only its announcement printed.
  const process_end ok = run_process([&] { tables::dumpf(a, 8, 1, 1, 1); });
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "dumping into \"table1.001\", 8 bytes\n");
}

// ---------------------------------------------------------------- memory

TEST(TableMemory, ZeroAndCopyCountBytes) {
  std::int16_t a[5] = {1, 2, 3, 4, 5};
  // Sizes are in bytes: 6 bytes clear a[0] to a[2], and a[3] keeps 4. A size of 0 changes nothing.
  tables::zerobytes(a, 6);
  EXPECT_EQ(a[2], 0);
  EXPECT_EQ(a[3], 4);
  tables::zerobytes(a, 0);
  std::int16_t b[5] = {};
  // Destination first, then source: 4 bytes copy the two shorts 4 and 5, and b[2] stays 0.
  tables::copybytes(b, a + 3, 4);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[1], 5);
  EXPECT_EQ(b[2], 0);
}
