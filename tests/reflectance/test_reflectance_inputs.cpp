/*
 * Tests for read_bidir_inputs, the reader that gathers every input of a reflectance run from files
 * in a scratch directory. The fixture builds each file's text from formulas (rho_of, rad_of, ref),
 * so each test can work out the values it expects instead of storing them. A test changes one file
 * or argument, then calls read(), which writes every file and runs the reader. read() captures the
 * printed output and any stop, with its status and message. The checks cover the progress lines,
 * the parsed fields, the transmittance and soil tables filed by category, the base-scene tables,
 * the file-age checks and each error stop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"
#include "porous/base_tables.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "support/scratch.hpp"
#include "viewfactors/hemisphere.hpp"

namespace {

namespace fs = std::filesystem;
using reflectance::bidir_inputs;
using support::outcome;

// Splits on '\n' only, so a '\r' in the text stays at the end of its line, and text ending in '\n'
// yields no trailing empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string ln; std::getline(in, ln);) v.push_back(ln);
  return v;
}

// True only when some whole line equals `line`; a line that merely contains it does not count.
bool has_line(const std::string& out, const std::string& line) {
  for (const std::string& ln : lines_of(out))
    if (ln == line) return true;
  return false;
}

// Reflectance of band b in block i of the fixture's "optics.in", as written;
// the transmittance is this plus 0.1.
float rho_of(int i, int b) { return 0.1f * static_cast<float>(i) + 0.01f * static_cast<float>(b); }

// Radiance of the fixture's radiosity table: polygon p, side 1 or 2, band b,
// shaded part + 0.5; selfflux values are 1000 higher.
float rad_of(int p, int side, int b, bool shaded, bool self) {
  // For example, polygon 2, side 1, band 3, shaded, from selfflux gives 1000 + 200 + 10 + 3 + 0.5
  // = 1213.5. Values stay distinct while bands and sides stay below 10.
  return static_cast<float>((self ? 1000 : 0) + 100 * p + 10 * side + b) + (shaded ? 0.5f : 0.0f);
}

// A scene of two porous crowns (categories 1 and 3) with three category
// blocks, three bands and every input of a reflectance run.
class BidirInputs : public support::scratch_dir_test {
 public:
  void SetUp() override {
    scratch_dir_test::SetUp();
    reset();
  }

  // Empties the scratch directory first, so a file written by an earlier case of a table-driven
  // test cannot be read by the next one.
  void reset() {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    s = std::make_unique<state::sharedef>();
    // Padded to 40 characters, so the progress line prints "viewbidir.dat" followed by 27 spaces.
    s->viewfile = textio::padded("viewbidir.dat", 40);
    s->idxcat = {};
    // Block i is filed under category idxcat[i]; the record1 passed to catrt is written to match
    // these.
    s->idxcat[1] = 1;
    s->idxcat[2] = 2;
    s->idxcat[3] = 3;
    // The two crowns of the scene belong to categories 1 and 3; category 2 has no crown.
    s->fsign = {0, 1, 3};
    // Both crowns have leaf area index 0.5, inside the porous range that makes their category's
    // base table one the run reads.
    s->plai = {0.0f, 0.5f, 0.5f};
    args = {};
    args.jjc = 2;
    args.sunzen = math::rad(30.0f);
    args.sunazim = math::rad(45.0f);
    files.clear();
    files["darea.dat"] = darea(2);
    files["optics.in"] = optics(3);
    files["cat.rt"] = catrt("  3  1  2  3", {"leaf", "stem", "soil"});
    files["ref.in"] = ref(3, 1);
    // Field of view 10, then 0.5 and the soil choice 'm', then 2 directions given in degrees: (0,
    // 0) and (30, 90).
    files["viewbidir.dat"] = " 10.0 0.5 m\r\n 2\r\n 0 0\r\n 30 90\r\n";
    files["radflux.dat"] = radiosity(3, 2, false);
    // A title record, then rows of a zenith angle followed by one value per band.
    files["soil.brf"] = " title of soil.brf\r\n 0.0 0.9 0.8 0.7\r\n 30.0 0.6 0.5 0.4\r\n";
    // Five model parameters (xpar 1..5) on the first record, then three values read into asoil.
    files["spara.in"] = " 0.06 0.3 0.1 -0.2 0.4\r\n 0.25 0.5 0.75\r\n";
  }

  // Declares n polygons and lists 2n rows whose last column cycles 1..n. With n = 2 the rows are
  // 1..4 and end in 1, 2, 1, 2.
  static std::string darea(int n) {
    std::string t = " facet  darea  lit\r\n " + std::to_string(n) + "\r\n header\r\n header\r\n";
    for (int k = 1; k <= 2 * n; ++k)
      t += " " + std::to_string(k) + " 0.5 0.25 7 28 1 " + std::to_string((k - 1) % n + 1) + "\r\n";
    return t;
  }

  // Three blocks and nb bands with coef 0.5, a wavelength line (500, 600, ...), then each block's
  // name, reflectances and transmittances.
  static std::string optics(int nb) {
    std::string t = " 3 " + std::to_string(nb) + " 0.5\r\n wl";
    for (int b = 1; b <= nb; ++b) t += " " + std::to_string(400 + 100 * b);
    t += "\r\n";
    const char* names[] = {"leaf", "stem", "soil"};
    for (int i = 1; i <= 3; ++i) {
      std::string r, tr;
      for (int b = 1; b <= nb; ++b) {
        r += " " + textio::shortest(rho_of(i, b));
        tr += " " + textio::shortest(rho_of(i, b) + 0.1f);
      }
      t += std::string(" ") + names[i - 1] + "\r\n" + r + "\r\n" + tr + "\r\n";
    }
    return t;
  }

  // record1 is written first, then one line per category with its name padded to 10 characters. A
  // category named "soil" is the one the soil correction looks for.
  static std::string catrt(const std::string& record1, const std::vector<std::string>& names) {
    std::string t = record1 + "\r\n";
    for (std::size_t c = 1; c <= names.size(); ++c)
      t += " " + std::to_string(c) + "  " + textio::padded(names[c - 1], 10) + "0.1000  0.2000\r\n";
    return t + " 2\r\n 1 3\r\n";
  }

  // Band b: diffuse share 0.1 b, total irradiance 100 (b + 7).
  static std::string ref(int nb, int ispec) {
    std::string skyl, tot;
    for (int b = 1; b <= nb; ++b) {
      skyl += " " + textio::shortest(0.1f * static_cast<float>(b));
      tot += " " + std::to_string(100 * (b + 7));
    }
    // The records after the two band lines carry ispec and, after it, the reflective index 1.5 and
    // the Phong constant 20. With nb = 3, band 1 is share 0.1 of total 800, so raddir = (1 - 0.1)
    // 800 = 720.
    return " 30 45\r\n 10\r\n" + skyl + "\r\n" + tot + "\r\n 0.9\r\n 0.001\r\n 0\r\n 0\r\n 0\r\n " +
           std::to_string(ispec) + "\r\n 1.5\r\n 20\r\n";
  }

  // "(i6,<2*nb>(E14.6,2x))" rows of n polygons, side 1 then side 2.
  static std::string radiosity(int nb, int n, bool self) {
    // Each row holds the polygon number, then the nb unshaded values, then the nb shaded ones
    // (part 0, then part 1).
    std::string t = " " + std::to_string(nb) + " wvbands\r\n facet, lit, shd\r\n";
    for (int p = 1; p <= n; ++p)
      for (int side = 1; side <= 2; ++side) {
        textio::fixed r;
        r.I(p, 6);
        for (int part = 0; part < 2; ++part)
          for (int b = 1; b <= nb; ++b) r.E(rad_of(p, side, b, part == 1, self), 14, 6).X(2);
        t += r.str() + "\r\n";
      }
    return t;
  }

  outcome read() {
    // Written in binary mode so the CRLF endings reach the reader unchanged. The map writes the
    // files in name order.
    for (const auto& [name, text] : files) std::ofstream(name, std::ios::binary) << text;
    in = std::make_unique<bidir_inputs>();
    // support::run captures the printed output and turns a stop into outcome.end instead of ending
    // the test.
    return support::run([&] { *in = reflectance::read_bidir_inputs(*s, args); });
  }

  std::unique_ptr<state::sharedef> s;
  viewfactors::alldir_args args;
  std::map<std::string, std::string> files;
  std::unique_ptr<bidir_inputs> in;
};

}  // namespace

TEST_F(BidirInputs, ReadsEveryInputInOrder) {
  const outcome o = read();
  ASSERT_FALSE(o.end) << o.end->message;
  const std::vector<std::string> ln = lines_of(o.out);
  // Exactly nine lines: any extra or missing progress line fails here before the texts are
  // compared.
  ASSERT_EQ(ln.size(), 9u) << o.out;
  EXPECT_EQ(ln[0], " doing BRDF part...");
  EXPECT_EQ(ln[1], "     >>reading darea.dat, optics.in, ref.in ...");
  const std::string sun = "     >>sun zen,azim = ";
  ASSERT_EQ(ln[2].rfind(sun, 0), 0u) << ln[2];
  float zen = 0, azim = 0;
  // The angles are parsed as numbers, since only their values, not their spacing, are checked.
  std::istringstream(ln[2].substr(sun.size())) >> zen >> azim;
  EXPECT_NEAR(zen, 30.0f, 1e-4f);
  EXPECT_NEAR(azim, 45.0f, 1e-4f);
  EXPECT_EQ(ln[3], "     >>specular reflection ON");
  EXPECT_EQ(ln[4], "     >>reflective index =   1.50000");
  EXPECT_EQ(ln[5], "     >>Phong constant   =   20.0000");
  EXPECT_EQ(ln[6], "     >>reading viewbidir.dat" + std::string(27, ' '));
  EXPECT_EQ(ln[7], "     >>view directions:  2");
  EXPECT_EQ(ln[8], "     >>reading radflux.dat...");

  const bidir_inputs& r = *in;
  // sun basis, zhs toward the sun
  const float sz = args.sunzen, sa = args.sunazim;
  EXPECT_FLOAT_EQ(r.zhs[0], std::sin(sz) * std::cos(sa));
  EXPECT_FLOAT_EQ(r.zhs[2], std::cos(sz));
  EXPECT_FLOAT_EQ(r.xhs[0], -std::sin(sa));
  EXPECT_FLOAT_EQ(r.yhs[2], std::sin(sz));
  // transmittances times coef under their categories
  EXPECT_EQ(r.mcat, 3);
  EXPECT_EQ(r.nb, 3);
  // taus is indexed [band][category] from 1, and the transmittance is scaled by coef 0.5. Block 2
  // band 1, for example, gives (0.21 + 0.1) 0.5 = 0.155.
  for (int c = 1; c <= 3; ++c)
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(r.taus[b][c], (rho_of(c, b) + 0.1f) * 0.5f) << b << " " << c;
  // Entries past the third band or category stay zero.
  EXPECT_EQ(r.taus[1][4], 0.0f);
  EXPECT_EQ(r.taus[4][1], 0.0f);
  // band 1 only: (1 - 0.1) 800
  EXPECT_FLOAT_EQ(r.raddir, 720.0f);
  EXPECT_EQ(r.ispec, 1);
  EXPECT_EQ(r.rin, 1.5f);
  EXPECT_EQ(r.phong, 20.0f);
  // view file
  EXPECT_EQ(r.fov, 10.0f);
  EXPECT_EQ(r.csoil, 'm');
  ASSERT_EQ(r.nn, 2);
  EXPECT_EQ(r.zenith[1], 0.0f);
  // Degrees in the view file become radians.
  EXPECT_EQ(r.zenith[2], math::rad(30.0f));
  EXPECT_EQ(r.azimuth[2], math::rad(90.0f));
  // radiances of both sides, rows by position
  for (int p = 1; p <= 2; ++p)
    for (int b = 1; b <= 3; ++b) {
      EXPECT_EQ(r.bs1(b, p), rad_of(p, 1, b, false, false));
      EXPECT_EQ(r.bu1(b, p), rad_of(p, 1, b, true, false));
      EXPECT_EQ(r.bs2(b, p), rad_of(p, 2, b, false, false));
      EXPECT_EQ(r.bu2(b, p), rad_of(p, 2, b, true, false));
    }
  // no base-scene tables: every category (1, 0, 0, 0, 0)
  ASSERT_EQ(r.fgapview.v.size(), 5u * 3u * 2u);
  for (int g = 1; g <= 3; ++g)
    for (int d = 1; d <= 2; ++d)
      for (int i = 1; i <= 5; ++i) EXPECT_EQ(r.fgapview(i, g, d), i == 1 ? 1.0f : 0.0f);
  // no soil set-up without "anis"; accumulation cleared
  EXPECT_FALSE(r.corrs);
  EXPECT_EQ(r.icats, 0);
  EXPECT_EQ(r.soilbrf_file, nullptr);
  EXPECT_EQ(r.tsum, decltype(r.tsum){});
  EXPECT_EQ(r.indexmax, 0);
}

TEST_F(BidirInputs, TransmittancesFiledByCatRtAndSpecularOff) {
  // block i goes under category idxcat(i)
  s->idxcat[1] = 3;
  s->idxcat[2] = 1;
  s->idxcat[3] = 2;
  files["cat.rt"] = catrt("  3  3  1  2", {"leaf", "stem", "soil"});
  files["ref.in"] = ref(3, 0);
  const outcome o = read();
  ASSERT_FALSE(o.end) << o.end->message;
  for (int b = 1; b <= 3; ++b) {
    EXPECT_EQ(in->taus[b][3], (rho_of(1, b) + 0.1f) * 0.5f);
    EXPECT_EQ(in->taus[b][1], (rho_of(2, b) + 0.1f) * 0.5f);
    EXPECT_EQ(in->taus[b][2], (rho_of(3, b) + 0.1f) * 0.5f);
  }
  EXPECT_TRUE(has_line(o.out, "     >>specular reflection OFF")) << o.out;
  EXPECT_EQ(o.out.find("reflective index"), std::string::npos);
  EXPECT_EQ(o.out.find("Phong"), std::string::npos);
  EXPECT_EQ(in->ispec, 0);
}

TEST_F(BidirInputs, FiveBandsGiveTheDirectIrradianceOfBandOne) {
  files["optics.in"] = optics(5);
  files["ref.in"] = ref(5, 0);
  files["radflux.dat"] = radiosity(5, 2, false);
  const outcome o = read();
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(in->nb, 5);
  // Only band 1 sets raddir however many bands there are: (1 - 0.1) 800 = 720.
  EXPECT_FLOAT_EQ(in->raddir, (1.0f - 0.1f) * 800.0f);
  EXPECT_EQ(in->bu2(5, 2), rad_of(2, 2, 5, true, false));
}

TEST_F(BidirInputs, SingleScatteringReadsSelffluxWithoutRadflux) {
  files.erase("radflux.dat");
  files["selfflux.dat"] = radiosity(3, 2, true);
  // With single scattering the radiosity table is selfflux.dat; radflux.dat is removed, so reading
  // it would stop the run.
  args.single = true;
  const outcome o = read();
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_TRUE(has_line(o.out, "     >>reading selfflux.dat...")) << o.out;
  EXPECT_EQ(o.out.find("radflux"), std::string::npos);
  // The selfflux values carry the +1000 of rad_of, which tells them apart from radflux values.
  EXPECT_EQ(in->bs1(1, 1), rad_of(1, 1, 1, false, true));
  EXPECT_EQ(in->bu2(3, 2), rad_of(2, 2, 3, true, true));
}

TEST_F(BidirInputs, ViewFileWithoutDirectionsTakesTheGridAroundTheSun) {
  // Field 0 and zero listed directions: the reader must supply the directions itself.
  files["viewbidir.dat"] = " 0 0 m\r\n 0\r\n";
  std::vector<float> zen(2001, 0.0f), azi(2001, 0.0f);
  std::int32_t n = 0;
  // Builds the expected grid around the sun with the same routine the reader is expected to use;
  // up to 2000 directions, numbered from 1.
  support::run([&] { hemi::tilesnew(n, 3, args.sunzen, args.sunazim, zen, azi, 2000); });
  // the base run of the same view file wrote tables of no directions; one of
  // 49 rows holds the directions around the sun
  porous::write_basescene(1, {});
  // Every row of category 3 is (0.25, 0.5, 0.25, 0, 0) apart from the last one set below, so
  // direction 49 can be told apart.
  std::vector<porous::basescene_row> rows(49, {0.0f, 0.0f, {0.25f, 0.5f, 0.25f, 0.0f, 0.0f}});
  for (std::size_t d = 1; d <= 49; ++d) {
    // The table stores the grid's angles in degrees.
    rows[d - 1].zen = math::deg(zen[d]);
    rows[d - 1].azim = math::deg(azi[d]);
  }
  rows[48].v = {0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
  porous::write_basescene(3, rows);
  // written again after the category map they are made from, as the base run would
  for (const char* table : {"leaf_view01.dat", "leaf_view03.dat"}) {
    std::ostringstream text;
    // The tables written above are copied into `files`, so read() writes them again along with the
    // other inputs.
    text << std::ifstream(table, std::ios::binary).rdbuf();
    files[table] = text.str();
  }
  const outcome o = read();
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_TRUE(has_line(o.out, "     >>view directions:  0")) << o.out;
  EXPECT_TRUE(has_line(o.out, "   49 directions added!")) << o.out;
  ASSERT_EQ(in->nn, 49);
  for (int d = 1; d <= 49; ++d) {
    EXPECT_EQ(in->zenith[static_cast<std::size_t>(d)], zen[static_cast<std::size_t>(d)]) << d;
    EXPECT_EQ(in->azimuth[static_cast<std::size_t>(d)], azi[static_cast<std::size_t>(d)]) << d;
  }
  // the table of no directions is read as missing, with a line naming it
  std::size_t warnings = 0;
  for (const std::string& ln : lines_of(o.out))
    if (ln.find("leaf_view") != std::string::npos) {
      ++warnings;
      EXPECT_NE(ln.find("leaf_view01.dat"), std::string::npos) << ln;
    }
  // Only category 1's empty table is reported. Category 2 has no crown, and category 3's table is
  // complete.
  EXPECT_EQ(warnings, 1u);
  for (int d = 1; d <= 49; ++d) {
    // Category 1's empty table and category 2's missing one both leave the default (1, 0, 0, 0,
    // 0).
    EXPECT_EQ(in->fgapview(1, 1, d), 1.0f);
    EXPECT_EQ(in->fgapview(2, 1, d), 0.0f);
    EXPECT_EQ(in->fgapview(1, 2, d), 1.0f);
    EXPECT_EQ(in->fgapview(2, 3, d), 0.5f);
  }
  // Direction 48 takes the common rows, and direction 49 takes the changed last row.
  EXPECT_EQ(in->fgapview(1, 3, 48), 0.25f);
  EXPECT_EQ(in->fgapview(1, 3, 49), 0.5f);
}

TEST_F(BidirInputs, SoilReflectanceFromTheLastBlockFiledUnderTheSoilCategory) {
  const struct {
    const char* record1;
    std::array<std::int32_t, 4> idxcat;
    int block;
  } cases[] = {
      {"  3  1  2  3", {0, 1, 2, 3}, 3},
      {"  3  3  2  1", {0, 3, 2, 1}, 1},
      {"  3  3  3  1", {0, 3, 3, 1}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record1);
    reset();
    for (int i = 1; i <= 3; ++i)
      s->idxcat[static_cast<std::size_t>(i)] = c.idxcat[static_cast<std::size_t>(i)];
    files["cat.rt"] = catrt(c.record1, {"leaf", "stem", "soil"});
    args.corrs = true;
    const outcome o = read();
    ASSERT_FALSE(o.end) << o.end->message;
    EXPECT_TRUE(has_line(o.out, "     >>non-Lambertian of soil ON")) << o.out;
    // With the soil file the notice is the last line printed.
    EXPECT_EQ(lines_of(o.out).back(), "     >>non-Lambertian of soil ON");
    EXPECT_TRUE(in->corrs);
    EXPECT_EQ(in->icats, 3);
    // reflectances as stored, without coef
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(in->sbrf0[static_cast<std::size_t>(b)], rho_of(c.block, b)) << b;
    EXPECT_EQ(in->sbrf0[4], 0.0f);
    // "soil.brf" stands after its title
    ASSERT_NE(in->soilbrf_file, nullptr);
    float z = -1, v1 = 0;
    // The first read after the title returns zenith 0 and band value 0.9.
    in->soilbrf_file->read() >> z >> v1;
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(v1, 0.9f);
  }
}

TEST_F(BidirInputs, SoilModelParametersWithChoiceC) {
  // The choice may be quoted: 'c' is still read as the letter c.
  files["viewbidir.dat"] = " 10.0 0.5 'c'\r\n 1\r\n 0 0\r\n";
  args.corrs = true;
  const outcome o = read();
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(in->csoil, 'c');
  // Choice c prints the model parameters last.
  EXPECT_EQ(lines_of(o.out).back().rfind(" xpar = ", 0), 0u) << o.out;
  EXPECT_EQ(in->jmnd.xpar[1], 0.06f);
  EXPECT_EQ(in->jmnd.xpar[5], 0.4f);
  EXPECT_EQ(in->asoil[1], 0.25f);
  EXPECT_EQ(in->asoil[3], 0.75f);
  EXPECT_EQ(in->soilbrf_file, nullptr);
  EXPECT_TRUE(in->corrs);
}

TEST_F(BidirInputs, NoSoilCategorySkipsTheCorrection) {
  // without "anis" the choice character is not looked at
  files["viewbidir.dat"] = " 10.0 0.5 x\r\n 1\r\n 0 0\r\n";
  // corrs is false here, so the invalid choice 'x' causes no stop.
  ASSERT_FALSE(read().end);
  EXPECT_FALSE(in->corrs);

  // Category 3 renamed "rock" leaves no category named soil.
  files["cat.rt"] = catrt("  3  1  2  3", {"leaf", "stem", "rock"});
  args.corrs = true;
  const outcome o = read();
  ASSERT_FALSE(o.end) << o.end->message;
  const std::vector<std::string> ln = lines_of(o.out);
  ASSERT_GE(ln.size(), 2u);
  EXPECT_EQ(ln[ln.size() - 2], "     >>non-Lambertian of soil ON");
  // Without a soil category the reader prints the skip notice and clears corrs instead of
  // stopping.
  EXPECT_EQ(ln.back(), " no cat for the soil, we skip correction !!");
  EXPECT_FALSE(in->corrs);
  EXPECT_EQ(in->soilbrf_file, nullptr);
  EXPECT_EQ(in->nn, 1);
}

// The files of earlier runs that the run reads ("darea.dat", the radiosity
// table, the base-scene tables of the categories of "optics.in") are checked
// together before the first is read: one stop names each that is older than
// a file it is made from; a table of a category beyond "optics.in" is not
// read, and its age stops nothing.
TEST_F(BidirInputs, FilesOfEarlierRunsCheckedAtOnce) {
  const std::string table =
      "   2 directions\r\n zen  azim\r\n  0.00  0.00 1 0 0 0 0\r\n 30.00 90.00 1 0 0 0 0\r\n";
  // Each pass builds the directory anew, so the stale pass leaves nothing for the fresh one.
  for (const bool stale : {true, false}) {
    SCOPED_TRACE(stale);
    reset();
    files["poly.in"] = "scene\n";
    files["leaf_view01.dat"] = table;
    files["leaf_view02.dat"] = table;  // of a category without a crown: not checked
    // Files are written directly, not through read(), which would rewrite them and reset their
    // times.
    for (const auto& [name, text] : files) std::ofstream(name, std::ios::binary) << text;
    const auto t = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // the inputs ("optics.in" among them) made before everything else
    for (const auto& [name, text] : files) fs::last_write_time(name, t);
    // radflux.dat at 15 is older than darea.dat at 20, and leaf_view01.dat at 5 is older than
    // poly.in at 10. In the fresh pass leaf_view01.dat has the same time as poly.in, which is
    // accepted.
    const std::pair<const char*, int> times[] = {{"poly.in", 10},
                                                 {"darea.dat", 20},
                                                 {"radflux.dat", stale ? 15 : 25},
                                                 {"leaf_view01.dat", stale ? 5 : 10},
                                                 {"leaf_view02.dat", 5}};
    for (const auto& [name, seconds] : times) fs::last_write_time(name, t + std::chrono::seconds(seconds));
    in = std::make_unique<bidir_inputs>();
    const outcome o = support::run([&] { *in = reflectance::read_bidir_inputs(*s, args); });
    if (!stale) {
      EXPECT_FALSE(o.end) << o.end->message;
      continue;
    }
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, 1);
    // Both stale files are named in one message, in this order, followed by one closing line.
    EXPECT_EQ(o.end->message,
              "radflux.dat is older than darea.dat (a later solar-direct run): run fluxeq again\n"
              "leaf_view01.dat is older than poly.in: run scanopy base -size N again (N the resolution of "
              "the chain)\n"
              "after a copy that did not keep the file times, restore them from the original instead "
              "(docs/running.md, \"Copying a run directory\")");
    EXPECT_EQ(o.out.find("sun zen,azim"), std::string::npos) << o.out;  // before "darea.dat" is read
  }
}

// A porous crown (leaf area index above 0.1 and below 0.9) makes the base
// table of its category one that the run reads, whatever its index in that
// range: the table is held to the scene, and its rows stand for the crowns.
TEST_F(BidirInputs, TheTableOfEveryCrownsCategoryIsRead) {
  const std::string table =
      "   2 directions\r\n zen  azim\r\n  0.00  0.00 0.5 0.25 0.25 0.1 0.2\r\n"
      " 30.00 90.00 0.5 0.25 0.25 0.1 0.2\r\n";
  // The values spread across the porous range, including near both ends.
  for (const float lai : {0.11f, 0.6f, 0.66f, 0.89f}) {
    for (const bool stale : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << "crowns of leaf area index " << lai << (stale ? ", table older" : ""));
      reset();
      // Both crowns get the same index, so category 3's table must be read.
      s->plai = {0.0f, lai, lai};
      files["poly.in"] = "scene\n";
      files["leaf_view03.dat"] = table;
      for (const auto& [name, text] : files) std::ofstream(name, std::ios::binary) << text;
      const auto t = fs::file_time_type::clock::now() - std::chrono::hours(1);
      // Everything is made after poly.in, except the table of the stale pass, which is set back to
      // t.
      for (const auto& [name, text] : files) fs::last_write_time(name, t + std::chrono::seconds(10));
      fs::last_write_time("poly.in", t + std::chrono::seconds(5));
      if (stale) fs::last_write_time("leaf_view03.dat", t);
      in = std::make_unique<bidir_inputs>();
      const outcome o = support::run([&] { *in = reflectance::read_bidir_inputs(*s, args); });
      const std::string message = o.end ? o.end->message : "";
      if (stale) {
        EXPECT_EQ(message.rfind("leaf_view03.dat is older than poly.in: run scanopy base", 0), 0u) << message;
        continue;
      }
      EXPECT_EQ(message, "");
      for (int d = 1; d <= 2; ++d) {
        EXPECT_EQ(in->fgapview(1, 3, d), 0.5f);
        // Both the first and the fifth column of every row are read.
        EXPECT_EQ(in->fgapview(5, 3, d), 0.2f);
      }
    }
  }
}

TEST_F(BidirInputs, StopsWithTheirStatus) {
  using setup = std::function<void(BidirInputs&)>;
  const struct {
    const char* what;
    setup change;
    int status;
    // The statuses in the table split between 1 for the checked faults and 255 for a missing or
    // cut-short file.
    std::string message;  // the whole message, or a part naming the file after "~"
  } cases[] = {
      {"polygon count", [](BidirInputs& t) { t.files["darea.dat"] = darea(3); }, 1,
       "invalid number of polygons in darea.dat"},
      {"two soils",
       [](BidirInputs& t) {
         t.files["cat.rt"] = catrt("  3  1  2  3", {"soil", "stem", "soil"});
         t.args.corrs = true;
       },
       1, "cannot handle multiple soil types for sbrf!!"},
      {"soil choice",
       [](BidirInputs& t) {
         t.files["viewbidir.dat"] = " 10.0 0.5 x\r\n 1\r\n 0 0\r\n";
         t.args.corrs = true;
       },
       1, "wrong choice for soil brf correction!"},
      {"2001 directions", [](BidirInputs& t) { t.files["viewbidir.dat"] = " 10 0 m\r\n 2001\r\n"; }, 1,
       "~viewbidir.dat"},
      {"negative directions", [](BidirInputs& t) { t.files["viewbidir.dat"] = " 10 0 m\r\n -1\r\n"; }, 1,
       "~viewbidir.dat"},
      {"2 bands of 3", [](BidirInputs& t) { t.files["radflux.dat"] = radiosity(2, 2, false); }, 1,
       "~radflux.dat"},
      {"4 bands of 3", [](BidirInputs& t) { t.files["radflux.dat"] = radiosity(4, 2, false); }, 1,
       "~radflux.dat"},
      {"category beyond optics.in", [](BidirInputs& t) { t.s->fsign[2] = 4; }, 1, "~optics.in"},
      {"soil not filed",
       [](BidirInputs& t) {
         t.s->idxcat[3] = 1;
         t.files["cat.rt"] = catrt("  3  1  2  1", {"leaf", "stem", "soil"});
         t.args.corrs = true;
       },
       1, "~cat.rt"},
      {"no radiosity table", [](BidirInputs& t) { t.files.erase("radflux.dat"); }, 255, "~radflux.dat"},
      {"short darea.dat",
       [](BidirInputs& t) { t.files["darea.dat"] = darea(2).substr(0, darea(2).rfind(" 4 0.5")); }, 255,
       "~darea.dat"},
      {"no spara.in",
       [](BidirInputs& t) {
         t.files["viewbidir.dat"] = " 10.0 0.5 c\r\n 1\r\n 0 0\r\n";
         t.files.erase("spara.in");
         t.args.corrs = true;
       },
       255, "~spara.in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    c.change(*this);
    const outcome o = read();
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, c.status);
    // A leading '~' asks only that the rest appear in the message, so those cases do not depend on
    // the message's exact wording.
    if (c.message[0] == '~')
      EXPECT_NE(o.end->message.find(c.message.substr(1)), std::string::npos) << o.end->message;
    else
      EXPECT_EQ(o.end->message, c.message);
  }
}
