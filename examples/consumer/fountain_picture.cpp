// The fountain drawn into the program's own pixels, as a game would draw into its frame.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/platform/surface.h>

int main() {
    nimbrel::SpotEmitter fountain("Fountain", 100, 1);
    fountain.Lifetime() = 200;
    fountain.Speed() = 2.0f;
    fountain.SetAngleRange(-2.0f, -1.1f);
    fountain.PositionX() = 50.0f;
    fountain.PositionY() = 90.0f;
    fountain.SetStartColor(255, 255, 0);
    fountain.SetEndColor(255, 0, 0);
    nimbrel::SW_Field gravity("Gravity", 0.0f, 0.05f);
    fountain.AddWarp(&gravity);
    for (int step = 0; step < 60; ++step) {
        fountain.Emit();
        fountain.Step();
    }

    nimbrel::Surface frame(100, 100);
    fountain.Draw(frame);
    int lit = 0;
    for (std::int32_t i = 0; i < frame.Width() * frame.Height(); ++i) {
        lit += frame.Pixels()[i] != 0 ? 1 : 0;
    }
    std::printf("%d particles, %d pixels lit\n", fountain.ParticleCount(), lit);
    return lit > 0 ? 0 : 1;
}
