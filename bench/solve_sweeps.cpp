// Times relaxed Gauss-Seidel sweeps of band 1 over the merged table of the
// working directory (written by solve_gen): the check of the table, which
// loads it, and one sweep, then a fixed number of sweeps with a tolerance that
// is never met. Prints the
// table entries, seconds per sweep and entries per second per sweep.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "foundation/run_end.hpp"
#include "solver/band_loop.hpp"
#include "solver/band_solution.hpp"
#include "solver/solver_driver.hpp"

int main(int argc, char** argv) {
  const int sweeps = argc > 1 ? std::atoi(argv[1]) : 10;
  return fail::run_program([&] {
    solver::sharedef sd;
    solver::bandtabs t;
    solver::setup(sd, t, {"skip"});
    solver::unknowns xsol(sd.maxp6, "the unknowns"), right(sd.maxp6, "the source terms");
    solver::source_terms(sd, t, right);
    solver::tabwalk w;
    solver::check_table(sd, w);
    float eps = -1.0f;  // no residual is ever at or below it
    solver::onecolor(sd, w, t, t.f, eps, 1, xsol, right, 1);
    const auto t0 = std::chrono::steady_clock::now();
    solver::onecolor(sd, w, t, t.f, eps, 1, xsol, right, sweeps);
    const auto t1 = std::chrono::steady_clock::now();
    const double per = std::chrono::duration<double>(t1 - t0).count() / sweeps;
    const long long entries = std::accumulate(sd.vfnum.begin(), sd.vfnum.end(), 0LL);
    std::printf("table entries:        %lld\n", entries);
    std::printf("seconds per sweep:    %.4f\n", per);
    std::printf("entries per second:   %.3e\n", double(entries) / per);
  });
}
