// Text input and output with the system's record conventions: free-format and fixed-format reading
// and writing.

#include "foundation/textio.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"

namespace textio {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Integer token: optional sign and digits only.
bool parse_int(const std::string& tok, std::int64_t& out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) neg = tok[i++] == '-';
  if (i == tok.size()) return false;
  std::int64_t v = 0;
  for (; i < tok.size(); ++i) {
    const char c = tok[i];
    if (c < '0' || c > '9') return false;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) return false;
  }
  out = neg ? -v : v;
  return true;
}

// Real token in any numeric form: digits with an optional point and an
// exponent introduced by E or D (either case).
template <class T>
bool parse_real(const std::string& tok, T& out) {
  std::string s = tok;
  std::size_t start = 0;
  if (!s.empty() && s[0] == '+') start = 1;
  if (start == 1 && s.size() > 1 && s[1] == '-') return false;  // "+-5" is no number
  bool digit = false;
  for (std::size_t i = start; i < s.size(); ++i) {
    char& c = s[i];
    if (c == 'd' || c == 'D') c = 'e';
    if (c >= '0' && c <= '9') digit = true;
  }
  if (!digit) return false;
  const char* b = s.data() + start;
  const char* e = s.data() + s.size();
  T v{};
  auto res = std::from_chars(b, e, v);
  if (res.ec == std::errc::result_out_of_range && res.ptr == e) {
    // Too small for the type: the value reads as the nearest subnormal or
    // zero (strtof/strtod round correctly there); too large stays a failure.
    char* stop = nullptr;
    if constexpr (std::is_same_v<T, float>)
      v = std::strtof(b, &stop);
    else
      v = std::strtod(b, &stop);
    if (stop != e || std::isinf(v)) return false;
  } else if (res.ec != std::errc() || res.ptr != e) {
    return false;
  }
  out = v;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- reader

namespace {
constexpr std::size_t piece_bytes = std::size_t{1} << 16;  // bytes read from a file at a time
}  // namespace

std::size_t record_limit_for(std::int64_t npoly) {
  const std::int64_t n = npoly > 0 ? npoly : 0;
  constexpr std::int64_t most = std::int64_t{1} << 40;  // far beyond any count a run can size
  return record_limit + static_cast<std::size_t>(16 * (n < most ? n : most));
}

reader::reader(const std::string& path, std::size_t limit) : name_(path), limit_(limit) {
  // a directory of that name would open and fail on its first read: it stops
  // the run as the presence test does, before anything is read
  exists(path);
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    // a missing file is named as such: the program adds the run that writes it
    const bool missing = errno == ENOENT;
    fail::unchecked({"Error: cannot open file \"" + escaped(path) + "\"", "File does not exist or cannot be read"},
                    missing ? path : std::string_view());
  }
}

reader::reader(const std::string& name, std::string text) : name_(name), text_(std::move(text)) {}

reader::~reader() {
  if (file_) std::fclose(file_);
}

bool reader::exists(const std::string& path) {
  const fileops::kind k = fileops::kind_of(path);
  if (k == fileops::kind::none) return false;
  if (k == fileops::kind::file) return true;
  // a directory of the name of a file that a run reads when it is there
  // would pass for the file in one test and for its absence in another; a
  // link to nothing would pass for its absence
  // (the program names the run that makes the file after "move it away")
  const std::string away = escaped(path) + " is " + std::string(fileops::kind_text(k)) +
                           ", where a file of that name is read: move it away";
  fail::stop_not_a_file(away + ", or put the file in its place", path, away.size());
}

bool reader::more() {
  if (!file_) return false;
  // the records before the current one are no longer needed
  if (line_start_ > 0 && line_start_ >= text_.size() / 2) {
    text_.erase(0, line_start_);
    pos_ -= line_start_;
    line_start_ = 0;
  }
  const std::size_t old = text_.size();
  text_.resize(old + piece_bytes);
  const std::size_t got = std::fread(text_.data() + old, 1, piece_bytes, file_);
  text_.resize(old + got);
  if (got < piece_bytes) {
    if (std::ferror(file_)) fail::unchecked({"Error: read failed on file \"" + escaped(name_) + "\""});
    std::fclose(file_);
    file_ = nullptr;
  }
  return got > 0;
}

bool reader::at_end() {
  while (pos_ >= text_.size())
    if (!more()) return true;
  return false;
}

bool reader::only_blank_left() {
  std::size_t from = pos_;
  for (;;) {
    const std::size_t k = text_.find_first_not_of(" \t\r\n", from);
    if (k != std::string::npos) return false;
    from = text_.size() - pos_;  // kept relative: more() may move the records in memory
    if (!more()) return true;
    from += pos_;
  }
}

std::size_t reader::repeat_count(std::string_view word) const {
  const std::size_t star = word.find('*');
  if (star == std::string_view::npos || star == 0 || word.find_first_not_of("0123456789") != star) return 0;
  // every value that a record holds written out takes a character of it, so
  // a count beyond the record limit stands for more values than any read of
  // the file takes: a value that does not read, refused before it is counted
  // or added to (a file of the chain is then named with the runs that make it)
  std::size_t count = 0;
  for (std::size_t i = 0; i < star; ++i) {
    count = 10 * count + static_cast<std::size_t>(word[i] - '0');
    if (count > limit_) {
      constexpr std::size_t shown = 40;  // characters of the word shown
      failure("the repeat count of \"" + escaped(word.substr(0, shown)) + (word.size() > shown ? "..." : "") +
              "\" is beyond the " + std::to_string(limit_) + " values that a record can need");
    }
  }
  return count;
}

void reader::too_long() const {
  fail::stop(name_ + ": record " + std::to_string(rec_ + 1) + " is longer than " + std::to_string(limit_) +
             " characters");
}

bool reader::next_record() {
  // the record end, reading on while it is not in memory; a record found
  // too long is refused before the rest of it is read
  std::size_t searched = 0;  // characters of the record searched so far
  std::size_t nl = std::string::npos;
  for (;;) {
    nl = text_.find('\n', pos_ + searched);
    if (nl != std::string::npos) break;
    searched = text_.size() - pos_;
    if (searched > limit_ + 1) too_long();  // + 1: a CR before the LF is not counted
    if (!more()) break;
  }
  if (pos_ >= text_.size()) return false;
  const std::size_t end = nl == std::string::npos ? text_.size() : nl;
  std::size_t len = end - pos_;
  if (len > 0 && text_[pos_ + len - 1] == '\r') --len;
  if (len > limit_) too_long();
  line_start_ = pos_;
  line_len_ = len;
  pos_ = nl == std::string::npos ? text_.size() : nl + 1;
  col_ = 0;
  ++rec_;
  in_record_ = true;
  return true;
}

void reader::skip_record() {
  if (!next_record()) failure("end of file");
  in_record_ = false;
}

std::string reader::take_record() {
  if (!next_record()) failure("end of file");
  in_record_ = false;
  return std::string(line());
}

std::string reader::damaged_line(long record, std::string_view what) const {
  return escaped(name_) + " record " + std::to_string(record) + " " + std::string(what) +
         ": the file is damaged or belongs to another run";
}

void reader::damaged(long record, std::string_view what) const {
  fail::stop_damaged(damaged_line(record, what), name_);
}

void reader::require_blank_rest(std::string_view after) {
  while (!at_end())
    if (take_record().find_first_not_of(" \t\r") != std::string::npos)
      damaged(rec_, "holds values after " + std::string(after));
}

void reader::require_number(std::string_view what, std::int64_t found, std::int64_t expected) const {
  if (found != expected)
    damaged(rec_, "holds " + std::string(what) + " " + std::to_string(found) + " where " + std::string(what) +
                      " " + std::to_string(expected) + " belongs");
}

void reader::failure(const std::string& what) const {
  fail::unreadable(
      {"Error reading file \"" + escaped(name_) + "\", record " + std::to_string(rec_) + ": " + what}, name_);
}

// ---------------------------------------------------------------- read_stmt

read_stmt::read_stmt(reader& r) : r_(&r) {
  if (!r.next_record()) r.failure("end of file");
  first_record_ = r.rec_;
  r.after_comma_ = false;
  r.value_seen_ = false;
}

read_stmt::~read_stmt() { end(); }

void read_stmt::end() {
  if (ended_) return;
  ended_ = true;
  r_->in_record_ = false;  // the rest of the last record is skipped
}

bool read_stmt::next(std::string& tok, bool& is_null) {
  if (!take(tok, is_null)) return false;
  ++taken_;
  if (r_->rec_ == first_record_) ++taken_first_;
  return true;
}

bool read_stmt::more() {
  if (slashed_) return false;
  if (repeat_left_ > 0) return true;
  reader& r = *r_;
  for (;;) {
    if (!r.in_record_ && !r.next_record()) return false;
    const std::string_view ln = r.line();
    while (r.col_ < ln.size() && is_blank(ln[r.col_])) ++r.col_;
    if (r.col_ < ln.size()) return ln[r.col_] != '/';
    r.in_record_ = false;  // the record end is a separator: look on in the next record
  }
}

std::int64_t read_stmt::words_to_end() {
  reader& r = *r_;
  std::int64_t words = static_cast<std::int64_t>(repeat_left_);
  repeat_left_ = 0;
  // the words of the rest of a record: runs of characters other than blanks and commas
  auto count = [&](std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      while (i < s.size() && (is_blank(s[i]) || s[i] == ',')) ++i;
      if (i >= s.size()) break;
      const std::size_t from = i;
      while (i < s.size() && !is_blank(s[i]) && s[i] != ',') ++i;
      // r*value stands for r values, as a read takes it
      const std::size_t repeat = r.repeat_count(s.substr(from, i - from));
      const std::int64_t taken = repeat >= 1 ? static_cast<std::int64_t>(repeat) : 1;
      if (__builtin_add_overflow(words, taken, &words)) words = std::numeric_limits<std::int64_t>::max();
    }
  };
  // (a read begins in its first record, which may be the mark itself)
  const auto closing_mark = [&] { return end_of_file_mark(r.line()) && r.only_blank_left(); };
  if (r.in_record_ && !closing_mark()) count(r.line().substr(r.col_));
  r.in_record_ = false;
  while (r.next_record() && !closing_mark()) {
    count(r.line());
    r.in_record_ = false;
  }
  end();
  return words;
}

void read_stmt::end_layout(int values) {
  reader& r = *r_;
  // the words left in the record, separated by blanks and commas: the values
  // of the layout that the read did not take, then the first one beyond them
  int left = 0;
  std::string_view beyond;
  if (!slashed_ && r.in_record_ && r.rec_ == first_record_) {
    const std::string_view ln = r.line();
    std::size_t i = r.col_;
    for (;;) {
      while (i < ln.size() && (is_blank(ln[i]) || ln[i] == ',')) ++i;
      if (i >= ln.size()) break;
      const std::size_t from = i;
      while (i < ln.size() && !is_blank(ln[i]) && ln[i] != ',') ++i;
      if (taken_ + left >= values) {
        beyond = ln.substr(from, i - from);
        break;
      }
      ++left;
    }
  }
  if (r.rec_ == first_record_ && taken_ + left == values && beyond.empty()) {
    end();
    return;
  }
  const std::string layout = std::to_string(values) + (values == 1 ? " value" : " values") + " of its layout";
  if (beyond.empty())
    r.damaged(first_record_, "holds " + std::to_string(taken_first_ + left) + " of the " + layout);
  constexpr std::size_t shown = 40;  // characters of the word shown
  const std::string word = escaped(beyond.substr(0, shown)) + (beyond.size() > shown ? "..." : "");
  r.damaged(first_record_, "holds more than the " + layout + " (\"" + word + "\" follows)");
}

bool read_stmt::take(std::string& tok, bool& is_null) {
  if (slashed_) return false;
  if (repeat_left_ > 0) {
    --repeat_left_;
    tok = repeat_tok_;
    is_null = repeat_null_;
    return true;
  }
  reader& r = *r_;
  for (;;) {
    if (!r.in_record_ && !r.next_record()) r.failure("end of file");
    const std::string_view ln = r.line();
    while (r.col_ < ln.size() && is_blank(ln[r.col_])) ++r.col_;
    if (r.col_ >= ln.size()) {  // the record end is a separator: go on in the next record
      r.in_record_ = false;
      continue;
    }
    const char c = ln[r.col_];
    if (c == ',') {
      ++r.col_;
      if (r.after_comma_ || !r.value_seen_) {  // two commas, or a comma that opens the read
        r.after_comma_ = true;
        r.value_seen_ = true;
        tok.clear();
        is_null = true;
        return true;
      }
      r.after_comma_ = true;
      continue;
    }
    if (c == '/') {
      slashed_ = true;
      return false;
    }
    std::string t;
    if (c == '\'' || c == '"') {  // quoted text; a doubled quote stands for one
      const char q = c;
      ++r.col_;
      for (;;) {
        if (r.col_ >= ln.size()) break;
        if (ln[r.col_] == q) {
          if (r.col_ + 1 < ln.size() && ln[r.col_ + 1] == q) {
            t += q;
            r.col_ += 2;
            continue;
          }
          ++r.col_;
          break;
        }
        t += ln[r.col_++];
      }
    } else {
      const std::size_t from = r.col_;
      while (r.col_ < ln.size() && !is_blank(ln[r.col_]) && ln[r.col_] != ',' && ln[r.col_] != '/') ++r.col_;
      t.assign(ln.data() + from, r.col_ - from);
      // r*value and r* repeat forms
      const std::size_t cnt = r.repeat_count(t);
      if (cnt >= 1) {
        repeat_tok_ = t.substr(t.find('*') + 1);
        repeat_null_ = repeat_tok_.empty();
        repeat_left_ = cnt - 1;
        r.after_comma_ = false;
        r.value_seen_ = true;
        tok = repeat_tok_;
        is_null = repeat_null_;
        return true;
      }
    }
    // a value consumes the separator that follows it
    while (r.col_ < ln.size() && is_blank(ln[r.col_])) ++r.col_;
    r.after_comma_ = false;
    if (r.col_ < ln.size() && ln[r.col_] == ',') {
      ++r.col_;
      r.after_comma_ = true;
    }
    r.value_seen_ = true;
    tok = std::move(t);
    is_null = false;
    return true;
  }
}

read_stmt& read_stmt::operator>>(std::int64_t& v) {
  std::string tok;
  bool null = false;
  if (!next(tok, null) || null) return *this;
  std::int64_t x = 0;
  if (!parse_int(tok, x)) r_->failure("cannot read integer from \"" + escaped(tok) + "\"");
  v = x;
  return *this;
}

read_stmt& read_stmt::operator>>(std::int32_t& v) {
  std::string tok;
  bool null = false;
  if (!next(tok, null) || null) return *this;
  std::int64_t x = 0;
  if (!parse_int(tok, x) || x < INT32_MIN || x > INT32_MAX)
    r_->failure("cannot read integer from \"" + escaped(tok) + "\"");
  v = static_cast<std::int32_t>(x);
  return *this;
}

read_stmt& read_stmt::operator>>(float& v) {
  std::string tok;
  bool null = false;
  if (!next(tok, null) || null) return *this;
  if (!parse_real(tok, v)) r_->failure("cannot read real from \"" + escaped(tok) + "\"");
  return *this;
}

read_stmt& read_stmt::operator>>(double& v) {
  std::string tok;
  bool null = false;
  if (!next(tok, null) || null) return *this;
  if (!parse_real(tok, v)) r_->failure("cannot read real from \"" + escaped(tok) + "\"");
  return *this;
}

read_stmt& read_stmt::name(std::string& v, std::size_t len) {
  std::string tok;
  bool null = false;
  if (!next(tok, null) || null) return *this;
  v = tok.substr(0, len);
  return *this;
}

read_stmt& read_stmt::operator>>(std::string& v) { return name(v, 10); }

read_stmt& read_stmt::skip_value() {
  std::string tok;
  bool null = false;
  next(tok, null);
  return *this;
}

read_stmt& read_stmt::operator>>(std::span<std::int32_t> v) {
  for (auto& x : v) *this >> x;
  return *this;
}
read_stmt& read_stmt::operator>>(std::span<float> v) {
  for (auto& x : v) *this >> x;
  return *this;
}
read_stmt& read_stmt::operator>>(std::span<double> v) {
  for (auto& x : v) *this >> x;
  return *this;
}

// ---------------------------------------------------------------- fixed formats

namespace {
std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }
std::string pad_left(const std::string& s, int w) {
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}
}  // namespace

std::string fmt_i(std::int64_t v, int w) {
  const std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) > w) return stars(w);
  return pad_left(s, w);
}

std::string fmt_f(double v, int w, int d) {
  if (std::isnan(v)) return w < 3 ? stars(w) : pad_left("NaN", w);
  if (std::isinf(v)) {
    const std::string s = (v < 0 ? "-" : "") + std::string(w >= 8 + (v < 0) ? "Infinity" : "Inf");
    return static_cast<int>(s.size()) > w ? stars(w) : pad_left(s, w);
  }
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(v));
  std::string body = buf;
  if (d == 0) body += '.';
  const std::string sign = v < 0 ? "-" : "";
  if (static_cast<int>(sign.size() + body.size()) > w && body.size() > 1 && body[0] == '0' && body[1] == '.')
    body.erase(0, 1);  // the leading zero is dropped when the field is too narrow for it
  const std::string s = sign + body;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return pad_left(s, w);
}

std::string fmt_e(double v, int w, int d) {
  if (std::isnan(v) || std::isinf(v)) return fmt_f(v, w, d);
  if (d < 1) d = 1;
  std::string digits;
  int ex = 0;
  if (v == 0.0) {
    digits.assign(static_cast<std::size_t>(d), '0');
  } else {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(v));
    // buf = D.DDDDe+XX
    const char* e = std::strchr(buf, 'e');
    digits += buf[0];
    if (d > 1) digits.append(buf + 2, static_cast<std::size_t>(e - (buf + 2)));
    ex = std::atoi(e + 1) + 1;
  }
  const int ae = ex < 0 ? -ex : ex;
  char eb[16];
  if (ae <= 99) {
    std::snprintf(eb, sizeof eb, "E%c%02d", ex < 0 ? '-' : '+', ae);
  } else if (ae <= 999) {
    std::snprintf(eb, sizeof eb, "%c%03d", ex < 0 ? '-' : '+', ae);
  } else {
    return stars(w);
  }
  const std::string sign = v < 0 ? "-" : "";
  std::string body = "0." + digits + eb;
  if (static_cast<int>(sign.size() + body.size()) > w) body.erase(0, 1);
  const std::string s = sign + body;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return pad_left(s, w);
}

fixed& fixed::I(std::int64_t v, int w) {
  buf_ += fmt_i(v, w);
  return *this;
}
fixed& fixed::F(double v, int w, int d) {
  buf_ += fmt_f(v, w, d);
  return *this;
}
fixed& fixed::E(double v, int w, int d) {
  buf_ += fmt_e(v, w, d);
  return *this;
}
fixed& fixed::A(std::string_view s) {
  buf_ += s;
  return *this;
}
fixed& fixed::A(std::string_view s, int w) {
  if (static_cast<int>(s.size()) >= w) {
    buf_ += s.substr(0, static_cast<std::size_t>(w));
  } else {
    buf_.append(static_cast<std::size_t>(w) - s.size(), ' ');
    buf_ += s;
  }
  return *this;
}
fixed& fixed::X(int n) {
  if (n > 0) buf_.append(static_cast<std::size_t>(n), ' ');
  return *this;
}

// ---------------------------------------------------------------- free format

std::string shortest(float v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string shortest(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string angle_text(float degrees) {
  const std::string t = fmt_f(degrees, 12, 2);
  return t.substr(t.find_first_not_of(' '));
}

bool real_token(std::string_view tok, float& v) { return parse_real(std::string(tok), v); }

bool real_token(std::string_view tok, double& v) { return parse_real(std::string(tok), v); }

bool integer_token(std::string_view tok, std::int64_t& v) { return parse_int(std::string(tok), v); }

std::string counted(double v, int digits) {
  char buf[512];
  if (!std::isfinite(v)) {
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
  }
  if (v == 0.0) v = 0.0;  // no sign on a negative zero
  // decimal exponent after rounding to the digit count
  int e = 0;
  if (v != 0.0) {
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
    e = std::atoi(std::strchr(buf, 'e') + 1) + 1;
  }
  if (e >= 0 && e <= digits) {
    std::snprintf(buf, sizeof buf, "%.*f", digits - e, v);
    std::string s = buf;
    if (digits == e) s += '.';
    return s;
  }
  // 0.ddddddE+xx from d.ddddde+yy
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(v));
  std::string mant;
  mant += buf[0];
  if (digits > 1) mant.append(buf + 2, static_cast<std::size_t>(digits - 1));
  char ex[16];
  std::snprintf(ex, sizeof ex, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
  return std::string(v < 0 ? "-" : "") + "0." + mant + ex;
}

void list::sep_for_number(bool negative) {
  if (style_ == style::counted) {
    buf_ += negative ? " " : "  ";
    return;
  }
  if (buf_.back() != ' ') buf_ += ' ';
}

list& list::operator<<(std::int32_t v) {
  sep_for_number(v < 0);
  buf_ += std::to_string(v);
  last_number_ = true;
  return *this;
}
list& list::operator<<(std::int64_t v) {
  sep_for_number(v < 0);
  buf_ += std::to_string(v);
  last_number_ = true;
  return *this;
}
list& list::operator<<(float v) {
  sep_for_number(v < 0);
  buf_ += style_ == style::counted ? counted(v, 6) : shortest(v);
  last_number_ = true;
  return *this;
}
list& list::operator<<(double v) {
  sep_for_number(v < 0);
  buf_ += style_ == style::counted ? counted(v, 15) : shortest(v);
  last_number_ = true;
  return *this;
}
list& list::operator<<(std::string_view s) {
  if (last_number_ && style_ == style::shortest) buf_ += ' ';
  buf_ += s;
  last_number_ = false;
  return *this;
}

// ---------------------------------------------------------------- files and console

writer::writer(const std::string& path) : path_(path) {
  fileops::unlink_before_write(path);
  f_ = std::fopen(path.c_str(), "wb");
  if (!f_) fail::unchecked({"Error: cannot create file \"" + escaped(path) + "\"", std::strerror(errno)});
}

writer::~writer() {
  if (f_) std::fclose(f_);
}

void writer::record(std::string_view s) {
  if (!f_) fail::unchecked({"Error: write to closed file \"" + escaped(path_) + "\""});
  if (std::fwrite(s.data(), 1, s.size(), f_) != s.size() || std::fwrite("\r\n", 1, 2, f_) != 2)
    fail::unchecked({"Error: write failed on file \"" + escaped(path_) + "\"", std::strerror(errno)});
}

void writer::close() {
  if (!f_) return;
  std::FILE* f = f_;
  f_ = nullptr;
  if (std::fclose(f) != 0)
    fail::unchecked({"Error: write failed on file \"" + escaped(path_) + "\"", std::strerror(errno)});
  fileops::done(fileops::op::write, path_);
}

bool end_of_file_mark(std::string_view record) {
  const std::size_t first = record.find_first_not_of(" \t\r");
  return first != std::string_view::npos && record[first] == '\x1a' &&
         record.find_first_not_of(" \t\r", first + 1) == std::string_view::npos;
}

std::string joined(std::span<const std::string> items) {
  std::string t;
  for (std::size_t i = 0; i < items.size(); ++i)
    t += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return t;
}

std::string escaped(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  r.reserve(s.size());
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f) {
      r += ch;
    } else {
      r += "\\x";
      r += hex[c >> 4];
      r += hex[c & 0xf];
    }
  }
  return r;
}

namespace {
// The capture of the calling thread, if any.
thread_local std::string* captured = nullptr;
}  // namespace

void console(std::string_view s) {
  if (captured) {
    captured->append(s);
    captured->push_back('\n');
    return;
  }
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
}

console_capture::console_capture(std::string& text) : previous_(captured) { captured = &text; }

console_capture::~console_capture() { captured = previous_; }

}  // namespace textio
