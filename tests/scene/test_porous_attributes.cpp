#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/textio.hpp"
#include "scanopy/prepared.hpp"
#include "scene/porous_attributes.hpp"
#include "support/scratch.hpp"

using testing_scanopy::put;

namespace {

class PorousAttributes : public support::scratch_dir_test {};

// One polygon as this step reads it.
struct attr_poly {
  float psize = 1.0f;   // area, m^2
  float plai = 0.0f;    // leaf area index
  float plsize = 0.0f;  // leaf size, cm
  float nz = 1.0f;      // z of the unit normal
  std::int8_t cat = 1;  // category
};

// A shared state holding just what the step reads; categories 1 and 2 are
// the "cat.rt" entries 2 and 1 (idxcat = {2, 1}).
struct attr_scene {
  std::unique_ptr<state::sharedef> s = std::make_unique<state::sharedef>();
  std::int32_t n = 0;
  std::string out;

  explicit attr_scene(const std::vector<attr_poly>& polys) {
    state::set_start_values(*s);
    n = static_cast<std::int32_t>(polys.size());
    auto& t = *s;
    t.psize.assign(n + 1, 0.0f);
    t.plai.assign(n + 1, 0.0f);
    t.plsize.assign(n + 1, 0.0f);
    t.pclump.assign(n + 1, 0.0f);
    t.fsign.assign(n + 1, 0);
    t.pnorm.assign(n + 1, {0, 0, 1});
    t.idxcat[1] = 2;
    t.idxcat[2] = 1;
    for (std::int32_t k = 1; k <= n; ++k) {
      const attr_poly& p = polys[k - 1];
      t.psize[k] = p.psize;
      t.plai[k] = p.plai;
      t.plsize[k] = p.plsize;
      t.fsign[k] = p.cat;
      t.pnorm[k] = {0.0f, std::sqrt(1.0f - p.nz * p.nz), p.nz};
    }
  }

  // Runs the step over a box of xs by ys metres; the run end it threw, if any.
  std::optional<fail::run_end> run(float a, float xs, float ys) {
    const support::outcome o = support::run([&] {
      scene::porous_attributes(*s, n, a, {0, 0, 0, 0}, {xs, ys, 1, 0});
    });
    out = o.out;
    return o.end;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> l;
    std::size_t p = 0;
    for (std::size_t e; (e = out.find('\n', p)) != std::string::npos; p = e + 1) l.push_back(out.substr(p, e - p));
    return l;
  }
};

std::string real(float v) { return textio::shortest(v); }

}  // namespace

// The worked example: 100 pixels per metre, a leaf size of 2 cm and a leaf
// area of 1 m^2: a sub-leaf of 4 pixels counts as 12, 10000 / 12 sub-leaves.
TEST_F(PorousAttributes, WorkedExample) {
  attr_scene sc({{2.0f, 0.5f, 2.0f}});
  ASSERT_FALSE(sc.run(100.0f, 1.0f, 0.5f));
  EXPECT_EQ(sc.s->nmaxnumleaf, 833);
  EXPECT_EQ(sc.s->pclump[1], 1.0f);
  // 1 m^2 of leaves over a box of 0.5 m^2, less the ground
  const float side = std::sqrt(1.0f / 833.0f);  // 12.005 pixels per sub-leaf: no raise
  EXPECT_EQ(sc.lines(), (std::vector<std::string>{
                            "     >>reading texture.in and leaf_clump.in for HETOBJ",
                            "     >>PAI = 1 m2*m-2",
                            "     >>Max number of sub-leafs = 833",
                            "     >>Min Sub-Leaf size= " + real(100.0f * side) + " cm > defined 2 cm",
                        }));
}

// The sub-leaf limit and the plant area index over a table of scenes.
TEST_F(PorousAttributes, SubLeafLimitAndPlantAreaIndex) {
  struct limit_case {
    const char* what;
    std::vector<attr_poly> polys;
    float a;
    std::int16_t nmax;
    std::vector<float> pclump;
    std::string pai;
  };
  const std::vector<limit_case> cases = {
      {"no porous object", {{4.0f}}, 100.0f, 50, {0.0f}, "0"},
      {"estimate below the start value", {{4.0f}, {0.0625f, 0.5f, 2.0f}}, 100.0f, 50, {0.0f, 1.0f}, "0.0078125"},
      {"sub-leaf of 1 pixel counted as 12", {{4.0f}, {0.5f, 0.5f, 1.0f}}, 100.0f, 208, {0.0f, 1.0f}, "0.0625"},
      {"sub-leaves of 100 pixels", {{4.0f}, {2.0f, 0.5f, 10.0f}}, 100.0f, 100, {0.0f, 1.0f}, "0.25"},
      {"the largest estimate of two", {{4.0f}, {0.5f, 0.5f, 1.0f}, {1.0f, 0.5f, 1.0f}}, 100.0f, 416,
       {0.0f, 1.0f, 1.0f}, "0.1875"},
      {"above the limit", {{4.0f}, {8.0f, 0.5f, 1.0f}}, 100.0f, 3000, {0.0f, 1.0f}, "1"},
      {"beyond 16 bits", {{4.0f}, {800.0f, 0.5f, 1.0f}}, 100.0f, 3000, {0.0f, 1.0f}, "100"},
      {"porous without a leaf size counts like a solid", {{4.0f}, {2.0f, 0.5f, 0.0f, 0.5f}}, 100.0f, 50,
       {0.0f, 0.0f}, "0.25"},
      {"tilted object: horizontal share of its leaves", {{4.0f}, {4.0f, 0.5f, 10.0f, 0.5f}}, 100.0f, 100,
       {0.0f, 1.0f}, "0.25"},
  };
  for (const auto& k : cases) {
    attr_scene sc(k.polys);
    ASSERT_FALSE(sc.run(k.a, 2.0f, 2.0f)) << k.what;
    EXPECT_EQ(sc.s->nmaxnumleaf, k.nmax) << k.what;
    EXPECT_EQ(std::vector<float>(sc.s->pclump.begin() + 1, sc.s->pclump.end()), k.pclump) << k.what;
    const auto l = sc.lines();
    ASSERT_EQ(l.size(), 4u) << k.what;
    EXPECT_EQ(l[1], "     >>PAI = " + k.pai + " m2*m-2") << k.what;
    EXPECT_EQ(l[2], "     >>Max number of sub-leafs = " + std::to_string(k.nmax)) << k.what;
  }
}

// The smallest sub-leaf line: the side of 12 pixels when the leaf area shared
// by nmaxnumleaf sub-leaves gives fewer pixels each, and the nothing-porous case.
TEST_F(PorousAttributes, SmallestSubLeafLine) {
  struct side_case {
    std::vector<attr_poly> polys;
    float a;
    std::string line;
  };
  const std::vector<side_case> cases = {
      {{{4.0f}}, 100.0f, "     >>Min Sub-Leaf size= " + real(100000.0f) + " cm > defined 1000 cm"},
      // 0.01 m^2 over 50 sub-leaves at 100 px/m: 2 pixels each, so the side of 12 pixels
      {{{0.02f, 0.5f, 5.0f}}, 100.0f, "     >>ok.Min Sub-Leaf size is set to be " + real(100.0f * (3.4641016f / 100.0f)) + "  cm"},
      {{{0.02f, 0.5f, 3.0f}}, 100.0f, "     >>Min Sub-Leaf size= " + real(100.0f * (3.4641016f / 100.0f)) + " cm > defined 3 cm"},
      // the smallest leaf size of all objects
      {{{0.02f, 0.5f, 5.0f}, {0.02f, 0.5f, 4.0f}}, 100.0f,
       "     >>ok.Min Sub-Leaf size is set to be " + real(100.0f * (3.4641016f / 100.0f)) + "  cm"},
  };
  for (const auto& k : cases) {
    attr_scene sc(k.polys);
    ASSERT_FALSE(sc.run(k.a, 1.0f, 1.0f));
    EXPECT_EQ(sc.lines().back(), k.line);
  }
}

// "texture.in": blocks filed under idxcat, discs beyond 250 read and
// dropped with a warning each, and the leaf area of a textured object.
TEST_F(PorousAttributes, TexturesFiledByCategory) {
  std::string tex = "2\ncrowns extra words\n251 4.0 5.0\n";
  for (int j = 1; j <= 251; ++j) tex += std::to_string(0.01 * j) + " " + std::to_string(0.02 * j) + " 0.1\n";
  tex += "'big trees'\n2 4.0 5.0\n1.0 1.5 1.0\n2.0 2.5 0.5\n";
  put("texture.in", tex);
  // category 1 is filed from block 2, category 2 from block 1
  attr_scene sc({{4.0f}, {2.0f, 0.5f, 10.0f, 1.0f, 1}});
  put("leaf_clump.in", "2 0.8\n");
  ASSERT_FALSE(sc.run(100.0f, 2.0f, 2.0f));
  const state::sharedef& s = *sc.s;
  EXPECT_EQ(s.ntexture, 2);
  EXPECT_EQ(s.ntextures[2], 250);
  EXPECT_EQ(s.ntextures[1], 2);
  EXPECT_EQ(s.xytextures[1], (std::array<float, 2>{4.0f, 5.0f}));
  EXPECT_EQ(s.texture[2][250], (state::point3{2.5f, 5.0f, 0.1f}));
  EXPECT_EQ(s.texture[2][251], (state::point3{0, 0, 0}));
  EXPECT_EQ(s.texture[1][1], (state::point3{1.0f, 1.5f, 1.0f}));
  EXPECT_EQ(s.texture[1][2], (state::point3{2.0f, 2.5f, 0.5f}));
  // the record of each disc kept, for the stops that name where a radius came from
  EXPECT_EQ(s.texture_record[2][1], 4);
  EXPECT_EQ(s.texture_record[2][250], 253);
  EXPECT_EQ(s.texture_record[2][251], 0);
  EXPECT_EQ(s.texture_record[1][1], 257);
  EXPECT_EQ(s.texture_record[1][2], 258);
  const auto l = sc.lines();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[1], "      >>WARNING:tree numbers > 250 for" + textio::padded("crowns", 70));

  // disc cover with the clumping value 0.8, 3.14 for pi, over the 20 m^2 texture area
  const float cover = 3.14f * (0.8f * 0.8f) + 3.14f * (0.4f * 0.4f);
  EXPECT_FLOAT_EQ(scene::leaf_area(s, 2), cover * 2.0f * 0.5f / 20.0f);
  EXPECT_EQ(scene::leaf_area(s, 1), 0.0f);  // a solid polygon carries no leaves
}

// A clumping value at most 0 is 1 in the leaf area of a crown with texture
// discs as in every step that draws it: the plant area index, the sub-leaf
// limit and the leaf area are those of no value (a negative value squared
// would scale the disc cover, -4 by 16).
TEST_F(PorousAttributes, ClumpingAtMostZeroCountsAsOneInTheLeafArea) {
  put("texture.in", "1\ncrowns\n2 4.0 5.0\n1.0 1.5 1.0\n2.0 2.5 0.5\n");
  const auto measure = [](const char* clump) {
    if (clump) put("leaf_clump.in", clump);
    attr_scene sc({{4.0f}, {2.0f, 0.5f, 10.0f, 1.0f, 2}});
    EXPECT_FALSE(sc.run(100.0f, 2.0f, 2.0f)) << clump;
    std::filesystem::remove("leaf_clump.in");
    return std::tuple{sc.lines(), sc.s->nmaxnumleaf, scene::leaf_area(*sc.s, 2)};
  };
  const auto none = measure(nullptr);
  for (const char* clump : {"2 1\n", "2 0\n", "2 -4\n", "2 -0.5\n", "2 -3e38\n"})
    EXPECT_EQ(measure(clump), none) << clump;
  // a value above 0 scales the cover
  EXPECT_NE(std::get<0>(measure("2 0.5\n")), std::get<0>(none));
}

// Without "texture.in" every texture count and size is cleared; a block
// without a category number and a textured category without texture area stop.
TEST_F(PorousAttributes, TextureFileAbsentOrFaulty) {
  attr_scene sc(std::vector<attr_poly>{{4.0f}});
  sc.s->ntexture = 3;
  sc.s->ntextures[2] = 7;
  sc.s->xytextures[2] = {1, 1};
  ASSERT_FALSE(sc.run(100.0f, 2.0f, 2.0f));
  EXPECT_EQ(sc.s->ntexture, 0);
  EXPECT_EQ(sc.s->ntextures[2], 0);
  EXPECT_EQ(sc.s->xytextures[2], (std::array<float, 2>{0, 0}));

  put("texture.in", "3\na\n0 1 1\nb\n0 1 1\nc\n0 1 1\n");
  attr_scene beyond(std::vector<attr_poly>{{4.0f}});
  auto end = beyond.run(100.0f, 2.0f, 2.0f);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 1);
  EXPECT_EQ(end->message.rfind("texture.in: block 3 ", 0), 0u) << end->message;

  put("texture.in", "1\na\n1 0 5\n1 1 1\n");
  attr_scene flat({{4.0f}, {1.0f, 0.5f, 2.0f, 1.0f, 2}});
  end = flat.run(100.0f, 2.0f, 2.0f);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 1);
  EXPECT_NE(end->message.find("texture.in"), std::string::npos) << end->message;
}

// Values of "texture.in" out of their range stop the run naming the file
// and record; a leaf area index and leaf size that give no finite sub-leaf
// count (infinity over infinity) stop it naming the polygon.
TEST_F(PorousAttributes, ValuesOutOfRange) {
  const struct {
    const char* texture;
    const char* message;
  } cases[] = {
      {"-1\n", "texture.in: the number of textured categories -1 in record 1 is out of range (0 to 100)"},
      {"1\na\n-2 1 1\n", "texture.in: the disc count -2 in record 3 is out of range (at least 0)"},
      {"1\na\n1 1 -1\n0.5 0.5 0.1\n",
       "texture.in: the texture area's y size -1 in record 3 is out of range (above 0, finite)"},
      // a texture area of no size divides the disc cover by 0: refused where it is read
      {"1\na\n1 0 5\n0.5 0.5 0.1\n",
       "texture.in: the texture area's x size 0 in record 3 is out of range (above 0, finite)"},
      {"1\na\n1 5 0\n0.5 0.5 0.1\n",
       "texture.in: the texture area's y size 0 in record 3 is out of range (above 0, finite)"},
      {"1\na\n1 1 1\n0.5 0.5 -0.1\n",
       "texture.in: the disc radius -0.1 in record 4 is out of range (at least 0, finite)"},
  };
  for (const auto& c : cases) {
    put("texture.in", c.texture);
    attr_scene sc({{4.0f}, {1.0f, 0.5f, 2.0f, 1.0f, 2}});
    const auto end = sc.run(100.0f, 2.0f, 2.0f);
    ASSERT_TRUE(end) << c.texture;
    EXPECT_EQ(end->status, 1);
    EXPECT_EQ(end->message, c.message);
  }
  std::filesystem::remove("texture.in");
  attr_scene huge({{1.0f, 1e38f, 1e19f}});
  const auto end = huge.run(100.0f, 2.0f, 2.0f);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 1);
  EXPECT_EQ(end->message,
            "poly.in: polygon 1 has no finite sub-leaf count (leaf area index 1e+38, leaf size 1e+19 cm)");
}

// "leaf_clump.in": pairs up to the end of the file, blank records after the
// last pair included; numbers outside 1..N ignored, later pairs overwrite;
// porous objects with a leaf size and no value, or one at most 0, get 1.0.
// The record of each value kept is noted (a pair split over two records:
// the second).
TEST_F(PorousAttributes, ClumpingFile) {
  struct clump_case {
    const char* what;
    const char* text;
    int status;                         // 0: read
    std::vector<float> pclump;          // polygons 1 (solid), 2 and 3 (porous)
    std::vector<std::int32_t> records;  // the records of their values, 0 none
  };
  const std::vector<clump_case> cases = {
      {"pairs", "2 0.5\n3 0.7\n", 0, {0.0f, 0.5f, 0.7f}, {0, 1, 2}},
      {"empty lines after the last pair", "2 0.5\n3 0.7\n\n\n", 0, {0.0f, 0.5f, 0.7f}, {0, 1, 2}},
      {"blank CR LF records after the last pair", "2 0.5\r\n  \r\n\t\r\n", 0, {0.0f, 0.5f, 1.0f}, {0, 1, 0}},
      {"an empty line between pairs", "2 0.5\n\n3 0.7\n", 0, {0.0f, 0.5f, 0.7f}, {0, 1, 3}},
      {"outside 1..N, overwritten, a solid polygon",
       "0 9\n4 9\n2 0.5\n2 0.6\n1 0.3\n",
       0,
       {0.3f, 0.6f, 1.0f},
       {5, 4, 0}},
      {"a negative value reads as 1", "3 -0.5\n", 0, {0.0f, 1.0f, 1.0f}, {0, 0, 1}},
      {"a value of 0 reads as 1", "2 0\n", 0, {0.0f, 1.0f, 1.0f}, {0, 1, 0}},
      {"a pair over two records", "3\n0.7\n", 0, {0.0f, 1.0f, 0.7f}, {0, 0, 2}},
      {"an empty file", "", 0, {0.0f, 1.0f, 1.0f}, {0, 0, 0}},
      {"an unreadable record", "2 0.5\n3 x\n", 255, {}, {}},
      {"a pair cut short at the end", "2 0.5\n3\n", 255, {}, {}},
  };
  for (const auto& k : cases) {
    put("leaf_clump.in", k.text);
    attr_scene sc({{4.0f}, {1.0f, 0.5f, 2.0f}, {1.0f, 0.5f, 2.0f}});
    const auto end = sc.run(100.0f, 2.0f, 2.0f);
    if (k.status != 0) {
      ASSERT_TRUE(end) << k.what;
      EXPECT_EQ(end->status, k.status) << k.what;
      continue;
    }
    ASSERT_FALSE(end) << k.what << ": " << end->message;
    EXPECT_EQ(std::vector<float>(sc.s->pclump.begin() + 1, sc.s->pclump.end()), k.pclump) << k.what;
    ASSERT_EQ(sc.s->clump_record.size(), 4u) << k.what;
    const auto& records = sc.s->clump_record;
    EXPECT_EQ(std::vector<std::int32_t>(records.begin() + 1, records.end()), k.records) << k.what;
  }
}
