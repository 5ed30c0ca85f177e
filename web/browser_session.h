#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/sim_runner.h"

namespace nimbrel {

// The runner of nimbrel-sim, played by the page: one scene, driven by runner script text
// ("tick", "frame", "mouse X Y"...) exactly as nimbrel-sim plays a script file, so that the
// page's particles are the runner's, bit for bit. What the script prints (dump, status) is kept
// for Output(); the back buffer is offered as RGBA bytes for a canvas.
//
// One session per WebAssembly instance: the runner's random source is the thread's, and it
// starts afresh only in a fresh instance.
class BrowserSession {
  public:
    BrowserSession();
    ~BrowserSession();
    BrowserSession(const BrowserSession&) = delete;
    BrowserSession& operator=(const BrowserSession&) = delete;

    // Builds the scene of the effect file at path (in the instance's file system). Returns ""
    // when it runs, else the loader's "FILE:LINE:COLUMN: MESSAGE" line; the session keeps no
    // scene then. Without a call the session plays the built-in "Water" scene.
    std::string Load(const std::string& path);

    // Plays script text. Returns "" when it all ran, else "LINE: MESSAGE" for each bad line
    // (nothing of a bad script runs) or the failure of a command.
    std::string Run(const std::string& script);

    // Sets the start (which 0) or end (which 1) colour of the effect's emitter of that name, in
    // place: colours change what is drawn, never the particles, so the scene is the one its
    // edited file builds. False when there is no such emitter.
    bool SetEmitterColour(const std::string& name, int which, int red, int green, int blue);

    // What the scripts printed since the last call, and forgets it.
    std::string TakeOutput();
    // The status line of the last tick (empty before the first).
    std::string Status();
    // The live particles of every emitter.
    std::int64_t ParticleCount();
    // The live particles of each emitter of the effect, in file order (empty for "Water").
    std::vector<std::int32_t> EmitterCounts();

    // Checkpoints (docs/state-format.md): the scene's state as the runner's `save` writes it
    // (empty without a scene); its restoration, "" when applied, else why it is refused
    // (nothing of it applied then); and its hash as `hash` prints it, 16 hexadecimal digits.
    std::vector<std::uint8_t> SaveState();
    std::string RestoreState(std::span<const std::uint8_t> bytes);
    std::string StateHash();
    // The back buffer's size: 1024 by 768 unless the effect's picture size says otherwise.
    std::int32_t PictureWidth();
    std::int32_t PictureHeight();
    // The back buffer as RGBA bytes, row by row, refreshed by each call.
    const std::vector<std::uint8_t>& Rgba();

  private:
    static ssize_t Collect(void* cookie, const char* data, size_t size);

    std::string output;
    std::FILE* out = nullptr;
    std::unique_ptr<SimRunner> runner;
    std::vector<std::uint8_t> rgba;
};

}  // namespace nimbrel
