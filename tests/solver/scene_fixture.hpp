// Small solver scenes written as input files into a fresh temporary working
// directory: the text inputs of fluxeq and a merged view-factor table
// ("table1.000", "table2.000" as raw little-endian int32, "vfnum.dat").
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fixture {

namespace fs = std::filesystem;

// A temporary directory that is the working directory while it lives.
struct workdir {
  fs::path dir;
  fs::path old;
  workdir() {
    std::string tmpl = (fs::temp_directory_path() / "fluxeq_XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    old = fs::current_path();
    fs::current_path(dir);
  }
  ~workdir() {
    fs::current_path(old);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  workdir(const workdir&) = delete;
  workdir& operator=(const workdir&) = delete;
};

inline void put(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

inline std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> records(const std::string& name) {
  std::vector<std::string> out;
  std::istringstream in(slurp(name));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

inline void put_ints(const std::string& name, const std::vector<std::int32_t>& v) {
  std::ofstream out(name, std::ios::binary);
  for (std::int32_t x : v) {
    const auto u = static_cast<std::uint32_t>(x);
    const char b[4] = {char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff), char((u >> 24) & 0xff)};
    out.write(b, 4);
  }
}

struct scene {
  int n = 2;   // polygons
  int nb = 1;  // bands
  std::vector<std::string> catnames{"leaf"};
  std::vector<int> catnums{1};                 // "cat.rt" record 1 numbers (filing)
  std::vector<int> cat;                        // category of each polygon
  std::vector<float> plai;                     // per polygon
  std::vector<std::vector<float>> rho, tau;    // [category block][band]
  std::vector<float> fd, pint, darea, lit;     // per facet (block numbering)
  std::vector<float> center, normal;           // 3 per polygon
  std::vector<std::vector<float>> elit, emis;  // [facet][band], empty: no "emis.dat"
  std::vector<int> isc;                        // empty: no "vfsc.dat"
  std::vector<std::vector<float>> lad;         // [block][18], empty: no "leaf_lad.in"
  float zen = 0.0f, azim = 0.0f;
  // sun of "darea.dat" record 3, the sun its direct-sun factors were made
  // for; a zenith below 0: the sun of "ref.in" record 1
  float made_zen = -1.0f, made_azim = 0.0f;
  std::vector<float> skyl, radtot;
  float f = 1.0f, eps = 1e-6f;
  int maxiter = 200;
  // merged table: (viewing facet interleaved, seen facet block) -> count
  std::map<std::pair<int, int>, int> pairs;

  // Default data for n polygons and nb bands, one category, no pairs.
  static scene make(int n, int nb) {
    scene s;
    s.n = n;
    s.nb = nb;
    s.cat.assign(n, 1);
    s.plai.assign(n, 0.0f);
    s.rho.assign(1, std::vector<float>(nb, 0.3f));
    s.tau.assign(1, std::vector<float>(nb, 0.2f));
    s.fd.assign(2 * n, 0.5f);
    s.pint.assign(2 * n, 1000.0f);
    s.darea.assign(2 * n, 0.25f);
    s.lit.assign(2 * n, 0.5f);
    for (int p = 0; p < n; ++p) {
      s.center.insert(s.center.end(), {float(p), float(p % 3), 1.0f});
      s.normal.insert(s.normal.end(), {0.0f, 0.0f, 1.0f});
    }
    s.skyl.assign(nb, 0.2f);
    s.radtot.assign(nb, 1.0f);
    return s;
  }

  // Facet k (block numbering) of polygon p side side (1 or 2).
  int facet(int p, int side) const { return side == 1 ? p : n + p; }
  static int viewing(int p, int side) { return 2 * p - 2 + side; }
  // Both directions of a pair between side sp of p and side sq of q.
  void see(int p, int sp, int q, int sq, int count) {
    pairs[{viewing(p, sp), facet(q, sq)}] += count;
    pairs[{viewing(q, sq), facet(p, sp)}] += count;
  }

  void write() const {
    std::ostringstream o;
    auto real = [](float v) {
      std::ostringstream s;
      s.precision(9);
      s << v;
      return s.str();
    };
    // poly.in
    o << "10.0\n10.0\n" << n << "\n";
    for (int p = 0; p < n; ++p) {
      o << "3 1 0.1 0.1 0.1 0.1 0.1 0.1 " << real(plai[p]) << " 0 0 0 0 0\n";
      o << "0 0 0\n1 0 0\n0 1 0\n";
    }
    put("poly.in", o.str());
    // optics.in
    o.str("");
    o << rho.size() << " " << nb << " 1.0\n'wl'";
    for (int b = 0; b < nb; ++b) o << " " << 500 + 100 * b;
    o << "\n";
    for (std::size_t c = 0; c < rho.size(); ++c) {
      o << catnames[c] << "\n";
      for (int b = 0; b < nb; ++b) o << real(rho[c][b]) << " ";
      o << "\n";
      for (int b = 0; b < nb; ++b) o << real(tau[c][b]) << " ";
      o << "\n";
    }
    put("optics.in", o.str());
    // leaf_lad.in, an input as well: written before the files made from it
    if (!lad.empty()) {
      o.str("");
      o << lad.size() << " 18 1.0\ntitle\n";
      for (std::size_t i = 0; i < lad.size(); ++i) {
        o << "block" << i + 1 << "\n";
        for (float v : lad[i]) o << real(v) << " ";
        o << "\n";
      }
      put("leaf_lad.in", o.str());
    }
    // cat.rt
    o.str("");
    o << catnums.size();
    for (int c : catnums) o << " " << c;
    o << "\n";
    for (std::size_t c = 0; c < catnums.size(); ++c) o << catnums[c] << " " << catnames[c] << " 0.1 0.1\n";
    o << n << "\n";
    for (int p = 0; p < n; ++p) o << cat[p] << " ";
    o << "\n";
    put("cat.rt", o.str());
    // ref.in
    o.str("");
    o << real(zen) << " " << real(azim) << "\n100\n";
    for (int b = 0; b < nb; ++b) o << real(skyl[b]) << " ";
    o << "\n";
    for (int b = 0; b < nb; ++b) o << real(radtot[b]) << " ";
    o << "\n" << real(f) << "\n" << real(eps) << " " << maxiter << "\n1\n0\n0\n0\n1.5\n1\n";
    put("ref.in", o.str());
    // fd.dat
    o.str("");
    o << "fd\n" << n << "\nfacet\nsky\n";
    for (int k = 0; k < 2 * n; ++k)
      o << k + 1 << " " << real(fd[k]) << " " << real(pint[k]) << " " << k % n + 1 << "\n";
    o << " \n";
    put("fd.dat", o.str());
    // darea.dat
    o.str("");
    o << "darea\n" << n << "\n";
    if (made_zen < 0.0f)
      o << "sun zenith = " << real(zen) << " ,azimuth = " << real(azim) << "\n";
    else
      o << "sun zenith = " << real(made_zen) << " ,azimuth = " << real(made_azim) << "\n";
    o << "facet\n";
    for (int k = 0; k < 2 * n; ++k)
      o << k + 1 << " " << real(darea[k]) << " " << real(lit[k]) << " 10 " << real(pint[k]) << " 1.0 "
        << k % n + 1 << "\n";
    o << " \n";
    put("darea.dat", o.str());
    // pcenter.dat, pnorm.dat
    o.str("");
    o << n << "\n";
    for (int p = 0; p < n; ++p)
      o << real(center[3 * p]) << " " << real(center[3 * p + 1]) << " " << real(center[3 * p + 2]) << "\n";
    put("pcenter.dat", o.str());
    o.str("");
    o << n << "\n";
    for (int p = 0; p < n; ++p)
      o << real(normal[3 * p]) << " " << real(normal[3 * p + 1]) << " " << real(normal[3 * p + 2]) << "\n";
    put("pnorm.dat", o.str());
    // emis.dat
    if (!elit.empty()) {
      o.str("");
      o << "emis\n" << n << "\nfacet\nlit shd\n";
      for (int k = 0; k < 2 * n; ++k) {
        o << k + 1;
        for (int b = 0; b < nb; ++b) o << " " << real(elit[k][b]);
        for (int b = 0; b < nb; ++b) o << " " << real(emis[k][b]);
        o << "\n";
      }
      put("emis.dat", o.str());
    }
    if (!isc.empty()) {
      o.str("");
      for (int v : isc) o << " " << v;
      o << "\n \n";
      put("vfsc.dat", o.str());
    }
    // merged table and per-facet counts
    std::vector<int> counts(2 * n, 0);
    std::vector<std::int32_t> seen, cnt;
    for (const auto& [key, c] : pairs) {
      ++counts[key.first - 1];
      seen.push_back(key.second);
      cnt.push_back(c);
    }
    put_ints("table1.000", seen);
    put_ints("table2.000", cnt);
    o.str("");
    for (int i = 1; i <= 2 * n; ++i) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%10d %6d   %1d %9d\r\n", i, counts[i - 1], 2 - i % 2, (i + 1) / 2);
      o << buf;
    }
    o << " \r\n";
    put("vfnum.dat", o.str());
  }
};

// Runs fluxeq with the words in the current directory; returns the exit
// status, stdout and stderr.
struct run_result {
  int status = -1;
  std::string out, err;
};

inline run_result run_fluxeq(const std::string& bin, const std::string& words) {
  const std::string cmd = bin + "/fluxeq " + words + " > stdout.txt 2> stderr.txt";
  const int rc = std::system(cmd.c_str());
  run_result r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = slurp("stdout.txt");
  r.err = slurp("stderr.txt");
  return r;
}

}  // namespace fixture
