#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chain/chain_advice.hpp"
#include "chain/chain_files.hpp"
#include "chain/run_record.hpp"
#include "foundation/run_end.hpp"
#include "support/refusal.hpp"
#include "support/scratch.hpp"
#include "support/workfiles.hpp"

namespace {

// Each file of the chain names the run that writes it, as a directory
// without a record of the runs names it (N for the resolution); inputs the
// user writes, and names that only look like table files, name none.
TEST(ChainFiles, WriterOfEveryFile) {
  const struct {
    const char* name;
    const char* writer;
  } cases[] = {
      {"fd.dat", "scanopy -size N"},
      {"pint.dat", "scanopy -size N"},
      {"vfsc.dat", "scanopy -size N"},
      {"fileno.dat", "scanopy -size N"},
      {"table1.001", "scanopy -size N"},
      {"table3.1000", "scanopy -size N"},
      {"table1.000", "tabjoin"},
      {"table2.000", "tabjoin"},
      {"vfnum.dat", "tabjoin"},
      {"darea.dat", "scanopy spec -size N"},
      {"pnorm.dat", "scanopy spec -size N"},
      {"pcenter.dat", "scanopy spec -size N"},
      {"cat.rt", "scanopy -size N"},
      {"emis.dat", "scanopy emis"},
      {"radflux.dat", "fluxeq"},
      {"selfflux.dat", "fluxeq"},
      {"leaf_view07.dat", "scanopy base -size N"},
      {"poly.in", ""},
      {"ref.in", ""},
      {"table3.000", ""},
      {"table4.001", ""},
      {"table1.01", ""},
      {"tableX.001", ""},
      {"leaf_viewab.dat", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(chain::writer_of(c.name), c.writer) << c.name;
}

class ChainAdvice : public support::scratch_dir_test {};

// What a stop names to run for a missing file, or for one to make again: a
// whole command line with the words that "runwords.dat" records for the
// run, "-para", "case0" and "hom" left out (they would make other files),
// "inf", "-size", "-infsize" and "-sza" kept; a file without a record of its
// own run takes the kind and resolution of another run; without any record
// the resolution is a placeholder, and what it stands for is said. The
// merged table is made again from new dumps unless "tabjoin ^e" kept them.
TEST_F(ChainAdvice, WholeCommandsWithTheRecordedWords) {
  const std::string vf_n =
      "scanopy -size N (N the resolution of the chain, with inf for the endless scene, or the split runs "
      "gathered by tools/gather-split)";
  const struct {
    const char* what;
    std::vector<std::string> records;  // of runwords.dat
    std::vector<std::string> present;  // files of the directory
    const char* file;
    std::string missing;  // the line after a stop for the missing file
    std::string again;    // what to run to make it again, after "run "
  } cases[] = {
      {"no record",
       {},
       {},
       "darea.dat",
       "darea.dat is written by scanopy spec -size N (N the resolution of the view factors, with inf for the "
       "endless scene): run it first",
       "scanopy spec -size N again (N the resolution of the view factors, with inf for the endless scene)"},
      {"no record",
       {},
       {},
       "fd.dat",
       "fd.dat is written by " + vf_n + ": run it first",
       "scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the split "
       "runs "
       "gathered by tools/gather-split), then tabjoin again"},
      {"no record",
       {},
       {},
       "table2.000",
       "table2.000 is written by tabjoin from the dumps of a view-factor run: run " + vf_n + ", then tabjoin",
       "scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the split "
       "runs "
       "gathered by tools/gather-split), then tabjoin again"},
      {"no record",
       {},
       {},
       "leaf_view07.dat",
       "leaf_view07.dat is written by scanopy base -size N (N the resolution of the chain): run it first",
       "scanopy base -size N again (N the resolution of the chain)"},
      {"no record",
       {},
       {},
       "emis.dat",
       "emis.dat is written by scanopy emis: run it first",
       "scanopy emis again"},
      {"no record", {}, {}, "radflux.dat", "radflux.dat is written by fluxeq: run it first", "fluxeq again"},
      {"an endless chain",
       {"view-factors endless scanopy inf -size 150", "solar-direct endless scanopy inf spec -size 150"},
       {},
       "darea.dat",
       "darea.dat is written by scanopy inf spec -size 150: run it first",
       "scanopy inf spec -size 150 again"},
      // "cat.rt" counts by its own time: the files made from it follow it, from the view factors on
      {"an endless chain: the view-factor run makes cat.rt",
       {"view-factors endless scanopy inf -size 150", "solar-direct endless scanopy inf spec -size 150"},
       {},
       "cat.rt",
       "cat.rt is written by scanopy inf -size 150: run it first",
       "scanopy inf -size 150 again"},
      {"the solar-direct run makes pnorm.dat",
       {"view-factors endless scanopy inf -size 150", "solar-direct endless scanopy inf spec -size 150"},
       {},
       "pnorm.dat",
       "pnorm.dat is written by scanopy inf spec -size 150: run it first",
       "scanopy inf spec -size 150 again"},
      {"cat.rt without a view-factor run: the kind and resolution of the direct sun",
       {"solar-direct endless scanopy inf spec -size 150"},
       {},
       "cat.rt",
       "cat.rt is written by scanopy inf -size 150: run it first",
       "scanopy inf -size 150 again"},
      {"cat.rt without a record",
       {},
       {},
       "cat.rt",
       "cat.rt is written by " + vf_n + ": run it first",
       "scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the split "
       "runs gathered by tools/gather-split)"},
      {"an endless chain",
       {"view-factors endless scanopy inf -size 150"},
       {},
       "fd.dat",
       "fd.dat is written by scanopy inf -size 150: run it first",
       "scanopy inf -size 150 again, then tabjoin again"},
      {"the merged table without dumps",
       {"view-factors endless scanopy inf -size 150"},
       {"fileno.dat"},
       "vfnum.dat",
       "vfnum.dat is written by tabjoin from the dumps of a view-factor run: run scanopy inf -size 150, then "
       "tabjoin",
       "scanopy inf -size 150 again, then tabjoin again"},
      {"the merged table beside the dumps it merges",
       {"view-factors endless scanopy inf -size 150"},
       {"fileno.dat", "table1.001"},
       "table1.000",
       "table1.000 is written by tabjoin: run it first",
       "scanopy inf -size 150 again, then tabjoin again"},
      {"the direct sun without its record: the kind and resolution of the view factors",
       {"view-factors endless scanopy inf -infsize 2 -size 150 -para 3"},
       {},
       "pnorm.dat",
       "pnorm.dat is written by scanopy inf spec -size 150 -infsize 2: run it first",
       "scanopy inf spec -size 150 -infsize 2 again"},
      {"a direction selector run",
       {"view-factors finite scanopy -para 3 -size 150"},
       {},
       "pint.dat",
       "pint.dat is written by scanopy -size 150 (or the split runs gathered by tools/gather-split): run it "
       "first",
       "scanopy -size 150 again (or the split runs gathered by tools/gather-split), then tabjoin again"},
      {"a run with case0",
       {"view-factors finite scanopy case0 -size 150"},
       {},
       "fd.dat",
       "fd.dat is written by scanopy -size 150: run it first",
       "scanopy -size 150 again, then tabjoin again"},
      // words that all drop name the run at the resolution it ran at, never the bare program
      {"hom at the default resolution",
       {"view-factors finite scanopy hom"},
       {},
       "fd.dat",
       "fd.dat is written by scanopy -size 5000: run it first",
       "scanopy -size 5000 again, then tabjoin again"},
      {"case0 at the default resolution",
       {"view-factors finite scanopy case0"},
       {},
       "vfsc.dat",
       "vfsc.dat is written by scanopy -size 5000: run it first",
       "scanopy -size 5000 again, then tabjoin again"},
      {"a direction selector run at the default resolution",
       {"view-factors finite scanopy -para 3"},
       {},
       "pint.dat",
       "pint.dat is written by scanopy -size 5000 (or the split runs gathered by tools/gather-split): run it "
       "first",
       "scanopy -size 5000 again (or the split runs gathered by tools/gather-split), then tabjoin again"},
      {"hom without textures",
       {"view-factors finite scanopy hom -size 150", "solar-direct finite scanopy hom spec -size 150"},
       {},
       "darea.dat",
       "darea.dat is written by scanopy spec -size 150: run it first",
       "scanopy spec -size 150 again"},
      {"a sun of -sza: fluxeq with it",
       {"solar-direct endless scanopy inf spec -sza 40 -size 150"},
       {},
       "radflux.dat",
       "radflux.dat is written by fluxeq -sza 40: run it first",
       "fluxeq -sza 40 again"},
      {"a sun of -sza",
       {"solar-direct endless scanopy inf spec -sza 40 -size 150"},
       {},
       "darea.dat",
       "darea.dat is written by scanopy inf spec -sza 40 -size 150: run it first",
       "scanopy inf spec -sza 40 -size 150 again"},
      {"the base tables without their record: the resolution of the reflectance run",
       {"reflectance endless scanopy inf bidir -size 300 -infsize 3"},
       {},
       "leaf_view03.dat",
       "leaf_view03.dat is written by scanopy base -size 300: run it first",
       "scanopy base -size 300 again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.file);
    support::lay_out_runs(c.records, c.present);
    EXPECT_EQ(chain::missing_hint(c.file), c.missing);
    EXPECT_EQ(chain::again_of(c.file), c.again);
  }
  EXPECT_EQ(chain::missing_hint("poly.in"), "");
  EXPECT_EQ(chain::again_of("poly.in"), "");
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
  for (const char* f :
       {"fd.dat", "pint.dat", "vfsc.dat", "fileno.dat", "table1.001", "table2.001", "table3.001", "darea.dat",
        "subdarea.dat", "pnorm.dat", "pcenter.dat", "cat.rt", "emis.dat", "table1.000", "table2.000",
        "vfnum.dat", "radflux.dat", "selfflux.dat", "leaf_view07.dat"})
    EXPECT_TRUE(seen.count(f)) << f << " has no row";
}

// What each file is made from: "poly.in" stands for the scene file that the
// caller names; the other scene files that every scanopy run but emis reads,
// "tc.in" and "optics.in" where the values of a file come from them; never
// "ref.in" (its sun is compared by value) or "shoot.in" (it changes nothing).
TEST(ChainFiles, SourcesOfEveryFile) {
  using list = std::vector<std::string>;
  const list scene = {"poly.in", "cat.rt", "leaf_lad.in", "texture.in", "leaf_clump.in", "soilhigh.in"};
  list drawn = scene;  // view factors and direct sun of a piece of a larger scene
  drawn.push_back("../0/poly.in");
  EXPECT_EQ(chain::sources_of("cat.rt"), (list{"poly.in", "optics.cat"}));
  EXPECT_EQ(chain::sources_of("cat.rt", "../0/poly.in"), (list{"../0/poly.in", "optics.cat"}));
  for (const char* f :
       {"fd.dat", "pint.dat", "vfsc.dat", "fileno.dat", "table2.013", "darea.dat", "subdarea.dat"})
    EXPECT_EQ(chain::sources_of(f), drawn) << f;
  EXPECT_EQ(chain::sources_of("leaf_view07.dat"), scene);
  EXPECT_EQ(chain::sources_of("vfnum.dat"), (list{"poly.in", "table<t>.<nnn>", "fileno.dat", "pnorm.dat",
                                                  "pcenter.dat", "fd.dat", "pint.dat", "vfsc.dat"}));
  EXPECT_EQ(chain::sources_of("emis.dat"),
            (list{"cat.rt", "pcenter.dat", "darea.dat", "tc.in", "optics.in"}));
  EXPECT_EQ(
      chain::sources_of("radflux.dat"),
      (list{"poly.in", "cat.rt", "leaf_lad.in", "optics.in", "fd.dat", "pint.dat", "vfsc.dat", "pnorm.dat",
            "pcenter.dat", "table1.000", "table2.000", "vfnum.dat", "darea.dat", "emis.dat"}));
  EXPECT_EQ(chain::sources_of("poly.in"), list{});
  for (const char* f : {"fd.dat", "pint.dat", "vfsc.dat", "fileno.dat", "table1.001", "pnorm.dat",
                        "pcenter.dat", "table1.000", "table2.000", "vfnum.dat", "darea.dat", "subdarea.dat",
                        "emis.dat", "radflux.dat", "selfflux.dat", "leaf_view07.dat"}) {
    const list sources = chain::sources_of(f);
    EXPECT_FALSE(sources.empty()) << f;
    for (const std::string& s : sources) {
      EXPECT_NE(s, "ref.in") << f;
      EXPECT_NE(s, "shoot.in") << f;
      // a source written by a run comes before the file in the chain, but for
      // the files that any scanopy run makes again when due
      if (const chain::made_file* by = chain::row_of(s); by && !by->remade) {
        EXPECT_LT(by, chain::row_of(f)) << f << " " << s;
      }
    }
  }
}

class RunRecord : public support::scratch_dir_test {};

// A run records the scene files it read of those read only when there, in
// the order of the scene files ("../0/poly.in" last, for a run that draws
// the far patches of a piece of a larger scene), in brackets between the
// kind of scene and its words; the brackets mark a record that lists every
// one its run read. A record of an earlier version lists them without
// brackets, or none; brackets that do not close make no record. A directory
// in place of a scene file is no file: the run stops, naming it.
TEST_F(RunRecord, ListsTheSceneFilesReadOnlyWhenThere) {
  using list = std::vector<std::string>;
  std::ofstream("poly.in") << "x\n";
  EXPECT_EQ(chain::optional_inputs_read(true), list{});
  for (const char* f : {"soilhigh.in", "leaf_lad.in", "leaf_clump.in"}) std::ofstream(f) << "x\n";
  EXPECT_EQ(chain::optional_inputs_read(false), (list{"leaf_lad.in", "leaf_clump.in", "soilhigh.in"}));
  std::filesystem::create_directories("0");
  std::ofstream("0/poly.in") << "x\n";
  std::filesystem::create_directories("piece");
  std::filesystem::current_path("piece");
  std::ofstream("texture.in") << "x\n";
  EXPECT_EQ(chain::optional_inputs_read(false), list{"texture.in"});
  EXPECT_EQ(chain::optional_inputs_read(true), (list{"texture.in", "../0/poly.in"}));

  runrec::record(
      {"view-factors", runrec::scene_kind::finite, {"-size", "150"}, {"texture.in", "../0/poly.in"}});
  runrec::record({"emission", runrec::scene_kind::unknown, {"emis"}});
  std::ifstream in("runwords.dat", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            " view-factors finite [texture.in ../0/poly.in] scanopy -size 150\r\n"
            " emission - [] scanopy emis\r\n");
  const std::optional<runrec::run_line> vf = runrec::recorded(runrec::view_factors);
  ASSERT_TRUE(vf);
  EXPECT_EQ(vf->inputs, (list{"texture.in", "../0/poly.in"}));
  EXPECT_EQ(vf->words, (list{"-size", "150"}));
  EXPECT_TRUE(vf->complete);
  // records of an earlier version, and one whose run was given the word
  // "scanopy" as the value of a keyword
  std::ofstream("runwords.dat", std::ios::binary)
      << " solar-direct endless scanopy inf spec -size 150\r\n"
         " reflectance finite leaf_lad.in scanopy bidir -file scanopy\r\n"
         " emission finite [] scanopy emis\r\n";
  const struct {
    std::string_view product;
    std::optional<list> inputs;  // none: no record
    bool complete;
    list words;
  } records[] = {
      {runrec::solar_direct, list{}, false, {"inf", "spec", "-size", "150"}},
      {runrec::reflectance, list{"leaf_lad.in"}, false, {"bidir", "-file", "scanopy"}},
      {runrec::base_tables, std::nullopt, false, {}},
      {runrec::view_factors, std::nullopt, false, {}},
      {runrec::emission, list{}, true, {"emis"}},
  };
  for (const auto& r : records) {
    SCOPED_TRACE(r.product);
    const std::optional<runrec::run_line> line = runrec::recorded(r.product);
    ASSERT_EQ(line.has_value(), r.inputs.has_value());
    if (!line) continue;
    EXPECT_EQ(line->inputs, *r.inputs);
    EXPECT_EQ(line->complete, r.complete);
    EXPECT_EQ(line->words, r.words);
  }

  // a directory named as a scene file
  std::filesystem::create_directory("leaf_clump.in");
  EXPECT_EQ(
      support::refusal([] { chain::optional_inputs_read(false); }),
      "leaf_clump.in is a directory, where a file of that name is read: move it away, or put the file in "
      "its place");
  std::filesystem::current_path("..");
}

// A record that does not read as the record of a run (cut short, a byte or
// a word that no run writes), or a file of no record, stops every run that
// reads the file, naming it and the record, as one that cannot be read does: left out, it would switch
// the checks of its product off, and its text would reach the runs that the
// stops name ("run scanopy -size again", "made with ], which is gone"). The
// words that a record cannot hold are written as messages show them, so
// that every record a run writes reads back.
TEST_F(RunRecord, ARecordThatDoesNotReadStopsTheRun) {
  const std::string whole = " view-factors endless [leaf_lad.in] scanopy inf -size 120\r\n";
  const struct {
    const char* what;
    std::string text;  // of runwords.dat
    std::string why;
  } cases[] = {
      {"cut to its first 12 bytes", whole.substr(0, 12),
       "record 1 does not read as the record of a run (fewer words than a record holds)"},
      {"cut inside its last word", whole + whole.substr(0, whole.size() - 3),
       "record 2 does not read as the record of a run (it ends without its line end)"},
      {"a keyword without its value", " view-factors endless [] scanopy inf -size\r\n",
       "record 1 does not read as the record of a run (a keyword without its value word)"},
      {"a NUL byte",
       whole + " solar-direct endless [] scanopy inf spec -size 1" + std::string(1, '\0') + "20\r\n",
       "record 2 does not read as the record of a run (a byte that no run writes)"},
      {"binary content",
       "\x7f" + std::string("ELF\x02\x01\x01") + std::string(2, '\0') + "\n",
       "record 1 does not read as the record of a run (a byte that no run writes)"},
      {"an unknown kind word", " view-factors infinite [] scanopy inf -size 120\r\n",
       "record 1 does not read as the record of a run (a kind of scene that no run records)"},
      {"an unknown product", " view-factor endless [] scanopy inf -size 120\r\n",
       "record 1 does not read as the record of a run (a product that no run records)"},
      {"an unclosed quote", " reflectance finite [] scanopy bidir -file \"my views\r\n",
       "record 1 does not read as the record of a run (a quote that does not close)"},
      {"brackets that do not close", " base-tables finite [leaf_lad.in scanopy base -size 150\r\n",
       "record 1 does not read as the record of a run (brackets that do not close)"},
      {"a bracket alone", " view-factors finite ] scanopy -size 150\r\n",
       "record 1 does not read as the record of a run (a scene file that no run lists)"},
      {"no command", " view-factors finite [] -size 150\r\n",
       "record 1 does not read as the record of a run (no scanopy command)"},
      // words that no run of its product or kind records: the stops would
      // name them as the run that makes the product
      {"the mode word of the direct sun", whole + " view-factors finite [] scanopy spec -size 120\r\n",
       "record 2 does not read as the record of a run (words that make another product)"},
      {"no mode word", " solar-direct finite [] scanopy -size 120\r\n",
       "record 1 does not read as the record of a run (words that make another product)"},
      {"the emission word before base", " base-tables finite [] scanopy base emis\r\n",
       "record 1 does not read as the record of a run (words that make another product)"},
      {"a derived scene of the direct sun", " derived-scene finite [] scanopy spec -size 120\r\n",
       "record 1 does not read as the record of a run (words that make another product)"},
      {"the endless kind without inf", " view-factors endless [] scanopy -size 120\r\n",
       "record 1 does not read as the record of a run (a kind of scene that its words do not draw)"},
      {"inf on the finite kind", " solar-direct finite [] scanopy inf spec -size 120\r\n",
       "record 1 does not read as the record of a run (a kind of scene that its words do not draw)"},
      {"a -size that is no number", " view-factors finite [] scanopy -size 12x\r\n",
       "record 1 does not read as the record of a run (a value word that no run reads)"},
      {"a -para of two numbers", " view-factors finite [] scanopy -para \"1 2\" -size 120\r\n",
       "record 1 does not read as the record of a run (a value word that no run reads)"},
      {"an -infsize with decimals", " view-factors endless [] scanopy inf -infsize 2.5\r\n",
       "record 1 does not read as the record of a run (a value word that no run reads)"},
      {"a -sza with a comma", " solar-direct finite [] scanopy spec -sza 30,5\r\n",
       "record 1 does not read as the record of a run (a value word that no run reads)"},
      {"a -sza below the horizon", " solar-direct finite [] scanopy spec -sza 95\r\n",
       "record 1 does not read as the record of a run (a value word that no run reads)"},
      {"a keyword as the value word", " view-factors finite [] scanopy -size -infsize 5\r\n",
       "record 1 does not read as the record of a run (a value word that no run reads)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("runwords.dat", std::ios::binary) << c.text;
    const std::string stop =
        "runwords.dat: " + c.why +
        "; no run writes such a record: move runwords.dat away, then run the chain again";
    EXPECT_EQ(support::refusal([] { runrec::all_recorded(); }), stop);
    // nor does a run replace its own record and drop the others
    EXPECT_EQ(support::refusal([] {
                runrec::record({"emission", runrec::scene_kind::unknown, {"emis"}});
              }),
              stop);
  }

  // the records that runs write read back: "hom" on a scene without
  // textured categories makes what its other words make, a value word is
  // also read as a word of its own ("-file spec" is a solar-direct run), and
  // the emission run records the kind of the direct sun it read
  const std::string written =
      " view-factors finite [] scanopy hom -size 120\r\n"
      " derived-scene endless [] scanopy inf HOM\r\n"
      " solar-direct finite [] scanopy -file spec -sza -0 -size 120\r\n"
      " emission endless [] scanopy emis\r\n"
      " base-tables finite [] scanopy comp -size 80\r\n"
      " reflectance endless [] scanopy inf bidir spec -infsize 3 -para 2\r\n";
  std::ofstream("runwords.dat", std::ios::binary) << written;
  EXPECT_EQ(runrec::all_recorded().size(), 6u);
  std::ofstream("runwords.dat", std::ios::binary) << " emission - [] scanopy emis\r\n";
  EXPECT_EQ(runrec::all_recorded().size(), 1u);

  // a file of no record, which no run writes, likewise
  std::ofstream("runwords.dat", std::ios::binary).flush();
  EXPECT_EQ(support::refusal([] { runrec::all_recorded(); }),
            "runwords.dat is empty; no run writes it so: move runwords.dat away, then run the chain again");

  // words with a blank, a tab or a line end, as a run records them, read back
  std::filesystem::remove("runwords.dat");
  const std::vector<std::string> words{"bidir", "-file", "my views", std::string("a\tb"), "v\n.dat", ""};
  runrec::record({"reflectance", runrec::scene_kind::finite, words, {}});
  const std::optional<runrec::run_line> line = runrec::recorded(runrec::reflectance);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->words, (std::vector<std::string>{"bidir", "-file", "my views", "a\tb", "v\\x0a.dat", ""}));
  EXPECT_EQ(runrec::command(line->words), "scanopy bidir -file \"my views\" \"a\tb\" v\\x0a.dat \"\"");
}

}  // namespace
