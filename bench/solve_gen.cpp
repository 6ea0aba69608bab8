// Writes a synthetic fluxeq working directory into the current directory:
// n polygons (2n facets), about m table entries per facet with random seen
// facets, nb bands (one by default, each with optics of its own), and a
// "ref.in" that the bench script edits (record 6: tolerance and sweep
// limit). Prints the number of table entries.
//
//   solve_gen <polygons> <entries per facet> [bands]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace {

// Small linear congruential generator; only the spread of the table matters.
struct lcg {
  std::uint64_t s = 12345;
  std::uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(s >> 33);
  }
};

void raw(const std::string& name, const std::vector<std::int32_t>& v) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) fail::unchecked({"Error: cannot create file \"" + name + "\""});
  std::vector<unsigned char> buf(v.size() * 4);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto u = static_cast<std::uint32_t>(v[i]);
    for (int b = 0; b < 4; ++b) buf[4 * i + b] = static_cast<unsigned char>(u >> (8 * b));
  }
  if (std::fwrite(buf.data(), 1, buf.size(), f) != buf.size() || std::fclose(f) != 0)
    fail::unchecked({"Error: write failed on file \"" + name + "\""});
}

void generate(int n, int m, int nb) {
  using textio::fixed;
  using textio::list;
  textio::writer poly("poly.in");
  poly.record(list() << 100.0f);
  poly.record(list() << 100.0f);
  poly.record(list() << n);
  for (int p = 1; p <= n; ++p) {
    poly.record(" 3 1 0.1 0.1 0.1 0.1 0.1 0.1 0 0 0 0 0 0");
    for (int v = 0; v < 3; ++v) poly.record(" 0 0 0");
  }
  poly.close();
  textio::writer optics("optics.in");
  optics.record(list() << 1 << nb << 1.0f);
  std::string wl = " 'wl'";
  list rho, tau;
  for (int b = 0; b < nb; ++b) {
    wl += " " + std::to_string(550 + 10 * b);
    rho << 0.3f - 0.01f * float(b % 20);
    tau << 0.2f - 0.005f * float(b % 20);
  }
  optics.record(wl);
  optics.record(" leaf");
  optics.record(rho);
  optics.record(tau);
  optics.close();
  textio::writer cat("cat.rt");
  cat.record(" 1 1");
  cat.record(" 1 leaf 0.3 0.2");
  cat.record(list() << n);
  for (int p = 1; p <= n; ++p) cat.record(" 1");
  cat.close();
  textio::writer ref("ref.in");
  list skyl, radtot;
  for (int b = 0; b < nb; ++b) {
    skyl << 0.2f;
    radtot << 1.0f;
  }
  ref.record(" 30 0");
  ref.record(" 100");
  ref.record(skyl);
  ref.record(radtot);
  ref.record(" 1.0");
  ref.record(" 0.0001 100");
  ref.close();

  textio::writer fd("fd.dat"), da("darea.dat"), pc("pcenter.dat"), pn("pnorm.dat");
  for (auto* w : {&fd, &da}) {
    w->record(" header");
    w->record(list() << n);
    // "darea.dat" names the sun of "ref.in" record 1, which fluxeq compares
    w->record(w == &da ? " sun zenith = 30 ,azimuth = 0" : " facet");
    w->record(" values");
  }
  pc.record(list() << n);
  pn.record(list() << n);
  const float pint = 1000.0f;
  for (int k = 1; k <= 2 * n; ++k) {
    const int p = (k - 1) % n + 1;
    fd.record(list() << k << 0.3f << pint << p);
    da.record(list() << k << (k <= n ? 0.4f : 0.0f) << (k <= n ? 0.5f : 0.0f) << 10 << pint << 1.0f << p);
  }
  for (int p = 1; p <= n; ++p) {
    pc.record(list() << float(p % 300) << float(p / 300) << 1.0f);
    pn.record(" 0 0 1");
  }
  fd.close();
  da.close();
  pc.close();
  pn.close();

  // per viewing facet (interleaved) m distinct seen facets in ascending order
  lcg g;
  std::vector<std::int32_t> seen, count;
  seen.reserve(std::size_t(2) * n * m);
  count.reserve(std::size_t(2) * n * m);
  textio::writer vf("vfnum.dat");
  std::vector<std::int32_t> group;
  for (int i = 1; i <= 2 * n; ++i) {
    group.clear();
    for (int j = 0; j < m; ++j) group.push_back(static_cast<std::int32_t>(g.next() % (2u * n)) + 1);
    std::sort(group.begin(), group.end());
    group.erase(std::unique(group.begin(), group.end()), group.end());
    for (std::int32_t s : group) {
      seen.push_back(s);
      count.push_back(static_cast<std::int32_t>(1 + g.next() % 9));  // about 5 pixels each
    }
    vf.record(fixed()
                  .I(i, 10)
                  .X(1)
                  .I(static_cast<std::int64_t>(group.size()), 6)
                  .X(3)
                  .I(2 - i % 2, 1)
                  .X(1)
                  .I((i + 1) / 2, 9));
  }
  vf.record(" ");
  vf.close();
  raw("table1.000", seen);
  raw("table2.000", count);
  std::printf("%zu\n", seen.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: solve_gen <polygons> <entries per facet> [bands]\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const int m = std::atoi(argv[2]);
  const int nb = argc > 3 ? std::atoi(argv[3]) : 1;
  if (nb < 1 || nb > 99) {
    std::fprintf(stderr, "solve_gen: bands must be 1..99\n");
    return 2;
  }
  return fail::run_program([&] { generate(n, m, nb); });
}
