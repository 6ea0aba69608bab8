// Command-line words of the three programs: the help words, the usage text
// and the stop for a word that no rule of a program's command line reads.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace usage {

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

}  // namespace usage
