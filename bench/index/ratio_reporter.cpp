/*
 * Passes every run on to the console output and also gathers the time per particle force, then
 * prints a table comparing the walks scene by scene. ReportRuns files each result under its scene
 * in one of three maps, chosen by the walk's name, and Finalize joins them once the runs are over.
 */
#include "bench/index/ratio_reporter.h"

#include <cstdio>
#include <string>

namespace nimbrel::bench {

namespace {

double CounterOr(const benchmark::BenchmarkReporter::Run& run, const char* name, double fallback) {
    const auto found = run.counters.find(name);
    return found == run.counters.end() ? fallback : found->second.value;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // With repetitions, the median stands for the benchmark.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred) {
            continue;
        }
        const std::string name = run.run_name.function_name;
        // The last slash parts scene from walk: "Water/SettledPile1200/Indexed" gives
        // "Water/SettledPile1200" and "Indexed".
        const std::size_t slash = name.rfind('/');
        if (slash == std::string::npos) {
            continue;
        }
        const std::string scene = name.substr(0, slash);
        const std::string mode = name.substr(slash + 1);
        const double work = CounterOr(run, "particle_forces", 0.0);
        // Runs that set no such counter, such as the whole pours, stay out of the table, and the
        // division below never meets zero.
        if (work <= 0.0) {
            continue;
        }
        // The adjusted time is per iteration in the run's own unit. A step of 2.4 ms with 2400
        // forces is 0.0024 s, or 1000 ns per force.
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        Result result{seconds * 1e9 / work, CounterOr(run, "index_bytes_per_particle", 0.0)};
        // Matching only the start of the name lets "PlainSampled" and "StraightSampled" count as
        // their walks.
        if (mode.rfind("Indexed", 0) == 0) {
            // Only an indexed run opens a row, once per scene and in the order first seen; a later
            // result for the scene replaces the earlier one.
            if (results.find(scene) == results.end()) {
                order.push_back(scene);
            }
            results[scene] = result;
        } else if (mode.rfind("Plain", 0) == 0) {
            plainResults[scene] = result;
        } else if (mode.rfind("Straight", 0) == 0) {
            straightResults[scene] = result;
        }
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    // ns/pf of a walk, or nothing when it was not run.
    const auto find = [](const std::map<std::string, Result>& walks, const std::string& scene) {
        const auto found = walks.find(scene);
        return found == walks.end() ? 0.0 : found->second.nanosecondsPerParticleForce;
    };
    // A value of zero stands for a missing result and is shown as "-".
    const auto cell = [](double value, const char* format) {
        char text[32] = "-";
        if (value > 0.0) {
            std::snprintf(text, sizeof text, format, value);
        }
        return std::string(text);
    };
    std::fprintf(out, "\n%-32s %14s %14s %14s %11s %10s %10s %14s\n", "scene", "indexed ns/pf",
                 "plain ns/pf", "straight ns/pf", "plain/strt", "vs strt", "vs plain",
                 "index B/part");
    for (const std::string& scene : order) {
        const Result& indexed = results[scene];
        const double ns = indexed.nanosecondsPerParticleForce;
        const double plain = find(plainResults, scene);
        const double straight = find(straightResults, scene);
        // A missing walk makes its ratio to the indexed time 0, hence "-"; plain over straight
        // needs its own test because straight would be the divisor. Indexed at 10 ns and straight
        // at 50 print 5.0 under "vs strt".
        std::fprintf(out, "%-32s %14.2f %14s %14s %11s %10s %10s %14.2f\n", scene.c_str(), ns,
                     cell(plain, "%.2f").c_str(), cell(straight, "%.2f").c_str(),
                     cell(plain > 0.0 && straight > 0.0 ? plain / straight : 0.0, "%.2f").c_str(),
                     cell(straight / ns, "%.1f").c_str(), cell(plain / ns, "%.1f").c_str(),
                     indexed.indexBytesPerParticle);
    }
    std::fflush(out);
}

}  // namespace nimbrel::bench
