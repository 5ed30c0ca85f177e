// The fountain drawn into the program's own pixels, as a game would draw into its frame.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/render/particle_drawing.h>
#include <nimbrel/render/pixel_buffer.h>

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

    // The game's frame: 100 by 100 pixels, rows of 416 bytes, in the game's own format.
    constexpr int kWidth = 100, kHeight = 100, kPitch = 416;
    std::vector<std::uint32_t> frame(kPitch / 4 * kHeight, 0xFF000000u);
    nimbrel::PixelBuffer pixels(frame.data(), frame.size() * 4, kWidth, kHeight, kPitch,
                                nimbrel::PixelFormat::ARGB8888);
    nimbrel::DrawParticles(fountain, pixels);
    int lit = 0;
    for (const std::uint32_t pixel : frame) {
        lit += pixel != 0xFF000000u ? 1 : 0;
    }
    std::printf("%d particles, %d pixels lit\n", fountain.ParticleCount(), lit);
    return lit > 0 ? 0 : 1;
}
