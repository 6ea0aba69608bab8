// Command-line words of the three programs: the help words, the usage text
// and the stop for a word that no rule of a program's command line reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace usage {

// The resolution of a scanopy run without "-size" (pictures of 5000 x 5000
// pixels), also the resolution a stop names for a run recorded without it.
inline constexpr std::int32_t default_size = 5000;

// The help line of the three programs on their thread count.
inline constexpr std::string_view threads_line =
    " CANOPY_THREADS=4 (environment):means run on 4 threads (default: the CPUs this process may use; "
    "1 gives the reference results, every thread count the same files)";

// True when a word is "-h" or "--help": the program prints its usage text
// and ends normally instead of running.
bool asks_help(std::span<const std::string> words);

// Prints the usage text, one free-format line per entry.
void print(std::span<const std::string_view> lines);

// Prints the usage text, then stops the run (exit status 1) naming word as
// one that the command line does not know.
[[noreturn]] void unknown_word(std::string_view word, std::span<const std::string_view> lines);

// The check of a program whose words need no other parsing first: the usage
// text and a normal end when a word asks for help, else the stop of
// unknown_word for the first word i for which read(i) is false.
void check_words(std::span<const std::string> words, std::span<const std::string_view> lines,
                 const std::function<bool(std::size_t)>& read);

// A word without the blanks (and tabs) before and after it: they are no part
// of a word on the command line, nor of the value a value word holds.
std::string_view bare(std::string_view word);

// A value word holds exactly one value: the word, blanks before and after it
// aside, is one number and nothing else ("30,5", "30/5", "3 0", "30x" and
// "2*30" are not, though a free-format read would take a first value from
// each). Otherwise the run stops (status 1) naming the keyword and the word:
//   the value word "30,5" of -sza is not one number: write one value alone, with a point for decimals
//   and no blank, comma or slash
float one_number(std::string_view keyword, std::string_view word);
// The same for a whole number, a sign and digits ("1 2" is not 12):
//   the value word "1 2" of -para is not one whole number: write its digits alone, with no blank or
//   other character among them
std::int32_t one_whole_number(std::string_view keyword, std::string_view word);

// The sun zenith (degrees) of "-sza <word>", in scanopy and fluxeq alike: one
// number (one_number), any value given is used, "-0" is zenith 0. A value
// outside 0 to below 90 as written, or one that single precision rounds to
// 90 ("89.9999999"), stops the run naming the word as given:
//   -sza 89.9999999: the sun zenith 89.9999999 is out of range (0 to below 90 degrees): the runs compute
//   in single precision, where it is 90; write 89.99999 or less
float sun_zenith_word(std::string_view word);

}  // namespace usage
