#pragma once

#include <cstdint>
#include <string>

#include <nimbrel/effects/effect_description.h>
#include <nimbrel/effects/step_work.h>

namespace nimbrel {

// Bounds the loader applies besides the format's own; a program may raise them for a scene it
// trusts (nimbrel-sim --max-step-work).
struct EffectLimits {
    // The most particle visits one step may ask for (see step_work.h).
    std::int64_t maxStepWork = kMaxStepWork;
};

// Reads and checks an effect file's text (named file in errors and the folder that relative
// sprite paths start from). Throws EffectError at the first error: the text is not UTF-8 or
// not JSON, a key is unknown, given twice or missing, a value has the wrong kind or is out of
// range, a name is given twice or refers to nothing, more warps are listed than an emitter
// holds, a step would cost more than limits allow. Nothing is allocated for the scene: an
// EffectScene is built from the result.
EffectDescription ReadEffect(std::string text, const std::string& file,
                             const EffectLimits& limits = {});

// Reads the file at path, then as ReadEffect. A file that cannot be read is an EffectError at
// line 1, column 1 with the system's reason; so is one that is not a regular file (a FIFO, a
// device, a directory), refused before anything is read, without blocking.
EffectDescription ReadEffectFile(const std::string& path, const EffectLimits& limits = {});

}  // namespace nimbrel
