#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include <nimbrel/effects/effect_reader.h>
#include "demo/water_scene.h"

namespace nimbrel {

// Watches an effect file for the demo and plays each good version of it. Main thread only.
//
// At each frame Poll looks at the file's modification time and size; when either changed (or the
// file appeared or went away) it reads and builds the file into a new scene. On success the new
// scene replaces the running one and plays from its start, and the error line is cleared. On
// failure the running scene goes on untouched; the error (one line, "FILE:LINE:COLUMN: MESSAGE")
// is printed once on errors and kept in demo.EffectErrorLine, which the frame shows under the
// status line, until a good version is saved.
class EffectReloader {
  public:
    // Each version is read within limits (EffectLimits, effect_reader.h).
    EffectReloader(std::string path, std::ostream& errors, const EffectLimits& limits = {});

    // The first load, before the demo starts: true when the file's scene now plays in demo;
    // false, with Error() set and nothing printed, when it does not load.
    bool LoadFirst(WaterDemo& demo);
    // Reloads when the file changed since the last look. Returns true when it tried.
    bool Poll(WaterDemo& demo);

    const std::string& Path() const { return path; }
    // The last load's error, empty when it succeeded.
    const std::string& Error() const { return error; }

  private:
    struct Stamp {
        bool exists = false;
        std::filesystem::file_time_type time{};
        std::uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };

    Stamp Look() const;
    // Reads and builds the file; plays it in demo or keeps the error.
    bool Load(WaterDemo& demo);

    std::string path;
    std::ostream& errors;
    EffectLimits limits;
    Stamp seen;
    std::string error;
};

}  // namespace nimbrel
