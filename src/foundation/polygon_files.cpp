// Files of earlier runs that hold values per polygon, read back.

#include "foundation/polygon_files.hpp"

#include <string>

#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"

namespace polyfiles {

void wrong_polygon_count(const textio::reader& rd, long record, std::int64_t count, std::int64_t n,
                         std::string_view described) {
  // The reader's line for the given record comes last, with any described line placed on its own
  // line before it.
  const std::string line = rd.damaged_line(record, "holds the polygon count " + std::to_string(count) +
                                                       " where poly.in record 3 holds " + std::to_string(n));
  fail::stop_damaged(described.empty() ? line : std::string(described) + "\n" + line, rd.name());
}

void read_points(points which, std::int32_t npoly, std::span<float> out, std::string_view above,
                 std::string_view below) {
  const bool normals = which == points::normals;
  textio::reader rd(normals ? "pnorm.dat" : "pcenter.dat");
  std::int32_t count = 0;
  {
    auto r = rd.read();
    r >> count;
    r.end_layout(1);
  }
  // A wrong count stops the run before any point is read; the file holding 12 polygons where
  // poly.in gives 10 passes above, fewer passes below.
  if (count != npoly) wrong_polygon_count(rd, 1, count, npoly, count > npoly ? above : below);
  // a unit normal's components lie in -1..1, with the rounding of the normalisation
  constexpr float unit_slack = 1.001f;
  for (std::int32_t p = 0; p < npoly; ++p) {
    // Polygon p (0-based) fills out[3p] to out[3p+2]; out must hold at least 3*npoly floats for
    // subspan to stay in range.
    const std::span<float> c = out.subspan(3 * static_cast<std::size_t>(p), 3);
    auto r = rd.read();
    r >> c;
    r.end_layout(3);
    // The checks follow end_layout, so inrange::at names the record these three values came from.
    for (const float v : c) {
      if (normals)
        inrange::within(inrange::at(rd), v, -unit_slack, unit_slack, "a normal component");
      else
        inrange::finite(inrange::at(rd), v, "a centre coordinate");
    }
  }
}

}  // namespace polyfiles
