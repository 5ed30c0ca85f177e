// The page's view of the engine: BrowserSession for JavaScript (web/session.js uses it).
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "web/browser_session.h"

namespace {

// A view of the session's RGBA buffer, valid until the next call into the module.
emscripten::val RgbaView(nimbrel::BrowserSession& session) {
    const std::vector<std::uint8_t>& rgba = session.Rgba();
    return emscripten::val(emscripten::typed_memory_view(rgba.size(), rgba.data()));
}

// The state as a Uint8Array of its own (a copy, valid after later calls).
emscripten::val SaveState(nimbrel::BrowserSession& session) {
    const std::vector<std::uint8_t> bytes = session.SaveState();
    return emscripten::val::global("Uint8Array")
        .new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

// bytes: a Uint8Array (or an array of byte values).
std::string RestoreState(nimbrel::BrowserSession& session, const emscripten::val& bytes) {
    const std::vector<std::uint8_t> copy =
        emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
    return session.RestoreState(copy);
}

double ParticleCount(nimbrel::BrowserSession& session) {
    return static_cast<double>(session.ParticleCount());
}

// A copy, as an Int32Array of its own.
emscripten::val EmitterCounts(nimbrel::BrowserSession& session) {
    const std::vector<std::int32_t> counts = session.EmitterCounts();
    emscripten::val view(emscripten::typed_memory_view(counts.size(), counts.data()));
    return emscripten::val::global("Int32Array").new_(view);
}

}  // namespace

EMSCRIPTEN_BINDINGS(nimbrel_web) {
    emscripten::class_<nimbrel::BrowserSession>("BrowserSession")
        .constructor<>()
        .function("load", &nimbrel::BrowserSession::Load)
        .function("run", &nimbrel::BrowserSession::Run)
        .function("setEmitterColour", &nimbrel::BrowserSession::SetEmitterColour)
        .function("takeOutput", &nimbrel::BrowserSession::TakeOutput)
        .function("status", &nimbrel::BrowserSession::Status)
        .function("particleCount", &ParticleCount)
        .function("emitterCounts", &EmitterCounts)
        .function("pictureWidth", &nimbrel::BrowserSession::PictureWidth)
        .function("pictureHeight", &nimbrel::BrowserSession::PictureHeight)
        .function("rgba", &RgbaView)
        // Checkpoints for seeking: saveState() gives the scene's state as a Uint8Array (the
        // bytes of nimbrel-sim's `save`, docs/state-format.md); restoreState(bytes) applies one
        // and returns "", or returns why it is refused, applying nothing; stateHash() gives the
        // state's hash as 16 lowercase hexadecimal digits, as `hash` prints it.
        .function("saveState", &SaveState)
        .function("restoreState", &RestoreState)
        .function("stateHash", &nimbrel::BrowserSession::StateHash);
}
