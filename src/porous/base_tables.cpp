// Base-scene tables "leaf_viewNN.dat": writing per category and reading them all. Routines:
// `read_basescenes`.

#include "porous/base_tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <system_error>

#include "chain/chain_advice.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace porous {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

// What makes the base tables of the view file file: the base run of the
// record ("runwords.dat") with that file.
std::string base_run_with(const std::string& file) {
  return "run " + chain::steps_text(
                      {chain::recorded_step_with(chain::directory{}, runrec::base_tables, "-file", file)});
}

// The three shares of a row split one pixel total: their sum is 1 within
// the rounding of three values written to four significant digits (each
// off by at most 0.00005) and of single precision.
constexpr float share_sum_slack = 0.00016f;

// Values of a row: zenith, azimuth and the basescene_values.
constexpr int row_values = 2 + basescene_values;

const char* const caption = "zen  azim (frac up,down,shd) delta_sun(up,down)";
constexpr std::array<const char*, basescene_values> column_names{"frac up", "frac down", "shd",
                                                                 "delta_sun up", "delta_sun down"};

// Every direction of category g gets the values of a layer without a table.
void default_rows(basescene_table& t, std::int32_t g) {
  for (std::int32_t d = 1; d <= t.nnview; ++d) {
    t(1, g, d) = 1.0f;
    for (std::int32_t i = 2; i <= basescene_values; ++i) t(i, g, d) = 0.0f;
  }
}

// The angle field word of a table row, against the run's angle (degrees):
// false when the word is a number farther from it than angle_tolerance. A
// field of asterisks (an angle F6.2 could not print) is not compared; any
// other word that is not a number stops naming the file and record.
bool angle_matches(const textio::reader& rd, const std::string& word, float want) {
  if (word.find_first_not_of('*') == std::string::npos) return true;
  char* end = nullptr;
  const float got = std::strtof(word.c_str(), &end);
  if (end != word.c_str() + word.size())
    rd.failure("cannot read real from \"" + textio::escaped(word) + "\"");
  return std::fabs(got - want) <= angle_tolerance;
}

}  // namespace

std::string table_name(std::int32_t g) {
  if (g < 1 || g > 99)
    fail::stop("base-scene table of category " + std::to_string(g) + ": categories run from 1 to 99");
  // (i2) with a leading blank replaced by "0"
  std::string cc = textio::fmt_i(g, 2);
  if (cc[0] == ' ') cc[0] = '0';
  return "leaf_view" + cc + ".dat";
}

void write_basescene(std::int32_t g, std::span<const basescene_row> rows) {
  const std::string name = table_name(g);
  const std::string scratch = name + ".tmp";
  {
    textio::writer w(scratch);
    w.record(flist() << static_cast<std::int32_t>(rows.size()) << " directions");
    w.record(flist() << caption);
    for (const basescene_row& r : rows) {
      // F6.2, 2X, F6.2, 5E13.4
      textio::fixed f;
      f.F(r.zen, 6, 2).X(2).F(r.azim, 6, 2);
      for (const float v : r.v) f.E(v, 13, 4);
      w.record(f);
    }
    w.close();
  }
  std::error_code ec;
  std::filesystem::rename(scratch, name, ec);
  if (ec) fail::unchecked({"Error: cannot rename \"" + scratch + "\" to \"" + name + "\"", ec.message()});
}

void read_basescenes(basescene_table& table, std::int32_t nnview, std::int32_t ncat,
                     const view_directions& views) {
  std::vector<std::int32_t> all(static_cast<std::size_t>(std::max(ncat, 0)));
  std::iota(all.begin(), all.end(), 1);
  read_basescenes(table, nnview, ncat, views, all);
}

void read_basescenes(basescene_table& table, std::int32_t nnview, std::int32_t ncat,
                     const view_directions& views, std::span<const std::int32_t> read) {
  table.ncat = ncat;
  table.nnview = nnview;
  table.v.assign(static_cast<std::size_t>(basescene_values) * static_cast<std::size_t>(ncat) *
                     static_cast<std::size_t>(nnview),
                 0.0f);
  for (std::int32_t g = 1; g <= ncat; ++g) {
    const std::string name = table_name(g);
    if (std::find(read.begin(), read.end(), g) == read.end() || !textio::reader::exists(name)) {
      default_rows(table, g);
      continue;
    }
    textio::reader rd(name);
    std::int32_t listed = 0;
    {
      auto st = rd.read();  // the count and the word "directions"
      st >> listed;
      st.end_layout(2);
    }
    if (listed == 0 && nnview > 0) {
      // a base run of a view file without directions writes no rows, while
      // the reflectance run of that file uses the directions around the sun
      textio::console(flist() << "  >>WARNING: " << name << " lists 0 directions, read as missing");
      default_rows(table, g);
      continue;
    }
    rd.read().skip_value();  // caption
    for (std::int32_t d = 1; d <= nnview; ++d) {
      // a table of fewer rows than the run's directions
      if (rd.only_blank_left())
        fail::stop(name + " holds " + std::to_string(d - 1) + " direction records, but " + views.file +
                   " lists " + std::to_string(nnview) +
                   " directions: the table was made for another view file; " + base_run_with(views.file));
      std::string zen, azim;  // degrees as printed, perhaps asterisks
      {
        auto st = rd.read();
        st.name(zen, 40).name(azim, 40);
        for (std::int32_t i = 1; i <= basescene_values; ++i) st >> table(i, g, d);
        st.end_layout(row_values);
      }
      // rows are matched by position: a row of another direction belongs to another view file
      const float vz = math::deg(views.zenith[static_cast<std::size_t>(d)]);
      const float va = math::deg(views.azimuth[static_cast<std::size_t>(d)]);
      if (!angle_matches(rd, zen, vz) || !angle_matches(rd, azim, va))
        fail::stop(name + " record " + std::to_string(rd.record_no()) + " holds direction " +
                   std::to_string(d) + " at zenith " + zen + ", azimuth " + azim + ", but direction " +
                   std::to_string(d) + " of " + views.file + " is at zenith " + textio::angle_text(vz) +
                   ", azimuth " + textio::angle_text(va) + ": the table was made for another view file; " +
                   base_run_with(views.file));
      // shares of the layer's pixels and mean sunlit shares of its sub-leaves;
      // they split pixel counts, so a value beyond 0..1 would count pixels
      // that are not there
      // (no base run writes such a row: the table was altered since)
      const auto check = [&](float v, float lo, float hi, std::string_view what) {
        if (!(v >= lo && v <= hi))
          inrange::within(inrange::at(rd), v, lo, hi, what, ": the file is damaged; run " + chain::again_of(name));
      };
      for (std::int32_t i = 1; i <= basescene_values; ++i)
        check(table(i, g, d), 0.0f, 1.0f, column_names[static_cast<std::size_t>(i - 1)]);
      check(table(1, g, d) + table(2, g, d) + table(3, g, d), 1.0f - share_sum_slack, 1.0f + share_sum_slack,
            "frac up + frac down + shd");
    }
  }
}

}  // namespace porous
