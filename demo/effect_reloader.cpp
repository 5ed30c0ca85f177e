/*
 * Notices changes by comparing stamps of the file, and hands a new scene to the demo only after it
 * has been built completely. LoadFirst and Poll share Load, which records the stamp even when
 * loading fails, so a bad version is tried once and not again at every frame.
 */
#include "demo/effect_reloader.h"

#include <memory>
#include <new>
#include <system_error>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>

namespace nimbrel {

EffectReloader::EffectReloader(std::string path, std::ostream& errors, const EffectLimits& limits)
    : path(std::move(path)), errors(errors), limits(limits) {}

EffectReloader::Stamp EffectReloader::Look() const {
    Stamp stamp;
    std::error_code failure;
    stamp.time = std::filesystem::last_write_time(path, failure);
    // A missing file gives the same stamp at every look, with exists false and size 0, so Poll
    // stays quiet until the file appears.
    if (failure) {
        return stamp;
    }
    stamp.size = std::filesystem::file_size(path, failure);
    stamp.exists = !failure;
    return stamp;
}

bool EffectReloader::Load(WaterDemo& demo) {
    // Looked at before reading: a change while reading is seen at the next poll.
    seen = Look();
    std::unique_ptr<EffectScene> scene;
    try {
        scene = std::make_unique<EffectScene>(ReadEffectFile(path, limits));
    } catch (const EffectError& failure) {
        error = failure.what();
    } catch (const std::bad_alloc&) {
        // Running out of memory has no place in the file, so 1:1 just keeps the usual error form.
        error = PrintableText(path) + ":1:1: not enough memory for the scene";
    }
    if (!scene) {
        demo.EffectErrorLine = error;
        return false;
    }
    error.clear();
    demo.EffectErrorLine.clear();
    demo.PlayEffect(std::move(scene));
    return true;
}

bool EffectReloader::LoadFirst(WaterDemo& demo) {
    return Load(demo);
}

bool EffectReloader::Poll(WaterDemo& demo) {
    if (Look() == seen) {
        return false;
    }
    if (!Load(demo)) {
        errors << "nimbrel-demo: " << error << "\n" << std::flush;
    }
    return true;
}

}  // namespace nimbrel
