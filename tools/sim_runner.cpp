/*
 * Executes an already parsed script against one demo scene and one headless window, and turns the
 * commands that report something into text for a C stream. Run scans the whole script for file
 * names that collide with that stream, then passes the commands in order to Execute, which changes
 * the scene or appends to pending. Flush alone writes pending to out; once a write has failed,
 * outputFailed stays set and later text is dropped. A failing step returns false and leaves its
 * message in failure, to which Run adds the script line.
 */
#include "tools/sim_runner.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <nimbrel/engine/state_error.h>
#include <nimbrel/platform/png_file.h>
#include <nimbrel/platform/tick_count.h>
#include "demo/frame.h"
#include "tools/dump_number.h"

namespace nimbrel {

namespace {

// 65536 bytes: few writes for a long script, and a bound on how far pending grows during a large
// dump.
constexpr std::size_t kFlushSize = 1 << 16;

std::uint32_t StandingTicks() {
    return 0;
}

}  // namespace

// The window takes its size from effect while this constructor still owns it; the body moves
// effect into demo as its last step, so nothing may read the pointer after that.
SimRunner::SimRunner(std::FILE* out, bool bruteForce, std::unique_ptr<EffectScene> effect)
    : out(out),
      window(effect ? effect->Description().PictureWidth() : HeadlessWindow::kWidth,
             effect ? effect->Description().PictureHeight() : HeadlessWindow::kHeight) {
    // Installed before the scene is set up, so a tick count read during setup is already 0.
    SetTickSource(StandingTicks);
    demo.SetupSceneWithoutTimer();
    // Has to come before the move below, which leaves effect null. The built-in emitter is
    // switched too, even when an effect will be played.
    if (bruteForce) {
        demo.water.SetNeighbourSearch(NeighbourSearch::Plain);
        if (effect) {
            effect->SetNeighbourSearch(NeighbourSearch::Plain);
        }
    }
    if (effect) {
        demo.PlayEffect(std::move(effect));
    }
}

void SimRunner::SetJobSystem(JobSystem* jobSystem) {
    demo.SetJobSystem(jobSystem);
}

// StandingTicks would otherwise stay installed for the whole process after the runner is gone.
SimRunner::~SimRunner() {
    SetTickSource(nullptr);
}

namespace {

// True when path names the file that `out` writes to (whatever the name: /dev/stdout, a link).
bool IsFileOf(const std::string& path, std::FILE* out) {
    struct stat target {};
    struct stat output {};
    // Device and inode together identify a file, so two spellings of one path compare equal. A
    // path that does not exist yet makes stat fail and counts as a different file.
    return out != nullptr && fstat(fileno(out), &output) == 0 && stat(path.c_str(), &target) == 0 &&
           target.st_dev == output.st_dev && target.st_ino == output.st_ino;
}

}  // namespace

// The callbacks return nothing and so cannot stop ForEachCommand; in both passes ok turns the
// remaining calls into no-ops after the first failure.
bool SimRunner::Run(const SimScript& script) {
    bool ok = true;
    // A picture written to the runner's own output would be mixed with its text: refused
    // before anything runs.
    script.ForEachCommand([&](const SimCommand& command) {
        // Only png and save write to a named file, so load is not tested. Checking ok first keeps
        // the message and line of the first collision.
        if (ok && (command.op == SimOp::Png || command.op == SimOp::Save) &&
            IsFileOf(*command.file, out)) {
            ok = false;
            failure = EscapedText(*command.file) + ": is the runner's standard output, where the " +
                      (command.op == SimOp::Png ? "picture" : "state") +
                      " would be mixed with the text";
            failureLine = command.line;
        }
    });
    if (!ok) {
        return false;
    }
    script.ForEachCommand([&](const SimCommand& command) {
        if (ok && !Execute(command)) {
            ok = false;
            failureLine = command.line;
        }
    });
    // What ran before a failure is still written.
    return Flush() && ok;
}

// Returns false when the command failed or when output can no longer be written. The effect
// commands (place, play, stop, trigger) do nothing and succeed when no effect is playing.
bool SimRunner::Execute(const SimCommand& command) {
    switch (command.op) {
        case SimOp::Mouse:
            demo.MouseX = command.x;
            demo.MouseY = command.y;
            break;
        case SimOp::Offset:
            window.SetOffsets(command.x, command.y);
            break;
        case SimOp::Frame:
            for (std::uint32_t i = 0; i < command.count; ++i) {
                DrawFrame(demo, window);
                if (onFrame) {
                    onFrame(window.Picture());
                }
            }
            break;
        case SimOp::Emit:
            for (std::uint32_t i = 0; i < command.count; ++i) {
                EmitOnce(demo);
            }
            break;
        case SimOp::Space:
            // An even number of presses changes nothing, and a press draws nothing at random.
            if (command.count % 2 == 1) {
                ToggleBlend(demo);
            }
            break;
        case SimOp::Tick:
            for (std::uint32_t i = 0; i < command.count; ++i) {
                demo.SimulationTick();
            }
            break;
        case SimOp::Dump:
            Dump();
            break;
        case SimOp::Status:
            pending += "status ";
            pending += demo.StatusLine.Load().data();
            pending += '\n';
            break;
        case SimOp::Restart:
            Restart();
            break;
        case SimOp::Place:
            if (EffectScene* effect = demo.Effect()) {
                // The integer coordinates are rounded to float: beyond 2^24 not every integer
                // survives, so 16777217 arrives as 16777216.
                effect->Place(Placement(static_cast<float>(command.x),
                                        static_cast<float>(command.y), command.angle,
                                        command.scale));
            }
            break;
        case SimOp::Play:
            if (EffectScene* effect = demo.Effect()) {
                effect->Play();
            }
            break;
        case SimOp::Stop:
            if (EffectScene* effect = demo.Effect()) {
                effect->Stop();
            }
            break;
        case SimOp::Trigger:
            if (EffectScene* effect = demo.Effect()) {
                effect->Trigger();
            }
            break;
        case SimOp::Png:
            // WritePng reports trouble by throwing; only PngError is turned into a failure message
            // here, anything else passes through to Run's caller.
            try {
                WritePng(window.Picture(), *command.file, 0, 0, window.Picture().Width(),
                         window.Picture().Height());
            } catch (const PngError& error) {
                failure = EscapedText(error.Path()) + ": " + error.Reason();
                return false;
            }
            break;
        case SimOp::Save:
            if (!Save(*command.file)) {
                return false;
            }
            break;
        case SimOp::Load:
            if (!Load(*command.file)) {
                return false;
            }
            break;
        case SimOp::Hash: {
            char line[32];
            // At most 16 hexadecimal digits: 5 characters of "hash ", 16 digits, the newline and
            // the NUL make 23 of the 32 bytes.
            std::snprintf(line, sizeof line, "hash %016llx\n",
                          static_cast<unsigned long long>(demo.StateHash()));
            pending += line;
            break;
        }
    }
    // A status line or a dump reaches `out` before the next command runs, so whoever reads the
    // output of a long script (script/soak) can follow it.
    const bool reported =
        command.op == SimOp::Status || command.op == SimOp::Dump || command.op == SimOp::Hash;
    // Reads as (small and not reported) ? !outputFailed : Flush(). A tick with little text pending
    // writes nothing, while a status line is flushed even when it is the only text.
    return pending.size() < kFlushSize && !reported ? !outputFailed : Flush();
}

bool SimRunner::Save(const std::string& file) {
    // Built in memory before fopen truncates the file, so an exception here leaves an existing
    // file as it was.
    const std::vector<std::uint8_t> state = demo.SaveState();
    errno = 0;
    std::FILE* stream = std::fopen(file.c_str(), "wb");
    bool written = stream != nullptr;
    written = written && std::fwrite(state.data(), 1, state.size(), stream) == state.size();
    // Kept now because fclose may change errno.
    const int error = errno;
    // Buffered bytes may reach the file only here, so a full disk can show up in fclose after
    // fwrite has counted everything as written.
    if (stream != nullptr && std::fclose(stream) != 0) {
        written = false;
    }
    if (!written) {
        // Prefers the error from opening or writing, then the one fclose set. If fwrite succeeds
        // with errno at 0 and fclose fails for lack of space, the second branch supplies the text.
        failure = EscapedText(file) + ": " +
                  (error != 0   ? std::strerror(error)
                   : errno != 0 ? std::strerror(errno)
                                : "write error");
    }
    return written;
}

bool SimRunner::Load(const std::string& file) {
    // Set in advance so that every early return below counts as bad input; only a complete load
    // clears it again.
    failureIsBadInput = true;
    errno = 0;
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) {
        failure = EscapedText(file) + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> state;
    std::uint8_t block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0) {
        state.insert(state.end(), block, block + got);
    }
    // fread returns 0 both at the end of the file and on an error. The stream has to be asked
    // before it is closed, and errno saved for the same reason.
    const bool readError = std::ferror(stream) != 0;
    const int error = errno;
    std::fclose(stream);
    if (readError) {
        failure = EscapedText(file) + ": " + (error != 0 ? std::strerror(error) : "read error");
        return false;
    }
    try {
        demo.RestoreState(state);
    } catch (const StateError& error) {
        failure = EscapedText(file) + ": " + error.what();
        return false;
    }
    failureIsBadInput = false;
    return true;
}

void SimRunner::Restart() {
    demo.MouseX = 100;
    demo.MouseY = 100;
    // Without an effect only the pointer moves. Restarted() is evaluated before PlayEffect is
    // entered, so the old scene still exists while its successor is made.
    if (const EffectScene* effect = demo.Effect()) {
        demo.PlayEffect(effect->Restarted());
    }
}

// Every emitter's particles, emitter after emitter in file order.
void SimRunner::Dump() {
    if (EffectScene* effect = demo.Effect()) {
        for (std::int32_t i = 0; i < effect->EmitterCount(); ++i) {
            DumpEmitter(effect->EmitterAt(i));
        }
    } else {
        DumpEmitter(demo.water);
    }
}

// Writes "particles N", then a line per particle: index, position x and y, velocity x and y, age.
// Indices start at 0 again for each emitter, and an empty one gives just "particles 0".
void SimRunner::DumpEmitter(const Emitter& emitter) {
    const std::int32_t count = emitter.ParticleCount();
    const Particle* particles = emitter.Particles();
    pending += "particles ";
    pending += std::to_string(count);
    pending += '\n';
    for (std::int32_t i = 0; i < count; ++i) {
        const Particle& particle = particles[i];
        pending += std::to_string(i);
        pending += ' ';
        AppendDumpNumber(pending, particle.position.x);
        pending += ' ';
        AppendDumpNumber(pending, particle.position.y);
        pending += ' ';
        AppendDumpNumber(pending, particle.velocity.x);
        pending += ' ';
        AppendDumpNumber(pending, particle.velocity.y);
        pending += ' ';
        pending += std::to_string(particle.age);
        pending += '\n';
        if (pending.size() >= kFlushSize) {
            // The result can be ignored: outputFailed remembers a failure, and the Flush that ends
            // Execute for a dump returns it.
            Flush();
        }
    }
}

bool SimRunner::Flush() {
    if (pending.empty() || outputFailed) {
        // Text that can no longer be written is thrown away, so pending does not pile up.
        pending.clear();
        return !outputFailed;
    }
    errno = 0;
    const std::size_t written = std::fwrite(pending.data(), 1, pending.size(), out);
    const bool complete = written == pending.size();
    // Cleared even after a partial write, so that no later call sends the same bytes twice.
    pending.clear();
    if (!complete || std::fflush(out) != 0) {
        outputFailed = true;
        // The first message wins: when a png command has failed, the closing Flush in Run must not
        // replace its reason.
        if (failure.empty()) {
            failure = std::string("standard output: ") +
                      (errno != 0 ? std::strerror(errno) : "write error");
        }
        return false;
    }
    return true;
}

}  // namespace nimbrel
