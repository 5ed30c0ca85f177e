/*
 * Brings the demo up in stages that depend on one another: the effect is loaded into the scene,
 * the scene is set up, the window takes its size from that effect, and only then does the message
 * loop take over. The reloader lives in this function's frame and is lent to the loop by pointer,
 * null when no path was given. A failure on the way is written to the given stream and ends the
 * run with an exit code.
 */
#include "demo/demo_main.h"

#include <optional>

#include "demo/effect_reloader.h"
#include "demo/message_loop.h"

namespace nimbrel {
namespace {

constexpr std::int32_t kWindowWidth = 1024;
constexpr std::int32_t kWindowHeight = 768;
constexpr PackedColor kBlack = 0x000000u;
constexpr PackedColor kWhite = 0xFFFFFFu;
constexpr std::int32_t kFramedWindow = 0;

}  // namespace

int RunDemo(WindowSystem& system, WaterDemo& demo, AppWindow& window, WindowProcedure procedure,
            std::ostream& errors, const std::string& effectPath, const EffectLimits& limits) {
    std::optional<EffectReloader> reloader;
    if (!effectPath.empty()) {
        reloader.emplace(effectPath, errors, limits);
        if (!reloader->LoadFirst(demo)) {
            errors << "nimbrel-demo: " << reloader->Error() << "\n";
            return kExitBadEffect;
        }
    }
    demo.ShowEffectKeys = true;
    demo.SetupScene();
    // The window takes the picture size of the effect it opens with.
    std::int32_t width = kWindowWidth;
    std::int32_t height = kWindowHeight;
    if (const EffectScene* effect = demo.Effect()) {
        width = effect->Description().PictureWidth();
        height = effect->Description().PictureHeight();
    }
    window.SetClassName("Nimbrel_TestApp");
    window.SetTitle("Nimbrel");
    window.SetupClass(&system, procedure, kBlack, kWhite, 0, 0, width, height);
    window.LoadClassIcon("IDI_ICON1");
    if (window.Create(&system, kFramedWindow) == 0) {
        // SetupScene has already started the timer thread, so this early return has to end it too;
        // Stop comes first because Join waits for the thread to finish.
        demo.SimTimer.Stop();
        demo.SimTimer.Join();
        errors << "nimbrel-demo: cannot show the window: " << system.LastError() << "\n"
               << "nimbrel-demo: without a display, play the scene headless with nimbrel-sim\n";
        return kExitNoWindow;
    }
    if (window.DrawsOnGpu()) {
        // The renderer can be asked for only once the window exists. A null name turns GPU drawing
        // off before the loop's first frame, so PaintFrame then takes the software path.
        if (const char* renderer = window.Handle()->GpuRendererName()) {
            errors << "nimbrel-demo: drawing the particles with the GPU renderer \"" << renderer
                   << "\"\n";
        } else {
            errors << "nimbrel-demo: no GPU renderer: drawing in software\n";
            window.SetDrawsOnGpu(false);
        }
    }
    return RunMessageLoop(system, demo, window, reloader ? &*reloader : nullptr);
}

}  // namespace nimbrel
