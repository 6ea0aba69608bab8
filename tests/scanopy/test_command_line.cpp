#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scanopy/command_line.hpp"
#include "scene/workdir.hpp"

namespace {

using testing_scene::run_end_of;

struct parsed {
  scanopy::switches sw;
  state::sharedef s;
};

std::unique_ptr<parsed> parse(std::vector<std::string> words) {
  auto p = std::make_unique<parsed>();
  scanopy::start_values(p->sw, p->s);
  scanopy::parse_words(words, p->sw, p->s);
  return p;
}

TEST(CommandLine, StartValues) {
  const auto p = parse({});
  const scanopy::switches& sw = p->sw;
  EXPECT_TRUE(sw.diffuse);
  EXPECT_FALSE(sw.loadb || sw.inf || sw.corrs || sw.hotspot || sw.single || sw.leafscene || sw.tohom ||
               sw.base || sw.emis || sw.case0 || sw.shd);
  EXPECT_EQ(sw.infsize, 200);
  EXPECT_EQ(sw.fsza, -1.0f);
  EXPECT_EQ(p->s.mxpic, 5000);
  EXPECT_EQ(p->s.mypic, 5000);
  EXPECT_EQ(p->s.ndir, 0);
  EXPECT_EQ(p->s.viewfile, "viewbidir.dat" + std::string(27, ' '));
  EXPECT_FALSE(p->s.dospec || p->s.usegap || p->s.mustgap || p->s.busemid);
}

TEST(CommandLine, EachKeywordSetsItsSwitch) {
  struct row {
    const char* word;
    bool (*check)(const parsed&);
  };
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
  // words accepted without effect
  for (const char* w : {"Inf", "BIDIR", "-Size", "lim", "light"}) {
    const auto p = parse({w});
    EXPECT_TRUE(p->sw.diffuse) << w;
    EXPECT_FALSE(p->sw.loadb || p->sw.inf || p->s.usegap || p->s.mustgap) << w;
    EXPECT_EQ(p->s.mxpic, 5000) << w;
  }
}

// Blanks before and after a word are no part of it, as for value words; a
// word is compared whole, never cut short, so a word with a blank inside or
// characters after a keyword is no keyword (an unknown word, which stops).
TEST(CommandLine, BlanksAroundAWordAndLongWords) {
  const std::string blanks65(65, ' ');
  const struct {
    std::string word;
    bool (*check)(const parsed&);  // nullptr: the word stops the run as unknown
  } cases[] = {
      {"inf  ", [](const parsed& p) { return p.sw.inf; }},
      {" spec", [](const parsed& p) { return p.s.dospec && !p.sw.diffuse; }},
      {"spec ", [](const parsed& p) { return p.s.dospec && !p.sw.diffuse; }},
      {"\tbidir\t", [](const parsed& p) { return p.sw.loadb; }},
      {"  mid ", [](const parsed& p) { return p.s.busemid; }},
      {" amid", [](const parsed& p) { return p.s.busemid; }},
      {"bidir" + blanks65 + "garbage", nullptr},
      {"bidir" + std::string(200, 'x'), nullptr},
      {std::string(70, 'x') + "spec", nullptr},
      {"sp ec", nullptr},
      {"amid x", nullptr},
      {"mid dle", nullptr},
      {"   ", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.word + "\"");
    std::unique_ptr<parsed> p;
    testing::internal::CaptureStdout();
    const fail::run_end e = run_end_of([&] { p = parse({c.word}); });
    testing::internal::GetCapturedStdout();
    if (c.check) {
      ASSERT_EQ(e.message, "returned");
      EXPECT_TRUE(c.check(*p));
    } else {
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.message,
                "unknown word \"" + c.word + "\" on the command line (the words it knows are listed above)");
    }
  }
  // the words a run records are those read: without the blanks around them
  EXPECT_EQ(scanopy::bare_words(std::vector<std::string>{" inf", "-sza", " 30 ", "sp ec", "\tbidir"}),
            (std::vector<std::string>{"inf", "-sza", "30", "sp ec", "bidir"}));
}

// A word that no rule reads stops the run before anything is read, naming
// the word after the help text. The word after "-Size" (a word without
// effect, not the value keyword "-size") is such a word.
TEST(CommandLine, UnknownWordsStopTheRun) {
  const struct {
    std::vector<std::string> words;
    std::string named;
  } cases[] = {
      {{"inf", "sepc"}, "sepc"},
      {{"Spec"}, "Spec"},
      {{"specs"}, "specs"},
      {{"spec2"}, "spec2"},
      {{"sp ec"}, "sp ec"},
      {{"gapal"}, "gapal"},
      {{""}, ""},
      {{"-Size", "800"}, "800"},
      {{"-size", "800", "900"}, "900"},
      {{"inf", "--hlep"}, "--hlep"},
  };
  for (const auto& c : cases) {
    auto p = std::make_unique<parsed>();
    scanopy::start_values(p->sw, p->s);
    testing::internal::CaptureStdout();
    const fail::run_end e = run_end_of([&] { scanopy::parse_words(c.words, p->sw, p->s); });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.status, 1) << c.named;
    EXPECT_EQ(e.message,
              "unknown word \"" + c.named + "\" on the command line (the words it knows are listed above)");
    EXPECT_NE(out.find(" You must provide command line parameters to run it\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  --help:the same as -h\n"), std::string::npos) << out;
  }
  // every word of these runs is read by some rule: value words, value words
  // read again as words, the "mid" rule, the help words
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-file", "spec", "-size", "64"},
        {"-para", "3", "-sza", "30", "-infsize", "5"},
        {"xmidy", "amid", "hs", "anis", "sgl", "single", "case0", "shd", "HOM", "comp", "gapall", "emis"},
        {"-h"},
        {"--help"},
        {"-file", "-h"}}) {
    testing::internal::CaptureStdout();
    const fail::run_end e = run_end_of([&] { parse(words); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.message, "returned") << words[0];
  }
}

// The help text keeps its 25 lines as they stood and then gives every word
// a line of its own.
TEST(CommandLine, HelpListsEveryWord) {
  testing::internal::CaptureStdout();
  scanopy::help();
  const std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  for (std::size_t a = 0, b; (b = out.find('\n', a)) != std::string::npos; a = b + 1)
    lines.push_back(out.substr(a, b - a));
  ASSERT_GT(lines.size(), 25u);
  EXPECT_EQ(lines[0], " ================ HELP ==============");
  EXPECT_EQ(lines[24], " >> scanopy.exe inf bidir -infsize 5 -size 3000");
  for (const char* w :
       {"spec",  "inf",  "-infsize", "bidir", "leafs", "base", "hom",   "comp",  "gap",   "gapall",
        "-size", "emis", "single",   "sgl",   "anis",  "hs",   "case0", "HOM",   "-file", "-para",
        "-sza",  "mid",  "shd",      "lim",   "light", "Inf",  "BIDIR", "-Size", "-h",    "--help"}) {
    int found = 0;
    for (const std::string& l : lines)
      if (l.rfind("  " + std::string(w) + ":", 0) == 0 || l.rfind("  " + std::string(w) + " ", 0) == 0)
        ++found;
    EXPECT_EQ(found, 1) << w;
  }
}

TEST(CommandLine, MidRuleLooksAtCharactersTwoToFourThenOneToThree) {
  for (const char* w : {"mid", "amid", "middle", "xmidy", "mid5"}) EXPECT_TRUE(parse({w})->s.busemid) << w;
  // words the rule does not read are unknown words
  testing::internal::CaptureStdout();
  for (const char* w : {"Mid", "xxmid", "mi", "m id"})
    EXPECT_EQ(run_end_of([&] { parse({w}); }).status, 1) << w;
  testing::internal::GetCapturedStdout();
}

TEST(CommandLine, ValueKeywords) {
  auto p = parse({"-size", "800"});
  EXPECT_EQ(p->s.mxpic, 800);
  EXPECT_EQ(p->s.mypic, 800);
  p = parse({"-para", "7", "-infsize", "  12", "-sza", "30.5"});
  EXPECT_EQ(p->s.ndir, 7);
  EXPECT_EQ(p->sw.infsize, 12);
  EXPECT_EQ(p->sw.fsza, 30.5f);
  // (i6): the value lies in the first six characters, blanks are ignored
  EXPECT_EQ(parse({"-para", "123456"})->s.ndir, 123456);
  EXPECT_EQ(parse({"-para", "-5"})->s.ndir, -5);
  EXPECT_EQ(parse({"-file", "views.dat"})->s.viewfile, "views.dat" + std::string(31, ' '));
}

// The name after "-file" names a file of the working directory, and the
// reflectance product is named from it: a name that the free-format read
// would not take whole (a path, a comma, a blank, a quote, a repeat count),
// one longer than 40 characters, a backslash, "." or "..", and no name at
// all stop the run naming the word, instead of opening another file.
TEST(CommandLine, ViewFileIsAPlainNameOfAtMost40Characters) {
  const std::string rule =
      "\" of -file is not a plain file name: name a file in the working directory, in 1 to 40 characters "
      "without blank, comma, slash, backslash or quote (not . or ..)";
  const struct {
    std::vector<std::string> words;
    std::string name;  // the view file read; empty: the run stops naming the word
  } cases[] = {
      {{"-file", "views.dat"}, "views.dat"},
      {{"-file", " views.dat "}, "views.dat"},
      {{"-file", std::string(40, 'v')}, std::string(40, 'v')},
      {{"-file", "view-1_b.dat"}, "view-1_b.dat"},
      {{"-file", ".views"}, ".views"},
      {{"-file", "/abs/path/one.dat"}, ""},
      {{"-file", "sub/v.dat"}, ""},
      {{"-file", "v.dat/"}, ""},
      {{"-file", ".."}, ""},
      {{"-file", "."}, ""},
      {{"-file", "..\\v.dat"}, ""},
      {{"-file", "a,b"}, ""},
      {{"-file", "a b"}, ""},
      {{"-file", "'v.dat'"}, ""},
      {{"-file", "2*v.dat"}, ""},
      {{"-file", std::string(41, 'v')}, ""},
      {{"-file", ""}, ""},
      {{"-file"}, ""},
  };
  for (const auto& c : cases) {
    const std::string word = c.words.size() > 1 ? c.words[1] : "";
    SCOPED_TRACE("\"" + word + "\"");
    std::unique_ptr<parsed> p;
    testing::internal::CaptureStdout();
    const fail::run_end e = run_end_of([&] { p = parse(c.words); });
    const std::string out = testing::internal::GetCapturedStdout();
    if (!c.name.empty()) {
      ASSERT_EQ(e.message, "returned");
      EXPECT_EQ(p->s.viewfile, c.name + std::string(40 - c.name.size(), ' '));
      EXPECT_NE(out.find("     >>View angles are in:" + c.name + "\n"), std::string::npos) << out;
      continue;
    }
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "the value word \"" + word + rule);
  }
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

// A value word of "-para", "-infsize" or "-size" is read from its first six
// characters: a longer one (trailing blanks aside) stops the run, naming the
// keyword and the word, instead of losing its last characters ("0000300"
// would be 30, "00000012" no direction at all). Words that fit read as
// before, blanks before and after the value ignored.
TEST(CommandLine, IntegerValueWordsLongerThanSixCharactersStop) {
  const struct {
    std::vector<std::string> words;
    std::string err;  // empty: the run goes on
    std::int32_t value;
  } cases[] = {
      {{"-size", "0000300"}, "the value word \"0000300\" of -size is longer than 6 characters", 0},
      {{"-para", "00000012"}, "the value word \"00000012\" of -para is longer than 6 characters", 0},
      {{"-infsize", "12345678"}, "the value word \"12345678\" of -infsize is longer than 6 characters", 0},
      {{"-size", "1 2 3 4"}, "the value word \"1 2 3 4\" of -size is longer than 6 characters", 0},
      {{"-para", "7" + std::string(70, ' ') + "1"},
       "the value word \"7" + std::string(70, ' ') + "1\" of -para is longer than 6 characters",
       0},
      {{"-size", "000300"}, "", 300},
      {{"-size", "300   "}, "", 300},
      {{"-size", "  300"}, "", 300},
      // blanks before and after the value are no part of it
      {{"-para", " 123456"}, "", 123456},
      {{"-para", "\t123456   "}, "", 123456},
      {{"-para", "-99999"}, "", -99999},
      {{"-infsize", "  12"}, "", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[1]);
    std::unique_ptr<parsed> p;
    const fail::run_end e = run_end_of([&] { p = parse(c.words); });
    if (c.err.empty()) {
      ASSERT_EQ(e.message, "returned");
      const std::string& key = c.words[0];
      EXPECT_EQ(key == "-size" ? p->s.mxpic : key == "-para" ? p->s.ndir : p->sw.infsize, c.value);
      continue;
    }
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, c.err);
  }
}

// "-sza" gives the sun zenith for every value given, 0 included (azimuth 0
// then); a sun on or below the horizon stops the run before any file is
// read, naming the word as written, also where single precision rounds it
// to the horizon or to zero. Without "-sza" the run takes the sun of "ref.in".
TEST(CommandLine, SunZenithWordIsUsedWhenGivenAndMustLieInTheSky) {
  EXPECT_FALSE(parse({})->sw.sza);
  const std::string rounded =
      " is out of range (0 to below 90 degrees): the runs compute in single precision, where it is 90; "
      "write 89.99999 or less";
  const struct {
    const char* value;
    float zen;  // the zenith taken, when err is empty
    std::string err;
  } cases[] = {
      {"0", 0.0f, ""},
      {"-0", 0.0f, ""},
      {"30.5", 30.5f, ""},
      {"89.99", 89.99f, ""},
      {"89.99999", 89.99999f, ""},
      {"89.9999999", 0, "-sza 89.9999999: the sun zenith 89.9999999" + rounded},
      {"8.99999999e1", 0, "-sza 8.99999999e1: the sun zenith 8.99999999e1" + rounded},
      {" 90 ", 0, "-sza 90: the sun zenith 90 is out of range (0 to below 90 degrees)"},
      {"-1e-50", 0, "-sza -1e-50: the sun zenith -1e-50 is out of range (0 to below 90 degrees)"},
      {"90", 0, "-sza 90: the sun zenith 90 is out of range (0 to below 90 degrees)"},
      {"95", 0, "-sza 95: the sun zenith 95 is out of range (0 to below 90 degrees)"},
      {"180", 0, "-sza 180: the sun zenith 180 is out of range (0 to below 90 degrees)"},
      {"-1", 0, "-sza -1: the sun zenith -1 is out of range (0 to below 90 degrees)"},
      {"-30", 0, "-sza -30: the sun zenith -30 is out of range (0 to below 90 degrees)"},
      {"-0.0001", 0, "-sza -0.0001: the sun zenith -0.0001 is out of range (0 to below 90 degrees)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::unique_ptr<parsed> p;
    const fail::run_end e = run_end_of([&] { p = parse({"-sza", c.value}); });
    if (c.err.empty()) {
      ASSERT_EQ(e.message, "returned");
      EXPECT_TRUE(p->sw.sza);
      EXPECT_EQ(p->sw.fsza, c.zen);
      EXPECT_FALSE(std::signbit(p->sw.fsza));  // told as 0, not -0
      continue;
    }
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, c.err);
  }
}

// A value word holds one value alone. A word from which a free-format read
// would take its first value ("30,5", "30/5", "3 0") or the (i6) format would
// join the digits ("1 2" as 12), and a word with characters after its number
// or none at all, stop the run naming the keyword and the word; an
// "-infsize" below 1 replicates nothing and stops too. Nothing is read or
// written before.
TEST(CommandLine, ValueWordsHoldOneValueAlone) {
  const std::string real = ": write one value alone, with a point for decimals and no blank, comma or slash";
  const std::string whole = ": write its digits alone, with no blank or other character among them";
  const std::string small = " is too small: the infinite scene is replicated 1 or more tile widths each way";
  const struct {
    std::vector<std::string> words;
    std::string err;  // empty: the run goes on with value
    float value = 0.0f;
  } cases[] = {
      {{"-sza", "30,5"}, "the value word \"30,5\" of -sza is not one number" + real},
      {{"-sza", "30/5"}, "the value word \"30/5\" of -sza is not one number" + real},
      {{"-sza", "3 0"}, "the value word \"3 0\" of -sza is not one number" + real},
      {{"-sza", "30,"}, "the value word \"30,\" of -sza is not one number" + real},
      {{"-sza", "30x"}, "the value word \"30x\" of -sza is not one number" + real},
      {{"-sza", "2*30"}, "the value word \"2*30\" of -sza is not one number" + real},
      {{"-sza", "'30'"}, "the value word \"'30'\" of -sza is not one number" + real},
      {{"-sza", "abc"}, "the value word \"abc\" of -sza is not one number" + real},
      {{"-sza"}, "the value word \"\" of -sza is not one number" + real},
      {{"-para", "1 2"}, "the value word \"1 2\" of -para is not one whole number" + whole},
      {{"-size", "3 0 0"}, "the value word \"3 0 0\" of -size is not one whole number" + whole},
      {{"-infsize", "+ 5"}, "the value word \"+ 5\" of -infsize is not one whole number" + whole},
      {{"-size", "8x0"}, "the value word \"8x0\" of -size is not one whole number" + whole},
      {{"-para", "1.5"}, "the value word \"1.5\" of -para is not one whole number" + whole},
      {{"-para", "7,"}, "the value word \"7,\" of -para is not one whole number" + whole},
      {{"-infsize", "-"}, "the value word \"-\" of -infsize is not one whole number" + whole},
      {{"-para", "-size", "800"}, "the value word \"-size\" of -para is not one whole number" + whole},
      {{"-infsize", "0"}, "-infsize 0" + small},
      {{"inf", "-infsize", "-5"}, "-infsize -5" + small},
      {{"-infsize", "-999"}, "-infsize -999" + small},
      // a value keyword needs its value: as the last word, or before a blank
      // word, it has none ("-para" would compute every direction)
      {{"-para"}, "the value word \"\" of -para is not one whole number" + whole},
      {{"-para", "   "}, "the value word \"\" of -para is not one whole number" + whole},
      {{"-infsize"}, "the value word \"\" of -infsize is not one whole number" + whole},
      {{"-size"}, "the value word \"\" of -size is not one whole number" + whole},
      // the value is read from the whole word, not from its first 70 characters
      {{"-sza", "30" + std::string(70, ' ') + "x"},
       "the value word \"30" + std::string(70, ' ') + "x\" of -sza is not one number" + real},
      // blanks before and after the value are no part of it
      {{"-sza", " 30.5 "}, "", 30.5f},
      {{"-sza", " 30"}, "", 30.0f},
      {{"-sza", "30 "}, "", 30.0f},
      {{"-sza", "3e1"}, "", 30.0f},
      {{"-sza", "+30"}, "", 30.0f},
      {{"-para", "  7 "}, "", 7.0f},
      {{"-infsize", "1"}, "", 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    std::unique_ptr<parsed> p;
    const fail::run_end e = run_end_of([&] { p = parse(c.words); });
    if (c.err.empty()) {
      ASSERT_EQ(e.message, "returned");
      const std::string& key = c.words[0];
      EXPECT_EQ(key == "-sza" ? p->sw.fsza : key == "-para" ? p->s.ndir : p->sw.infsize, c.value);
      continue;
    }
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, c.err);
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
