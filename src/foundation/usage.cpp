// Help words, usage texts and the stop for an unknown command-line word.

#include "foundation/usage.hpp"

#include <cmath>
#include <limits>

#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace usage {

namespace {

// The word is quoted with trailing blanks cut but leading ones kept, and escaped so that control
// bytes show as \xhh, giving for example: the value word "30,5" of -sza is not one number: write
// one value alone, ...
[[noreturn]] void not_one_value(std::string_view keyword, std::string_view word, std::string_view what,
                                std::string_view remedy) {
  fail::stop("the value word \"" + textio::escaped(textio::trim_right(word)) + "\" of " +
             std::string(keyword) + " is not " + std::string(what) + ": " + std::string(remedy));
}

}  // namespace

std::string_view bare(std::string_view word) {
  // A word of blanks and tabs alone has no first character and becomes an empty view, which no
  // token reader accepts.
  const std::size_t first = word.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // For " 30\t", first is 1 and the last non-blank is 2, so the length is 2 and the result is
  // "30".
  return word.substr(first, word.find_last_not_of(" \t") - first + 1);
}

bool asks_help(std::span<const std::string> words) {
  for (const std::string& w : words)
    if (w == "-h" || w == "--help") return true;
  return false;
}

void print(std::span<const std::string_view> lines) {
  for (const std::string_view l : lines) textio::say(l);
}

void unknown_word(std::string_view word, std::span<const std::string_view> lines) {
  print(lines);
  fail::stop("unknown word \"" + textio::escaped(word) +
             "\" on the command line (the words it knows are listed above)");
}

void check_words(std::span<const std::string> words, std::span<const std::string_view> lines,
                 const std::function<bool(std::size_t)>& read) {
  // Help is looked for in every word before any word is read, so "-h" wins even after a word that
  // would otherwise stop the run as unknown.
  if (asks_help(words)) {
    print(lines);
    fail::end_quietly();
  }
  // The words are read in order, and the first one the program's rule rejects stops the run with
  // the usage text printed above the message.
  for (std::size_t i = 0; i < words.size(); ++i)
    if (!read(i)) unknown_word(words[i], lines);
}

float one_number(std::string_view keyword, std::string_view word) {
  float v = 0.0f;
  if (!textio::real_token(bare(word), v))
    not_one_value(keyword, word, "one number",
                  "write one value alone, with a point for decimals and no blank, comma or slash");
  return v;
}

std::int32_t one_whole_number(std::string_view keyword, std::string_view word) {
  std::int64_t v = 0;
  // integer_token reads into 64 bits, so "3000000000" reads but lies beyond the 32-bit range and
  // stops with the same message as a malformed word.
  if (!textio::integer_token(bare(word), v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    not_one_value(keyword, word, "one whole number",
                  "write its digits alone, with no blank or other character among them");
  return static_cast<std::int32_t>(v);
}

float sun_zenith_word(std::string_view word) {
  float zen = one_number("-sza", word);
  // -0.0f compares equal to 0.0f, so this assignment replaces a negative zero with a positive one
  // and the zenith prints as 0.
  if (zen == 0.0f) zen = 0.0f;  // "-0" is zenith 0 too, and told so
  // Any value given is the sun's zenith: one on or below the horizon stops,
  // judged and named as written ("-0.0001", not the -1e-04 it prints as).
  double written = zen;
  // The token is read again in double precision, and its result is not checked because one_number
  // already accepted it. "-0.0001" gives written -0.0001, which is below 0 and stops the run
  // naming the word as typed.
  textio::real_token(bare(word), written);
  const std::string given = textio::escaped(bare(word));
  if (!(written >= 0.0 && written < 90.0)) inrange::sun_zenith_out_of_range("-sza " + given, given);
  // a value just below 90 that single precision rounds to the horizon
  if (!(zen < 90.0f))
    inrange::sun_zenith_out_of_range("-sza " + given, given,
                                     ": the runs compute in single precision, where it is 90; write " +
                                         textio::shortest(std::nextafter(90.0f, 0.0f)) + " or less");
  // "89.9999999" is below 90 as a double and passes the first test, but it rounds to 90.0f and
  // stops at the second. nextafter(90, 0) is the largest float below 90.
  return zen;
}

}  // namespace usage
