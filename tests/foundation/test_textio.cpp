#include "foundation/textio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "foundation/run_end.hpp"
#include "support/scratch.hpp"

using textio::reader;

namespace {

using support::raised;

// The end names file as damaged, the advice going after the whole message.
void expect_damaged(const fail::run_end& e, const std::string& file) {
  EXPECT_EQ(e.about.fault, fail::file_fault::damaged);
  EXPECT_EQ(e.about.file, file);
  EXPECT_EQ(e.about.at, e.message.size());
}

}  // namespace

TEST(FreeRead, ValuesBlanksCommasAndRecordSkip) {
  reader rd("t", "1, 2 3 extra\r\n4.5,6e1\n");
  int a = 0, b = 0, c = 0;
  rd.read() >> a >> b >> c;
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  float x = 0, y = 0;
  rd.read() >> x >> y;
  EXPECT_EQ(x, 4.5f);
  EXPECT_EQ(y, 60.0f);
  EXPECT_TRUE(rd.at_end());
  EXPECT_EQ(rd.record_no(), 2);
}

TEST(FreeRead, ContinuesIntoFollowingRecordsAndSkipsRestOfLast) {
  // A short record shifts the later values: the read of three takes the
  // first value of record 2 and skips the rest of it.
  reader rd("t", "1 2\n3 4 5\n6\n\n7\n");
  int v[3] = {};
  rd.read() >> std::span<int>(v);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 3);
  int n = 0;
  rd.read() >> n;
  EXPECT_EQ(n, 6);
  rd.read() >> n;  // a blank record holds no value: the read goes on to the next one
  EXPECT_EQ(n, 7);
}

TEST(FreeRead, SlashEndsTheReadAndLeavesTheRest) {
  reader rd("t", "1 / 2 3\n9\n");
  int a = 0, b = -1, c = -1;
  auto r = rd.read();
  r >> a >> b >> c;
  EXPECT_TRUE(r.slashed());
  r.end();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c, -1);
  rd.read() >> a;
  EXPECT_EQ(a, 9);
}

TEST(FreeRead, NullValuesAndRepeatCounts) {
  reader rd("t", "1,,3\n2*7 2*\n");
  int v[3] = {0, 42, 0};
  rd.read() >> std::span<int>(v);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 42);  // null value leaves the item
  EXPECT_EQ(v[2], 3);
  int w[4] = {0, 0, 5, 5};
  rd.read() >> std::span<int>(w);
  EXPECT_EQ(w[0], 7);
  EXPECT_EQ(w[1], 7);
  EXPECT_EQ(w[2], 5);
  EXPECT_EQ(w[3], 5);
}

// A repeat count stands for at most as many values as a record holds
// characters (the record limit): a larger one, which no read needs, stops
// the read naming the file, the record and the word, in the values a read
// takes and in those counted beyond them, before it is added to anything.
TEST(FreeRead, RepeatCountsBeyondTheRecordLimitStop) {
  const std::string beyond = "\" is beyond the 1048576 values that a record can need";
  const struct {
    const char* text;
    std::int64_t beyond_count;  // the words counted after a read of 6 values; -1 when it stops
    std::string err;
  } cases[] = {
      {"9223372036854775807*1 1\n", -1,
       "? Error reading file \"t\", record 1: the repeat count of \"9223372036854775807*1" + beyond},
      {"6*1 9223372036854775807*1\n9223372036854775807*1\n", -1,
       "? Error reading file \"t\", record 1: the repeat count of \"9223372036854775807*1" + beyond},
      {"1 2 3\n4 5 6\n99999999999999999999999999*2\n", -1,
       "? Error reading file \"t\", record 3: the repeat count of \"99999999999999999999999999*2" + beyond},
      {"6*1\n1048577*\n", -1,
       "? Error reading file \"t\", record 2: the repeat count of \"1048577*" + beyond},
      {"6*1\n1048576*1 0001048576*2\n", 2097152, ""},
      {"1048576*1\n", 1048570, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::int64_t counted = -1;
    const auto read = [&] {
      reader rd("t", c.text);
      auto st = rd.read();
      std::int32_t v[6] = {};
      st >> std::span<std::int32_t>(v);
      counted = st.words_to_end();
    };
    if (c.beyond_count >= 0) {
      read();
      EXPECT_EQ(counted, c.beyond_count);
      continue;
    }
    const auto e = raised(read);
    EXPECT_EQ(e.status, 255);
    EXPECT_EQ(e.message, c.err);
    // named as a file that does not read, for the runs that make it again
    EXPECT_EQ(e.about.fault, fail::file_fault::unreadable);
    EXPECT_EQ(e.about.file, "t");
  }
}

TEST(FreeRead, NamesAreOneWordOfTenCharacters) {
  reader rd("t", "broadleaf_trees 1\n'two words',x\nabc/def\n\"it's\"\n");
  std::string s;
  int n = 0;
  rd.read() >> s >> n;
  EXPECT_EQ(s, "broadleaf_");
  EXPECT_EQ(n, 1);
  std::string t;
  rd.read() >> s >> t;
  EXPECT_EQ(s, "two words");
  EXPECT_EQ(t, "x");
  rd.read() >> s;
  EXPECT_EQ(s, "abc");
  rd.read() >> s;
  EXPECT_EQ(s, "it's");
}

TEST(FreeRead, RealForms) {
  reader rd("t", "-1.5 +2 .25 3. 1.0D2 1e-3 7\n");
  float v[6] = {};
  double d = 0;
  rd.read() >> std::span<float>(v) >> d;
  EXPECT_EQ(v[0], -1.5f);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[2], 0.25f);
  EXPECT_EQ(v[3], 3.0f);
  EXPECT_EQ(v[4], 100.0f);
  EXPECT_EQ(v[5], 1e-3f);
  EXPECT_EQ(d, 7.0);

  // values below the type's range read as zero (or the nearest subnormal)
  reader tiny("t", "1e-50 -1D-60 1e-40 1e-400\n");
  float f[3] = {9, 9, 9};
  double dd = 9;
  tiny.read() >> std::span<float>(f) >> dd;
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_TRUE(std::signbit(f[1]));
  EXPECT_EQ(f[2], 1e-40f);
  EXPECT_EQ(dd, 0.0);
}

TEST(FreeRead, RealFailures) {
  for (const char* text : {"1e50\n", "+-5\n", "1.5e\n", ".\n", "1.2.3\n", "nan\n"}) {
    auto e = raised([&] {
      reader rd("optics.in", text);
      float f = 0;
      rd.read() >> f;
    });
    EXPECT_EQ(e.status, 255) << text;
    EXPECT_NE(e.message.find("cannot read real"), std::string::npos) << e.message;
  }
}

TEST(FreeRead, Failures) {
  struct Case {
    const char* text;
    const char* expect;
  };
  const Case cases[] = {
      {"1.0\n", "cannot read integer from \"1.0\""},  // an integer with a decimal point
      {"1e3\n", "cannot read integer"},
      {"abc\n", "cannot read integer"},
      {"", "end of file"},
      {"5\n", "end of file"},  // the second value is missing
  };
  for (const Case& c : cases) {
    auto e = raised([&] {
      reader rd("poly.in", c.text);
      int a = 0, b = 0;
      rd.read() >> a >> b;
    });
    EXPECT_EQ(e.status, 255) << c.text;
    EXPECT_NE(e.message.find("? Error reading file \"poly.in\""), std::string::npos) << e.message;
    EXPECT_NE(e.message.find(c.expect), std::string::npos) << e.message;
  }
  auto e = raised([] { reader rd("t", "x\n"); float f; rd.read() >> f; });
  EXPECT_NE(e.message.find("record 1"), std::string::npos);
  e = raised([] { reader rd("no_such_file.in"); });
  EXPECT_EQ(e.status, 255);
  EXPECT_NE(e.message.find("no_such_file.in"), std::string::npos);
}

// Only blank records left: the end of the data for readers that read up to
// the end of a file; a record holding anything else, a comma included, is data.
TEST(FreeRead, OnlyBlankRecordsLeft) {
  const struct {
    const char* text;
    bool blank_after_first;
  } cases[] = {
      {"1 2\n", true},
      {"1 2", true},
      {"1 2\n\n\n", true},
      {"1 2\r\n  \r\n\t\r\n", true},
      {"1 2\n\n3 4\n", false},
      {"1 2\n ,\n", false},
      {"1 2\n  x\n\n", false},
  };
  for (const auto& k : cases) {
    reader rd("t", k.text);
    EXPECT_FALSE(rd.only_blank_left()) << k.text;
    int a = 0, b = 0;
    rd.read() >> a >> b;
    EXPECT_EQ(rd.only_blank_left(), k.blank_after_first) << k.text;
  }
  EXPECT_TRUE(reader("t", "").only_blank_left());
  EXPECT_TRUE(reader("t", " \n\n").only_blank_left());
}

// A record of a file that the programs write holds exactly the values of its
// fixed layout: the values a read does not use are passed over, one value
// more (a blank inside a number) or fewer (the read going on into the next
// record) stops the run naming the file and the record, and names the file
// as damaged for the advice the program adds (the run that makes it again);
// the next read starts at the next record.
TEST(LayoutRead, RecordHoldsExactlyItsValues) {
  const std::string damaged = ": the file is damaged or belongs to another run";
  const struct {
    const char* what;
    const char* name;
    const char* text;
    const char* err;  // empty: read
  } cases[] = {
      {"the values of the layout", "pint.dat", "  1  0.25E+04\r\n  2  3\r\n", ""},
      {"a comma or tab among them", "pint.dat", "1,\t2500 \r\n2 3\n", ""},
      {"a blank inside a number", "pint.dat", "1  0.25 00E+04\n2 3\n",
       "pint.dat record 1 holds more than the 2 values of its layout (\"00E+04\" follows)"},
      {"a long word shown cut", "pint.dat", "1 2 123456789012345678901234567890123456789012345\n2 3\n",
       "pint.dat record 1 holds more than the 2 values of its layout "
       "(\"1234567890123456789012345678901234567890...\" follows)"},
      {"a value missing", "pint.dat", "1\n2 3\n", "pint.dat record 1 holds 1 of the 2 values of its layout"},
      {"a blank record", "pint.dat", " \n1 2500\n2 3\n",
       "pint.dat record 1 holds 0 of the 2 values of its layout"},
      {"a slash before the last value", "pint.dat", "1 / 2500\n2 3\n",
       "pint.dat record 1 holds 1 of the 2 values of its layout"},
      {"a file that no run writes names no command", "x.dat", "1 2 3\n2 3\n",
       "x.dat record 1 holds more than the 2 values of its layout (\"3\" follows)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reader rd(c.name, c.text);
    int facet = 0;
    float total = 0.0f;
    auto body = [&] {
      auto r = rd.read();
      r >> facet >> total;
      r.end_layout(2);
    };
    if (*c.err == '\0') {
      body();
      EXPECT_EQ(facet, 1);
      EXPECT_EQ(total, 2500.0f);
      auto r = rd.read();  // the next read starts at the next record
      r >> facet;
      r.end_layout(2);  // the value not taken is passed over
      EXPECT_EQ(facet, 2);
      continue;
    }
    const fail::run_end e = raised(body);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, c.err + damaged);
    expect_damaged(e, c.name);
  }
  // one value alone
  const fail::run_end e = raised([] {
    reader rd("darea.dat", "text\n 3 3\n");
    rd.skip_record();
    int n = 0;
    auto r = rd.read();
    r >> n;
    r.end_layout(1);
  });
  EXPECT_EQ(e.message, "darea.dat record 2 holds more than the 1 value of its layout (\"3\" follows)" + damaged);
  expect_damaged(e, "darea.dat");
}

// The number of a record's position, as the chain's readers check it.
TEST(LayoutRead, RecordHoldsTheNumberOfItsPosition) {
  reader rd("radflux.dat", "4\n");
  int p = 0;
  rd.read() >> p;
  rd.require_number("polygon", p, 4);
  const fail::run_end e = raised([&] { rd.require_number("polygon", p, 3); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.message,
            "radflux.dat record 1 holds polygon 4 where polygon 3 belongs: the file is damaged or belongs to "
            "another run");
  expect_damaged(e, "radflux.dat");
}

TEST(FixedFormat, IntegerField) {
  EXPECT_EQ(textio::fmt_i(42, 5), "   42");
  EXPECT_EQ(textio::fmt_i(-42, 3), "-42");
  EXPECT_EQ(textio::fmt_i(1000, 3), "***");
  EXPECT_EQ(textio::fmt_i(-100, 3), "***");
}

TEST(FixedFormat, RealFields) {
  struct Case {
    double v;
    int w, d;
    const char* f;
    const char* e;
  };
  const Case cases[] = {
      {0.5, 6, 4, "0.5000", "******"},
      {0.5, 14, 6, "      0.500000", "  0.500000E+00"},
      {-0.5, 6, 4, "-.5000", "******"},
      {1.5, 12, 6, "    1.500000", "0.150000E+01"},
      {-1.5, 12, 6, "   -1.500000", "-.150000E+01"},
      {12.5, 6, 4, "******", "******"},
      {0.0, 14, 6, "      0.000000", "  0.000000E+00"},
      {123456.0, 16, 8, " 123456.00000000", "  0.12345600E+06"},
      {1.0e-5, 14, 6, "      0.000010", "  0.100000E-04"},
      {0.99999999, 14, 6, "      1.000000", "  0.100000E+01"},
      {1.0e150, 14, 6, "**************", "  0.100000+151"},
      {3.0, 4, 0, "  3.", "****"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textio::fmt_f(c.v, c.w, c.d), c.f) << c.v << " F" << c.w << "." << c.d;
    EXPECT_EQ(textio::fmt_e(c.v, c.w, c.d), c.e) << c.v << " E" << c.w << "." << c.d;
  }
}

TEST(FixedFormat, RecordBuilder) {
  textio::fixed f;
  f.I(2, 2).X(2).A("leaf", 10).F(0.125f, 6, 4).X(2).A("ab", 1).A("x");
  EXPECT_EQ(f.str(), " 2        leaf0.1250  ax");
}

TEST(FreeFormat, RecordBeginsWithBlankAndReadsBack) {
  textio::list l;
  l << "  >>number of polygons is " << 12 << 0.1f << 2.5 << "tail" << int64_t{7};
  EXPECT_EQ(l.str(), "   >>number of polygons is 12 0.1 2.5 tail 7");
  textio::list nums;
  const float vals[] = {0.1f, 1e-30f, 3.4028235e38f, -2.5e-7f, 16777217.0f, 123456.79f};
  for (float v : vals) nums << v;
  reader rd2("t", nums.str());
  float got[6] = {};
  rd2.read() >> std::span<float>(got);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], vals[i]) << i;
}

TEST(FreeFormat, CountedDigits) {
  struct Case {
    double v;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {0.5, 6, "0.500000"},       {1.5, 6, "1.50000"},           {-1.5, 6, "-1.50000"},
      {123456.0, 6, "123456."},   {1234567.0, 6, "0.123457E+07"}, {999999.7, 6, "0.100000E+07"},
      {0.05, 6, "0.500000E-01"},  {0.0999999996, 6, "0.100000"},  {-2.5e-7, 6, "-0.250000E-06"},
      {0.0, 6, "0.000000"},       {-0.0, 6, "0.000000"},          {0.1, 15, "0.100000000000000"},
      {1.0e100, 15, "0.100000000000000E+101"},
  };
  for (const Case& c : cases) EXPECT_EQ(textio::counted(c.v, c.digits), c.text) << c.v;

  // two blanks before a number, one before a negative one; texts as they stand
  textio::list l(textio::list::style::counted);
  l << "    >>list" << 12 << "using" << -3 << " leaves" << 0.25f << -1.0 << int64_t{7};
  EXPECT_EQ(l.str(), "     >>list  12using -3 leaves  0.250000 -1.00000000000000  7");
  textio::list nums(textio::list::style::counted);
  nums << 1.5f << -2 << 3.0e-9f;
  reader rd("t", nums.str());
  float a = 0, c = 0;
  int b = 0;
  rd.read() >> a >> b >> c;
  EXPECT_EQ(a, 1.5f);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 3.0e-9f);
}

TEST(TextFiles, RecordsEndWithCrLf) {
  const auto path = std::filesystem::temp_directory_path() / "textio_crlf_test.txt";
  {
    textio::writer w(path.string());
    w.record(textio::list() << 3);
    w.record(textio::fixed().I(1, 3).F(1.0, 6, 2));
    w.close();
  }
  std::ifstream in(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(s, " 3\r\n  1  1.00\r\n");
  reader rd(path.string());
  int n = 0, m = 0;
  float f = 0;
  rd.read() >> n;
  rd.read() >> m >> f;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(f, 1.0f);
  std::filesystem::remove(path);
}

// Quoted input tokens show their bytes outside printable ASCII as \xhh, so a
// NUL cannot cut a message and no control byte reaches the terminal.
TEST(Escaped, NonPrintableBytesOfTokens) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain 09 ~!", "plain 09 ~!"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[2J\t\r\n", "\\x1b[2J\\x09\\x0d\\x0a"},
      {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
      {"caf\xc3\xa9", "caf\\xc3\\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(textio::escaped(c.in), c.out);
  // in the reader's failure message
  const fail::run_end e = raised([] {
    reader rd("t", std::string("1\n7\0\x1b\n", 5));
    int v = 0;
    rd.read() >> v;
    rd.read() >> v;
  });
  EXPECT_EQ(e.message, "? Error reading file \"t\", record 2: cannot read integer from \"7\\x00\\x1b\"");
}

// Files are read record by record: records longer than the pieces the reader
// takes from the file at a time, blank records at the end, and the record
// limit, which refuses a longer record before it is held whole: a file
// without any line end ends with the message instead of filling the memory.
// A stream that is no plain file (/dev/zero) is refused before it is read.
TEST(FileRead, RecordsAcrossPiecesAndTheRecordLimit) {
  const auto path = std::filesystem::temp_directory_path() / "textio_long_records.txt";
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 100000; ++i) out << " 1";  // 200,000 characters, several pieces
    out << "\r\n7 8\n\n  \r\n";
  }
  {
    reader rd(path.string());
    std::vector<int> ones(100000, 0);
    rd.read() >> std::span<int>(ones);
    EXPECT_EQ(std::count(ones.begin(), ones.end(), 1), 100000);
    EXPECT_FALSE(rd.only_blank_left());
    int a = 0;
    rd.read() >> a;
    EXPECT_EQ(a, 7);
    EXPECT_EQ(rd.record_no(), 2);
    EXPECT_TRUE(rd.only_blank_left());
    EXPECT_FALSE(rd.at_end());
    rd.skip_record();
    rd.skip_record();
    EXPECT_TRUE(rd.at_end());
  }
  // the limit counts the characters before the line end
  const struct {
    std::size_t limit;
    bool refused;
  } limits[] = {{200000, false}, {199999, true}, {textio::record_limit, false}};
  for (const auto& k : limits) {
    const fail::run_end e = raised([&] {
      reader rd(path.string(), k.limit);
      rd.skip_record();
      fail::stop("read");
    });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, k.refused ? path.string() + ": record 1 is longer than 199999 characters" : "read")
        << k.limit;
  }
  // a reader that learnt the polygon count raises the limit before the long record
  {
    reader rd(path.string(), 10);
    rd.set_record_limit(textio::record_limit_for(12500));
    rd.skip_record();
    EXPECT_EQ(rd.record_no(), 1);
  }
  EXPECT_EQ(textio::record_limit_for(0), textio::record_limit);
  EXPECT_EQ(textio::record_limit_for(1000), textio::record_limit + 16000);
  std::filesystem::remove(path);

  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(textio::record_limit + 2, '1');
  }
  {
    const fail::run_end e = raised([&] {
      reader rd(path.string());
      int v = 0;
      rd.read() >> v;
    });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, path.string() + ": record 1 is longer than 1048576 characters");
  }
  std::filesystem::remove(path);

  if (std::filesystem::exists("/dev/zero")) {
    const fail::run_end e = raised([] {
      reader rd("/dev/zero");
      int v = 0;
      rd.read() >> v;
    });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message,
              "/dev/zero is not a plain file, where a file of that name is read: move it away, or put the file "
              "in its place");
  }
}
