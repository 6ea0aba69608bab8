// scanopy's command line: banner, help, words and the mode report.

#include "scanopy/command_line.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "foundation/usage.hpp"

namespace scanopy {

namespace {

using textio::say;

// Word i (1-based) as the command line reads it, blanks before and after it
// aside; a word past the last one reads as empty.
std::string_view fetch(std::span<const std::string> words, std::size_t i) {
  return i >= 1 && i <= words.size() ? usage::bare(words[i - 1]) : std::string_view();
}

// Fixed format (i6): an integer in the first 6 characters. A value (blanks
// before and after it aside) longer than 6 characters stops the run: read
// from 6 of them, "0000300" would be 30, and "-para 00000012" would compute
// every direction. The field holds one value: "1 2", which the format reads
// as 12, stops too, and so does a blank field, which the format reads as 0
// ("-para" as the last word would compute every direction).
std::int32_t read_i6(std::string_view word, std::string_view keyword) {
  const std::string_view value = usage::bare(word);
  if (value.size() > 6)
    fail::stop("the value word \"" + textio::escaped(textio::trim_right(word)) + "\" of " +
               std::string(keyword) + " is longer than 6 characters");
  return usage::one_whole_number(keyword, value);
}

// The view file of "-file": the value word, blanks before and after it aside,
// names a file of the working directory, and the reflectance product is
// named from it. It must be what the free-format read of a name takes whole
// (no blank, comma, slash, quote or repeat count in it), of 1 to 40
// characters, without a backslash and not "." or "..": the read would keep
// "sub" of "sub/v.dat" and 40 characters of a longer name, and open another
// file than the one named.
std::string view_file_word(std::string_view word) {
  const std::string_view name = usage::bare(word);
  std::string read;
  if (!name.empty() && name.size() <= max_view_file) {
    textio::reader rd("command line", std::string(name));
    rd.read().name(read, name.size());
  }
  if (name.empty() || read != name || name == "." || name == ".." ||
      name.find('\\') != std::string_view::npos)
    fail::stop("the value word \"" + textio::escaped(textio::trim_right(word)) +
               "\" of -file is not a plain file name: name a file in the working directory, in 1 to " +
               std::to_string(max_view_file) +
               " characters without blank, comma, slash, backslash or quote "
               "(not . or ..)");
  return std::string(name);
}

// The "mid" rule: characters 2 to 4, or else 1 to 3, of the word are "mid";
// a word with a blank inside is none of its words.
bool mid_rule(std::string_view w) {
  if (w.find_first_of(" \t") != std::string_view::npos) return false;
  return (w.size() >= 4 && w.substr(1, 3) == "mid") || w.substr(0, 3) == "mid";
}

}  // namespace

void start_values(switches& sw, state::sharedef& s) {
  sw = switches{};
  state::set_start_values(s);
}

void banner() {
  const std::string rule(46, '=');
  say(rule);
  say("   Welcome to use VORAN3 ");
  say("   scanopy.exe, 2018.4.14");
  say(rule);
}

namespace {

// The help text: the 25 lines every run without words has printed, then one
// line for each word they do not describe.
constexpr std::string_view help_lines[] = {
    "================ HELP ==============",
    "You must provide command line parameters to run it",
    "The usage is as follows:",
    " spec: means calculate solar direct radiation",
    " inf:  means using infinite method",
    " -infsize 10: means only replicate 10 times",
    " bidir:means calculate BRF",
    " leafs:means create 3D leaf scens from porous scene",
    " base:means create a true layer from porous objects",
    " hom:means create HOM scenes from HET scenes",
    " comp:means create view fractions of porous objects",
    " gap:create sub-pixel porous object if possible",
    " gapall:must create sub-pixel porous object for all",
    " -size 2000:means resolutin,default 5000",
    " ",
    "Examples:",
    ">> scanopy.exe inf  (infinite case)",
    ">> scanopy.exe lim  (finite case)",
    ">> scanopy.exe inf spec (infinite specular case)",
    ">> scanopy.exe inf bidir (infinite BRF case)",
    ">> scanopy.exe inf bidir gap (run gap,balance-faster)",
    ">> scanopy.exe inf bidir gapall (must go gap,fastest)",
    ">> scanopy.exe bidir comp (preBRF.porous_components)",
    ">> scanopy.exe leafs (create ZAV scene from VORAN)",
    ">> scanopy.exe inf bidir -infsize 5 -size 3000",
    " emis:means calculate thermal emission (emis.dat), then stop",
    " single:means single-scattering BRF products (from selfflux.dat)",
    " sgl:the same as single",
    " anis:means non-lambertian soil in BRF (soil.brf, spara.in)",
    " hs:prints the hotspot line only; no effect on the directions",
    " case0:means the view factor run writes no fd.dat",
    " HOM:the same as hom",
    " -file viewbidir.dat:means view angles from this file (the default)",
    " -para 7:means compute direction 7 only (not with inf)",
    " -sza 30:means sun zenith 30 (0 to below 90), azimuth 0, instead of ref.in",
    " mid:means BRF sums only near the scene centre (also amid, middle..)",
    " shd:accepted, no effect",
    " lim:accepted, no effect",
    " light:accepted, no effect",
    " Inf:accepted, no effect (infinite case is inf)",
    " BIDIR:accepted, no effect (BRF is bidir)",
    " -Size:accepted, no effect (resolution is -size)",
    " -h:means print this help and stop",
    " --help:the same as -h",
    usage::threads_line,
};

// Words that no keyword sets but the command line accepts without effect.
constexpr std::string_view inert_words[] = {"lim", "light", "Inf", "BIDIR", "-Size"};

}  // namespace

void help() {
  for (const std::string_view l : help_lines) say(l);
}

std::vector<std::string> bare_words(std::span<const std::string> words) {
  std::vector<std::string> bare;
  for (const std::string& w : words) bare.emplace_back(usage::bare(w));
  return bare;
}

void parse_words(std::span<const std::string> words, switches& sw, state::sharedef& s) {
  say("  >>parsing command line");
  const std::size_t n = words.size();
  // words that a rule of the command line has read (1-based; one spare past the end)
  std::vector<bool> read(n + 2, false);
  for (std::size_t i = 1; i <= n; ++i) {
    std::string_view arg = fetch(words, i);
    std::size_t at = i;  // the word arg holds
    // Every entry is tried for every word, in table order. A value keyword
    // replaces arg by the word after it, so the entries below it are tried
    // against the value word, and the next pass examines that word again as
    // an ordinary word; runs rely on it ("-file spec" is a solar-direct run).
    // Words are compared whole: none is cut short.
    auto is = [&](std::string_view keyword) {
      const bool match = arg == keyword;
      if (match) read[at] = true;
      return match;
    };
    // the value word: arg holds it for the comparisons that follow; its
    // value is read from the word as given
    auto value_word = [&] {
      at = i + 1;
      read[at] = true;
      arg = fetch(words, at);
      return at <= n ? std::string_view(words[at - 1]) : std::string_view();
    };
    for (const std::string_view w : inert_words) is(w);
    is("-h");
    is("--help");
    if (is("spec")) {
      sw.diffuse = false;
      s.dospec = true;
    }
    if (is("bidir")) sw.loadb = true;
    if (is("inf")) sw.inf = true;
    if (is("anis")) sw.corrs = true;
    if (is("hs")) sw.hotspot = true;
    if (is("sgl") || is("single")) sw.single = true;
    if (is("leafs")) sw.leafscene = true;
    if (is("HOM") || is("hom")) sw.tohom = true;
    if (is("comp") || is("base")) sw.base = true;
    if (is("gap")) s.usegap = true;
    if (is("gapall")) s.mustgap = true;
    if (is("emis")) sw.emis = true;
    if (is("case0")) sw.case0 = true;
    if (is("shd")) sw.shd = true;
    if (mid_rule(arg)) {
      s.busemid = true;
      read[at] = true;
    }
    if (is("-para")) {
      s.ndir = read_i6(value_word(), "-para");
    }
    if (is("-infsize")) {
      sw.infsize = read_i6(value_word(), "-infsize");
    }
    if (is("-size")) {
      s.mxpic = read_i6(value_word(), "-size");
      s.mypic = s.mxpic;
    }
    if (is("-sza")) {
      sw.fsza = usage::sun_zenith_word(value_word());
      sw.sza = true;
    }
    if (is("-file")) {
      const std::string name = view_file_word(value_word());
      s.viewfile = textio::padded(name, max_view_file);
      textio::console(textio::list() << "    >>View angles are in:" << name);
    }
  }
  // a word that no rule reads is a typo: nothing has been read or written yet
  for (std::size_t i = 1; i <= n; ++i)
    if (!read[i]) usage::unknown_word(words[i - 1], help_lines);
  // The images are cleared by byte counts held in 32 bits: (size + 1)^2
  // 4-byte pixels must stay below 2^31 bytes.
  if (s.mxpic < 1 || s.mxpic > max_size)
    fail::stop("-size " + std::to_string(s.mxpic) + " cannot make an image: the resolution must lie in 1 to " +
               std::to_string(max_size));
  // below 1 the infinite scene would have no replica: the view factors of the tile alone
  if (sw.infsize < 1)
    fail::stop("-infsize " + std::to_string(sw.infsize) +
               " is too small: the infinite scene is replicated 1 or more tile widths each way");
}

void mode_report(const switches& sw, const state::sharedef& s) {
  // the line of the run that runs, in the order the run sequence tests the words
  std::string_view line = "   >>start to run the diffuse and view factor code";
  if (sw.emis)
    line = "   >>start to run the TIR emission code ";
  else if (sw.base || sw.leafscene)
    ;  // the base tables and the leaf scene: the line they print alone
  else if (sw.loadb)
    line = "   >>start to run the BRDF code ";
  else if (s.dospec)
    line = "   >>start to run the solar direct light code ";
  say(line);
  if (sw.corrs) say("    >>non-lambertian soil is ON");
  if (sw.hotspot) say("will add 13 (9) angles in zen (azi) near hotspot");
  if (sw.inf) say("    >>Infinite canopy is ON");
  say(std::string(42, '-'));
  if (s.mxpic < 1024)
    textio::console(textio::list() << "    >>use LOW RESOLUTION" << s.mxpic);
  else
    textio::console(textio::list() << "    >>use HIGH RESOLUTION" << s.mxpic);
  if (sw.sza) textio::console(textio::list() << "    >>SZA=" << sw.fsza);
}

}  // namespace scanopy
