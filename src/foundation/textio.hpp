// Text input and output with the system's record conventions.
//
// Reading is free format: each read starts at a new record, takes values
// separated by blanks or commas, continues into the next records when one
// holds too few values and skips the rest of its last record; a slash ends
// the read and leaves the remaining items as they were. Records end with
// LF or CR LF.
//
// Writing: fixed formats (I, F, E, A, X descriptors) or free format (every
// record begins with one blank). Records of files end with CR LF, console
// lines with LF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace textio {

// ---------------------------------------------------------------- reading

class reader;

// One free-format read. Items are taken with >>; the read ends (and the rest
// of its last record is skipped) when the object goes out of scope or end()
// is called.
class read_stmt {
 public:
  read_stmt(const read_stmt&) = delete;
  read_stmt& operator=(const read_stmt&) = delete;
  ~read_stmt();

  read_stmt& operator>>(std::int32_t& v);
  read_stmt& operator>>(std::int64_t& v);
  read_stmt& operator>>(float& v);
  read_stmt& operator>>(double& v);
  read_stmt& operator>>(std::string& v);  // a name: one word, 10 characters kept
  read_stmt& operator>>(std::span<std::int32_t> v);
  read_stmt& operator>>(std::span<float> v);
  read_stmt& operator>>(std::span<double> v);

  // A name read into a field of the given length.
  read_stmt& name(std::string& v, std::size_t len);
  // Passes over one value of any kind (a word).
  read_stmt& skip_value();

  // True when a slash ended the read.
  bool slashed() const { return slashed_; }
  // True when the read can take another value: one follows in this record or
  // a later one (blank records passed over) and no slash comes first. A read
  // to a count that meets the end of the file before it ends the run; a
  // reader that must name what it found instead asks first.
  bool more();
  // Ends the read and passes over the rest of the file; returns the number of
  // words found there (separated by blanks and commas, a repeat r*value
  // counting r): what a file read to a count holds beyond it. An end-of-file
  // mark closing the file (end_of_file_mark) is no word.
  std::int64_t words_to_end();
  void end();
  // Ends the read of one record of a file that the programs write, whose
  // fixed layout holds `values` values: the values not taken are passed
  // over (words separated by blanks or commas), and the record must hold
  // exactly that many. A record that holds more (a blank inside a number,
  // two records run together) or fewer (the read would take the rest from
  // the next record) stops the run naming the file and the record
  // (reader::damaged). Files that people write keep the free-format reading
  // of end().
  void end_layout(int values);

 private:
  friend class reader;
  explicit read_stmt(reader& r);
  // Next value token; false when a slash ended the read. A null value
  // (two commas in a row) gives an empty token with is_null set.
  bool next(std::string& tok, bool& is_null);
  bool take(std::string& tok, bool& is_null);  // next() before the values are counted
  reader* r_;
  long first_record_ = 0;  // the record the read started at
  int taken_ = 0;          // values taken by the read
  int taken_first_ = 0;    // of them, values taken from its first record
  bool slashed_ = false;
  bool ended_ = false;
  std::size_t repeat_left_ = 0;  // r*value repeat
  std::string repeat_tok_;
  bool repeat_null_ = false;
};

// Longest record a file reader takes, in characters (the line end not
// counted): generous for every record of the system's files. A longer record
// ends the run naming the file and the record before it is held in memory,
// so a damaged file of one huge record costs no more than this.
inline constexpr std::size_t record_limit = std::size_t{1} << 20;

// The limit for a record that lists one value per polygon ("vfsc.dat", the
// polygon categories of "cat.rt"): record_limit plus 16 characters per
// polygon.
std::size_t record_limit_for(std::int64_t npoly);

class reader {
 public:
  // Opens an existing file; a missing or unreadable file is an unchecked
  // failure, one that does not exist named as missing (fail::unchecked), and
  // anything but a plain file of that name stops the run as exists() does.
  // The file is read record by record as the reads need them.
  explicit reader(const std::string& path, std::size_t limit = record_limit);
  // Reads from text in memory (tests, or a file read elsewhere).
  reader(const std::string& name, std::string text);
  ~reader();
  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;

  // True when the file path is there (a plain file, or a link to one),
  // false when nothing is; anything else of that name (a directory, a FIFO,
  // a link to nothing, a link loop) stops the run, naming it
  // (fail::stop_not_a_file: the program names the run that makes a file of
  // the chain after "move it away"). The one test of a file's presence: what
  // a run reads when it is there, and what the checks of the chain find, go
  // by it alike.
  static bool exists(const std::string& path);

  // Starts one read at the next record.
  read_stmt read() { return read_stmt(*this); }
  // Passes over one whole record.
  void skip_record();
  // The text of the next record, line end removed; the record is passed over.
  std::string take_record();
  // True when no record is left.
  bool at_end();
  // True when every record left is blank (blanks, tabs), or none is left.
  bool only_blank_left();
  // Number of the record read last (1-based), for messages.
  long record_no() const { return rec_; }
  const std::string& name() const { return name_; }
  // Changes the longest record taken from here on (a reader that has learnt
  // the polygon count before a record that lists every polygon).
  void set_record_limit(std::size_t limit) { limit_ = limit; }

  // The end of a failed read, an unchecked failure naming the file as
  // unreadable (fail::unreadable: the program adds the run that makes a file
  // of the chain):
  //   Error reading file "<name>", record <r>: <what>
  [[noreturn]] void failure(const std::string& what) const;

  // A record of a file that an earlier run wrote that does not hold what its
  // layout or its position says: the file is damaged or belongs to another
  // run. The line names the file, the record and what it holds:
  //   <file> record <r> <what>: the file is damaged or belongs to another run
  // damaged() stops the run with it, naming the file as damaged
  // (fail::stop_damaged): the program adds the command that makes it again.
  std::string damaged_line(long record, std::string_view what) const;
  [[noreturn]] void damaged(long record, std::string_view what) const;
  // Blank records only after the records read (a record doubled at the end,
  // or the records of a larger scene, would pass unseen); otherwise
  // damaged(), with "holds values after <after>".
  void require_blank_rest(std::string_view after);
  // The record read last holds the number (of a facet, of a polygon) of its
  // position: a record doubled, missing or exchanged would hand every later
  // one the values of another. Otherwise damaged(), with
  //   holds <what> <found> where <what> <expected> belongs
  void require_number(std::string_view what, std::int64_t found, std::int64_t expected) const;

 private:
  friend class read_stmt;
  bool next_record();  // makes the next record current; false at end of file
  bool more();         // appends the next piece of the file to text_; false at its end
  [[noreturn]] void too_long() const;
  // r of a word r*value or r* (0 for any other word); an r beyond the record
  // limit is a value that does not read: failure(), naming the word.
  std::size_t repeat_count(std::string_view word) const;
  std::string_view line() const { return std::string_view(text_).substr(line_start_, line_len_); }
  std::string name_;
  std::FILE* file_ = nullptr;  // the file being read; null for text in memory or at its end
  std::size_t limit_ = record_limit;
  std::string text_;            // the file's text from the current record on (all of it in memory)
  std::size_t pos_ = 0;         // start of the next record in text_
  std::size_t line_start_ = 0;  // current record: its start in text_
  std::size_t line_len_ = 0;    // and its length without the line end
  std::size_t col_ = 0;         // scan position in the current record
  long rec_ = 0;
  bool in_record_ = false;
  bool after_comma_ = false;  // a comma was the last separator seen
  bool value_seen_ = false;   // a value was taken in this read
};

// ---------------------------------------------------------------- writing

// Fixed-format record builder. A value too wide for its field is written as
// asterisks over the whole field.
class fixed {
 public:
  fixed& I(std::int64_t v, int w);
  fixed& F(double v, int w, int d);
  fixed& E(double v, int w, int d);
  fixed& A(std::string_view s);         // A: the whole text
  fixed& A(std::string_view s, int w);  // Aw: right-justified, or the first w characters
  fixed& X(int n);
  const std::string& str() const { return buf_; }
  std::string take() { return std::move(buf_); }

 private:
  std::string buf_;
};

// Field formatting used by fixed, for callers that build records themselves.
std::string fmt_i(std::int64_t v, int w);
std::string fmt_f(double v, int w, int d);
std::string fmt_e(double v, int w, int d);

// Free-format record builder: the record begins with one blank; numbers are
// separated by blanks; texts are written as they stand.
//
// Two styles of numbers:
// - shortest (default): one blank between items, each real as the shortest
//   text that reads back to the same value;
// - counted: each number preceded by two blanks, one when it is negative;
//   32-bit reals with 6 significant digits and 64-bit reals with 15, in fixed
//   form when the decimal exponent lies between 0 and the digit count, else
//   as 0.ddddddE+xx ("   0.500000", "  -1.50000", "  123456.", "  0.123457E+07").
class list {
 public:
  enum class style { shortest, counted };
  list() : buf_(" ") {}
  explicit list(style st) : buf_(" "), style_(st) {}
  list& operator<<(std::int32_t v);
  list& operator<<(std::int64_t v);
  list& operator<<(float v);
  list& operator<<(double v);
  list& operator<<(std::string_view s);
  list& operator<<(const char* s) { return *this << std::string_view(s); }
  list& operator<<(const std::string& s) { return *this << std::string_view(s); }
  const std::string& str() const { return buf_; }

 private:
  void sep_for_number(bool negative);
  std::string buf_;
  style style_ = style::shortest;
  bool last_number_ = false;
};

// A real with the given number of significant digits: fixed form when its
// decimal exponent (value = 0.d... x 10^e) lies in 0..digits, else 0.d...E+xx.
std::string counted(double v, int digits);

// Shortest text that reads back to the same value.
std::string shortest(float v);
std::string shortest(double v);

// An angle in degrees as messages print it: two decimals (F12.2), leading
// blanks dropped ("30.00", "-5.25").
std::string angle_text(float degrees);

// One value token as a free-format read takes it, the whole token and
// nothing else: a real in any numeric form (digits, an optional point, an
// exponent introduced by E or D), an integer as a sign and digits. False for
// any other token. The double form reads the token as written, before its
// rounding to single precision.
bool real_token(std::string_view tok, float& v);
bool real_token(std::string_view tok, double& v);
bool integer_token(std::string_view tok, std::int64_t& v);

// True for a record that holds the end-of-file mark (Ctrl-Z) alone, blanks
// around it, as some editors leave it at the end of a file: a file read to
// a count may close with it (with only blank records after it), and it
// counts as no value (read_stmt::words_to_end).
bool end_of_file_mark(std::string_view record);

// Items in a sentence: "a", "a and b", "a, b and c".
std::string joined(std::span<const std::string> items);

// s cut or blank-padded to n characters, as a character field of length n holds it.
inline std::string padded(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, ' ');
  return r;
}

// s without its trailing blanks (a blank-padded word or name as printed).
inline std::string_view trim_right(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// Output text file: records end with CR LF. Created (or emptied) on open;
// failures of open and write are unchecked failures naming the file. A
// completed close is reported to the file-operation watcher (fileops).
class writer {
 public:
  explicit writer(const std::string& path);
  ~writer();
  writer(const writer&) = delete;
  writer& operator=(const writer&) = delete;

  void record(std::string_view s);
  void record(const fixed& f) { record(std::string_view(f.str())); }
  void record(const list& l) { record(std::string_view(l.str())); }
  void close();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::FILE* f_ = nullptr;
};

// An input token or name as messages quote it: bytes outside printable
// ASCII (control characters, DEL, bytes from 0x80 on) shown as \xhh, so a NUL
// cannot cut a message and no control byte reaches the terminal.
std::string escaped(std::string_view s);

// Console lines (standard output), ending with LF.
void console(std::string_view s);
inline void console(const list& l) { console(std::string_view(l.str())); }
inline void console(const fixed& f) { console(std::string_view(f.str())); }
// A console line holding one text as a free-format record (after its blank).
inline void say(std::string_view text) { console(list() << text); }

// While a capture lives, the console lines of the thread that made it are
// appended to its text (each with its LF) instead of going to standard
// output; worker threads print them later in a fixed order. Captures nest.
class console_capture {
 public:
  explicit console_capture(std::string& text);
  ~console_capture();
  console_capture(const console_capture&) = delete;
  console_capture& operator=(const console_capture&) = delete;

 private:
  std::string* previous_;
};

}  // namespace textio
