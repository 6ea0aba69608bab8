// Table files: raw files of signed 32-bit little-endian integers in the
// working directory, no header, no record markers. A table set is one to four
// parallel files of equal length that share a kind and an index and carry the
// table numbers 1..n; entry k of each file belongs to the same record.
//
// Names: kind word + table number + "." + index with at least three digits
// ("table2.007", "tempy1.1000"). Kinds:
//   1 "table"  pair-table dumps (index = dump number) and the merged table (index 0)
//   2 "temp"   sorted spill sets of the merger
//   3 "tempx"  output set of a merge pass
//   4 "vfac", 5 "vfend", 6 "oldvfac", 7 "specf"   (named, used by no program)
//   8 "tempy"  scratch copies made while cutting a set
//
// Every size and count is a number of bytes; callers multiply entry counts
// by 4. Progress lines go to standard output. A failure prints its line on
// standard output and ends the run with status 1 (fail::helper). A file that
// cannot be opened, created, found, written or renamed adds the line
// "<name>: <the system's reason>"; a file that does not exist is named as
// missing, and the program adds the line naming the run that writes it
// ("table1.000 is written by tabjoin: run it first"). Every file stays below
// 2 GB: sizes are kept as signed 32-bit numbers.
//
// Transfers move straight between the caller's arrays and the file in calls
// of at most 50,000 bytes; on a big-endian host words are swapped on the way.
//
// Routines: `tablename`, `statfile`, `getsiz`, `readfi`, `readht`, `writeht`, `closeht`,
// `readbuffer`, `writebuffer`, `dumpf`, `erasef`, `erasecr`, `movef`, `copybytes`, `zerobytes`,
// `cutcopy`, `cutcopyht`.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tables {

// The kinds that runs use.
inline constexpr int kind_table = 1;  // pair-table dumps (index = dump number), merged table (index 0)
inline constexpr int kind_temp = 2;   // sorted scratch sets of the merger
inline constexpr int kind_tempx = 3;  // output of a merge that replaces one of its inputs
inline constexpr int kind_tempy = 8;  // copies made while an input is cut

inline constexpr std::int64_t max_file_bytes = 2147483647;  // a table file stays below 2^31 bytes
inline constexpr std::int32_t chunk_bytes = 50000;          // largest single transfer

// Cursor of one table set being read or written, owned by the caller. The
// set is closed while files[0] is null (a fresh or reset handleset).
struct handleset {
  std::array<std::FILE*, 4> files{};  // open files of tables 1..n
  std::int32_t remaining = 0;         // readers: bytes of table 1 not yet delivered
  std::int32_t start = 0;             // readers: bytes passed over when the set is next opened
                                      // (delivered before a cut that kept them)

  handleset() = default;
  handleset(const handleset&) = delete;
  handleset& operator=(const handleset&) = delete;
  handleset(handleset&& o) noexcept;
  handleset& operator=(handleset&& o) noexcept;
  ~handleset();

  bool is_open() const { return files[0] != nullptr; }
  // Marks the set closed for another pass, closing whatever is still open.
  void reset();
};

// Ends the run after an open, create, size query or write of the table file
// name failed with the system's error number err (0: none given): lines (the
// layer's own text), then "<name>: <the system's reason>"; a file that does
// not exist is named as missing (fail::helper).
[[noreturn]] void fail_on(std::string lines, const std::string& name, int err);

// Ends the run as fail_on(line, name, the system's reason) when the table
// file name cannot be opened for reading.
void require_table(const std::string& name, const std::string& line);

// Memory primitives; a count of 0 or less does nothing.
void zerobytes(void* buffer, std::int32_t count);
void copybytes(void* destination, const void* source, std::int32_t count);

// Name of a table file; a kind outside 1..8 prints
// "invalid file index in <caller>: <kind>" and fails.
std::string tablename(int kind, int table, int index, std::string_view caller);

// True when name is the name of a table file of the given kind ("tempy2.013").
bool is_table_name(std::string_view name, int kind);

// Writes one table file whole (size bytes of buffer), replacing any file of
// that name. Table number 1 prints "dumping into "<name>", <size> bytes".
void dumpf(const std::int32_t* buffer, std::int64_t size, int kind, int table, int index);

// Size in bytes of one table file; a missing file fails.
void getsiz(int kind, int table, int index, std::int64_t& size);

// Reads one table file whole into buffer when its size is not above maximum.
// size receives the file's size; toobig is set when it does not fit, and then
// nothing is read. Unless quiet, prints
// "reading from "<name>", <size> bytes (< <maximum> max)".
void readfi(std::int32_t* buffer, std::int64_t maximum, int kind, int table, int index, std::int64_t& size,
            bool& toobig, bool quiet);

// Resumable reader of the n (1..4) files of set (kind, index): delivers the
// next min(request, h.remaining) bytes of each file into t[0..n-1]. Opens the
// set when it is closed (remaining = size of table 1) and closes it with the
// call that delivers its last bytes, so the next call starts over. A request
// of 0 returns at once and leaves delivered as it was.
void readht(int n, const std::array<std::int32_t*, 4>& t, std::int64_t request, int kind, int index,
            handleset& h, std::int64_t& delivered);

// Appending writer of the n (1..4) files of set (kind, index): appends length
// bytes of each t[0..n-1] to its file. Creates (empties) the files when the
// set is closed; they stay open until closeht. A length of 0 does nothing.
void writeht(int n, const std::array<const std::int32_t*, 4>& t, std::int32_t length, int kind, int index,
             handleset& h);

// Closes the n files of an open set and marks it closed.
void closeht(handleset& h, int n);

// Cuts a set down to what its reader still needs: its unread tail plus the
// last keep bytes already delivered (entries that a caller holds only in
// memory, so that nothing leaves the disk before it is stored elsewhere).
// An open set has every file replaced by that part (copied through copybuf
// into the scratch kind, then renamed over the table file) and is marked
// closed with h.start = keep, h.remaining unchanged, so its next read goes on
// behind the kept bytes. A set read to its end keeps its last keep bytes, or
// is emptied when keep is 0. A closed set with bytes remaining is left as it is.
void cutcopyht(int n, int kind, int scratchkind, int index, handleset& h, std::int32_t* copybuf,
               std::int32_t copybytes, std::int32_t keep = 0);

// Tail copy of one file of an open set: the next `remaining` bytes of `from`
// go to the scratch file, which then replaces the table file.
void cutcopy(int kind, int scratchkind, int table, int index, std::FILE* from, std::int32_t remaining,
             std::int32_t* copybuf, std::int32_t copybytes);

// Replaces one table file by an empty one.
void erasecr(int kind, int table, int index);

// Renames a table file, replacing a file of the target name; a rename that
// fails ends the run. Writes, renames, removals and cuts of this layer are
// reported to the file-operation watcher (fileops).
void movef(int kind1, int table1, int index1, int kind2, int table2, int index2);

// Deletes a table file; a missing file is no error.
void erasef(int kind, int table, int index);

// Chunked raw transfers on an open file (name for the failure lines). A short
// read prints "WARNING: ONLY <n> BYTES READ" and fails; a short write prints
// "writebuffer: write failed." and fails.
void readbuffer(std::FILE* f, void* buffer, std::int64_t count, const std::string& name);
void writebuffer(std::FILE* f, const void* buffer, std::int32_t count, const std::string& name);

}  // namespace tables
