// Reading and writing of the derived scenes "poly_real.in" and "poly_HOM.in"
// and of "LAD.out": the second reading of "poly.in", polygon header records
// checked field by field, the sink that counts, checks and writes the
// polygons in writing order, element quadrilaterals and files that appear
// whole. Internal to the derived-scene modes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/textio.hpp"
#include "porous/elements.hpp"
#include "state/shared_state.hpp"

namespace porous::scene_io {

// Records 1 to 3 of "poly.in".
struct scene_head {
  float dx = 0.0f;     // extent along x as written, m
  float dy = 0.0f;     // extent along y as written, m
  std::int32_t n = 0;  // polygon count
};

// Reads records 1 to 3 of "poly.in". The count indexes the prepared
// per-polygon arrays: one that differs from npoly ends the run.
scene_head read_head(textio::reader& rd, std::int32_t npoly);

// Header record of a source polygon, fourteen values in one read; plai in
// double precision, ilad as an integer; with the record that holds it.
struct source_header {
  std::int32_t nl = 0;            // vertex count
  std::int32_t ivis = 0;          // visibility code
  std::array<float, 6> optics{};  // rho1, tau1, rho2, tau2, rho3, tau3
  double plai = 0.0;              // leaf area index
  std::int32_t ilad = 0;          // crown shape code
  float pr = 0.0f;                // crown radius, m
  float ph = 0.0f;                // layer height, m
  float plsize = 0.0f;            // leaf size, cm
  float plthick = 0.0f;           // sixth porous attribute
  long record = 0;                // record of "poly.in" read last for the header
};
source_header read_header(textio::reader& rd);

// One vertex record x, y, z (m).
state::point3 read_vertex(textio::reader& rd);
// Reads and passes over n vertex records.
void skip_vertices(textio::reader& rd, std::int32_t n);

// A value that a field of a fixed-format record cannot hold.
struct field_fault {
  std::string field;   // the field's name, "plsize"
  std::string format;  // its format, "F7.4"
  std::string value;   // the value as messages show it
  std::string least;   // the least value the field holds, "-9.9999"
  std::string most;    // the largest, "99.9999"
  // "field plsize (F7.4) cannot hold 1000"
  std::string text() const;
  // "-9.9999 to 99.9999"
  std::string range() const { return least + " to " + most; }
};

// A fixed-format header record built field by field. The first value that
// its field cannot hold (it would be written as asterisks, or is not a
// number) is remembered with the field, so that the scene is refused before
// it is written instead of becoming unreadable.
class header_record {
 public:
  header_record& i(std::int64_t v, int w, std::string_view field);
  header_record& f(double v, int w, int d, std::string_view field);
  header_record& blank();
  const std::string& text() const { return text_; }
  const std::optional<field_fault>& fault() const { return fault_; }

 private:
  std::string text_;
  std::optional<field_fault> fault_;
};

// Header of a solid polygon of a derived scene: the vertex count and
// visibility given, the source's six optical values, six zeros for the
// porous attributes, and the label:
// (i2,i2,3(F10.6,F10.6),6i3,i12)
header_record solid_header(const source_header& h, std::int32_t nl, std::int32_t ivis, std::int64_t label);

// Corners of an element quadrilateral, side 1 facing along its normal: the
// flen x fwd rectangle (-flen/2, -fwd/2), (flen/2, -fwd/2), (flen/2, fwd/2),
// (-flen/2, fwd/2) in the element plane, turned about the x axis by the
// inclination, then about the z axis by the azimuth, then moved to the centre.
std::array<state::point3, 4> element_corners(float flen, float fwd, float inclination, float azimuth,
                                             const state::point3& centre);

// The size and count that a lister returned with its element list.
struct listed {
  float flen = 0.0f;       // element length, m
  float fwd = 0.0f;        // element width, m
  std::int32_t count = 0;  // elements listed
};

// "LAD.out" record of an element list: the inclinations of rows 1..n,
// (<n>(f6.4,1x)); empty for n = 0.
std::string lad_record(const element_list& list, std::int32_t n);

// An output file that appears whole: written under a scratch name and
// renamed over its own name on commit. A run that ends before the commit
// leaves no scratch file and an earlier file of the name unchanged.
class whole_file {
 public:
  explicit whole_file(std::string path);
  ~whole_file();
  whole_file(const whole_file&) = delete;
  whole_file& operator=(const whole_file&) = delete;

  textio::writer& out() { return *out_; }
  void commit();

 private:
  std::string path_;
  std::optional<textio::writer> out_;
  bool committed_ = false;
};

// Takes the polygons of a derived scene in writing order: numbers them,
// checks every header before it is taken, and writes header and vertex
// records when it has a file. Without a file it sizes the scene, so that
// record 3 and every field are known before the scene file is created.
class scene_sink;

// Puts the listed elements of the source polygon `source` into a scene as
// solid quadrilaterals (vertex count 4, visibility 0, the source's optical
// values), labelled with the source's number when label_source is set, else
// with their running number.
void put_elements(scene_sink& out, const source_header& h, std::int32_t source, bool label_source,
                  const element_list& list, const listed& e);

class scene_sink {
 public:
  // scene: the file's name for messages; file: null while sizing.
  scene_sink(std::string scene, textio::writer* file) : scene_(std::move(scene)), file_(file) {}

  // Polygons taken so far.
  std::int64_t count() const { return count_; }
  // Number of the next polygon, the label of a polygon numbered in writing order.
  std::int64_t next() const { return count_ + 1; }
  bool writing() const { return file_ != nullptr; }

  // One polygon header made from the header src of the source polygon
  // `source`: a value too wide for its field ends the run (refuse) naming
  // the record of "poly.in" that gives it.
  void header(const header_record& h, const source_header& src, std::int32_t source);
  // Ends the run: the scene is not written, because the field of f cannot
  // hold what origin (a file and record) gives; advice says what to change.
  [[noreturn]] void refuse(const std::string& origin, const field_fault& f, const std::string& advice) const;
  // n more polygons with the header last taken (sizing only).
  void more(std::int64_t n);
  // One vertex record of the polygon whose header was taken last. Its
  // coordinates join the box of the scene as a scene reader builds it (from
  // the origin, with the top of a porous layer: layer()); the first vertex
  // that takes the box beyond what the reader takes (math::box_finite) is
  // kept for check_box.
  void vertex(const state::point3& v);
  // The layer height (m) of the porous polygon whose header was taken last.
  void layer(float ph) { ph_ = ph; }
  // Ends the run (the scene is not written) when a vertex of the polygons
  // made from source polygon p (header h) took the box of the scene beyond
  // what a scene reader takes back, naming the values that placed it.
  void check_box(const state::sharedef& s, std::int32_t p, const source_header& h) const;

 private:
  void add(std::int64_t n);
  std::string scene_;
  textio::writer* file_;
  std::int64_t count_ = 0;
  std::array<float, 3> lo_{}, hi_{};     // box of the vertices taken, from the origin, m
  float ph_ = 0.0f;                      // layer height of the polygon taken last, m
  std::optional<state::point3> beyond_;  // the first vertex that took the box beyond
};

}  // namespace porous::scene_io
