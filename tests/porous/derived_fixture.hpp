// The derived-scene modes read "poly.in" again beside the prepared shared
// state: a fixture that builds both from one list of polygons in a scratch
// working directory, and a parser of the derived scenes they write.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "porous_scene.hpp"
#include "support/scene_text.hpp"
#include "support/scratch.hpp"

namespace derivedtest {

using state::point3;

// One polygon of a source scene: corners, porous attributes (state and
// file alike) and the header values that only the file holds.
struct src_poly {
  std::vector<point3> v;
  poroustest::attrs a{.plai = 0.0f, .ph = 0.0f, .plsize = 0.0f};
  std::int32_t ivis = 1;
  std::array<float, 6> optics{0.08f, 0.05f, 0.45f, 0.45f, 0.0f, 0.0f};
  float pr = 0.8f;
  float plthick = 0.1f;
};

inline src_poly solid(std::vector<point3> v) { return {.v = std::move(v)}; }
inline src_poly porous_poly(std::vector<point3> v, poroustest::attrs a) {
  return {.v = std::move(v), .a = a};
}

// "poly.in" of a source scene; every value written so that it reads back to
// the value of the state (plai exactly as its single-precision value).
inline std::string poly_in_text(const std::vector<src_poly>& polys) {
  std::ostringstream o;
  o << std::setprecision(9) << "10.5\n-2.25\n" << polys.size() << "\n";
  for (const auto& p : polys) {
    o << p.v.size() << " " << p.ivis;
    for (float f : p.optics) o << " " << f;
    o << " " << std::setprecision(17) << static_cast<double>(p.a.plai) << std::setprecision(9) << " "
      << p.a.ilad << " " << p.pr << " " << p.a.ph << " " << p.a.plsize << " " << p.plthick << "\n";
    for (const auto& c : p.v) o << c[0] << " " << c[1] << " " << c[2] << "\n";
  }
  return o.str();
}

// A scratch working directory with a source scene in "poly.in" and the
// matching prepared state.
class derived_scene : public support::scratch_dir_test {
 protected:
  std::unique_ptr<poroustest::scene> sc;

  state::sharedef& build(const std::vector<src_poly>& polys) {
    const auto n = static_cast<std::int32_t>(polys.size());
    sc = std::make_unique<poroustest::scene>(n);
    for (std::int32_t k = 1; k <= n; ++k) {
      const auto& p = polys[k - 1];
      sc->polygon(k, p.v, p.a);
      const auto& v = p.v;
      sc->s.psize[k] = v.size() == 3 ? math::triarea(v[0].data(), v[1].data(), v[2].data())
                                     : math::quarea(v[0].data(), v[1].data(), v[2].data(), v[3].data());
    }
    support::put("poly.in", poly_in_text(polys));
    return sc->s;
  }
};

// ---------------------------------------------------------------- derived scene files

// One polygon of a derived scene as written.
struct out_poly {
  std::string header;           // the header record as it stands
  std::vector<point3> corners;  // its vertex records
  std::int32_t nl() const { return std::stoi(header.substr(0, 2)); }
  std::int64_t label() const { return std::stoll(header.substr(header.size() - 12)); }
};

struct out_scene {
  std::vector<std::string> head;  // records 1 to 3
  std::vector<out_poly> polys;
};

// Records of a file whose records end with CR LF.
inline std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> r;
  std::size_t p = 0;
  for (std::size_t e; (e = text.find("\r\n", p)) != std::string::npos; p = e + 2)
    r.push_back(text.substr(p, e - p));
  EXPECT_EQ(p, text.size()) << "text after the last record end";
  return r;
}

inline out_scene parse_scene(const std::string& text) {
  out_scene s;
  const auto r = records(text);
  if (r.size() < 3) {
    ADD_FAILURE() << "no head records";
    return s;
  }
  s.head.assign(r.begin(), r.begin() + 3);
  std::size_t i = 3;
  while (i < r.size()) {
    out_poly p;
    p.header = r[i++];
    for (std::int32_t k = 0; k < p.nl() && i < r.size(); ++k) {
      std::istringstream in(r[i++]);
      point3 c{};
      in >> c[0] >> c[1] >> c[2];
      EXPECT_FALSE(in.fail()) << r[i - 1];
      p.corners.push_back(c);
    }
    s.polys.push_back(p);
  }
  return s;
}

inline std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run that a derived-scene mode refused: status 1, the message, and
// neither the scene file nor a scratch file left in the directory.
inline void expect_refused(const support::outcome& r, const std::string& scene, const std::string& message) {
  ASSERT_TRUE(r.end) << "the run went through";
  EXPECT_EQ(r.end->status, 1);
  EXPECT_EQ(r.end->message, message);
  EXPECT_FALSE(std::filesystem::exists(scene));
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

}  // namespace derivedtest
