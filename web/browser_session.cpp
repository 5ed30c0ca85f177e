/*
 * Holds one runner and turns its results into strings, numbers and byte buffers that a page can
 * read. Run parses script text and hands it to the runner, whose printed text passes through the
 * stdio stream `out` and Collect into `output`, where it gathers until TakeOutput empties it. Load
 * replaces the runner but keeps the stream, so text not yet taken outlives a change of scene. A
 * failed Load leaves `runner` null, and the other methods test for that before they use it.
 */
#include "web/browser_session.h"

#include <stdexcept>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/state_error.h>
#include <nimbrel/platform/surface.h>
#include "tools/sim_script.h"

namespace nimbrel {

BrowserSession::BrowserSession() {
    // A stream whose writes land in `output`.
    cookie_io_functions_t functions{};
    functions.write = &BrowserSession::Collect;
    // The cookie is this object's address, so the session must stay where it was built; the
    // deleted copy operations ensure that.
    out = fopencookie(this, "w", functions);
    if (out == nullptr) {
        throw std::runtime_error("cannot open the session's output stream");
    }
    runner = std::make_unique<SimRunner>(out, false);
}

BrowserSession::~BrowserSession() {
    // The runner was given `out`, so it goes before the stream closes. Closing flushes buffered
    // text through Collect, which still finds `output` alive because members are destroyed after
    // this body.
    runner.reset();
    std::fclose(out);
}

ssize_t BrowserSession::Collect(void* cookie, const char* data, size_t size) {
    static_cast<BrowserSession*>(cookie)->output.append(data, size);
    // Reporting the full size tells stdio that everything was written; a smaller number would
    // count as a write error.
    return static_cast<ssize_t>(size);
}

std::string BrowserSession::Load(const std::string& path) {
    runner.reset();
    try {
        auto scene = std::make_unique<EffectScene>(ReadEffectFile(path));
        runner = std::make_unique<SimRunner>(out, false, std::move(scene));
    } catch (const EffectError& error) {
        return error.what();
    } catch (const std::exception& error) {
        // These exceptions carry no position, so 1:1 fills the place to keep the FILE:LINE:COLUMN
        // form.
        return path + ":1:1: " + error.what();
    }
    return "";
}

std::string BrowserSession::Run(const std::string& text) {
    const SimScript script = ParseSimScript(text);
    // Checked before the scene, so a bad script gets its line errors even when there is no runner.
    if (!script.Ok()) {
        std::string errors;
        for (const SimScriptError& error : script.Errors()) {
            errors += std::to_string(error.line) + ": " + error.message + "\n";
        }
        return errors;
    }
    if (!runner) {
        return "no scene";
    }
    if (!runner->Run(script)) {
        return std::to_string(runner->FailureLine()) + ": " + runner->Failure();
    }
    return "";
}

bool BrowserSession::SetEmitterColour(const std::string& name, int which, int red, int green,
                                      int blue) {
    EffectScene* effect = runner ? runner->Demo().Effect() : nullptr;
    Emitter* emitter = effect != nullptr ? effect->FindEmitter(name) : nullptr;
    // Ranges are tested while the values are still int: after the narrowing below, 256 would pass
    // as 0.
    const auto channel = [](int value) { return value >= 0 && value <= 255; };
    if (emitter == nullptr || (which != 0 && which != 1) || !channel(red) || !channel(green) ||
        !channel(blue)) {
        return false;
    }
    const auto r = static_cast<std::uint8_t>(red);
    const auto g = static_cast<std::uint8_t>(green);
    const auto b = static_cast<std::uint8_t>(blue);
    if (which == 0) {
        emitter->SetStartColor(r, g, b);
    } else {
        emitter->SetEndColor(r, g, b);
    }
    return true;
}

std::string BrowserSession::TakeOutput() {
    // Text may still sit in the stdio buffer; without the flush it would turn up only in a later
    // call.
    std::fflush(out);
    std::string taken;
    taken.swap(output);
    return taken;
}

std::string BrowserSession::Status() {
    return runner ? std::string(runner->Demo().StatusLine.Load().data()) : std::string();
}

std::int64_t BrowserSession::ParticleCount() {
    if (!runner) {
        return 0;
    }
    const EffectScene* effect = runner->Demo().Effect();
    return effect != nullptr ? effect->ParticleCount() : runner->Demo().water.ParticleCount();
}

std::vector<std::int32_t> BrowserSession::EmitterCounts() {
    std::vector<std::int32_t> counts;
    const EffectScene* effect = runner ? runner->Demo().Effect() : nullptr;
    if (effect != nullptr) {
        for (std::int32_t i = 0; i < effect->EmitterCount(); ++i) {
            counts.push_back(effect->EmitterAt(i).ParticleCount());
        }
    }
    return counts;
}

std::vector<std::uint8_t> BrowserSession::SaveState() {
    return runner ? runner->Demo().SaveState() : std::vector<std::uint8_t>();
}

std::string BrowserSession::RestoreState(std::span<const std::uint8_t> bytes) {
    if (!runner) {
        return "no scene to restore the state into";
    }
    try {
        runner->Demo().RestoreState(bytes);
    } catch (const StateError& error) {
        return error.what();
    }
    return "";
}

std::string BrowserSession::StateHash() {
    if (!runner) {
        return "";
    }
    // Sixteen digits and the terminating null. Zero padding keeps the width fixed: a hash of 0x2a
    // gives 000000000000002a.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(runner->Demo().StateHash()));
    return text;
}

std::int32_t BrowserSession::PictureWidth() {
    return runner ? runner->Window().Picture().Width() : HeadlessWindow::kWidth;
}

std::int32_t BrowserSession::PictureHeight() {
    return runner ? runner->Window().Picture().Height() : HeadlessWindow::kHeight;
}

const std::vector<std::uint8_t>& BrowserSession::Rgba() {
    if (!runner) {
        // Without a scene the picture is all zeros, alpha included, so it is transparent, while a
        // real picture is opaque.
        rgba.assign(static_cast<std::size_t>(HeadlessWindow::kWidth) * HeadlessWindow::kHeight * 4,
                    0);
        return rgba;
    }
    const Surface& picture = runner->Window().Picture();
    const std::size_t count =
        static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Height());
    // A change of picture size can move the storage, so pointers from an earlier call must not be
    // kept.
    rgba.resize(count * 4);
    const PackedColor* pixels = picture.Pixels();
    for (std::size_t i = 0; i < count; ++i) {
        // Channels are written one by one, so the byte order does not depend on how PackedColor is
        // laid out; pixel 1 fills bytes 4 to 7.
        rgba[4 * i] = RedOf(pixels[i]);
        rgba[4 * i + 1] = GreenOf(pixels[i]);
        rgba[4 * i + 2] = BlueOf(pixels[i]);
        rgba[4 * i + 3] = 255;
    }
    return rgba;
}

}  // namespace nimbrel
