// Help words, usage texts and the stop for an unknown command-line word.

#include "foundation/usage.hpp"

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace usage {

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
  if (asks_help(words)) {
    print(lines);
    fail::end_quietly();
  }
  for (std::size_t i = 0; i < words.size(); ++i)
    if (!read(i)) unknown_word(words[i], lines);
}

}  // namespace usage
