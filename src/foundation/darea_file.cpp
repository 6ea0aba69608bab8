// "darea.dat": its records written and read back.

#include "foundation/darea_file.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"

namespace darea {

namespace {

// Whole word as a real number, or false.
bool number(const std::string& word, float& v) {
  // Without this test, the blank between two separators would read as the number 0.
  if (word.empty()) return false;
  char* end = nullptr;
  v = std::strtof(word.c_str(), &end);
  // The whole word must be read, so "30deg" fails, and so do inf and nan.
  return end == word.c_str() + word.size() && std::isfinite(v);
}

}  // namespace

void write_head(textio::writer& out, std::int32_t n, sun_angles sun) {
  out.record(textio::list() << "specular part of E; number of polygons is");
  out.record(textio::list() << n);
  // read_sun takes the first two numbers of this record, so no number may stand before the zenith.
  out.record(textio::list() << "sun zenith = " << sun.zen << ",azimuth = " << sun.azim);
  out.record(textio::list() << "facet no., darea(n), %lit, irea(n), "
                            << "2.pint(index)/nn, psize(n), polygon no.");
}

textio::fixed facet_record(std::int32_t i, float factor, float lit, std::int64_t lit_pixels, float pixels,
                           float area, std::int32_t p) {
  // i9, 2x, 2e16.8, 2x, i6, 2x, 2e16.8, 2x, i9
  textio::fixed r;
  // The two E fields of each pair stand side by side, as in the layout "2e16.8".
  r.I(i, 9).X(2).E(factor, 16, 8).E(lit, 16, 8).X(2).I(lit_pixels, 6).X(2).E(pixels, 16, 8).E(area, 16, 8);
  r.X(2).I(p, 9);
  return r;
}

sun_angles read_sun(textio::reader& rd) {
  const std::string record = rd.take_record();
  // the numbers of the record, whatever words stand around them
  std::vector<float> found;
  std::string word;
  // The loop runs one place past the end, reading a blank there, so the last word is tested too:
  // "sun zenith = 30 ,azimuth = 120" yields 30 and then 120.
  for (std::size_t i = 0; i <= record.size(); ++i) {
    const char c = i < record.size() ? record[i] : ' ';
    if (c == ' ' || c == ',' || c == '\t' || c == '=' || c == '\r') {
      float v = 0.0f;
      if (number(word, v)) found.push_back(v);
      word.clear();
    } else {
      word += c;
    }
  }
  // More than two numbers pass, and only the first two are used.
  if (found.size() < 2)
    fail::stop(textio::escaped(rd.name()) + ": record " + std::to_string(rd.record_no()) +
               " does not hold the sun zenith and azimuth");
  return {found[0], found[1]};
}

facet read_facet(textio::reader& rd) {
  facet f;
  auto r = rd.read();
  r >> f.number >> f.factor >> f.lit;
  // All seven values must be present, though only three are kept.
  r.end_layout(facet_values);
  return f;
}

}  // namespace darea
