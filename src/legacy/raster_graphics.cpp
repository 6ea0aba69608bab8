// Drawing routines of the raster module for the 512 x 482 display picture. Routines:
// `line`, `point`, `scan`, `save`, `scale`, `scale1`, `srgb`, `jrgb`, `lnabs2`, `lnabs3`, `lnabs4`,
// `pfilc`, `polyf1`, `polyfa`, `polyfb`, `triadd`, `trian3`, `trian4`, `trian9`.

#include "legacy/raster_graphics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/rounding.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "legacy/tga_pictures.hpp"

namespace raster {
namespace {

// Scales rows against columns: scale sets c = aspect * a.
constexpr float aspect = 1.3f;  // display pixel aspect ratio

// Clamps in 64 bits before narrowing, so a far-off edge column cannot wrap when stored as a 32-bit
// column.
std::int32_t clamp_col(std::int64_t x, std::int32_t mxpic) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, 1, mxpic));
}

// floor(a / b) for b > 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Corner order by row, lowest row first (ties keep the corner order).
std::array<int, 3> by_row(const tri_i& yy) {
  // Holds corner indices, not rows. Example: yy = {5, 2, 5} gives o = {1, 0, 2}, and the stable
  // sort keeps corner 0 ahead of corner 2 on the tie.
  std::array<int, 3> o{0, 1, 2};
  std::stable_sort(o.begin(), o.end(), [&](int p, int q) { return yy[p] < yy[q]; });
  return o;
}

// True only when all three corners lie beyond the same border. A triangle that is partly outside
// still passes and is clipped row by row in edge_rows.
bool culled(const tri_i& xx, const tri_i& yy, std::int32_t mxpic, std::int32_t mypic) {
  auto all = [](const tri_i& v, auto f) { return f(v[0]) && f(v[1]) && f(v[2]); };
  return all(xx, [](std::int32_t v) { return v < 1; }) ||
         all(xx, [&](std::int32_t v) { return v > mxpic; }) ||
         all(yy, [](std::int32_t v) { return v < 1; }) || all(yy, [&](std::int32_t v) { return v > mypic; });
}

// The row table is indexed by picture row up to mypic, so a taller picture would run past it.
void check_rows(std::int32_t mypic) {
  if (mypic > max_table_rows) fail::stop("MYPIC too large");
}

// Walks the three edges of a triangle whose corners do not share one row
// into the row table: the long edge into end 0, the two short ones into end 1.
template <class Walk>
void walk_edges(const std::array<int, 3>& o, Walk&& walk) {
  // The long edge spans every row from the lowest corner to the highest. The two short edges meet
  // at the middle corner, and that row is written twice; the second short edge writes last,
  // starting from corner o[1].
  walk(o[0], o[2], 0);
  walk(o[0], o[1], 1);
  walk(o[1], o[2], 1);
}

// Rows from..to of an edge, clipped to 1..mypic: f(row, n) with n rows from the start.
template <class F>
void edge_rows(std::int32_t y1, std::int32_t y2, std::int32_t mypic, F&& f) {
  // The start is clipped to row 1, but n is still counted from y1, so clipped rows keep the values
  // the full edge would give. Rows beyond mypic end the walk.
  for (std::int32_t r = std::max(y1, 1); r <= y2; ++r) {
    if (r > mypic) break;
    f(r, r - y1);
  }
}

// The amplitude of the random term that lnabs4 adds to each row's colour.
float dither_amplitude(std::int32_t mxpic) { return mxpic == 1024 ? 1.02f : 0.6f; }

// Fans the polygon from vertex 0. Example: nl = 4 draws triangles (0,1,2) and (0,2,3); nl below 3
// draws nothing. Vertex coordinates are rounded with rnd::nint before filling.
void fan(std::span<const float> xp, std::span<const float> yp, int nl, std::int32_t colour,
         std::span<std::int32_t> pic, std::int32_t mxpic, std::int32_t mypic) {
  for (int i = 1; i + 1 < nl; ++i) {
    const tri_i xx{rnd::nint(xp[0]), rnd::nint(xp[i]), rnd::nint(xp[i + 1])};
    const tri_i yy{rnd::nint(yp[0]), rnd::nint(yp[i]), rnd::nint(yp[i + 1])};
    trian3(xx, yy, colour, pic, mxpic, mypic);
  }
}

}  // namespace

// This routine and the next four only call fail::stop with their message; their parameters are
// unnamed and never read.
void line(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
          std::span<std::int16_t>) {
  fail::stop("subroutine line - not adjusted for MXPIC,MYPIC");
}

void point(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::span<std::int16_t>) {
  fail::stop("subroutine point - not adjusted for MXPIC,MYPIC");
}

void polyf1(std::span<const float>, std::span<const float>, int, std::int32_t, std::span<std::int32_t>,
            std::int32_t, std::int32_t, std::int32_t&) {
  fail::stop(" not modified for pic");
}

void trian4(const tri_i&, const tri_i&, std::int32_t, std::span<std::int16_t>, std::int32_t&) {
  fail::stop("not ready for pic");
}

void scale1() { fail::stop("not ready for pic"); }

// Packs the three channels of ics into one pixel value with jrgb, then fills the fan with it.
void polyfa(std::span<const float> xp, std::span<const float> yp, int nl,
            const std::array<std::int32_t, 3>& ics, std::span<std::int32_t> pic, std::int32_t mxpic,
            std::int32_t mypic) {
  std::int32_t colour = 0;
  jrgb(colour, ics);
  fan(xp, yp, nl, colour, pic, mxpic, mypic);
}

void pfilc(std::span<const float> xp, std::span<const float> yp, int nl, std::int32_t ic1,
           std::span<std::int32_t> pic, std::int32_t mxpic, std::int32_t mypic) {
  fan(xp, yp, nl, ic1, pic, mxpic, mypic);
}

// nl = 3 gives one shaded triangle. nl = 4 gives four triangles that meet at the corner mean. nl
// below 3 draws nothing.
void polyfb(std::span<const float> xp, std::span<const float> yp, std::span<const float> zp, int nl,
            std::span<std::int32_t> pic, std::int32_t mxpic, std::int32_t mypic,
            std::span<const std::array<std::int32_t, 3>> tricol, std::span<float> zbuff, rng::uniform& gen) {
  if (nl > 4) fail::stop("cannot handle more than 4 vertices...");
  if (nl == 3) {
    const tri_i xx{rnd::nint(xp[0]), rnd::nint(xp[1]), rnd::nint(xp[2])};
    const tri_i yy{rnd::nint(yp[0]), rnd::nint(yp[1]), rnd::nint(yp[2])};
    trian9(xx, yy, pic, mxpic, mypic, zbuff, {tricol[0], tricol[1], tricol[2]}, {zp[0], zp[1], zp[2]}, gen);
    return;
  }
  if (nl != 4) return;
  // centre: the mean of the four corners, depths and colours
  const float cx = (((xp[0] + xp[1]) + xp[2]) + xp[3]) / 4.0f;
  const float cy = (((yp[0] + yp[1]) + yp[2]) + yp[3]) / 4.0f;
  const float cz = (((zp[0] + zp[1]) + zp[2]) + zp[3]) / 4.0f;
  std::array<std::int32_t, 3> cc{};
  // Integer division truncates the mean colour. Example: channel values 31, 0, 0 and 0 give 7.
  for (int k = 0; k < 3; ++k) cc[k] = (tricol[0][k] + tricol[1][k] + tricol[2][k] + tricol[3][k]) / 4;
  // Pairs corners (0,1), (1,2), (2,3) and (3,0), each with the centre, so the four triangles cover
  // the quadrilateral around its centre.
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const tri_i xx{rnd::nint(xp[i]), rnd::nint(xp[j]), rnd::nint(cx)};
    const tri_i yy{rnd::nint(yp[i]), rnd::nint(yp[j]), rnd::nint(cy)};
    trian9(xx, yy, pic, mxpic, mypic, zbuff, {tricol[i], tricol[j], cc}, {zp[i], zp[j], cz}, gen);
  }
}

// A horizontal edge has no slope to walk, so it stores only its first column.
void lnabs2(int from, int to, int dest, const tri_i& xx, const tri_i& yy, row_table& t, std::int32_t mxpic,
            std::int32_t mypic) {
  const std::int32_t y1 = yy[from], y2 = yy[to];
  if (y1 == y2) {
    // a horizontal edge leaves its first column; the walk of the next edge goes on from it
    if (y1 >= 1 && y1 <= mypic) t.col[y1][dest] = clamp_col(xx[from], mxpic);
    return;
  }
  // integer stepper in fixed point of unit mxpic, rounding to the nearest column
  const std::int64_t unit = std::max(mxpic, 1);
  // The slope is kept in units of 1/unit column. unit = max(mxpic, 1) keeps the divisor positive.
  // Example: x from 10 to 20 over rows 1 to 5 with mxpic = 512 gives step = 1280. Row 2 gets
  // floor((5120 + 256 + 1280) / 512) = 13, which is 12.5 rounded up.
  const std::int64_t step = (std::int64_t{xx[to] - xx[from]} * unit) / (y2 - y1);
  edge_rows(y1, y2, mypic, [&](std::int32_t r, std::int32_t n) {
    const std::int64_t acc = std::int64_t{xx[from]} * unit + unit / 2 + step * n;
    // floor_div rather than plain division, so columns left of the picture round the same way
    // before clamping.
    t.col[r][dest] = clamp_col(floor_div(acc, unit), mxpic);
  });
}

void lnabs3(int from, int to, int dest, const tri_i& yy, const std::array<float, 3>& zz, row_table& t,
            std::int32_t mypic) {
  const std::int32_t y1 = yy[from], y2 = yy[to];
  if (y1 == y2) {
    if (y1 >= 1 && y1 <= mypic) t.depth[y1][dest] = zz[from];
    return;
  }
  // Depth changes linearly by dz per row. A horizontal edge keeps the depth of its first corner.
  const float dz = (zz[to] - zz[from]) / static_cast<float>(y2 - y1);
  edge_rows(y1, y2, mypic, [&](std::int32_t r, std::int32_t n) {
    t.depth[r][dest] = zz[from] + dz * static_cast<float>(n);
  });
}

void lnabs4(int from, int to, int dest, const tri_i& yy, const tri_rgb& tricol, int ch, row_table& t,
            std::int32_t mypic, float rn, rng::uniform& gen) {
  const std::int32_t y1 = yy[from], y2 = yy[to];
  const std::int32_t c1 = tricol[from][ch], c2 = tricol[to][ch];
  if (y1 == y2) {
    // A horizontal edge stores the truncated mean of its two corner channels. When from equals to,
    // as trian9 does for one-row triangles, this is the corner's own value.
    if (y1 >= 1 && y1 <= mypic) t.rgb[y1][ch][dest] = (c1 + c2) / 2;
    return;
  }
  const float dc = static_cast<float>(c2 - c1) / static_cast<float>(y2 - y1);
  edge_rows(y1, y2, mypic, [&](std::int32_t r, std::int32_t n) {
    // Adds rn times rng::ranf(gen) to the interpolated channel. The cast truncates, and the result
    // is capped at 31, the largest 5-bit value that jrgb packs. The lower bound is applied later
    // in trian9.
    const float v = static_cast<float>(c1) + dc * static_cast<float>(n) + rn * rng::ranf(gen);
    t.rgb[r][ch][dest] = std::min(static_cast<std::int32_t>(v), 31);
  });
}

void trian3(const tri_i& xx, const tri_i& yy, std::int32_t icc, std::span<std::int32_t> pic,
            std::int32_t mxpic, std::int32_t mypic) {
  check_rows(mypic);
  if (culled(xx, yy, mxpic, mypic)) return;
  // Each picture row holds columns 0..mxpic, so pixel (x, r) sits at stride * r + x.
  const std::size_t stride = static_cast<std::size_t>(mxpic) + 1;
  auto fill = [&](std::int32_t r, std::int32_t a, std::int32_t b) {
    std::int32_t* row = pic.data() + stride * static_cast<std::size_t>(r);
    for (std::int32_t x = std::min(a, b); x <= std::max(a, b); ++x) row[x] = icc;
  };
  const std::array<int, 3> o = by_row(yy);
  // When all corners share one row, only that row is filled, between the smallest and largest
  // corner columns.
  if (yy[o[0]] == yy[o[2]]) {
    // corners on one row: the row between its outermost corners
    const std::int32_t r = yy[o[0]];
    const auto [lo, hi] = std::minmax({xx[0], xx[1], xx[2]});
    if (r >= 1 && r <= mypic) fill(r, clamp_col(lo, mxpic), clamp_col(hi, mxpic));
    return;
  }
  row_table t;
  walk_edges(o, [&](int from, int to, int dest) { lnabs2(from, to, dest, xx, yy, t, mxpic, mypic); });
  // fill takes min and max of the two ends, so it does not matter which edge is left.
  for (std::int32_t r = std::max(yy[o[0]], 1); r <= std::min(yy[o[2]], mypic); ++r)
    fill(r, t.col[r][0], t.col[r][1]);
}

// Builds per-row ends for column, depth and each colour channel, then fills spans. A pixel is
// written only where its interpolated depth is greater than the z-buffer.
void trian9(const tri_i& xx, const tri_i& yy, std::span<std::int32_t> pic, std::int32_t mxpic,
            std::int32_t mypic, std::span<float> zbuff, const tri_rgb& tricol,
            const std::array<float, 3>& zzr, rng::uniform& gen) {
  check_rows(mypic);
  if (culled(xx, yy, mxpic, mypic)) return;
  const std::array<int, 3> o = by_row(yy);
  const float rn = dither_amplitude(mxpic);
  row_table t;
  if (yy[o[0]] == yy[o[2]]) {
    // corners on one row: its outermost corners are the span ends
    const int lo = static_cast<int>(std::min_element(xx.begin(), xx.end()) - xx.begin());
    const int hi = static_cast<int>(std::max_element(xx.begin(), xx.end()) - xx.begin());
    // Walking a corner to itself hits the one-row branch of each lnabs routine, which stores that
    // corner's column, depth and colour as the span end.
    lnabs2(lo, lo, 0, xx, yy, t, mxpic, mypic);
    lnabs2(hi, hi, 1, xx, yy, t, mxpic, mypic);
    lnabs3(lo, lo, 0, yy, zzr, t, mypic);
    lnabs3(hi, hi, 1, yy, zzr, t, mypic);
    for (int ch = 0; ch < 3; ++ch) {
      lnabs4(lo, lo, 0, yy, tricol, ch, t, mypic, rn, gen);
      lnabs4(hi, hi, 1, yy, tricol, ch, t, mypic, rn, gen);
    }
  } else {
    walk_edges(o, [&](int from, int to, int dest) { lnabs2(from, to, dest, xx, yy, t, mxpic, mypic); });
    walk_edges(o, [&](int from, int to, int dest) { lnabs3(from, to, dest, yy, zzr, t, mypic); });
    for (int ch = 0; ch < 3; ++ch)
      walk_edges(
          o, [&](int from, int to, int dest) { lnabs4(from, to, dest, yy, tricol, ch, t, mypic, rn, gen); });
  }
  const std::size_t stride = static_cast<std::size_t>(mxpic) + 1;
  for (std::int32_t r = std::max(yy[o[0]], 1); r <= std::min(yy[o[2]], mypic); ++r) {
    // l is the end with the smaller column. Its depth and colours start the span, so the loop runs
    // left to right.
    const int l = t.col[r][0] <= t.col[r][1] ? 0 : 1;
    const std::int32_t xl = t.col[r][l], xr = t.col[r][1 - l];
    const float width = static_cast<float>(xr - xl);
    for (std::int32_t x = xl; x <= xr; ++x) {
      // depth and colour interpolated across the span
      const float f = xr == xl ? 0.0f : static_cast<float>(x - xl) / width;
      const float z = t.depth[r][l] + (t.depth[r][1 - l] - t.depth[r][l]) * f;
      const std::size_t p = stride * static_cast<std::size_t>(r) + static_cast<std::size_t>(x);
      // Written as a negated test so that a NaN depth also skips the pixel.
      if (!(z > zbuff[p])) continue;
      std::array<std::int32_t, 3> c{};
      for (int ch = 0; ch < 3; ++ch) {
        const float a = static_cast<float>(t.rgb[r][ch][l]), b = static_cast<float>(t.rgb[r][ch][1 - l]);
        // Clamped to 0..31 so that each channel fits the 5 bits jrgb packs.
        c[ch] = std::clamp(static_cast<std::int32_t>(a + (b - a) * f), 0, 31);
      }
      zbuff[p] = z;
      jrgb(pic[p], c);
    }
  }
}

// Counts the pixels between the two column ends of each row, the ends included. Example: ends 3
// and 7 add 5. Rows are limited to 0..max_table_rows.
void triadd(std::int32_t y1, std::int32_t y2, const row_table& t, std::int32_t& npixel) {
  npixel = 0;
  for (std::int32_t r = std::max(y1, 0); r <= std::min(y2, max_table_rows); ++r)
    npixel += std::abs(t.col[r][0] - t.col[r][1]) + 1;
}

// Undoes jrgb for channels 0..31. Example: 3239 = 1024*3 + 32*5 + 7 gives (3, 5, 7).
void srgb(std::int32_t pixel, std::array<std::int32_t, 3>& rgb) {
  rgb[0] = pixel / 1024;
  rgb[1] = (pixel - 1024 * rgb[0]) / 32;
  rgb[2] = pixel - 1024 * rgb[0] - 32 * rgb[1];
}

void jrgb(std::int32_t& pixel, const std::array<std::int32_t, 3>& rgb) {
  pixel = 1024 * rgb[0] + 32 * rgb[1] + rgb[2];
}

void save(const std::string& fylen, std::int32_t iii, std::span<const std::int32_t> pic, std::int32_t mxpic,
          std::int32_t mypic, std::int32_t& isize, std::int32_t ix1, std::int32_t iy1, std::int32_t ixx,
          std::int32_t iyy) {
  isize = 0;
  // the name: fylen in 11 characters, characters 4 to 6 the digits of iii
  std::string name = textio::padded(fylen, 11);
  // "***" marks an iii outside 0..999. Either form fills the three name characters starting at
  // index 3.
  char digits[8] = "***";  // three digits with leading zeros, asterisks when iii does not fit
  if (iii >= 0 && iii <= 999) std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(iii));
  name.replace(3, 3, digits);
  const std::string plain(textio::trim_right(name));

  const std::int32_t x0 = std::max(ix1, 0), y0 = std::max(iy1, 0);
  // The window starts at no less than 0 and is cut to what remains of the 512 x 482 display
  // picture.
  const std::int32_t w = std::min(ixx, legacy::pic_cols - x0), h = std::min(iyy, legacy::pic_rows - y0);
  if (w <= 0 || h <= 0) {
    textio::console(textio::fixed().A(name, 10).X(1).A(" has zero length; not written."));
    return;
  }
  // the display picture: element x + 512 y holds image pixel (x, y)
  std::vector<std::int32_t> disp(static_cast<std::size_t>(legacy::pic_cols) * legacy::pic_rows, 0);
  for (std::int32_t y = 0; y <= std::min(mypic, legacy::pic_rows - 1); ++y)
    for (std::int32_t x = 0; x <= std::min(mxpic, legacy::pic_cols - 1); ++x)
      disp[static_cast<std::size_t>(y) * legacy::pic_cols + x] = pic[state::pixel(mxpic, x, y)];
  // The first 35 elements of row 0 are overwritten by a header: the origin, the window size, and
  // the trimmed name, one character per element, zero-filled to 30.
  disp[0] = 0;
  disp[1] = x0;
  disp[2] = y0;
  disp[3] = w;
  disp[4] = h;
  for (std::size_t i = 0; i < 30; ++i)
    disp[5 + i] = i < plain.size() ? static_cast<unsigned char>(plain[i]) : 0;
  // isize is read back from disp[0] only when putpic returns 0; otherwise it stays 0.
  if (legacy::putpic(disp, 0, 0, 0) == 0) isize = disp[0];
}

void scale(float& a, float& b, float& c, float& d, state::point3& xvw, float& dist,
           const std::vector<state::point3>& za, const std::vector<std::int32_t>& zpoint, std::int32_t jj,
           float& delx, float& dely) {
  std::int32_t n = 0;
  // n is the largest vertex number that points 1..jj reference. Vertices 1..n are taken as the
  // scene.
  for (std::int32_t k = 1; k <= jj; ++k) n = std::max(n, zpoint[static_cast<std::size_t>(k)]);
  if (n < 1 || static_cast<std::size_t>(n) >= za.size())
    fail::stop("scale: vertex count beyond the vertex table");
  // scene centre and radius
  state::point3 cen{0.0f, 0.0f, 0.0f};
  for (std::int32_t k = 1; k <= n; ++k)
    for (int q = 0; q < 3; ++q) cen[q] += za[static_cast<std::size_t>(k)][q];
  for (float& v : cen) v /= static_cast<float>(n);
  float rad = 0.0f;
  for (std::int32_t k = 1; k <= n; ++k) {
    const state::point3& p = za[static_cast<std::size_t>(k)];
    const float dx = p[0] - cen[0], dy = p[1] - cen[1], dz = p[2] - cen[2];
    rad = std::max(rad, std::sqrt((dx * dx + dy * dy) + dz * dz));
  }
  if (rad == 0.0f) fail::stop("scale: the scene has no extent");
  xvw = cen;
  dist = rad;
  delx = dely = 2.0f * rad;
  // The factor that fits the scene diameter. Example: rad = 10 gives min(464/26, 489/20) = 17.85,
  // and c = 23.2.
  a = std::min(464.0f / (2.0f * rad * aspect), 489.0f / (2.0f * rad));
  c = aspect * a;
  b = 245.5f;
  d = 233.0f;
}

void scan(std::int32_t ic, std::vector<std::int32_t>& ncol, const state::point3& zpq,
          std::vector<state::point3>& za, std::vector<std::int32_t>& zpoint, std::int32_t jza0,
          std::int32_t& jza, std::int32_t jzpn, std::int32_t mza) {
  // Searches backward from jza down to max(jza0, 1), so only vertices from jza0 on can be shared.
  // Points match by exact equality of all three floats.
  for (std::int32_t k = jza; k >= std::max(jza0, 1); --k) {
    if (za[static_cast<std::size_t>(k)] == zpq) {
      zpoint[static_cast<std::size_t>(jzpn)] = k;
      return;
    }
  }
  // A new vertex is appended with colour ic, and point jzpn refers to it.
  if (jza + 1 > mza) fail::stop("jza>");
  ++jza;
  za[static_cast<std::size_t>(jza)] = zpq;
  ncol[static_cast<std::size_t>(jza)] = ic;
  zpoint[static_cast<std::size_t>(jzpn)] = jza;
}

}  // namespace raster
