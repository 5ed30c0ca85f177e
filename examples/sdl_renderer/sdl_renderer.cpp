// An effect file played through SDL_Renderer, as a game that draws on the GPU would play it:
// the scene steps in whole fixed steps of 60 ms whatever the frame rate, and each frame every
// emitter fills a vertex array that SDL_RenderGeometry draws, with hardware acceleration where
// the machine has it and SDL's software renderer otherwise.
//
//   nimbrel-sdl-renderer EFFECT [--software] [--frames N] [--check]
//
// The pointer moves what follows it, Return emits, Space toggles blending, closing the window
// ends. --frames N plays N frames of exactly one step each (emitting in the first half) and
// ends; --check then reads the picture back and compares it with the same particles drawn by
// the software path into a pixel buffer, printing what it found (exit 1 on a difference).
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/blend_mode.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/render/particle_vertices.h>
#include <nimbrel/render/pixel_buffer.h>

namespace {

// The demo's size, for which the shipped effects are made.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Side of the round texture that disc-shaped particles are drawn with.
constexpr int kDiscSide = 64;
constexpr std::uint64_t kStepMs = 60;
// A slow frame runs at most this many steps; the rest of the backlog is dropped.
constexpr std::uint64_t kMaxStepsPerFrame = 5;

struct Options {
    const char* effect = nullptr;
    bool software = false;
    int frames = -1;  // until the window is closed
    bool check = false;
};

// One emitter's GPU resources: its vertex and index arrays, sized once for its capacity, and
// its sprite sheet as a texture.
struct EmitterDrawing {
    const nimbrel::Emitter* emitter = nullptr;
    std::vector<nimbrel::ParticleVertex> vertices;
    std::vector<int> indices;
    SDL_Texture* sheet = nullptr;
};

SDL_Texture* SheetTexture(SDL_Renderer* renderer, const nimbrel::Emitter& emitter) {
    const nimbrel::Surface* sheet = emitter.Sheet().Image();
    if (sheet == nullptr) {
        return nullptr;
    }
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                          sheet->Width(), sheet->Height());
    if (texture == nullptr) {
        return nullptr;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(sheet->Width()) * sheet->Height());
    nimbrel::PixelBuffer buffer(pixels.data(), pixels.size() * 4, sheet->Width(), sheet->Height(),
                                sheet->Width() * 4, nimbrel::PixelFormat::ARGB8888);
    nimbrel::CopySheetForTexture(emitter.Sheet(), buffer);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), sheet->Width() * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
}

// The GPU blend nearest to an emitter's drawing: replacing writes the colour as it is, adding
// and source-over are the GPU's own (within rounding), and the classic average is half alpha
// over the pixel (within one unit of each component).
SDL_BlendMode BlendOf(const nimbrel::Emitter& emitter) {
    if (!emitter.Blend() || (emitter.UseImage() && !emitter.Look().blendModeChosen)) {
        return emitter.UseImage() ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
    }
    switch (emitter.GetBlendMode()) {
        case nimbrel::BlendMode::Replace:
            return emitter.UseImage() ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
        case nimbrel::BlendMode::Add:
            return SDL_BLENDMODE_ADD;
        case nimbrel::BlendMode::Average:
        case nimbrel::BlendMode::Alpha:
            return SDL_BLENDMODE_BLEND;
    }
    return SDL_BLENDMODE_NONE;
}

// White, opaque inside the circle through its edges' midpoints and transparent outside: disc
// particles are drawn through it, near the software drawing's disc (exact only for squares).
SDL_Texture* DiscTexture(SDL_Renderer* renderer) {
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, kDiscSide, kDiscSide);
    if (texture == nullptr) {
        return nullptr;
    }
    std::vector<std::uint32_t> pixels(kDiscSide * kDiscSide);
    for (int j = 0; j < kDiscSide; ++j) {
        for (int i = 0; i < kDiscSide; ++i) {
            const int dx = 2 * i + 1 - kDiscSide;
            const int dy = 2 * j + 1 - kDiscSide;
            pixels[j * kDiscSide + i] =
                dx * dx + dy * dy <= kDiscSide * kDiscSide ? 0xFFFFFFFFu : 0x00FFFFFFu;
        }
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kDiscSide * 4);
    return texture;
}

void DrawEmitter(SDL_Renderer* renderer, EmitterDrawing& drawing, SDL_Texture* disc) {
    const nimbrel::Emitter& emitter = *drawing.emitter;
    const std::int32_t quads = nimbrel::FillParticleVertices(emitter, drawing.vertices);
    if (quads == 0) {
        return;
    }
    const bool blended = emitter.Blend() && (!emitter.UseImage() || emitter.Look().blendModeChosen);
    const nimbrel::BlendMode mode = blended ? emitter.GetBlendMode() : nimbrel::BlendMode::Replace;
    // Replacing ignores the particle's alpha; averaging is half alpha over the picture.
    if (mode == nimbrel::BlendMode::Replace || mode == nimbrel::BlendMode::Average) {
        const std::uint8_t alpha = mode == nimbrel::BlendMode::Average ? 128 : 255;
        for (std::int32_t k = 0; k < quads * nimbrel::kVerticesPerQuad; ++k) {
            drawing.vertices[k].alpha = emitter.UseImage() && !blended ? 255 : alpha;
        }
    }
    SDL_Texture* texture = emitter.UseImage() ? drawing.sheet : nullptr;
    SDL_BlendMode blend = BlendOf(emitter);
    if (texture == nullptr && emitter.Look().shape == nimbrel::ParticleShape::Disc) {
        texture = disc;  // its transparent corners must leave the picture alone
        blend = blend == SDL_BLENDMODE_NONE ? SDL_BLENDMODE_BLEND : blend;
    }
    SDL_SetRenderDrawBlendMode(renderer, blend);
    if (texture != nullptr) {
        SDL_SetTextureBlendMode(texture, blend);
    }
    static_assert(sizeof(SDL_Vertex) == sizeof(nimbrel::ParticleVertex));
    SDL_RenderGeometry(renderer, texture,
                       reinterpret_cast<const SDL_Vertex*>(drawing.vertices.data()),
                       quads * nimbrel::kVerticesPerQuad, drawing.indices.data(),
                       quads * nimbrel::kIndicesPerQuad);
}

// The picture read back from the renderer against the same scene (walls and particles) drawn
// into a pixel buffer by the software path. Blended particles may differ by one unit a
// component.
int CheckPicture(SDL_Renderer* renderer, const nimbrel::EffectScene& scene) {
    std::vector<std::uint32_t> gpu(kWidth * kHeight);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, gpu.data(), kWidth * 4) !=
        0) {
        std::fprintf(stderr, "nimbrel-sdl-renderer: cannot read the picture back: %s\n",
                     SDL_GetError());
        return 1;
    }
    std::vector<std::uint32_t> software(kWidth * kHeight, 0xFF000000u);
    nimbrel::PixelBuffer buffer(software.data(), software.size() * 4, kWidth, kHeight, kWidth * 4,
                                nimbrel::PixelFormat::ARGB8888);
    scene.Draw(buffer);
    long lit = 0;
    long differ = 0;
    int largest = 0;
    std::uint32_t firstColour = 0;
    for (std::size_t k = 0; k < gpu.size(); ++k) {
        const std::uint32_t g = gpu[k] & 0xFFFFFFu;
        const std::uint32_t s = software[k] & 0xFFFFFFu;
        if (s != 0) {
            if (lit == 0) {
                firstColour = s;
            }
            ++lit;
        }
        for (int shift = 0; shift < 24; shift += 8) {
            const int dg = static_cast<int>((g >> shift) & 0xFF);
            const int ds = static_cast<int>((s >> shift) & 0xFF);
            const int difference = dg > ds ? dg - ds : ds - dg;
            largest = difference > largest ? difference : largest;
            if (difference > 1) {
                if (differ < 5) {
                    std::printf("pixel (%zu, %zu): gpu #%06x, software #%06x\n", k % kWidth,
                                k / kWidth, g, s);
                }
                ++differ;
                break;
            }
        }
    }
    std::printf("check: %ld particles, %ld pixels lit, first colour #%06x, %ld pixels differ\n",
                static_cast<long>(scene.ParticleCount()), lit, firstColour, differ);
    std::printf("largest difference of a component: %d\n", largest);
    return lit > 0 && differ == 0 ? 0 : 1;
}

int Run(const Options& options) {
    nimbrel::EffectScene scene(nimbrel::ReadEffectFile(options.effect));

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "nimbrel-sdl-renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Nimbrel on SDL_Renderer", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, 0);
    SDL_Renderer* renderer = nullptr;
    if (window != nullptr && !options.software) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    }
    if (window != nullptr && renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        std::fprintf(stderr, "nimbrel-sdl-renderer: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    std::printf("renderer: %s%s\n", info.name,
                (info.flags & SDL_RENDERER_ACCELERATED) != 0 ? " (accelerated)" : "");

    std::vector<EmitterDrawing> drawings(static_cast<std::size_t>(scene.EmitterCount()));
    for (std::int32_t i = 0; i < scene.EmitterCount(); ++i) {
        EmitterDrawing& drawing = drawings[i];
        drawing.emitter = &scene.EmitterAt(i);
        const auto capacity = static_cast<std::size_t>(drawing.emitter->ParticleCapacity());
        drawing.vertices.resize(capacity * nimbrel::kVerticesPerQuad);
        drawing.indices.resize(capacity * nimbrel::kIndicesPerQuad);
        nimbrel::FillQuadIndices(drawing.indices, static_cast<std::int32_t>(capacity));
        drawing.sheet = SheetTexture(renderer, *drawing.emitter);
    }

    // The visible walls never move: their quads are filled once.
    std::vector<nimbrel::ParticleVertex> walls(
        static_cast<std::size_t>(scene.FillWallVertices({}, kWidth, kHeight)) *
        nimbrel::kVerticesPerQuad);
    scene.FillWallVertices(walls, kWidth, kHeight);
    std::vector<int> wallIndices(walls.size() / nimbrel::kVerticesPerQuad *
                                 nimbrel::kIndicesPerQuad);
    nimbrel::FillQuadIndices(wallIndices,
                             static_cast<std::int32_t>(walls.size() / nimbrel::kVerticesPerQuad));
    SDL_Texture* disc = DiscTexture(renderer);
    int result = 0;
    std::uint64_t last = SDL_GetTicks64();
    std::uint64_t backlog = 0;  // milliseconds not yet stepped
    int mouseX = kWidth / 2;
    int mouseY = kHeight / 3;
    for (int frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
        bool quit = false;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                quit = true;
            } else if (event.type == SDL_MOUSEMOTION) {
                mouseX = event.motion.x;
                mouseY = event.motion.y;
            } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RETURN) {
                scene.Emit();
            } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_SPACE) {
                scene.ToggleBlend();
            }
        }
        if (quit) {
            break;
        }
        // Whole fixed steps only: the time left over waits for the next frame, so the particles
        // are those of a fixed number of steps, whatever the frame rate.
        std::uint64_t steps = 1;
        if (options.frames < 0) {
            const std::uint64_t now = SDL_GetTicks64();
            backlog += now - last;
            last = now;
            steps = backlog / kStepMs;
            backlog %= kStepMs;
            if (steps > kMaxStepsPerFrame) {
                steps = kMaxStepsPerFrame;
            }
        } else if (frame < options.frames / 2) {
            scene.Emit();
        }
        for (std::uint64_t s = 0; s < steps; ++s) {
            scene.Step();
        }

        scene.FollowPointer(mouseX, mouseY, 0, 0);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (!walls.empty()) {
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
            SDL_RenderGeometry(renderer, nullptr, reinterpret_cast<const SDL_Vertex*>(walls.data()),
                               static_cast<int>(walls.size()), wallIndices.data(),
                               static_cast<int>(wallIndices.size()));
        }
        for (EmitterDrawing& drawing : drawings) {
            DrawEmitter(renderer, drawing, disc);
        }
        if (options.check && frame + 1 == options.frames) {
            result = CheckPicture(renderer, scene);
        }
        SDL_RenderPresent(renderer);
        if (options.frames < 0) {
            SDL_Delay(5);
        }
    }

    for (EmitterDrawing& drawing : drawings) {
        if (drawing.sheet != nullptr) {
            SDL_DestroyTexture(drawing.sheet);
        }
    }
    if (disc != nullptr) {
        SDL_DestroyTexture(disc);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--software") {
            options.software = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--frames" && i + 1 < argc) {
            options.frames = std::atoi(argv[++i]);
        } else if (options.effect == nullptr && !arg.starts_with("--")) {
            options.effect = argv[i];
        } else {
            options.effect = nullptr;
            break;
        }
    }
    if (options.effect == nullptr || (options.check && options.frames <= 0)) {
        std::fprintf(stderr,
                     "usage: nimbrel-sdl-renderer EFFECT [--software] [--frames N [--check]]\n");
        return 2;
    }
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nimbrel-sdl-renderer: %s\n", error.what());
        return 1;
    }
}
