#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace nimbrel::bench {

// The console report, followed by a table that pairs every ".../Indexed" benchmark with its
// ".../Plain" and ".../Straight" twins (the median when repeated): nanoseconds per particle per
// force for each, how much slower the engine's walk is than the straightforward one, and how
// many times faster the index is than each. Benchmarks give the work of one iteration in the
// counter "particle_forces".
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    struct Result {
        double nanosecondsPerParticleForce = 0.0;
        double indexBytesPerParticle = 0.0;
    };
    std::map<std::string, Result> results;  // by name without the last part
    std::map<std::string, Result> plainResults;
    std::map<std::string, Result> straightResults;
    std::vector<std::string> order;
};

}  // namespace nimbrel::bench
