// Directional products of a reflectance run, written after its last view direction. Routines:
// `bisave`.

#include "reflectance/directional_products.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "chain/emission_check.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "raster/picture_files.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "scene/scene_files.hpp"
#include "viewfactors/direction_loop.hpp"

namespace reflectance {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

const std::string optics_file = "optics.in";
const std::string sensor_file = "sensor.in";

constexpr float sigma = 5.67e-8f;  // Stefan-Boltzmann constant, W m^-2 K^-4
constexpr float kelvin = 273.15f;  // 0 degrees Celsius, K
constexpr float prod_pi = 3.1415927f;
constexpr float newton_dt = 0.001f;     // temperature step of the slope and closing tolerance, K
constexpr std::int32_t newton_steps = 1000;
constexpr std::int32_t filter_rows = 200;

// Near-nadir BRF above which the albedo mixes it in.
constexpr float nadir_share_limit = 0.001f;

// Category number in two digits, "05".
std::string two_digits(std::int32_t c) { return textio::fmt_i(c / 10, 1) + textio::fmt_i(c % 10, 1); }

// The angles of direction k in degrees, F6.2, 2X, F6.2.
textio::fixed angles(std::span<const float> zen, std::span<const float> azi, std::int32_t k) {
  textio::fixed f;
  f.F(math::deg(zen[static_cast<std::size_t>(k)]), 6, 2)
      .X(2)
      .F(math::deg(azi[static_cast<std::size_t>(k)]), 6, 2);
  return f;
}

// The products being written: every file under its working name, moved into
// place together; the first file holding NaN or Inf is remembered.
struct product_set {
  fileops::staged files;
  std::string bad;  // first file with a value that is NaN or Inf

  std::string add(const std::string& name) { return files.add(name); }
  void check(bool finite, const std::string& name) {
    if (!finite && bad.empty()) bad = name;
  }
};

bool finite(double v) { return std::isfinite(v); }

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

float freas_at(const product_data& d, std::int32_t k, std::int32_t c) {
  return d.freas[at(k) + at(d.nn + 1) * at(c)];
}
float freau_at(const product_data& d, std::int32_t k, std::int32_t c) {
  return d.freau[at(k) + at(d.nn + 1) * at(c)];
}

// Albedo of band b from the hemispheric sum and the near-nadir value.
float albedo(const product_data& d, const product_rules& rules, std::int32_t b) {
  const float tsum = d.tsum[at(b)];
  if (d.f_nadir[1] > nadir_share_limit) {
    const float omega = prod_pi * prod_pi / static_cast<float>(d.nn - 1);
    if (rules.nadir_first) return 0.5f * d.f_nadir[at(b)] + 0.5f * (omega * tsum / prod_pi);
    return 0.5f * omega * tsum / prod_pi + 0.5f * d.f_nadir[at(b)];
  }
  if (d.ntsum == 0) return 0.0f;
  // the hemispheric sum over the directions that went into it
  const float om = prod_pi * prod_pi / static_cast<float>(d.ntsum);
  return om * tsum / prod_pi;
}

// Scene BRF file of the solar bands 1..jmid.
void scene_brf(product_set& ps, const std::string& name, const product_data& d, const product_rules& rules,
               std::int32_t jmid) {
  textio::writer w(ps.add(name));
  bool ok = true;
  w.record(flist() << d.nn << " directions");
  w.record(flist() << "zenith  azimuth  band=1->" << jmid);
  // F6.2, 2X, F6.2, <jmid>E13.4
  for (std::int32_t k = 1; k <= d.nn; ++k) {
    textio::fixed f = angles(d.zenith, d.azimuth, k);
    for (std::int32_t b = 1; b <= jmid; ++b) {
      const double v = (*d.brflit)(b, k, 0) + (*d.brfshd)(b, k, 0);
      ok = ok && finite(v);
      f.E(v, 13, 4);
    }
    w.record(f);
  }
  if (d.nn > 1) {
    // an albedo sums over the hemisphere: one direction does not make one
    if (d.lone > 0)
      textio::console(textio::list() << "    >>Albedo= row written as 0: only direction" << d.lone << "of"
                                     << d.nn << "was computed (-para)");
    // A14, 2X, <jmid>E13.4
    textio::fixed f;
    f.A("Albedo=", 14).X(2);
    for (std::int32_t b = 1; b <= jmid; ++b) {
      const float a = d.lone > 0 ? 0.0f : albedo(d, rules, b);
      ok = ok && finite(a);
      f.E(a, 13, 4);
    }
    w.record(f);
  }
  w.close();
  ps.check(ok, name);
}

// Areal fractions of category ic.
void fari_file(product_set& ps, const std::string& name, const product_data& d, std::int32_t ic) {
  textio::writer w(ps.add(name));
  w.record(flist() << d.nn << " directions");
  w.record(flist() << "zenith  azimuth   sunlit       shaded");
  // F6.2, 2X, F6.2, 2E13.4; a direction not computed has no pixels
  for (std::int32_t k = 1; k <= d.nn; ++k) {
    const float fsum = d.fsum[at(k)];
    const float lit = fsum == 0.0f ? 0.0f : freas_at(d, k, ic) / fsum;
    const float shd = fsum == 0.0f ? 0.0f : freau_at(d, k, ic) / fsum;
    w.record(angles(d.zenith, d.azimuth, k).E(lit, 13, 4).E(shd, 13, 4));
  }
  w.close();
}

// Temperature (C) of a category's exitance share: pixels 0 give exitance 0.
float category_temperature(double part, float fsum, float pixels) {
  const float e = pixels == 0.0f ? 0.0f : static_cast<float>(part * fsum / pixels);
  return std::pow(e / sigma, 0.25f) - kelvin;
}

// Scene temperatures of the thermal bands j0..nb, and per category for a
// broad last band.
void thermal_files(product_set& ps, const product_data& d, const product_rules& rules,
                   const std::vector<float>& wl, std::int32_t jmid) {
  const std::int32_t nb = d.nb, nn = d.nn;
  const std::int32_t j0 = jmid + 1, nber = nb - j0 + 1;
  const std::string name = d.single ? "drt_single.dat" : "drt_multi.dat";
  textio::writer w(ps.add(name));
  bool ok = true;
  w.record(flist() << " Directional Brightness Temperature");
  w.record(flist() << nn << " directions" << nber << " bands");
  w.record(flist() << "zenith  azimuth  band=" << j0 << "->" << nb);
  // F6.2, 2X, F6.2, <nber>(E13.4, F13.2)
  for (std::int32_t k = 1; k <= nn; ++k) {
    textio::fixed f = angles(d.zenith, d.azimuth, k);
    for (std::int32_t b = j0; b <= nb; ++b) {
      const auto e = static_cast<float>((*d.brflit)(b, k, 0) + (*d.brfshd)(b, k, 0));
      const float t = brightness(e, wl[at(b)], rules.k);
      ok = ok && finite(e) && finite(t);
      f.E(e, 13, 4).F(t, 13, 2);
    }
    w.record(f);
  }
  w.close();
  ps.check(ok, name);

  if (!(wl[at(nb)] < 0.0f)) return;
  // the broad band's per-category parts become temperatures
  refl_table& lit_t = *d.brflit;
  refl_table& shd_t = *d.brfshd;
  for (std::int32_t ic = 1; ic <= d.indexmax; ++ic) {
    for (std::int32_t k = 1; k <= nn; ++k) {
      const float fsum = d.fsum[at(k)];
      lit_t(nb, k, ic) = category_temperature(lit_t(nb, k, ic), fsum, freas_at(d, k, ic));
      shd_t(nb, k, ic) = category_temperature(shd_t(nb, k, ic), fsum, freau_at(d, k, ic));
    }
    const std::string cat = "drt" + two_digits(ic) + ".dat";
    band_columns lit = columns(lit_t, ic), shd = columns(shd_t, ic);
    lit.p += nb - 1;
    shd.p += nb - 1;
    ps.check(bisave(ps.add(cat), nn, lit, shd, d.zenith, d.azimuth, 1), cat);
  }
}

// File of sensor band n: "DBT1.dat" to "DBT9.dat", then "DBT10.dat" on.
std::string sensor_name(std::int32_t n) { return "DBT" + std::to_string(n) + ".dat"; }

// True for a name sensor_name gives: "DBT", digits, ".dat".
bool is_sensor_name(const std::string& name) {
  if (name.size() < 8 || name.substr(0, 3) != "DBT" || name.substr(name.size() - 4) != ".dat") return false;
  return name.substr(3, name.size() - 7).find_first_not_of("0123456789") == std::string::npos;
}

// One sensor band of "sensor.in" as the products use it: its model bands
// j0..j1 by their wavelengths (m) and filter weights, matched by position.
struct sensor_weights {
  std::vector<float> lambda, weight;
  float wsum = 0.0f;      // sum of the weights
  float first_wl = 0.0f;  // wavelength of filter row 1, nm
  float last_wl = 0.0f;   // wavelength of filter row j1 - j0 + 1, nm
};

// Reads sensor band n from rd: its filter rows and its model band range
// j0..j1 among the nb bands of wavelengths wl (kept from the previous band
// where a search finds nothing). Stops naming "sensor.in" and the band for a
// wavelength that is not finite or a negative weight, a band without
// wavelengths, a range that holds no model band, or weights that sum to 0.
sensor_weights read_sensor_band(textio::reader& rd, std::int32_t n, std::int32_t nb,
                                const std::vector<float>& wl, std::int32_t& j0, std::int32_t& j1) {
  const std::string band = sensor_file + ", sensor band " + std::to_string(n);
  std::array<std::array<float, 2>, filter_rows + 1> filter{};  // [row] wavelength (nm), weight
  std::int32_t zero_row = 0;
  for (std::int32_t i = 1; i <= filter_rows; ++i) {
    rd.read() >> filter[at(i)][0] >> filter[at(i)][1];
    inrange::finite(inrange::at(rd), filter[at(i)][0], "a filter wavelength");
    inrange::at_least(inrange::at(rd), filter[at(i)][1], 0.0f, "a filter weight");
    if (filter[at(i)][0] == 0.0f) {
      zero_row = i;
      break;
    }
  }
  if (zero_row == 1)
    fail::stop(band + ": the first row is the closing zero row, the band has no wavelengths");
  if (zero_row > 1) {
    const float lo = filter[1][0], hi = filter[at(zero_row - 1)][0];
    for (std::int32_t b = 1; b <= nb; ++b)
      if (wl[at(b)] >= lo) {
        j0 = b;
        break;
      }
    for (std::int32_t b = std::max(j0, 1); b <= nb; ++b)
      if (wl[at(b)] >= hi) {
        j1 = b;
        break;
      }
  }
  if (j0 < 1 || j1 > nb || j0 > j1)
    fail::stop(band + ": the range of model bands " + std::to_string(j0) + " to " + std::to_string(j1) +
               " holds none of the " + std::to_string(nb) + " bands");
  // filter rows matched to model bands by position
  const auto count = static_cast<std::size_t>(j1 - j0 + 1);
  sensor_weights sw;
  sw.lambda.resize(count);
  sw.weight.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    sw.lambda[i] = wl[at(j0) + i] * 1e-9f;
    sw.weight[i] = filter[i + 1][1];
    sw.wsum += sw.weight[i];
  }
  if (sw.wsum == 0.0f)
    fail::stop(band + ": the weights of model bands " + std::to_string(j0) + " to " + std::to_string(j1) +
               " sum to 0");
  sw.first_wl = filter[1][0];
  sw.last_wl = filter[count][0];
  return sw;
}

// One sensor band: its filter (read_sensor_band) and its file.
void sensor_band(product_set& ps, textio::reader& rd, std::int32_t n, const product_data& d,
                 const product_rules& rules, const std::vector<float>& wl, std::int32_t& j0,
                 std::int32_t& j1) {
  const sensor_weights sw = read_sensor_band(rd, n, d.nb, wl, j0, j1);
  const std::size_t count = sw.weight.size();
  const std::string name = sensor_name(n);
  textio::writer w(ps.add(name));
  bool ok = true;
  w.record(flist() << " Directional Brightness Temperature");
  w.record(flist() << d.nn << " directions" << 1 << " broad band");
  w.record(flist() << "zenith  azimuth band(nm)=[" << sw.first_wl << "," << sw.last_wl << "]");
  // F6.2, 2X, F6.2, E13.4, F13.2
  for (std::int32_t k = 1; k <= d.nn; ++k) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
      const std::int32_t b = j0 + static_cast<std::int32_t>(i);
      sum = static_cast<float>(sum + ((*d.brflit)(b, k, 0) + (*d.brfshd)(b, k, 0)) * sw.weight[i]);
    }
    const float l = sum / sw.wsum;
    const float t = newton_temperature(sw.lambda, sw.weight, sw.wsum, l, n, rules.k) - kelvin;
    ok = ok && finite(l) && finite(t);
    w.record(angles(d.zenith, d.azimuth, k).E(l, 13, 4).F(t, 13, 2));
  }
  w.close();
  ps.check(ok, name);
}

// The band wavelengths of "optics.in", wl[b] for b = 1..nb; a band count
// other than nb stops naming the file.
std::vector<float> band_wavelengths(std::int32_t nb) {
  textio::reader optics(optics_file);
  const scenefiles::optics_head head = scenefiles::read_optics_head(optics);
  if (head.nb != nb)
    fail::stop(optics_file + ": " + std::to_string(head.nb) + " bands, while the run accumulated " +
               std::to_string(nb));
  const scenefiles::optics_bands bands = scenefiles::read_optics_bands(optics, head.nb);
  std::vector<float> wl(at(nb) + 1, 0.0f);
  std::copy(bands.wl.begin(), bands.wl.end(), wl.begin() + 1);
  return wl;
}

// The solar bands 1..jmid: those before the first thermal band (3000 nm or
// more, or a broad band of negative wavelength).
std::int32_t solar_bands(const std::vector<float>& wl, std::int32_t nb) {
  std::int32_t jmid = 0;
  while (jmid < nb && !chain::thermal_band(wl[at(jmid) + 1])) ++jmid;
  return jmid;
}

}  // namespace

band_columns columns(const refl_table& t, std::int32_t c) {
  return {t.v.data() + t.at(1, 1, c), static_cast<std::size_t>(t.nb)};
}

bool bisave(const std::string& path, std::int32_t nv, band_columns brfs, band_columns brfu,
            std::span<const float> zen, std::span<const float> azi, std::int32_t nb) {
  textio::writer w(path);
  bool ok = true;
  w.record(flist() << nv << " directions");
  w.record(flist() << "zenith   azimuth"
                   << " (sunlit, shaded)(wv 1->" << nb << ")");
  // F6.2, 2X, F6.2, <2*nb>E13.4
  for (std::int32_t k = 1; k <= nv; ++k) {
    textio::fixed f = angles(zen, azi, k);
    for (std::int32_t b = 1; b <= nb; ++b) {
      ok = ok && finite(brfs(b, k)) && finite(brfu(b, k));
      f.E(brfs(b, k), 13, 4).E(brfu(b, k), 13, 4);
    }
    w.record(f);
  }
  w.close();
  return ok;
}

float brightness(float e, float wl, const radiation_constants& k) {
  const float lambda = wl * 1e-9f;
  if (lambda >= 0.0f) {
    // inverse of Planck's law
    float x = k.c1 / (lambda * lambda * lambda * lambda * lambda);
    x = x / (e * 1e6f);
    x = std::log(x + 1.0f);
    x = k.c2 / (lambda * x);
    return x - kelvin;
  }
  // broad band: Stefan-Boltzmann
  return std::pow(e / sigma, 0.25f) - kelvin;
}

float newton_temperature(std::span<const float> wl, std::span<const float> w, float wsum, float l,
                         std::int32_t band, const radiation_constants& k) {
  // filter-weighted Planck exitance at temperature t
  auto exitance = [&](float t) {
    float f = 0.0f;
    for (std::size_t i = 0; i < wl.size(); ++i) {
      const float lm = wl[i];
      f += w[i] * (k.planck_um / (lm * lm * lm * lm * lm) / (std::exp(k.c2 / (lm * t)) - 1.0f));
    }
    return f / wsum;
  };
  float tprev = 300.0f, t = 320.0f;
  for (std::int32_t step = 0; std::fabs(tprev - t) > newton_dt; ++step) {
    if (step == newton_steps)
      fail::stop(sensor_file + ", sensor band " + std::to_string(band) +
                 ": the brightness temperature does not settle within " + std::to_string(newton_steps) +
                 " steps");
    tprev = t;
    const float f0 = exitance(tprev);
    const float f1 = exitance(tprev + newton_dt);
    const float slope = (f1 - f0) / newton_dt;
    t = tprev - (f0 - l) / slope;
    if (!std::isfinite(t))
      fail::stop(sensor_file + ", sensor band " + std::to_string(band) +
                 ": the brightness temperature step from " + textio::shortest(tprev) + " K is not finite");
  }
  return tprev;
}

bool write_products(const product_data& d, const product_rules& rules) {
  const std::vector<float> wl = band_wavelengths(d.nb);
  const std::int32_t jmid = solar_bands(wl, d.nb);

  product_set ps;
  const std::int32_t nb = d.nb, nn = d.nn;
  textio::say("storing BRFs in \"brf*.dat\" & areal frac.");
  textio::say("in \"fari*.dat\" for cat. *");
  if (jmid == 0 && rules.solar_only) return false;
  if (jmid > 0) {
    scene_brf(ps, scene_brf_name(d.viewfile, d.single), d, rules, jmid);
    const std::string sgl = d.single ? "_sgl_" : "";
    for (std::int32_t ic = 1; ic <= d.indexmax; ++ic) {
      const std::string nn_dat = two_digits(ic) + ".dat";
      const auto pair = [&](const std::string& kind, const refl_table& lit, const refl_table& shd) {
        const std::string file = kind + sgl + nn_dat;
        ps.check(bisave(ps.add(file), nn, columns(lit, ic), columns(shd, ic), d.zenith, d.azimuth, jmid),
                 file);
      };
      pair("brf", *d.brflit, *d.brfshd);
      pair("refl", *d.rlit, *d.rshd);
      pair("rmse", *d.elit, *d.eshd);
      fari_file(ps, "fari" + sgl + nn_dat, d, ic);
    }
  }
  textio::say("storing DRTs in \"drt*.dat\" & areal frac.");
  textio::say("in \"drts*.dat\" for cat. *");
  if (jmid + 1 <= nb) thermal_files(ps, d, rules, wl, jmid);

  if (!textio::reader::exists(sensor_file)) {
    ps.files.commit();
    textio::say("BRDF and DRT stored");
  } else {
    textio::reader rd(sensor_file);
    std::int32_t nbroad = 0;
    rd.read() >> nbroad;
    std::int32_t j0 = jmid + 1, j1 = nb;
    for (std::int32_t n = 1; n <= nbroad; ++n) sensor_band(ps, rd, n, d, rules, wl, j0, j1);
    ps.files.commit();
    textio::say("BRDF and DRT done");
  }
  if (!ps.bad.empty()) fail::stop("\"" + ps.bad + "\" holds a value that is NaN or Inf");
  return true;
}

void check_product_inputs(std::int32_t nb) {
  const std::vector<float> wl = band_wavelengths(nb);
  if (!textio::reader::exists(sensor_file)) return;
  textio::reader rd(sensor_file);
  std::int32_t nbroad = 0;
  rd.read() >> nbroad;
  std::int32_t j0 = solar_bands(wl, nb) + 1, j1 = nb;
  for (std::int32_t n = 1; n <= nbroad; ++n) read_sensor_band(rd, n, nb, wl, j0, j1);
}

void remove_earlier_products(const std::string& viewfile, bool single, bool check_outputs) {
  fileops::remove(scene_brf_name(viewfile, single));
  const std::string sgl = single ? "_sgl_" : "";
  for (std::int32_t ic = 1; ic <= bidir_categories; ++ic) {
    const std::string nn_dat = two_digits(ic) + ".dat";
    for (const char* kind : {"brf", "refl", "rmse", "fari"}) fileops::remove(kind + sgl + nn_dat);
    fileops::remove("drt" + nn_dat);  // the same name with and without single
  }
  fileops::remove(single ? "drt_single.dat" : "drt_multi.dat");
  // the sensor bands of an earlier "sensor.in", however many it had
  std::vector<std::string> sensor_files;
  std::error_code ec;  // a directory that cannot be listed holds none to remove
  for (const auto& e : std::filesystem::directory_iterator(".", ec))
    if (is_sensor_name(e.path().filename().string())) sensor_files.push_back(e.path().filename().string());
  for (const std::string& name : sensor_files) fileops::remove(name);
  if (!check_outputs) return;
  // the check file and the picture of the first view direction
  fileops::remove(viewfactors::check_file);
  fileops::remove(raster::picname(1));
}

bool is_product_name(const std::string& name, const std::string& viewfile, bool single, bool check_outputs) {
  if (check_outputs &&
      (name == viewfactors::check_file || name == fileops::part_name(viewfactors::check_file)))
    return true;
  // a product is written under its working name first
  const std::string tmp = fileops::working_name("");
  const std::string file = name.ends_with(tmp) ? name.substr(0, name.size() - tmp.size()) : name;
  if (file == scene_brf_name(viewfile, single) || file == (single ? "drt_single.dat" : "drt_multi.dat") ||
      is_sensor_name(file) || (check_outputs && file == raster::picname(1)))
    return true;
  // the files of the categories 1..99
  const std::string sgl = single ? "_sgl_" : "";
  for (const std::string& kind :
       {"brf" + sgl, "refl" + sgl, "rmse" + sgl, "fari" + sgl, std::string("drt")}) {
    if (file.size() != kind.size() + 6 || !file.starts_with(kind) || !file.ends_with(".dat")) continue;
    const std::string nn = file.substr(kind.size(), 2);
    if (nn != "00" && std::isdigit(static_cast<unsigned char>(nn[0])) &&
        std::isdigit(static_cast<unsigned char>(nn[1])))
      return true;
  }
  return false;
}

void write_products(const state::sharedef& s, const bidir_inputs& in, refl_sums& r, bool single) {
  product_data d;
  d.viewfile = s.viewfile;
  d.single = single;
  d.nb = r.nb;
  d.nn = in.nn;
  d.zenith = in.zenith;
  d.azimuth = in.azimuth;
  bind_tables(d, r);
  d.tsum = in.tsum;
  d.indexmax = in.indexmax;
  d.lone = viewfactors::lone_direction(s.ndir, in.nn);
  write_products(d, product_rules{});
}

}  // namespace reflectance
