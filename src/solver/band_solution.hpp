// Band solution and the table-chunk reader of the merged view-factor table.
//
// The merged table ("table1.000" seen facets, "table2.000" pixel counts) is
// grouped per viewing facet in interleaved order, vfnum entries per group.
// Every pass walks the polygons in order and loads chunks of whole polygons
// (both sides) of at most maxcoef entries into ja/an; when the first chunk of
// the run holds the whole table it stays in memory for every later pass.
//
// Routines: `onecolor`, `facin`.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"
#include "solver/solver_state.hpp"

namespace solver {

// Reader state shared by all passes over the merged table.
struct tabwalk {
  bool readall = false;    // the whole table is in the chunk
  std::int32_t iread = 0;  // last polygon whose entries are in the chunk
  std::int32_t irem = 0;   // bytes of "table1.000" not yet read
  std::int64_t ioffs = 0;  // entries of the chunk already consumed
  tables::handleset fd0;   // the open table set
  // Chunk of this walk (seen facets, pixel counts); null: the chunk of the
  // state (sd.ja, sd.an). Bands solved side by side walk with chunks of their own.
  std::int32_t* ja = nullptr;
  std::int32_t* an = nullptr;
  // The whole table is in the chunk, and the line that says so ("managed to
  // swallow all view factors at once") is still to be printed: by the next
  // pass that walks the table (its whole read is the check's, made before the
  // run computes anything).
  bool swallow_line_due = false;

  // Start of a pass: read the table from its beginning (unless readall).
  void reset() {
    irem = 0;
    iread = 0;
    fd0.reset();
  }
  const std::int32_t* seen(const sharedef& sd) const { return ja ? ja : sd.ja.data(); }
  const std::int32_t* counts(const sharedef& sd) const { return an ? an : sd.an.data(); }
};

// Porous polygons (0 < plai < 0.5) mix the optics of their leaf faces in the
// sweeps, and there the light their own leaves exchange (their self-view
// count) is added unless "old" is given: each face receives the self-view
// share times the radiosity of the other face. The sweeps, the view-factor
// sum of their bound and the self view of the flux products follow these
// two rules.
bool mixed_in_sweeps(const sharedef& sd, int p);
bool self_view_in_sweeps(const sharedef& sd, int p);
// The self-view count of polygon p as the pixel counts of the table weigh
// (over the pixel total, the self-view share).
inline float self_view_pixels(const sharedef& sd, int p) {
  return static_cast<float>(sd.isc[p - 1]) * sd.fisc;
}

// Loads the next chunk of whole polygons, from polygon iread + 1 on (the
// entries were checked by check_table).
void facin(sharedef& sd, tabwalk& w);

// The merged table against "vfnum.dat", before anything is computed or
// removed: every entry read once, in chunks of w, a seen facet outside 1..2N
// or a negative pixel count stopping the run naming the table file and the
// entry. Sets sd.largest_vf_sum. A table that fits in one chunk stays there
// for every later pass. Without entries no table file is opened. The sizes of
// the files are checked by the input stage.
void check_table(sharedef& sd, tabwalk& w);

// How the solution of a band ended.
enum class band_end {
  converged,  // every residual within the tolerance
  copied,     // the solution of an earlier band with the same equations taken
  fixed,      // the sweep limit reached with a tolerance or limit of 0 in "ref.in": the sweeps asked for
  limit,      // the sweep limit reached before convergence: a failure
  stalled,    // the same, stalled at the rounding of the values (runaway_watch::stalled): a failure
  abandoned,  // values not finite, or beyond the bound of energy conservation: a failure
  diverging,  // the sweep limit reached with sweeps that diverge (runaway_watch::diverging): a failure
};

// How the solution of a band ended, with what the closing line of a failed
// band needs.
struct band_result {
  band_end end = band_end::converged;
  int from = 0;          // copied: the band whose solution it took
  float allowed = 0.0f;  // stalled: the rounding allowance of its values (rounding_allowance)
  float largest = 0.0f;  // the largest absolute value of its radiosities after its last sweep (a band that swept)
  bool lowered = false;  // a mean source term above 50 set the tolerance 0.001 (for it and every later band)
  bool too_slow = false;  // limit: at the rate its sweeps shrink the residual, no limit that can be run
                          // (runnable_limit) reaches the tolerance
};

// The largest sweep limit that a band stopped at the limit maxiter is told to
// raise to, a limit that can be run: 100 times that limit, and no more than a
// million sweeps (some 20 s on examples/canopy at -size 150). Plain sweeps
// shrink the residual in every sweep by at least the largest reflectance +
// transmittance times view-factor sum of a facet, and reach the tolerances of
// the examples within some hundred sweeps wherever facets scatter less than
// they receive (a box of walls that scatter 99.999 % around a slit of sky
// within 800); a band that needs more is slowed by its relaxation factor.
inline constexpr std::int64_t runnable_times = 100;
inline constexpr std::int64_t runnable_ceiling = 1000000;
std::int64_t runnable_limit(std::int64_t maxiter);

// A mean source term above this solves the band, and every later band, to
// lowered_tolerance instead of the tolerance of "ref.in" record 6.
inline constexpr float lowering_mean = 50.0f;
inline constexpr float lowered_tolerance = 0.001f;

// What the rounding of single precision lets the sweeps of a band settle to,
// for the largest absolute value of its radiosities and relaxation factor f
// in (0, 2). A sweep rounds every radiosity to the float spacing at its value,
// at most the spacing u at the largest. A radiosity whose equation is
// otherwise fixed settles within u / (2 min(f, 2 - f)) of its solution: below
// 1 a move of less than half a spacing is lost, above 1 every sweep
// overshoots by f - 1 times the error, and an error of up to 1 / (2 (2 - f))
// spacings is rounded back onto itself. Facets pass their roundings on to
// each other through the view factors: the residuals of the bundled examples
// that stalled so reached up to 9 times that limit (factors 0.3 to 1.999).
// The allowance is 32 times it, rounding_spacings u / min(f, 2 - f); 0 for
// values that are not finite, infinite where it passes the range of single
// precision (a factor near 0).
inline constexpr float rounding_spacings = 16.0f;
float rounding_allowance(float largest, float f);

// The least tolerance, of two significant digits, that is not below the
// rounding allowance a.
float tolerance_above(float a);

// A tolerance above this share of a band's largest value accepts sweeps far
// from their solution (8 on values of 0.9 at a factor of 1.9999999).
inline constexpr float tolerance_share = 0.001f;

// The least tolerance above the rounding allowance a (tolerance_above) is
// finite and at most tolerance_share of the largest absolute value: a band
// stalled within a can be solved to that tolerance. At a factor of 1 the
// allowance is at most 2e-6 of any value of the float range above its
// denormals; only a factor within about 0.002 of 0 or 2 takes it beyond.
bool tolerance_serves(float a, float largest);

// The bound that energy conservation sets on the radiosities of a band while
// it is swept with relaxation factor f, and how the line after an abandoned
// band tells it.
//
// With E the largest absolute source term, w the largest reflectance plus
// transmittance and s the largest view-factor sum of a facet as the sweeps
// count it, a sweep moves a radiosity to (1 - f) x + f (r + sum), where
// |r| <= E and |sum| <= w s B when every radiosity is within B. So every
// sweep that starts within B ends within it when
//   f <= 1: (1 - f) B + f (E + w s B) <= B, that is B = E / (1 - w s);
//   f > 1:  (f - 1) B + f (E + w s B) <= B, that is B = f E / (2 - f (1 + w s)),
// and the start values (the source terms) lie within either. There is no
// bound when w s is 0.999 or more (f <= 1), when f (1 + w s) is 2 or more
// (f > 1), or when a source term is not finite.
struct runaway_bound {
  bool applies = false;
  float value = 0.0f;
  std::string text;
};
runaway_bound bound_of(bool finite_sources, float f, float emax, float wmax, float s);

// The sweeps of one band against its bound: a band is abandoned when the
// largest absolute value of its radiosities passes 1.01 x the bound after
// two sweeps in a row.
//
// A band that reaches its sweep limit diverges when it has no bound, was
// swept at least twice, and the largest residual of its last sweep is more
// than 10 times that of its first (the residual of a facet: the value the
// equations give it less its present value). Where a bound applies no band
// diverges: a sweep moves every residual to at most q = |1 - f| + f w s
// times the largest of the sweep before, and q is below 1. Without a bound,
// over-relaxed sweeps that converge may grow before they shrink (to about
// twice the first residual, for up to a hundred sweeps, in the examples at
// factors from 1.9 to 1.99), while the residuals of diverging sweeps grow
// without end: the factor of 10 names them a few sweeps later than their
// growth passes the first residual.
struct runaway_watch {
  runaway_bound bound;
  int over = 0;                 // successive sweeps whose largest absolute value passed 1.01 x the bound
  int sweeps = 0;               // sweeps made
  float first_residual = 0.0f;  // largest absolute residual of sweep 1
  float last_residual = 0.0f;   // of the latest sweep
  float least_residual = 0.0f;  // the smallest of them so far
  int least_sweep = 0;          // the sweep that first reached it
  int rate_from = 0;            // the sweep from which the rate of the residual is measured (0: none)
  float rate_residual = 0.0f;   // the largest absolute residual of that sweep

  // Growth of the largest residual, last sweep over first, beyond which a band without a bound diverges.
  static constexpr float diverging_growth = 10.0f;
  // "10 times", as the lines that name a diverging band say it.
  static std::string growth_text() { return textio::shortest(diverging_growth) + " times"; }
  // Sweeps without a new smallest largest residual after which sweeps within
  // the rounding allowance have stalled; before, they may still be converging.
  static constexpr int stall_sweeps = 10;

  // The largest absolute value after a sweep (or of the start values): true
  // when the band runs away, and so after every later sweep beyond the bound.
  bool ran_away(float largest) {
    if (!bound.applies || !(largest > 1.01f * bound.value)) {
      over = 0;
      return false;
    }
    if (over < 2) ++over;
    return over == 2;
  }
  // The largest absolute residual of the sweep just made.
  void swept(float residual) {
    if (++sweeps == 1) first_residual = residual;
    if (sweeps == rate_from) rate_residual = residual;
    last_residual = residual;
    if (sweeps == 1 || residual < least_residual) {
      least_residual = residual;
      least_sweep = sweeps;
    }
  }
  // A residual within the rounding allowance of the values (rounding_allowance)
  // is no growth: over-relaxed sweeps whose first residual is already of
  // that size may pass 10 times it while they settle.
  bool diverging(float allowed = 0.0f) const {
    return !bound.applies && sweeps >= 2 && last_residual > diverging_growth * first_residual &&
           last_residual > allowed;
  }
  // The largest residual within the rounding allowance of the values, and no
  // smaller one for the last stall_sweeps sweeps.
  bool stalled(float allowed) const {
    return sweeps - least_sweep >= stall_sweeps && last_residual <= allowed;
  }
  // The sweeps in all that would bring the largest residual to eps, shrunk
  // by the same share every sweep: the share by which the sweeps since
  // rate_from shrank it, and no less than |1 - f|, which bounds the share of
  // any sweep relaxed by f (the spectral radius of such a sweep is at least
  // that). Infinite where sweeps at 1 or below did not shrink it; where
  // over-relaxed sweeps did not (they may grow for a while before they
  // shrink), or where no rate was measured (a limit of 1), the bound alone
  // counts.
  double sweeps_needed(float eps, float f) const;
};

// Solves band ish (1-based) in place in xsol; right holds the source terms
// of every band. eps may be lowered to 0.001 and stays lowered.
band_result onecolor(sharedef& sd, tabwalk& w, const bandtabs& t, float f, float& eps, int ish,
                     unknowns& xsol, const unknowns& right, int maxiter);

// First earlier band whose equations are those of band ish (its solution is
// taken without iterations), 0 when there is none.
int same_as(const sharedef& sd, const bandtabs& t, int ish);

// The unknowns of one band: facet k at x[(k - 1) x stride], its source term
// at r[(k - 1) x stride].
struct band_vectors {
  float* x;
  const float* r;
  std::int64_t stride;
};

// What the start values of a band (its source terms) decide before the
// first sweep: their mean and largest value, and whether one is not finite.
struct band_start {
  float meansol = 0.0f;
  float largest = 0.0f;  // largest absolute source term
  bool nonfinite = false;
  // abandoned before the first sweep: only values that are no finite numbers
  // are (every bound of energy conservation holds for the source terms)
  bool runaway() const { return nonfinite; }
};
// Over the nf source terms r[(k - 1) x stride]; with echo, every term from
// the one that makes their running sum NaN on is printed.
band_start start_of(const float* r, std::int64_t stride, int nf, bool echo = false);

// Largest reflectance plus transmittance of band ish over the polygons of
// the scene, porous ones mixed as the sweeps mix them.
float largest_scattering(const sharedef& sd, const bandtabs& t, int ish);

// The iterations of band ish, which is no copy of an earlier band: start
// values, tolerance, relaxed Gauss-Seidel sweeps until converged, abandoned
// or out of sweeps. A band is abandoned when its values are not finite, or
// when they run away beyond the bound of energy conservation (runaway_bound,
// runaway_watch); without a bound only values that are not finite abandon it.
// Out of sweeps, a band whose sweeps diverge (runaway_watch::diverging, past
// the rounding allowance of its values) ends as diverging, whatever the
// tolerance and the limit; one stopped with a tolerance and a limit above 0
// whose sweeps stalled within that allowance (runaway_watch::stalled) ends as
// stalled.
band_result iterate(sharedef& sd, tabwalk& w, const bandtabs& t, float f, float& eps, int ish, band_vectors v,
                    int maxiter);

// The two lines that say band ish takes the solution of band c.
void announce_reuse(int c, int ish);

}  // namespace solver
