#include "foundation/chain_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// The message a call ends the run with (status 1, standard error); empty
// when it returns.
std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.where, fail::channel::err);
    return e.message;
  }
  return {};
}

void put(const std::string& name, const std::string& text = "x\n") { std::ofstream(name) << text; }

// Sets a file's time to now + seconds.
void age(const std::string& name, int seconds) {
  fs::last_write_time(name, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

// Each file of the chain names the run that writes it; inputs the user
// writes, and names that only look like table files, name none.
TEST(ChainFiles, WriterOfEveryFile) {
  const struct {
    const char* name;
    const char* writer;
  } cases[] = {
      {"fd.dat", "scanopy (or scanopy inf)"},    {"pint.dat", "scanopy (or scanopy inf)"},
      {"vfsc.dat", "scanopy (or scanopy inf)"},  {"fileno.dat", "scanopy (or scanopy inf)"},
      {"table1.001", "scanopy (or scanopy inf)"}, {"table3.1000", "scanopy (or scanopy inf)"},
      {"table1.000", "tabjoin"},                 {"table2.000", "tabjoin"},
      {"vfnum.dat", "tabjoin"},                  {"darea.dat", "scanopy spec (or scanopy inf spec)"},
      {"pnorm.dat", "scanopy spec (or any scanopy run but emis)"},
      {"pcenter.dat", "scanopy spec (or any scanopy run but emis)"},
      {"cat.rt", "scanopy"},                     {"emis.dat", "scanopy emis"},
      {"radflux.dat", "fluxeq"},                 {"selfflux.dat", "fluxeq"},
      {"leaf_view07.dat", "scanopy base"},       {"poly.in", ""},
      {"ref.in", ""},                            {"table3.000", ""},
      {"table4.001", ""},                        {"table1.01", ""},
      {"tableX.001", ""},                        {"leaf_viewab.dat", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(chain::writer_of(c.name), c.writer) << c.name;
  EXPECT_EQ(chain::missing_hint("vfnum.dat"), "vfnum.dat is written by tabjoin: run it first");
  EXPECT_EQ(chain::missing_hint("poly.in"), "");
}

// The rows of the table "Files of earlier runs" of docs/outputs.md: the
// quoted file names of the first cell ("<cc>" of a base table as 07) and
// the first backquoted words of the second, the writer the page names.
struct page_row {
  std::vector<std::string> files;
  std::string writer;
};

std::vector<page_row> earlier_files_table(const std::string& page) {
  std::ifstream in(page);
  EXPECT_TRUE(in) << page;
  std::vector<page_row> rows;
  std::string line;
  bool section = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) section = line == "## Files of earlier runs";
    if (!section || line.rfind("| ", 0) != 0 || line.rfind("| file |", 0) == 0) continue;
    const std::size_t cut = line.find(" | ");
    const std::string first = line.substr(2, cut - 2);
    const std::string second = line.substr(cut + 3);
    page_row row;
    for (std::size_t a = first.find('"'); a != std::string::npos; a = first.find('"', a + 1)) {
      const std::size_t b = first.find('"', a + 1);
      if (b == std::string::npos) break;
      std::string name = first.substr(a + 1, b - a - 1);
      if (const std::size_t cc = name.find("&lt;cc&gt;"); cc != std::string::npos) name.replace(cc, 10, "07");
      if (name.find('.') != std::string::npos) row.files.push_back(name);  // not a word such as "single"
      a = b;
    }
    const std::size_t q = second.find('`');
    if (q != std::string::npos) row.writer = second.substr(q + 1, second.find('`', q + 1) - q - 1);
    rows.push_back(row);
  }
  return rows;
}

// The manual's table of the files of earlier runs names, for each file, the
// writer that the programs name when the file is missing or too old.
TEST(ChainFiles, ManualNamesEachWriter) {
  const std::string page = std::string(CANOPY_TEST_DATA) + "/../../docs/outputs.md";
  const std::vector<page_row> rows = earlier_files_table(page);
  ASSERT_FALSE(rows.empty()) << page << ": no table \"Files of earlier runs\"";
  std::set<std::string> seen;
  for (const page_row& r : rows) {
    EXPECT_FALSE(r.files.empty()) << "a row without a file, writer " << r.writer;
    for (const std::string& f : r.files) {
      EXPECT_EQ(r.writer, chain::writer_of(f)) << f;
      seen.insert(f);
    }
  }
  // every file whose writer the programs name has its row
  for (const char* f : {"fd.dat", "pint.dat", "vfsc.dat", "fileno.dat", "table1.001", "table2.001", "table3.001",
                        "darea.dat", "subdarea.dat", "pnorm.dat", "pcenter.dat", "cat.rt", "emis.dat", "table1.000",
                        "table2.000", "vfnum.dat", "radflux.dat", "selfflux.dat", "leaf_view07.dat"})
    EXPECT_TRUE(seen.count(f)) << f << " has no row";
}

class ChainAge : public support::scratch_dir_test {};

// A file older than a scene file stops the run naming both and the remedy;
// equal times, newer files and absent sources pass.
TEST_F(ChainAge, OlderThanItsSceneStops) {
  put("poly.in");
  put("fd.dat");
  age("poly.in", -10);
  age("fd.dat", -10);  // the same time: a copy made in one go
  EXPECT_EQ(refusal([] { chain::require_current("fd.dat", {"poly.in", "absent.in"}); }), "");
  age("poly.in", 5);
  EXPECT_EQ(refusal([] { chain::require_current("fd.dat", {"absent.in", "poly.in"}); }),
            "fd.dat is older than poly.in: run scanopy (or scanopy inf) again, or touch fd.dat if the scene "
            "is unchanged, for example after a copy that did not keep the times");
  put("optics.cat");
  put("cat.rt");
  age("optics.cat", 5);
  EXPECT_EQ(refusal([] { chain::require_current("cat.rt", {"optics.cat"}); }),
            "cat.rt is older than optics.cat: run scanopy again, or touch cat.rt if the scene is unchanged, "
            "for example after a copy that did not keep the times");
  EXPECT_EQ(refusal([] { chain::require_current("missing.dat", {"poly.in"}); }), "");
}

// A missing file that a run writes: the open failure names the run.
TEST_F(ChainAge, MissingFileNamesItsRun) {
  try {
    textio::reader rd("darea.dat");
    FAIL() << "opened a missing file";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.status, 255);
    EXPECT_NE(e.message.find("darea.dat is written by scanopy spec (or scanopy inf spec): run it first"),
              std::string::npos)
        << e.message;
  }
  try {
    textio::reader rd("poly.in");
    FAIL() << "opened a missing file";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.message.find("written by"), std::string::npos) << e.message;
  }
  // present but unreadable (a link to itself): running the writer is no remedy
  fs::create_symlink("fd.dat", "fd.dat");
  try {
    textio::reader rd("fd.dat");
    FAIL() << "opened a link to itself";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.message.find("written by"), std::string::npos) << e.message;
  }
}

// Record 3 of "darea.dat" as the solar-direct run writes it, and records
// that hold no sun.
TEST(ChainFiles, SunOfDarea) {
  const struct {
    const char* record;
    float zen, azim;
    bool good;
  } cases[] = {
      {" sun zenith =    30.00000     ,azimuth =    120.0000     ", 30.0f, 120.0f, true},
      {" sun zenith = 0 ,azimuth = -45.5", 0.0f, -45.5f, true},
      {" sun zenith = 30", 0.0f, 0.0f, false},
      {" sun zenith = nan ,azimuth = 3", 0.0f, 0.0f, false},
      {"", 0.0f, 0.0f, false},
  };
  for (const auto& c : cases) {
    textio::reader rd("darea.dat", std::string("head\n 4\n") + c.record + "\nfacet\n");
    rd.skip_record();
    rd.skip_record();
    chain::sun_angles s;
    const std::string msg = refusal([&] { s = chain::read_darea_sun(rd); });
    if (c.good) {
      EXPECT_EQ(msg, "") << c.record;
      EXPECT_EQ(s.zen, c.zen);
      EXPECT_EQ(s.azim, c.azim);
    } else {
      EXPECT_EQ(msg, "darea.dat: record 3 does not hold the sun zenith and azimuth") << c.record;
    }
  }
}

// Suns compared as unit vectors: the azimuth plays no part at zenith 0, a
// difference above 1e-4 stops naming both pairs of angles.
TEST(ChainFiles, SameSun) {
  EXPECT_EQ(refusal([] { chain::require_same_sun({0.0f, 120.0f}, {0.0f, 0.0f}, "-sza 0"); }), "");
  EXPECT_EQ(refusal([] { chain::require_same_sun({30.0f, 120.0f}, {30.0f, 120.0f}, "ref.in record 1"); }), "");
  EXPECT_EQ(refusal([] { chain::require_same_sun({30.0f, 120.0f}, {30.0f, 480.0f}, "ref.in record 1"); }), "");
  EXPECT_EQ(refusal([] { chain::require_same_sun({30.0f, 120.0f}, {60.0f, 100.0f}, "ref.in record 1"); }),
            "darea.dat record 3 holds the sun at zenith 30, azimuth 120; this run's sun is at zenith 60, "
            "azimuth 100 (ref.in record 1): run scanopy spec (or scanopy inf spec) again with this sun");
  // 0.01 degree is about 1.7e-4 apart
  EXPECT_NE(refusal([] { chain::require_same_sun({30.0f, 0.0f}, {30.01f, 0.0f}, "-sza 30.01"); }), "");
}

// From 0 to below 90 degrees; NaN is refused.
TEST(ChainFiles, SunZenithRange) {
  const struct {
    float zen;
    bool good;
  } cases[] = {{0.0f, true},   {89.99f, true},     {90.0f, false}, {120.0f, false},
               {-0.0001f, false}, {-30.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const auto& c : cases) {
    const std::string msg = refusal([&] { chain::check_sun_zenith(c.zen, "ref.in record 1"); });
    EXPECT_EQ(msg.empty(), c.good) << c.zen << ": " << msg;
  }
  EXPECT_EQ(refusal([] { chain::check_sun_zenith(95.0f, "-sza 95"); }),
            "-sza 95: the sun zenith 95 is out of range (0 to below 90 degrees)");
}

}  // namespace
