/*
 * Tests of the command-line reader: each case builds fresh switches and shared state through
 * parse, which sets the start values and then reads the words, and checks the fields that result.
 * The cases cover the start values, whole-word keyword matching, the mid rule, value keywords and
 * their fields, value words that are read again as keywords, and words that end the run. Ending
 * runs are caught by run_end_of: status 255 with a "? " message for an unreadable value, status 1
 * naming -size for a size that cannot make an image.
 */
#include "driver/cmdline.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "workdir.hpp"

namespace {

using testing_driver::run_end_of;

// parse_words writes into both the switches and the shared state, so a test needs both kept
// together.
struct parsed {
  driver::switches sw;
  state::sharedef s;
};

// start_values must come first because the words only change fields. An empty list therefore
// leaves exactly the start values.
std::unique_ptr<parsed> parse(std::vector<std::string> words) {
  auto p = std::make_unique<parsed>();
  driver::start_values(p->sw, p->s);
  driver::parse_words(words, p->sw, p->s);
  return p;
}

TEST(CommandLine, StartValues) {
  const auto p = parse({});
  const driver::switches& sw = p->sw;
  EXPECT_TRUE(sw.diffuse);
  EXPECT_FALSE(sw.loadb || sw.inf || sw.corrs || sw.hotspot || sw.single || sw.leafscene || sw.tohom ||
               sw.base || sw.emis || sw.case0 || sw.shd);
  EXPECT_EQ(sw.infsize, 200);
  EXPECT_EQ(sw.fsza, -1.0f);
  EXPECT_EQ(p->s.mxpic, 5000);
  EXPECT_EQ(p->s.mypic, 5000);
  EXPECT_EQ(p->s.ndir, 0);
  // The view file is a 40-character field padded with blanks: the 13-character default plus 27
  // blanks.
  EXPECT_EQ(p->s.viewfile, "viewbidir.dat" + std::string(27, ' '));
  EXPECT_FALSE(p->s.dospec || p->s.usegap || p->s.mustgap || p->s.busemid);
}

TEST(CommandLine, EachKeywordSetsItsSwitch) {
  struct row {
    const char* word;
    bool (*check)(const parsed&);
  };
  // Each word is parsed alone from the start values. The gap and gapall checks therefore show that
  // each word leaves the other's flag false.
  const row rows[] = {
      {"spec", [](const parsed& p) { return !p.sw.diffuse && p.s.dospec; }},
      {"bidir", [](const parsed& p) { return p.sw.loadb; }},
      {"inf", [](const parsed& p) { return p.sw.inf; }},
      {"anis", [](const parsed& p) { return p.sw.corrs; }},
      {"hs", [](const parsed& p) { return p.sw.hotspot; }},
      {"sgl", [](const parsed& p) { return p.sw.single; }},
      {"single", [](const parsed& p) { return p.sw.single; }},
      {"leafs", [](const parsed& p) { return p.sw.leafscene; }},
      {"HOM", [](const parsed& p) { return p.sw.tohom; }},
      {"hom", [](const parsed& p) { return p.sw.tohom; }},
      {"comp", [](const parsed& p) { return p.sw.base; }},
      {"base", [](const parsed& p) { return p.sw.base; }},
      {"gap", [](const parsed& p) { return p.s.usegap && !p.s.mustgap; }},
      {"gapall", [](const parsed& p) { return p.s.mustgap && !p.s.usegap; }},
      {"emis", [](const parsed& p) { return p.sw.emis; }},
      {"case0", [](const parsed& p) { return p.sw.case0; }},
      {"shd", [](const parsed& p) { return p.sw.shd; }},
  };
  for (const row& r : rows) {
    const auto p = parse({r.word});
    EXPECT_TRUE(r.check(*p)) << r.word;
  }
}

TEST(CommandLine, MatchingIsWholeWordAndCaseSensitive) {
  // Each word is followed by "800", so any word wrongly taken as -size would move mxpic away from
  // 5000.
  for (const char* w : {"Spec", "specs", "spec2", " spec", "Inf", "BIDIR", "-Size", "lim", "light", "gapal", ""}) {
    const auto p = parse({w, "800"});
    EXPECT_TRUE(p->sw.diffuse) << w;
    EXPECT_FALSE(p->sw.loadb || p->sw.inf || p->s.usegap || p->s.mustgap) << w;
    EXPECT_EQ(p->s.mxpic, 5000) << w;
  }
  // a trailing blank is padding, so the word still matches
  EXPECT_TRUE(parse({"inf  "})->sw.inf);
  // words are cut to 70 characters before they are compared
  EXPECT_FALSE(parse({std::string(70, 'x') + "spec"})->s.dospec);
}

TEST(CommandLine, MidRuleLooksAtCharactersTwoToFourThenOneToThree) {
  // "middle" holds mid in characters 1 to 3 and "xmidy" holds it in characters 2 to 4; either
  // window is enough.
  for (const char* w : {"mid", "amid", "middle", "xmidy", "mid5"}) EXPECT_TRUE(parse({w})->s.busemid) << w;
  // "xxmid" puts mid in characters 3 to 5, outside both windows, and "Mid" fails because matching
  // is case-sensitive.
  for (const char* w : {"Mid", "xxmid", "mi", "m id"}) EXPECT_FALSE(parse({w})->s.busemid) << w;
}

TEST(CommandLine, ValueKeywords) {
  auto p = parse({"-size", "800"});
  EXPECT_EQ(p->s.mxpic, 800);
  EXPECT_EQ(p->s.mypic, 800);
  p = parse({"-para", "7", "-infsize", "  12", "-sza", "30.5"});
  EXPECT_EQ(p->s.ndir, 7);
  EXPECT_EQ(p->sw.infsize, 12);
  EXPECT_EQ(p->sw.fsza, 30.5f);
  // (i6): only the first six characters count, blanks are ignored
  EXPECT_EQ(parse({"-para", "1234567"})->s.ndir, 123456);
  EXPECT_EQ(parse({"-para", "-5"})->s.ndir, -5);
  // a value keyword as the last word reads a blank word: 0
  EXPECT_EQ(parse({"-para"})->s.ndir, 0);
  EXPECT_EQ(parse({"-infsize"})->sw.infsize, 0);
  // the name of the view file ends at a blank, comma or slash; 40 characters kept
  EXPECT_EQ(parse({"-file", "views.dat"})->s.viewfile, "views.dat" + std::string(31, ' '));
  // The name stops at the comma: "a" plus 39 blanks makes the 40 characters.
  EXPECT_EQ(parse({"-file", "a,b"})->s.viewfile, "a" + std::string(39, ' '));
  EXPECT_EQ(parse({"-file", "dir/v.dat"})->s.viewfile, "dir" + std::string(37, ' '));
  EXPECT_EQ(parse({"-file", std::string(45, 'v')})->s.viewfile, std::string(40, 'v'));
}

TEST(CommandLine, ValueWordIsExaminedAgainAsAWord) {
  // "-file spec": spec names the view file and then selects the solar-direct mode
  auto p = parse({"-file", "spec"});
  EXPECT_EQ(p->s.viewfile, "spec" + std::string(36, ' '));
  EXPECT_TRUE(p->s.dospec);
  EXPECT_FALSE(p->sw.diffuse);
  // a view file named like a value keyword: the keyword then takes the next word
  p = parse({"-file", "-size", "640"});
  EXPECT_EQ(p->s.mxpic, 640);
  EXPECT_EQ(p->s.viewfile, "-size" + std::string(35, ' '));
}

TEST(CommandLine, UnreadableValuesAreInputFailures) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-size", "8x0"}, {"-para", "1.5"}, {"-infsize", "-"}, {"-sza", "abc"},
        {"-sza"}, {"-file"}, {"-para", "-size", "800"}}) {
    const fail::run_end e = run_end_of([&] { parse(words); });
    EXPECT_EQ(e.status, 255) << words[0];
    EXPECT_EQ(e.message.rfind("? ", 0), 0u) << e.message;
  }
}

TEST(CommandLine, SizesThatCannotMakeAnImageAreRefused) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-size", "0"}, {"-size", "-800"}, {"-size"}, {"-size", "23170"}, {"-size", "999999"}}) {
    const fail::run_end e = run_end_of([&] { parse(words); });
    EXPECT_EQ(e.status, 1) << words.back();
    EXPECT_NE(e.message.find("-size"), std::string::npos) << e.message;
  }
  EXPECT_EQ(parse({"-size", "23169"})->s.mxpic, 23169);
  EXPECT_EQ(parse({"-size", "1"})->s.mxpic, 1);
  // a later "-size" replaces an earlier one before the check
  EXPECT_EQ(parse({"-size", "0", "-size", "64"})->s.mxpic, 64);
}

}  // namespace
