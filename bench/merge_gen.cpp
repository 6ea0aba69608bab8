// Synthetic working directory for bench/merge_bench.sh: a scene of n flat
// polygons stacked one above the other (no pair is edge-on) and the dumps of
// a view-factor run holding `entries` pairs of nearby polygons in total.
//
//   merge_gen <polygons> <entries> <dumps>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: merge_gen <polygons> <entries> <dumps>\n");
    return 2;
  }
  const std::int32_t n = std::atoi(argv[1]);
  const std::int64_t entries = std::atoll(argv[2]);
  const std::int32_t dumps = std::atoi(argv[3]);

  {
    textio::writer poly("poly.in"), pnorm("pnorm.dat"), pcenter("pcenter.dat");
    poly.record(" 100.0");
    poly.record(" 100.0");
    poly.record(textio::list() << n);
    pnorm.record(textio::list() << n);
    pcenter.record(textio::list() << n);
    for (std::int32_t k = 1; k <= n; ++k) {
      const std::string z = std::to_string(k);
      poly.record(" 3 1 0.1 0.1 0.1 0.1 0.1 0.1 0.0 1 0 0 0 0");
      poly.record(" 0 0 " + z);
      poly.record(" 1 0 " + z);
      poly.record(" 0 1 " + z);
      pnorm.record(" 0 0 1");
      pcenter.record(" 0.3 0.3 " + z);
    }
    textio::writer fileno("fileno.dat");
    fileno.record(textio::list() << dumps);
  }

  // pairs of polygons at most 64 apart, signed at random, counts 1..100
  std::uint64_t s = 88172645463325252ull;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  };
  const std::int64_t per = entries / dumps;
  std::vector<std::int32_t> a(per), b(per), c(per);
  for (std::int32_t d = 1; d <= dumps; ++d) {
    const std::int64_t len = d < dumps ? per : entries - per * (dumps - 1);
    a.resize(len);
    b.resize(len);
    c.resize(len);
    for (std::int64_t i = 0; i < len; ++i) {
      const std::uint64_t r = next();
      const std::int32_t p = static_cast<std::int32_t>(r % n) + 1;
      std::int32_t q = p + 1 + static_cast<std::int32_t>((r >> 20) % 64);
      if (q > n) q -= n;
      if (q == p) q = p % n + 1;
      a[i] = (r >> 40) & 1 ? p : -p;
      b[i] = (r >> 41) & 1 ? q : -q;
      c[i] = 1 + static_cast<std::int32_t>((r >> 42) % 100);
    }
    tables::dumpf(a.data(), len * 4, tables::kind_table, 1, d);
    tables::dumpf(b.data(), len * 4, tables::kind_table, 2, d);
    tables::dumpf(c.data(), len * 4, tables::kind_table, 3, d);
  }
  return 0;
}
