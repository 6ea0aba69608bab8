// Working-directory fixture and file helpers for the merger tests: scenes,
// raw dumps and scratch sets written by the test, runs of the driver inside
// the process, and the merged table read back as (viewing, seen, count).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <istream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "chain/program_end.hpp"
#include "foundation/run_end.hpp"
#include "foundation/table_files.hpp"
#include "merger/merge_driver.hpp"
#include "merger/merger_state.hpp"
#include "support/scratch.hpp"

namespace mtest {

namespace fs = std::filesystem;

struct entry {
  std::int32_t a, b, c;
  bool operator==(const entry&) const = default;
};

using pairmap = std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t>;

// Each test runs in a fresh directory of its own.
using workdir = support::scratch_dir_test;

// A small state: n polygons, capacity cap, every polygon flat and stacked.
inline merger::sharedef make_state(int n, std::int64_t cap) {
  merger::sharedef sd;
  sd.maxpoly = n;
  sd.maxhash = cap;
  merger::allocate(sd);
  for (int k = 0; k < n; ++k) {
    sd.pnorm[3 * k + 2] = 1.0f;
    sd.pcenter[3 * k + 2] = float(k + 1);
  }
  return sd;
}

// Sets the first values of a state array; values() reads one back whole.
template <class T>
void set(foundation::large_array<T>& a, std::initializer_list<std::type_identity_t<T>> v) {
  std::copy(v.begin(), v.end(), a.begin());
}
template <class T>
std::vector<T> values(const foundation::large_array<T>& a) {
  return {a.begin(), a.end()};
}

inline std::string name(int kind, int table, int index) { return tables::tablename(kind, table, index, "test"); }

inline void write_raw(const std::string& path, const std::vector<std::int32_t>& v) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  for (std::int32_t x : v) {
    const auto u = static_cast<std::uint32_t>(x);
    const char b[4] = {char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff), char((u >> 24) & 0xff)};
    f.write(b, 4);
  }
}

inline std::vector<std::int32_t> read_raw(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<std::int32_t> v;
  unsigned char b[4];
  while (f.read(reinterpret_cast<char*>(b), 4))
    v.push_back(static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24)));
  return v;
}

inline std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Three parallel table files of one set.
inline void write_set(int kind, int index, const std::vector<entry>& e) {
  std::vector<std::int32_t> t[3];
  for (const entry& x : e) {
    t[0].push_back(x.a);
    t[1].push_back(x.b);
    t[2].push_back(x.c);
  }
  for (int k = 0; k < 3; ++k) write_raw(name(kind, k + 1, index), t[k]);
}

inline std::vector<entry> read_set(int kind, int index) {
  const auto a = read_raw(name(kind, 1, index)), b = read_raw(name(kind, 2, index)),
             c = read_raw(name(kind, 3, index));
  EXPECT_EQ(a.size(), b.size());
  EXPECT_EQ(a.size(), c.size());
  std::vector<entry> e;
  for (std::size_t i = 0; i < a.size() && i < b.size() && i < c.size(); ++i) e.push_back({a[i], b[i], c[i]});
  return e;
}

inline void write_dump(int i, const std::vector<entry>& e) { write_set(1, i, e); }

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// Polygon k lies flat (normal (0, 0, 1)) with its centre at height k, so the
// line between two different polygons is never edge-on; porous polygons
// keep their self pairs (coincident centres).
struct scene {
  int n = 0;
  std::vector<float> plai;                     // n values, default 0
  std::vector<std::vector<float>> normals;     // override: n normals
  std::vector<std::vector<float>> centres;     // override: n centres
};

inline void write_scene(const scene& s) {
  std::ostringstream poly, pn, pc;
  poly << "10.0\n10.0\n" << s.n << "\n";
  pn << s.n << "\n";
  pc << s.n << "\n";
  for (int k = 1; k <= s.n; ++k) {
    const float lai = s.plai.empty() ? 0.0f : s.plai[k - 1];
    poly << "3 1 0.1 0.1 0.1 0.1 0.1 0.1 " << lai << " 1 0.5 1.0 2.0 0.1\n";
    poly << "0 0 " << k << "\n1 0 " << k << "\n0 1 " << k << "\n";
    const std::vector<float> nv = s.normals.empty() ? std::vector<float>{0, 0, 1} : s.normals[k - 1];
    const std::vector<float> cv = s.centres.empty() ? std::vector<float>{0, 0, float(k)} : s.centres[k - 1];
    pn.precision(9);
    pc.precision(9);
    pn << nv[0] << " " << nv[1] << " " << nv[2] << "\n";
    pc << cv[0] << " " << cv[1] << " " << cv[2] << "\n";
  }
  write_text("poly.in", poly.str());
  write_text("pnorm.dat", pn.str());
  write_text("pcenter.dat", pc.str());
}

inline void write_fileno(int n) { write_text("fileno.dat", " " + std::to_string(n) + "\n"); }

// Files by name -> bytes, "poly.in" first: every file that the view-factor
// run makes from it is then at least as new as the scene.
inline void write_files(const std::map<std::string, std::string>& files) {
  if (const auto it = files.find("poly.in"); it != files.end()) write_text(it->first, it->second);
  for (const auto& [name, bytes] : files)
    if (name != "poly.in") write_text(name, bytes);
}

// Gives file the modification time of other plus seconds.
inline void time_of(const std::string& file, const std::string& other, int seconds = 0) {
  fs::last_write_time(file, fs::last_write_time(other) + std::chrono::seconds(seconds));
}

using dumps = std::vector<std::vector<entry>>;

// n polygons, every third porous.
inline scene stacked(int n) {
  scene s;
  s.n = n;
  for (int k = 1; k <= n; ++k) s.plai.push_back(k % 3 == 0 ? 0.5f : 0.0f);
  return s;
}

// ndump dumps of per entries each with random signed ids and counts;
// self pairs of solid polygons (edge-on) only where allowed.
inline dumps random_dumps(const scene& s, int ndump, int per, unsigned seed, bool solid_self = true) {
  std::mt19937 gen(seed);
  dumps d(ndump);
  for (auto& one : d)
    while (int(one.size()) < per) {
      const int p = int(gen() % s.n) + 1, q = int(gen() % s.n) + 1;
      if (p == q && s.plai[p - 1] == 0 && !solid_self) continue;
      one.push_back({gen() % 2 ? p : -p, gen() % 2 ? q : -q, int(gen() % 40) + 1});
    }
  return d;
}

inline void write_inputs(const scene& s, const dumps& d) {
  write_scene(s);
  for (std::size_t i = 0; i < d.size(); ++i) write_dump(int(i) + 1, d[i]);
  write_fileno(int(d.size()));
}

// Runs the driver in the current directory and returns how it ended.
inline fail::run_end run(const std::vector<std::string>& words, std::int64_t capacity = 0,
                         std::istream* input = nullptr) {
  merger::run_options opt;
  opt.capacity = capacity;
  opt.input = input;
  try {
    merger::shellme(words, opt);
  } catch (const fail::run_end& e) {
    std::fflush(stdout);
    return chain::advised(e);
  }
  return {-1, "returned", fail::channel::none};
}

// Same, with standard output captured into out.
inline fail::run_end run_captured(std::string& out, const std::vector<std::string>& words,
                                  std::int64_t capacity = 0, std::istream* input = nullptr) {
  ::testing::internal::CaptureStdout();
  const fail::run_end e = run(words, capacity, input);
  std::fflush(stdout);
  out = ::testing::internal::GetCapturedStdout();
  return e;
}

// Interleaved viewing facet and facet number of a signed polygon id.
inline std::int32_t viewing(std::int32_t id) { return id > 0 ? 2 * id - 1 : -2 * id; }
inline std::int32_t seen(std::int32_t id, int n) { return id > 0 ? id : n - id; }

// Expected merged table of dumps over a stacked scene: every entry adds its
// pair and the reciprocal; self pairs of solid polygons are edge-on.
inline pairmap reference(const std::vector<std::vector<entry>>& dumps, const scene& s, std::int64_t limit = 0) {
  pairmap m;
  for (const auto& d : dumps)
    for (const entry& e : d) {
      const int p = std::abs(e.a), q = std::abs(e.b);
      const bool porous = (!s.plai.empty()) && (s.plai[p - 1] > 0 || s.plai[q - 1] > 0);
      if (p == q && !porous) continue;
      m[{viewing(e.a), seen(e.b, s.n)}] += e.c;
      m[{viewing(e.b), seen(e.a, s.n)}] += e.c;
    }
  for (auto it = m.begin(); it != m.end();) it = it->second > limit ? std::next(it) : m.erase(it);
  return m;
}

// Per-facet counts of "vfnum.dat" (checking its record layout on the way).
inline std::vector<std::int32_t> read_vfnum(int n) {
  std::istringstream in(read_text("vfnum.dat"));
  std::vector<std::int32_t> counts;
  std::string line;
  for (int i = 1; i <= 2 * n; ++i) {
    std::getline(in, line);
    EXPECT_EQ(line.size(), 32u) << line;
    counts.push_back(std::stoi(line.substr(11, 6)));
  }
  std::getline(in, line);
  EXPECT_EQ(line, " \r");
  return counts;
}

// The merged table after the final renames, regrouped by "vfnum.dat".
inline pairmap read_merged(int n) {
  const auto counts = read_vfnum(n);
  const auto facets = read_raw("table1.000"), pixels = read_raw("table2.000");
  EXPECT_EQ(facets.size(), pixels.size());
  pairmap m;
  std::size_t j = 0;
  for (int v = 1; v <= 2 * n; ++v)
    for (int k = 0; k < counts[v - 1] && j < facets.size(); ++k, ++j) {
      EXPECT_TRUE(m.emplace(std::make_pair(v, facets[j]), pixels[j]).second) << "pair twice: " << v;
      if (k > 0) {
        EXPECT_LT(facets[j - 1], facets[j]) << "seen facets out of order in group " << v;
      }
    }
  EXPECT_EQ(j, facets.size()) << "entries outside the groups";
  return m;
}

inline std::set<std::string> files() {
  std::set<std::string> s;
  for (const auto& p : fs::directory_iterator(fs::current_path())) s.insert(p.path().filename().string());
  return s;
}

}  // namespace mtest
