// A fountain that falls into a bowl: the smallest useful Nimbrel scene.
#include <cstdio>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_field.h>

int main() {
    nimbrel::SpotEmitter fountain("Fountain", 100, 2);
    fountain.Lifetime() = 200;
    fountain.Speed() = 2.0f;
    fountain.SpeedSpread() = 0.5f;
    fountain.SetAngleRange(-2.0f, -1.1f);  // upward, since y grows downward
    fountain.PositionX() = 50.0f;
    fountain.PositionY() = 90.0f;

    nimbrel::SW_Field gravity("Gravity", 0.0f, 0.1f);
    nimbrel::SW_DeflectorLine floor("Floor", 0.0f, 100.0f, 100.0f, 100.0f, 0.5f);
    fountain.AddWarp(&gravity);
    fountain.AddWarp(&floor);

    for (int step = 0; step < 100; ++step) {
        fountain.Emit();
        fountain.Step();
    }
    // The floor decides collisions on the whole-pixel grid, so a fast particle can slip through.
    int aboveFloor = 0;
    for (int i = 0; i < fountain.ParticleCount(); ++i) {
        if (fountain.Particles()[i].position.y <= 101.0f) {
            ++aboveFloor;
        }
    }
    std::printf("%d particles, %d held by the floor\n", fountain.ParticleCount(), aboveFloor);
    return fountain.ParticleCount() == 100 ? 0 : 1;
}
