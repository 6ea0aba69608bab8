// The category reader of "ref.in" with nested repeat groups. Routines: `readr`, `expandseq`,
// `addsymbol`.

#include "legacy/category_sequence_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace legacy {
namespace {

// A bracketed group whose text between its brackets is longer than this stops the run. The check
// is on the raw text, not on what it expands to.
constexpr std::size_t name_buffer = 280;  // characters of one repeated group
// Names of 20 characters or more stop the run, so a name has at most 19.
constexpr std::size_t name_limit = 20;    // a name must be shorter
// A long line is cut to this length before its trailing '\r' is dropped.
constexpr std::size_t line_limit = 500;   // characters kept of a line

// A run of separators counts as one gap, so no empty name is ever produced.
bool separator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r'; }

bool digit(char c) { return c >= '0' && c <= '9'; }

// Counts names and repetitions together, so that no sequence runs unbounded.
void charge(std::int64_t& work, std::int64_t n) {
  // `work` is passed by reference through every recursion level, so it totals the whole sequence.
  // For example, "2(a,3(b))" charges 2 × (1 + 1 + 3 × 2) = 16 for its 8 names.
  work += n;
  if (work > readr_max_names)
    fail::stop("readr_: sequence expands beyond " + std::to_string(readr_max_names) + " names.");
}

void expand(category_table& t, std::string_view seq, std::int64_t& work) {
  std::size_t i = 0;
  while (i < seq.size()) {
    // A ')' with no matching '(' is skipped silently.
    if (separator(seq[i]) || seq[i] == ')') {
      ++i;
      continue;
    }
    if (seq[i] == '(') fail::stop("syntax error: \"(\" must be immediately preceded by a number");
    std::size_t j = i;
    while (j < seq.size() && !separator(seq[j]) && seq[j] != '(' && seq[j] != ')') ++j;
    const std::string_view word = seq.substr(i, j - i);
    if (j < seq.size() && seq[j] == '(') {
      // The word cannot be empty here: a '(' at the start of a word has already stopped the run.
      if (!std::all_of(word.begin(), word.end(), digit))
        fail::stop("syntax error: \"(\" must be immediately preceded by a number");
      // the bracketed group up to its matching ")"
      std::size_t k = j + 1;
      // The depth counts open brackets, and `k` ends one past the matching ')'.
      int depth = 1;
      while (k < seq.size() && depth > 0) {
        if (seq[k] == '(') ++depth;
        if (seq[k] == ')') --depth;
        ++k;
      }
      // With a matching ')', as in "3(b)" (j = 1, k = 4), the body is "b". If the brackets never
      // close, the body runs to the end of the sequence.
      const std::string_view body = seq.substr(j + 1, (depth == 0 ? k - 1 : k) - (j + 1));
      if (body.size() > name_buffer) fail::stop("Sequence too long.");
      std::int64_t times = 0;
      for (char c : word) {
        // Once the count passes the bound, `charge` stops the run. A long string of digits
        // therefore stops before it can overflow.
        times = times * 10 + (c - '0');
        if (times > readr_max_names) charge(work, times);
      }
      for (std::int64_t r = 0; r < times; ++r) {
        // Each repetition is charged, so even an empty group such as "9()" counts towards the
        // bound.
        charge(work, 1);
        expand(t, body, work);
      }
      i = k;
      continue;
    }
    charge(work, 1);
    addsymbol(t, word);
    i = j;
  }
}

// The output is cut to 127 characters.
std::string cfmt(const char* format, long v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

// The search is linear, so category numbers follow the order in which names first appear, and a
// repeated name reuses its number.
void addsymbol(category_table& t, std::string_view name) {
  if (name.size() >= name_limit) fail::stop("readr_: name too long.");
  auto it = std::find(t.names.begin(), t.names.end(), name);
  if (it == t.names.end()) {
    // With 99 names already stored, a new one stops the run, so there are at most 99 categories.
    if (t.names.size() + 1 >= static_cast<std::size_t>(readr_maxcat)) fail::stop("readr_: too many cats.");
    t.names.emplace_back(name);
    it = t.names.end() - 1;
  }
  // names beyond the polygon count are counted, not stored
  if (t.assigned < t.npoly && static_cast<std::size_t>(t.assigned) < t.cats.size())
    t.cats[static_cast<std::size_t>(t.assigned)] = static_cast<std::int8_t>(it - t.names.begin() + 1);
  // Every name is counted, including those past `npoly`, which lets `readr` report an excess.
  ++t.assigned;
}

void expandseq(category_table& t, std::string_view seq) {
  // The bound applies to each call separately.
  std::int64_t work = 0;
  expand(t, seq, work);
}

void readr(std::span<float> rho, std::span<float> tau, int maxcat, std::vector<std::int8_t>& cats,
           std::int32_t npoly) {
  using textio::console;
  // Only a `maxcat` of 100 is accepted.
  if (maxcat != readr_maxcat) fail::stop("readr_: MAXCAT does not match.");
  // Both spans need at least 300 entries: 100 categories × 3 bands.
  std::fill_n(rho.begin(), 300, 0.0f);
  std::fill_n(tau.begin(), 300, 0.0f);
  std::ifstream in("ref.in", std::ios::binary);
  if (!in) fail::stop("cannot open \"ref.in\"");

  std::string line, seq;
  // A file with fewer than ten lines leaves `seq` empty, so no polygon is assigned.
  for (int n = 1; n <= 10 && std::getline(in, line); ++n) {
    if (line.size() > line_limit) line.resize(line_limit);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (n == 10) seq = line;
  }
  console("expanding " + seq);
  // A negative `npoly` counts as 0. `cats` is grown so that `addsymbol` can store one category per
  // polygon.
  if (cats.size() < static_cast<std::size_t>(std::max(npoly, 0)))
    cats.resize(static_cast<std::size_t>(npoly));
  category_table t{{}, cats, npoly, 0};
  expandseq(t, seq);
  console(cfmt("%ld values assigned", static_cast<long>(t.assigned)));
  if (t.assigned == npoly) {
    console(" *************");
    console("  EXACT MATCH  with number of polygons");
    console(" *************");
  } else if (t.assigned < npoly) {
    console(cfmt("Warning: %ld polygons were not assigned", static_cast<long>(npoly - t.assigned)));
    console("They will be considered to be " + (t.names.empty() ? std::string() : t.names[0]));
    // Polygons the sequence never reached get category 1, the first name.
    for (std::int64_t k = t.assigned; k < npoly; ++k) cats[static_cast<std::size_t>(k)] = 1;
  } else {
    console(cfmt("Warning: expanded length is greater by %ld", static_cast<long>(t.assigned - npoly)));
  }

  // categories with their three pairs, up to END
  std::string word;
  // Reading continues after the lines that `getline` consumed. It ends at END or at the end of the
  // file.
  while (in >> word && word != "END") {
    const auto it = std::find(t.names.begin(), t.names.end(), word);
    if (it == t.names.end()) fail::stop("readr_: undefined symbol \"" + textio::escaped(word) + "\"");
    // `c` is the category number minus one.
    const std::size_t c = static_cast<std::size_t>(it - t.names.begin());
    float v[6] = {};
    for (float& x : v)
      if (!(in >> x)) fail::stop("readr_: values of \"" + textio::escaped(word) + "\" missing in \"ref.in\"");
    for (int b = 0; b < 3; ++b) {
      const float r = v[2 * b], s = v[2 * b + 1];
      // The values are stored even when this warning is given. The 1.00001 bound allows for
      // rounding.
      if (r + s > 1.00001f || r < 0.0f || s < 0.0f) console("Warning: bad rho or tau detected.");
      rho[c + 100 * b] = r;
      tau[c + 100 * b] = s;
    }
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s:\nR (%f, %f)\nG (%f, %f)\nB (%f, %f)", word.c_str(), v[0], v[1], v[2],
                  v[3], v[4], v[5]);
    std::istringstream lines(buf);
    for (std::string l; std::getline(lines, l);) console(l);
  }
}

}  // namespace legacy
