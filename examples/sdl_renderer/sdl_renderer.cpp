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

#include <algorithm>
#include <cmath>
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

// The picture: the effect's picture size (1024 by 768 unless it gives one), set once by Run.
int pictureWidth = 1024;
int pictureHeight = 768;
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
    std::int32_t quads = 0;  // drawn in the last frame
    int unitsPerLayer = 0;   // what --check allows a pixel for each of its quads (LayerUnits)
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
        // The vertex colours of these three carry their alpha already (PremultiplyVertices).
        case nimbrel::BlendMode::Multiply:
            return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_DST_COLOR,
                                              SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                              SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO,
                                              SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
        case nimbrel::BlendMode::Screen:
            return SDL_ComposeCustomBlendMode(
                SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
        case nimbrel::BlendMode::Premultiplied:
            return SDL_ComposeCustomBlendMode(
                SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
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

// Every software disc of side 1 to kAtlasLargest, texel for pixel, white inside and black
// transparent outside, side by side in shelves: disc quads of those sizes sample it at their
// pixels' centres (nearest), so that they cover exactly the software drawing's pixels.
constexpr int kAtlasLargest = 128;
constexpr int kAtlasWidth = 2048;

struct DiscAtlas {
    SDL_Texture* texture = nullptr;
    int height = 0;
    int x[kAtlasLargest + 1] = {};
    int y[kAtlasLargest + 1] = {};
};

DiscAtlas MakeDiscAtlas(SDL_Renderer* renderer) {
    DiscAtlas atlas;
    int x = 0;
    int y = 0;
    int shelf = 0;
    for (int n = 1; n <= kAtlasLargest; ++n) {
        if (x + n > kAtlasWidth) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        atlas.x[n] = x;
        atlas.y[n] = y;
        x += n;
        shelf = n;
    }
    atlas.height = y + shelf;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kAtlasWidth) * atlas.height, 0u);
    for (int n = 1; n <= kAtlasLargest; ++n) {
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const int dx = 2 * i + 1 - n;
                const int dy = 2 * j + 1 - n;
                if (dx * dx + dy * dy <= n * n) {
                    pixels[static_cast<std::size_t>(atlas.y[n] + j) * kAtlasWidth + atlas.x[n] +
                           i] = 0xFFFFFFFFu;
                }
            }
        }
    }
    atlas.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                      kAtlasWidth, atlas.height);
    if (atlas.texture != nullptr) {
        SDL_UpdateTexture(atlas.texture, nullptr, pixels.data(), kAtlasWidth * 4);
        SDL_SetTextureScaleMode(atlas.texture, SDL_ScaleModeNearest);
    }
    return atlas;
}

// The disc quads of sizes the atlas holds take their texture coordinates from it; true when
// every quad's did.
bool UseAtlas(const DiscAtlas& atlas, nimbrel::ParticleVertex* vertices, std::int32_t quads) {
    for (std::int32_t q = 0; q < quads; ++q) {
        nimbrel::ParticleVertex* corners = vertices + q * nimbrel::kVerticesPerQuad;
        const int n = static_cast<int>(corners[1].x - corners[0].x);
        if (n < 1 || n > kAtlasLargest) {
            return false;
        }
    }
    for (std::int32_t q = 0; q < quads; ++q) {
        nimbrel::ParticleVertex* corners = vertices + q * nimbrel::kVerticesPerQuad;
        const int n = static_cast<int>(corners[1].x - corners[0].x);
        const float u0 = static_cast<float>(atlas.x[n]) / kAtlasWidth;
        const float u1 = static_cast<float>(atlas.x[n] + n) / kAtlasWidth;
        const float v0 = static_cast<float>(atlas.y[n]) / atlas.height;
        const float v1 = static_cast<float>(atlas.y[n] + n) / atlas.height;
        const float us[] = {u0, u1, u1, u0};
        const float vs[] = {v0, v0, v1, v1};
        for (int k = 0; k < nimbrel::kVerticesPerQuad; ++k) {
            corners[k].u = us[k];
            corners[k].v = vs[k];
        }
    }
    return true;
}

// White with alpha (1 - q)^2 of the soft disc, for soft figures (filtered: near, not exact).
SDL_Texture* SoftDiscTexture(SDL_Renderer* renderer) {
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, kDiscSide, kDiscSide);
    if (texture == nullptr) {
        return nullptr;
    }
    std::vector<std::uint32_t> pixels(kDiscSide * kDiscSide);
    for (int j = 0; j < kDiscSide; ++j) {
        for (int i = 0; i < kDiscSide; ++i) {
            const double dx = (2.0 * i + 1.0 - kDiscSide) / kDiscSide;
            const double dy = (2.0 * j + 1.0 - kDiscSide) / kDiscSide;
            const double q = dx * dx + dy * dy;
            const double w = q < 1.0 ? (1.0 - q) * (1.0 - q) : 0.0;
            pixels[j * kDiscSide + i] = static_cast<std::uint32_t>(w * 255.0) << 24 | 0xFFFFFFu;
        }
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kDiscSide * 4);
    return texture;
}

struct Textures {
    SDL_Texture* disc = nullptr;
    SDL_Texture* softDisc = nullptr;
    DiscAtlas atlas;
};

// Adding with the particle's alpha folded into its colour, (c * a) / 255 as the software
// drawing rounds it, then one to one: the GPU's sum is then the software drawing's.
void FoldAlphaForAdding(nimbrel::ParticleVertex* vertices, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) {
        nimbrel::ParticleVertex& v = vertices[k];
        v.red = static_cast<std::uint8_t>(v.red * v.alpha / 255);
        v.green = static_cast<std::uint8_t>(v.green * v.alpha / 255);
        v.blue = static_cast<std::uint8_t>(v.blue * v.alpha / 255);
        v.alpha = 255;
    }
}

// The vertex colours of multiply, screen and premultiplied carry their alpha.
void PremultiplyVertices(nimbrel::ParticleVertex* vertices, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) {
        nimbrel::ParticleVertex& v = vertices[k];
        v.red = static_cast<std::uint8_t>(v.red * v.alpha / 255);
        v.green = static_cast<std::uint8_t>(v.green * v.alpha / 255);
        v.blue = static_cast<std::uint8_t>(v.blue * v.alpha / 255);
    }
}

// The --check tolerance of an emitter's look and blend, in units of a component for each of its
// quads over a pixel (docs/embedding.md): 0 where the GPU gives the software drawing's colours
// (replace, add and average; squares, sprite cells, discs through the exact atlas); 1 where it
// rounds to nearest where the software drawing rounds down (alpha over, multiply, screen,
// premultiplied); kApproximate where a filtered texture stands for weights worked out per pixel
// (smooth edges, soft discs, discs larger than the atlas, textured sprite cells): those pixels
// are held to the software drawing tile by tile instead, each component's mean over a tile of
// kTile by kTile pixels within kTileUnits plus one unit for each such quad over the tile's
// pixels on the average (the GPU rounds each layer to nearest, the software down).
constexpr int kApproximate = -1;
constexpr int kTile = 8;
constexpr int kTileUnits = 32;

int LayerUnits(nimbrel::BlendMode mode, bool figures, bool filteredDisc,
               const nimbrel::ParticleLook& look) {
    const bool weighed = look.shape == nimbrel::ParticleShape::SoftDisc ||
                         look.edges == nimbrel::EdgeMode::Smooth ||
                         (figures && look.shape == nimbrel::ParticleShape::Disc);
    if (filteredDisc || weighed || look.sprite.textured) {
        return kApproximate;
    }
    const bool rounds = mode == nimbrel::BlendMode::Alpha || mode == nimbrel::BlendMode::Multiply ||
                        mode == nimbrel::BlendMode::Screen ||
                        mode == nimbrel::BlendMode::Premultiplied;
    return rounds ? 1 : 0;
}

// Adds each drawn quad's units to the pixels of its bounding box, or marks them approximate.
void AddAllowances(const EmitterDrawing& drawing, std::vector<int>& allowance,
                   std::vector<int>& approximate) {
    if (drawing.unitsPerLayer == 0) {
        return;
    }
    for (std::int32_t q = 0; q < drawing.quads; ++q) {
        const nimbrel::ParticleVertex* corners = &drawing.vertices[q * nimbrel::kVerticesPerQuad];
        float left = corners[0].x;
        float right = corners[0].x;
        float top = corners[0].y;
        float bottom = corners[0].y;
        for (int k = 1; k < nimbrel::kVerticesPerQuad; ++k) {
            left = std::min(left, corners[k].x);
            right = std::max(right, corners[k].x);
            top = std::min(top, corners[k].y);
            bottom = std::max(bottom, corners[k].y);
        }
        // Weighed looks reach a little past their quads.
        const float margin = drawing.unitsPerLayer == kApproximate ? 1.0f : 0.0f;
        const int x0 = static_cast<int>(
            std::clamp(std::floor(left) - margin, 0.0f, static_cast<float>(pictureWidth)));
        const int x1 = static_cast<int>(
            std::clamp(std::ceil(right) + margin, 0.0f, static_cast<float>(pictureWidth)));
        const int y0 = static_cast<int>(
            std::clamp(std::floor(top) - margin, 0.0f, static_cast<float>(pictureHeight)));
        const int y1 = static_cast<int>(
            std::clamp(std::ceil(bottom) + margin, 0.0f, static_cast<float>(pictureHeight)));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::size_t k = static_cast<std::size_t>(y) * pictureWidth + x;
                if (drawing.unitsPerLayer == kApproximate) {
                    ++approximate[k];
                } else {
                    allowance[k] += drawing.unitsPerLayer;
                }
            }
        }
    }
}

void DrawEmitter(SDL_Renderer* renderer, EmitterDrawing& drawing, const Textures& textures) {
    const nimbrel::Emitter& emitter = *drawing.emitter;
    const std::int32_t quads = nimbrel::FillParticleVertices(emitter, drawing.vertices);
    drawing.quads = quads;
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
    const nimbrel::ParticleLook& look = emitter.Look();
    const bool figures = !emitter.UseImage() && look.UsesFigures();
    nimbrel::ParticleVertex* vertices = drawing.vertices.data();
    const std::int32_t count = quads * nimbrel::kVerticesPerQuad;
    bool exactDiscs = false;
    if (texture == nullptr && look.shape == nimbrel::ParticleShape::SoftDisc) {
        texture = textures.softDisc;
        blend = blend == SDL_BLENDMODE_NONE ? SDL_BLENDMODE_BLEND : blend;
    } else if (texture == nullptr && look.shape == nimbrel::ParticleShape::Disc) {
        exactDiscs = !figures && textures.atlas.texture != nullptr &&
                     UseAtlas(textures.atlas, vertices, quads);
        texture = exactDiscs ? textures.atlas.texture : textures.disc;
        blend = blend == SDL_BLENDMODE_NONE ? SDL_BLENDMODE_BLEND : blend;
    }
    drawing.unitsPerLayer = LayerUnits(mode, figures, texture == textures.disc, look);
    if (mode == nimbrel::BlendMode::Add && (texture == nullptr || exactDiscs)) {
        FoldAlphaForAdding(vertices, count);
        blend = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE,
                                           SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO,
                                           SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
    } else if (mode == nimbrel::BlendMode::Multiply || mode == nimbrel::BlendMode::Screen ||
               mode == nimbrel::BlendMode::Premultiplied) {
        PremultiplyVertices(vertices, count);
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
// into a pixel buffer by the software path. A component may differ by one unit, plus the units
// of each quad over the pixel that the GPU draws near, not exact (LayerUnits); pixels of
// approximated looks by the means of their tiles.
int CheckPicture(SDL_Renderer* renderer, const nimbrel::EffectScene& scene,
                 const std::vector<EmitterDrawing>& drawings) {
    std::vector<int> allowance(static_cast<std::size_t>(pictureWidth) * pictureHeight, 1);
    std::vector<int> approximate(allowance.size(), 0);
    for (const EmitterDrawing& drawing : drawings) {
        AddAllowances(drawing, allowance, approximate);
    }
    std::vector<std::uint32_t> gpu(pictureWidth * pictureHeight);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, gpu.data(),
                             pictureWidth * 4) != 0) {
        std::fprintf(stderr, "nimbrel-sdl-renderer: cannot read the picture back: %s\n",
                     SDL_GetError());
        return 1;
    }
    std::vector<std::uint32_t> software(pictureWidth * pictureHeight, 0xFF000000u);
    nimbrel::PixelBuffer buffer(software.data(), software.size() * 4, pictureWidth, pictureHeight,
                                pictureWidth * 4, nimbrel::PixelFormat::ARGB8888);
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
        if (approximate[k] != 0) {
            continue;
        }
        for (int shift = 0; shift < 24; shift += 8) {
            const int dg = static_cast<int>((g >> shift) & 0xFF);
            const int ds = static_cast<int>((s >> shift) & 0xFF);
            const int difference = dg > ds ? dg - ds : ds - dg;
            largest = difference > largest ? difference : largest;
            if (difference > allowance[k]) {
                if (differ < 5) {
                    std::printf("pixel (%zu, %zu): gpu #%06x, software #%06x\n", k % pictureWidth,
                                k / pictureWidth, g, s);
                }
                ++differ;
                break;
            }
        }
    }
    int largestTile = 0;
    for (int top = 0; top < pictureHeight; top += kTile) {
        for (int left = 0; left < pictureWidth; left += kTile) {
            bool approximated = false;
            long layers = 0;
            long sums[2][3] = {};
            int count = 0;
            for (int y = top; y < std::min(top + kTile, pictureHeight); ++y) {
                for (int x = left; x < std::min(left + kTile, pictureWidth); ++x) {
                    const std::size_t k = static_cast<std::size_t>(y) * pictureWidth + x;
                    approximated = approximated || approximate[k] != 0;
                    layers += approximate[k];
                    for (int c = 0; c < 3; ++c) {
                        sums[0][c] += (gpu[k] >> (8 * c)) & 0xFF;
                        sums[1][c] += (software[k] >> (8 * c)) & 0xFF;
                    }
                    ++count;
                }
            }
            if (!approximated) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const long difference = std::labs(sums[0][c] - sums[1][c]) / count;
                largestTile = std::max(largestTile, static_cast<int>(difference));
                if (difference > kTileUnits + layers / count) {
                    if (differ < 5) {
                        std::printf("tile at (%d, %d): mean differs by %ld\n", left, top,
                                    difference);
                    }
                    ++differ;
                    break;
                }
            }
        }
    }
    std::printf("check: %ld particles, %ld pixels lit, first colour #%06x, %ld pixels differ\n",
                static_cast<long>(scene.ParticleCount()), lit, firstColour, differ);
    std::printf("largest difference of a component: %d (exact looks), %d (tile means)\n", largest,
                largestTile);
    return lit > 0 && differ == 0 ? 0 : 1;
}

int Run(const Options& options) {
    nimbrel::EffectScene scene(nimbrel::ReadEffectFile(options.effect));
    pictureWidth = scene.Description().PictureWidth();
    pictureHeight = scene.Description().PictureHeight();

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "nimbrel-sdl-renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Nimbrel on SDL_Renderer", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, pictureWidth, pictureHeight, 0);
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
        static_cast<std::size_t>(scene.FillWallVertices({}, pictureWidth, pictureHeight)) *
        nimbrel::kVerticesPerQuad);
    scene.FillWallVertices(walls, pictureWidth, pictureHeight);
    std::vector<int> wallIndices(walls.size() / nimbrel::kVerticesPerQuad *
                                 nimbrel::kIndicesPerQuad);
    nimbrel::FillQuadIndices(wallIndices,
                             static_cast<std::int32_t>(walls.size() / nimbrel::kVerticesPerQuad));
    Textures textures;
    textures.disc = DiscTexture(renderer);
    textures.softDisc = SoftDiscTexture(renderer);
    textures.atlas = MakeDiscAtlas(renderer);
    int result = 0;
    std::uint64_t last = SDL_GetTicks64();
    std::uint64_t backlog = 0;  // milliseconds not yet stepped
    int mouseX = pictureWidth / 2;
    int mouseY = pictureHeight / 3;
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
            DrawEmitter(renderer, drawing, textures);
        }
        if (options.check && frame + 1 == options.frames) {
            result = CheckPicture(renderer, scene, drawings);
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
    for (SDL_Texture* texture : {textures.disc, textures.softDisc, textures.atlas.texture}) {
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
        }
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
