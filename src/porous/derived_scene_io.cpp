// Reading and writing of the derived scenes and "LAD.out".

#include "porous/derived_scene_io.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "foundation/file_ops.hpp"
#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"

namespace porous::scene_io {

namespace {

// Every reader of a scene holds the polygon count in 32 bits.
constexpr std::int64_t max_scene_polygons = std::numeric_limits<std::int32_t>::max();

}  // namespace

scene_head read_head(textio::reader& rd, std::int32_t npoly) {
  scene_head h;
  rd.read() >> h.dx;
  rd.read() >> h.dy;
  rd.read() >> h.n;
  if (h.n != npoly)
    fail::stop(rd.name() + ": polygon count " + std::to_string(h.n) + " differs from the " +
               std::to_string(npoly) + " polygons prepared at the start of the run");
  return h;
}

source_header read_header(textio::reader& rd) {
  source_header h;
  auto& o = h.optics;
  // All fourteen header values come from a single read, so they must share one record; reading the
  // record number afterwards gives the last record this header used, which the stops of
  // scene_sink::header and check_box quote.
  rd.read() >> h.nl >> h.ivis >> o[0] >> o[1] >> o[2] >> o[3] >> o[4] >> o[5] >> h.plai >> h.ilad >> h.pr >>
      h.ph >> h.plsize >> h.plthick;
  h.record = rd.record_no();
  return h;
}

state::point3 read_vertex(textio::reader& rd) {
  state::point3 v{};
  rd.read() >> v[0] >> v[1] >> v[2];
  return v;
}

void skip_vertices(textio::reader& rd, std::int32_t n) {
  // Each record is read and dropped so the reader moves past a polygon's vertices; an n of 0 or
  // less reads nothing.
  for (std::int32_t i = 0; i < n; ++i) read_vertex(rd);
}

// ---------------------------------------------------------------- header records

namespace {

// The value of a field as messages show it: a single-precision value with
// its own shortest digits (1.8e+38, not the digits of its double).
std::string value_text(double v) {
  // A value that came from a float converts back exactly, so it is shown with the float's shortest
  // digits; any other double keeps its own digits.
  const auto f = static_cast<float>(v);
  return static_cast<double>(f) == v ? textio::shortest(f) : textio::shortest(v);
}

}  // namespace

std::string field_fault::text() const { return "field " + field + " (" + format + ") cannot hold " + value; }

header_record& header_record::i(std::int64_t v, int w, std::string_view field) {
  const std::string s = textio::fmt_i(v, w);
  // Only the first fault is kept, but every field is still appended, so the text always holds the
  // whole record.
  if (!fault_ && s.find('*') != std::string::npos) {
    // iw holds -(10^(w-1) - 1) to 10^w - 1
    std::int64_t most = 1;
    // most becomes 10^w: for w = 2 it is 100, giving a range of -9 to 99.
    for (int k = 0; k < w; ++k) most *= 10;
    fault_ = field_fault{std::string(field), "i" + std::to_string(w), std::to_string(v),
                         std::to_string(-(most / 10 - 1)), std::to_string(most - 1)};
  }
  text_ += s;
  return *this;
}

header_record& header_record::f(double v, int w, int d, std::string_view field) {
  const std::string s = textio::fmt_f(v, w, d);
  // A value that is not finite counts as a fault even when the formatter prints no asterisks for
  // it.
  if (!fault_ && (!std::isfinite(v) || s.find('*') != std::string::npos)) {
    // Fw.d holds -(10^(w-d-2) - 10^-d) to 10^(w-d-1) - 10^-d: every digit 9,
    // the sign taking the place of one
    const std::string nines(static_cast<std::size_t>(d), '9');
    // For F10.6 this gives most "999.999999" and least "-99.999999", each ten characters wide.
    const std::string most = std::string(static_cast<std::size_t>(w - d - 1), '9') + "." + nines;
    const std::string least = "-" + std::string(static_cast<std::size_t>(w - d - 2), '9') + "." + nines;
    fault_ = field_fault{std::string(field), "F" + std::to_string(w) + "." + std::to_string(d), value_text(v),
                         least, most};
  }
  text_ += s;
  return *this;
}

header_record& header_record::blank() {
  text_ += ' ';
  return *this;
}

header_record solid_header(const source_header& h, std::int32_t nl, std::int32_t ivis, std::int64_t label) {
  static constexpr std::array<const char*, 6> optic_names{"rho1", "tau1", "rho2", "tau2", "rho3", "tau3"};
  static constexpr std::array<const char*, 6> porous_names{"plai", "ilad", "pr", "ph", "plsize", "plthick"};
  header_record r;
  // The widths follow (i2,i2,3(F10.6,F10.6),6i3,i12), so each field's fault names the field whose
  // width it overflows.
  r.i(nl, 2, "vertex count").i(ivis, 2, "visibility");
  for (std::size_t k = 0; k < 6; ++k) r.f(h.optics[k], 10, 6, optic_names[k]);
  // A solid polygon carries zeros in the six porous fields.
  for (const char* name : porous_names) r.i(0, 3, name);
  r.i(label, 12, "label");
  return r;
}

// ---------------------------------------------------------------- elements

std::array<state::point3, 4> element_corners(float flen, float fwd, float inclination, float azimuth,
                                             const state::point3& centre) {
  const float hl = flen / 2.0f;
  const float hw = fwd / 2.0f;
  // The corners go round the rectangle in order in the z = 0 plane, centred on the origin, so side
  // 1 faces +z before any turn.
  std::array<float, 12> q{-hl, -hw, 0.0f, hl, -hw, 0.0f, hl, hw, 0.0f, -hl, hw, 0.0f};
  float x_axis[3] = {1.0f, 0.0f, 0.0f};
  // The inclination turn about x comes before the azimuth turn about z; the two turns do not
  // commute, so swapping them would place the elements differently.
  math::rotat(4, q.data(), x_axis, inclination, 4);
  float z_axis[3] = {0.0f, 0.0f, 1.0f};
  math::rotat(4, q.data(), z_axis, azimuth, 4);
  std::array<state::point3, 4> c{};
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t m = 0; m < 3; ++m) c[k][m] = q[3 * k + m] + centre[m];
  return c;
}

void put_elements(scene_sink& out, const source_header& h, std::int32_t source, bool label_source,
                  const element_list& list, const listed& e) {
  // Rows 1..count are used; a count of 0 puts nothing into the sink.
  for (std::int32_t j = 1; j <= e.count; ++j) {
    const auto& row = list[j];
    const state::point3 centre{row[1], row[2], row[3]};
    // while sizing, one header stands for the others: only their labels differ
    if (j == 1 || out.writing())
      out.header(solid_header(h, 4, 0, label_source ? source : out.next()), h, source);
    else
      out.more(1);
    for (const state::point3& c : element_corners(e.flen, e.fwd, row[4], row[5], centre)) out.vertex(c);
  }
}

std::string lad_record(const element_list& list, std::int32_t n) {
  std::string r;
  // Each inclination takes 7 characters (F6.4 and a blank); a negative n reserves nothing.
  r.reserve(static_cast<std::size_t>(n > 0 ? n : 0) * 7);
  for (std::int32_t j = 1; j <= n; ++j) {
    r += textio::fmt_f(list[j][4], 6, 4);
    r += ' ';
  }
  return r;
}

// ---------------------------------------------------------------- files

whole_file::whole_file(std::string path) : path_(std::move(path)) { out_.emplace(fileops::part_name(path_)); }

// Without a commit, the writer is closed first and then the scratch file is removed; the error
// code keeps the destructor from throwing, and the file at path_ is left untouched.
whole_file::~whole_file() {
  if (committed_) return;
  out_.reset();
  std::error_code ec;
  std::filesystem::remove(fileops::part_name(path_), ec);
}

void whole_file::commit() {
  // The writer is closed before the rename, so the renamed file holds every record.
  out_->close();
  std::error_code ec;
  std::filesystem::rename(fileops::part_name(path_), path_, ec);
  if (ec)
    fail::unchecked(
        {"Error: cannot rename \"" + fileops::part_name(path_) + "\" to \"" + path_ + "\"", ec.message()});
  // committed_ is set only after the rename, so a failed rename leaves the destructor free to
  // remove the scratch file.
  committed_ = true;
}

// ---------------------------------------------------------------- the sink

void scene_sink::add(std::int64_t n) {
  // The count is held in 64 bits, so a total passing the 32-bit limit is caught here rather than
  // wrapping: 2147483647 plus 1 stops the run.
  count_ += n;
  if (count_ > max_scene_polygons)
    fail::stop(scene_ + " not written: it would hold more than " + std::to_string(max_scene_polygons) +
               " polygons, more than a scene reader can count");
}

void scene_sink::header(const header_record& h, const source_header& src, std::int32_t source) {
  // A header fault stops the run before the polygon is counted or any record is written.
  if (const auto& f = h.fault())
    refuse(
        "poly.in record " + std::to_string(src.record) + ", the header of polygon " + std::to_string(source),
        *f, "write a " + f->field + " of " + f->range() + " in that record");
  add(1);
  // The layer height is reset, so a solid polygon's vertices never take the top of an earlier
  // porous layer; layer() has to be called after header() to take effect.
  ph_ = 0.0f;
  if (file_) file_->record(h.text());
}

void scene_sink::refuse(const std::string& origin, const field_fault& f, const std::string& advice) const {
  fail::stop(scene_ + " not written: " + origin + ": " + f.text() + ": " + advice);
}

void scene_sink::more(std::int64_t n) { add(n); }

void scene_sink::vertex(const state::point3& v) {
  // the box as the scene reader grows it: the vertex, then the top of its layer
  for (std::size_t i = 0; i < 3; ++i) {
    // lo_ and hi_ start at zero, so the box always contains the origin, as a scene reader builds
    // it.
    lo_[i] = std::min(lo_[i], v[i]);
    hi_[i] = std::max(hi_[i], v[i]);
  }
  // Only the top of the box grows with a porous layer; the layer adds nothing below its vertices.
  if (ph_ > 0.0f) hi_[2] = std::max(hi_[2], v[2] + ph_);
  const bool finite = std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
  // Only the first vertex that leaves the box finite range, or is not finite itself, is kept.
  if (!beyond_ && (!finite || !math::box_finite(lo_.data(), hi_.data()))) beyond_ = v;
  if (file_) file_->record(textio::list() << v[0] << v[1] << v[2]);
}

void scene_sink::check_box(const state::sharedef& s, std::int32_t p, const source_header& h) const {
  if (!beyond_) return;
  // the coordinate that is not finite, else the largest
  const state::point3& v = *beyond_;
  std::size_t axis = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!std::isfinite(v[i])) {
      axis = i;
      break;
    }
    // For v = (3, -500, 20) the axis chosen is 1, because -500 has the largest magnitude; a
    // non-finite coordinate ends the search at once.
    if (std::fabs(v[i]) > std::fabs(v[axis])) axis = i;
  }
  // what places the elements of the polygon: the texture discs of its
  // category, its clumping value, its header
  std::string sources;
  const std::int32_t c = s.fsign[p];
  const std::int32_t discs =
      s.ntexture >= 1 && c >= 1 && c <= 100 ? std::min<std::int32_t>(s.ntextures[c], 250) : 0;
  if (discs > 0) {
    const std::int32_t first = s.texture_record[c][1], last = s.texture_record[c][discs];
    sources = "the offsets and radii of the texture discs of category " + std::to_string(c) +
              " (texture.in " +
              (first == last ? "record " + std::to_string(first)
                             : "records " + std::to_string(first) + " to " + std::to_string(last)) +
              "), ";
  }
  const auto at = static_cast<std::size_t>(p);
  // The clump-record table may be shorter than p, so a polygon beyond its end is treated as having
  // no clumping record.
  const std::int32_t clump = at < s.clump_record.size() ? s.clump_record[at] : 0;
  if (clump > 0) sources += "its clumping value (leaf_clump.in record " + std::to_string(clump) + "), ";
  // Each source ends with ", ", so "or" joins the list to the header advice; with no sources, only
  // the header is named.
  fail::stop(scene_ + " not written: the polygons made from polygon " + std::to_string(p) +
             " (poly.in record " + std::to_string(h.record) + ") have a vertex coordinate " +
             textio::shortest(v[axis]) + ", which a scene reader does not take back (" +
             std::string(math::box_range) + "): correct " + sources + (sources.empty() ? "" : "or ") +
             "the values of its header in poly.in");
}

}  // namespace porous::scene_io
