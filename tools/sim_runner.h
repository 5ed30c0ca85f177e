#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <nimbrel/engine/job_system.h>

#include "demo/water_scene.h"
#include "tools/headless_window.h"
#include "tools/sim_script.h"

namespace nimbrel {

// Plays checked scripts on a fresh "Water" scene without a window and without the timer
// thread: frames, key presses and ticks happen in script order on the calling thread, so the
// same script always gives the same output. Time stands still for the runner: the tick count
// reads 0 while it exists, so every measured duration (Sim:, Draw:) is 0 and no output depends
// on the machine's speed.
//
// Emission draws from the calling thread's random source; a fresh thread starts it afresh.
// One runner at a time per process: it replaces the process-wide tick source.
class SimRunner {
  public:
    // Standard output of the script (dump and status lines) goes to out, each status line and
    // dump as soon as its command has run, the rest in large blocks. With an effect, the runner
    // plays that scene instead of the built-in one; bruteForce then makes every one of its
    // emitters search neighbours plainly.
    SimRunner(std::FILE* out, bool bruteForce, std::unique_ptr<EffectScene> effect = nullptr);
    ~SimRunner();
    SimRunner(const SimRunner&) = delete;
    SimRunner& operator=(const SimRunner&) = delete;

    // Runs every command of script (which must be Ok()) in order. Returns false at the first
    // command that fails (a picture or the output that cannot be written), with a message
    // naming the file and the reason in Failure() and the script line in FailureLine() (0 when
    // only the last flush of the output failed). The output of the commands before a failure is
    // still written.
    bool Run(const SimScript& script);

    const std::string& Failure() const { return failure; }
    std::uint64_t FailureLine() const { return failureLine; }
    // True when the failure is a state file that `load` refused (missing, truncated, corrupt,
    // of another scene): bad input rather than output that could not be written.
    bool FailureIsBadInput() const { return failureIsBadInput; }

    // The job system the effect's scene steps with (EffectScene::SetJobSystem), kept over
    // restart; null, the default, for none. Not owned.
    void SetJobSystem(JobSystem* jobSystem);

    WaterDemo& Demo() { return demo; }
    const HeadlessWindow& Window() const { return window; }
    // Called with the picture after every frame the script draws (the gallery's previews); none
    // by default.
    void OnFrame(std::function<void(const Surface&)> record) { onFrame = std::move(record); }

  private:
    bool Execute(const SimCommand& command);
    bool Save(const std::string& file);
    bool Load(const std::string& file);
    // The effect as just built, placed where it stands, the pointer back at (100, 100).
    void Restart();
    void Dump();
    void DumpEmitter(const Emitter& emitter);
    // Hands the pending output to `out`; false once writing it has failed.
    bool Flush();

    std::FILE* out;
    std::string pending;  // output not yet handed to `out`
    bool outputFailed = false;
    WaterDemo demo;
    HeadlessWindow window;
    std::function<void(const Surface&)> onFrame;
    std::string failure;
    std::uint64_t failureLine = 0;
    bool failureIsBadInput = false;
};

}  // namespace nimbrel
