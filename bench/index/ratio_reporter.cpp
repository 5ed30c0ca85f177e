#include "bench/index/ratio_reporter.h"

#include <cstdio>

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
        const std::size_t slash = name.rfind('/');
        if (slash == std::string::npos) {
            continue;
        }
        const std::string scene = name.substr(0, slash);
        const std::string mode = name.substr(slash + 1);
        const double work = CounterOr(run, "particle_forces", 0.0);
        if (work <= 0.0) {
            continue;
        }
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        Result result{seconds * 1e9 / work, CounterOr(run, "index_bytes_per_particle", 0.0)};
        if (mode.rfind("Indexed", 0) == 0) {
            if (results.find(scene) == results.end()) {
                order.push_back(scene);
            }
            results[scene] = result;
        } else if (mode.rfind("Plain", 0) == 0) {
            plainResults[scene] = result;
        }
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\n%-32s %14s %14s %9s %14s\n", "scene", "indexed ns/pf", "plain ns/pf",
                 "ratio", "index B/part");
    for (const std::string& scene : order) {
        const Result& indexed = results[scene];
        const auto plain = plainResults.find(scene);
        if (plain == plainResults.end()) {
            std::fprintf(out, "%-32s %14.2f %14s %9s %14.2f\n", scene.c_str(),
                         indexed.nanosecondsPerParticleForce, "-", "-",
                         indexed.indexBytesPerParticle);
            continue;
        }
        std::fprintf(
            out, "%-32s %14.2f %14.2f %9.1f %14.2f\n", scene.c_str(),
            indexed.nanosecondsPerParticleForce, plain->second.nanosecondsPerParticleForce,
            plain->second.nanosecondsPerParticleForce / indexed.nanosecondsPerParticleForce,
            indexed.indexBytesPerParticle);
    }
    std::fflush(out);
}

}  // namespace nimbrel::bench
