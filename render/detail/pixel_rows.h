#pragma once

#include <cstdint>
#include <cstring>

#include <nimbrel/platform/surface.h>
#include <nimbrel/render/pixel_blend.h>
#include <nimbrel/render/pixel_buffer.h>

// Pixel access for drawing loops with the format known at compile time, so that reading,
// blending and writing a pixel inline into a few shifts: the same colours as GetPixel and
// SetPixel, without a call or a switch a pixel. Internal to the drawing library.
namespace nimbrel::detail {

// A Surface's pixels.
class SurfaceRows {
  public:
    explicit SurfaceRows(Surface& surface)
        : pixels(surface.Pixels()), width(surface.Width()), height(surface.Height()) {}
    std::int32_t Width() const { return width; }
    std::int32_t Height() const { return height; }
    // x and y lie inside.
    PackedColor Load(std::int32_t x, std::int32_t y) const { return pixels[Index(x, y)]; }
    void Store(std::int32_t x, std::int32_t y, PackedColor color) { pixels[Index(x, y)] = color; }

    // The stored word at (x, y) and its layout: the colour's bits where Layout puts them, the
    // bits of kKept left as they were and those of kForced set by every write.
    std::uint32_t Word(std::int32_t x, std::int32_t y) const { return pixels[Index(x, y)]; }
    void SetWord(std::int32_t x, std::int32_t y, std::uint32_t word) { pixels[Index(x, y)] = word; }
    static constexpr std::uint32_t Layout(PackedColor color) { return color; }
    static constexpr std::uint32_t kKept = 0;
    static constexpr std::uint32_t kForced = 0;

  private:
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
    PackedColor* pixels;
    std::int32_t width;
    std::int32_t height;
};

// A PixelBuffer's pixels in format F, stored as PixelBuffer::SetPixel stores them (alpha 255,
// RGB888's padding kept).
template <PixelFormat F>
class BufferRows {
  public:
    explicit BufferRows(PixelBuffer& buffer)
        : bytes(buffer.RowBytes(0)),
          pitch(static_cast<std::size_t>(buffer.Pitch())),
          width(buffer.Width()),
          height(buffer.Height()) {}
    std::int32_t Width() const { return width; }
    std::int32_t Height() const { return height; }
    PackedColor Load(std::int32_t x, std::int32_t y) const {
        std::uint32_t word;
        std::memcpy(&word, At(x, y), sizeof word);
        const auto byte = [word](int shift) { return static_cast<std::uint8_t>(word >> shift); };
        if constexpr (F == PixelFormat::RGBA8888) {
            return PackColor(byte(24), byte(16), byte(8));
        } else if constexpr (F == PixelFormat::BGRA8888) {
            return PackColor(byte(8), byte(16), byte(24));
        } else {
            return PackColor(byte(16), byte(8), byte(0));
        }
    }
    void Store(std::int32_t x, std::int32_t y, PackedColor color) {
        const std::uint32_t r = RedOf(color);
        const std::uint32_t g = GreenOf(color);
        const std::uint32_t b = BlueOf(color);
        std::uint8_t* pixel = At(x, y);
        std::uint32_t word;
        if constexpr (F == PixelFormat::RGBA8888) {
            word = r << 24 | g << 16 | b << 8 | 255u;
        } else if constexpr (F == PixelFormat::BGRA8888) {
            word = b << 24 | g << 16 | r << 8 | 255u;
        } else if constexpr (F == PixelFormat::ARGB8888) {
            word = 255u << 24 | r << 16 | g << 8 | b;
        } else {
            std::uint32_t old;
            std::memcpy(&old, pixel, sizeof old);
            word = (old & 0xFF000000u) | r << 16 | g << 8 | b;
        }
        std::memcpy(pixel, &word, sizeof word);
    }

    std::uint32_t Word(std::int32_t x, std::int32_t y) const {
        std::uint32_t word;
        std::memcpy(&word, At(x, y), sizeof word);
        return word;
    }
    void SetWord(std::int32_t x, std::int32_t y, std::uint32_t word) {
        std::memcpy(At(x, y), &word, sizeof word);
    }
    static constexpr std::uint32_t Layout(PackedColor color) {
        const std::uint32_t r = RedOf(color);
        const std::uint32_t g = GreenOf(color);
        const std::uint32_t b = BlueOf(color);
        if constexpr (F == PixelFormat::RGBA8888) {
            return r << 24 | g << 16 | b << 8;
        } else if constexpr (F == PixelFormat::BGRA8888) {
            return b << 24 | g << 16 | r << 8;
        } else {
            return r << 16 | g << 8 | b;
        }
    }
    static constexpr std::uint32_t kAlphaBits =
        F == PixelFormat::ARGB8888 || F == PixelFormat::RGB888 ? 0xFF000000u : 0x000000FFu;
    static constexpr std::uint32_t kKept = F == PixelFormat::RGB888 ? kAlphaBits : 0;
    static constexpr std::uint32_t kForced = F == PixelFormat::RGB888 ? 0 : kAlphaBits;

  private:
    std::uint8_t* At(std::int32_t x, std::int32_t y) const {
        return bytes + static_cast<std::size_t>(y) * pitch +
               static_cast<std::size_t>(x) * PixelBuffer::kBytesPerPixel;
    }
    std::uint8_t* bytes;
    std::size_t pitch;
    std::int32_t width;
    std::int32_t height;
};

// Calls draw(rows) with the rows of surface.
template <class Draw>
void WithPixelRows(Surface& surface, Draw&& draw) {
    SurfaceRows rows(surface);
    draw(rows);
}

// Calls draw(rows) with the rows of buffer in its own format.
template <class Draw>
void WithPixelRows(PixelBuffer& buffer, Draw&& draw) {
    switch (buffer.Format()) {
        case PixelFormat::RGBA8888: {
            BufferRows<PixelFormat::RGBA8888> rows(buffer);
            draw(rows);
            return;
        }
        case PixelFormat::BGRA8888: {
            BufferRows<PixelFormat::BGRA8888> rows(buffer);
            draw(rows);
            return;
        }
        case PixelFormat::ARGB8888: {
            BufferRows<PixelFormat::ARGB8888> rows(buffer);
            draw(rows);
            return;
        }
        case PixelFormat::RGB888: {
            BufferRows<PixelFormat::RGB888> rows(buffer);
            draw(rows);
            return;
        }
    }
}

// PutPixel on rows: (x, y) must lie inside.
template <class Rows>
inline void PlotInside(Rows& rows, std::int32_t x, std::int32_t y, RgbaColor color,
                       BlendMode mode) {
    if (mode == BlendMode::Replace) {
        rows.Store(x, y, PackColor(color.red, color.green, color.blue));
    } else {
        rows.Store(x, y, BlendPixel(mode, color, rows.Load(x, y)));
    }
}

// Draws color through mode on the pixels x0 to x1 - 1 of row y, all inside: PlotInside on
// each, with Replace, Average and Add worked on the stored words a byte a component at once.
template <class Rows>
inline void BlendRun(Rows& rows, std::int32_t y, std::int32_t x0, std::int32_t x1, RgbaColor color,
                     BlendMode mode) {
    constexpr std::uint32_t kKeep = Rows::kKept;
    constexpr std::uint32_t kSet = Rows::kForced;
    constexpr std::uint32_t kColour = ~(Rows::kKept | Rows::kForced);
    switch (mode) {
        case BlendMode::Replace: {
            const std::uint32_t word = Rows::Layout(PackColor(color.red, color.green, color.blue));
            for (std::int32_t x = x0; x < x1; ++x) {
                rows.SetWord(x, y, word | (rows.Word(x, y) & kKeep) | kSet);
            }
            return;
        }
        case BlendMode::Average: {
            // floor((u + c) / 2) in every byte: halves without their low bits, plus both bits.
            const std::uint32_t c = Rows::Layout(PackColor(color.red, color.green, color.blue));
            const std::uint32_t halfC = (c & 0xFEFEFEFEu) >> 1;
            for (std::int32_t x = x0; x < x1; ++x) {
                const std::uint32_t u = rows.Word(x, y);
                const std::uint32_t mean = ((u & 0xFEFEFEFEu) >> 1) + halfC + (u & c & 0x01010101u);
                rows.SetWord(x, y, (mean & kColour) | (u & kKeep) | kSet);
            }
            return;
        }
        case BlendMode::Add: {
            const auto part = [&](std::uint8_t c) {
                return static_cast<std::uint8_t>(std::uint32_t{c} * color.alpha / 255u);
            };
            const std::uint32_t c =
                Rows::Layout(PackColor(part(color.red), part(color.green), part(color.blue)));
            for (std::int32_t x = x0; x < x1; ++x) {
                const std::uint32_t u = rows.Word(x, y);
                // Each byte's sum, its carry out of bit 7 turned into 0xFF: min(255, u + c).
                const std::uint32_t low = (u & 0x7F7F7F7Fu) + (c & 0x7F7F7F7Fu);
                const std::uint32_t high = (u ^ c) & 0x80808080u;
                const std::uint32_t carry = ((u & c) | (high & low)) & 0x80808080u;
                const std::uint32_t sum = (low ^ high) | ((carry >> 7) * 0xFFu);
                rows.SetWord(x, y, (sum & kColour) | (u & kKeep) | kSet);
            }
            return;
        }
        default:
            for (std::int32_t x = x0; x < x1; ++x) {
                PlotInside(rows, x, y, color, mode);
            }
            return;
    }
}

// The colour a plain particle (not a sprite cell) hands the blend: under Premultiplied its
// components times its alpha, (c * a) / 255; unchanged under every other mode.
inline RgbaColor PlainColor(RgbaColor color, BlendMode mode) {
    if (mode != BlendMode::Premultiplied) {
        return color;
    }
    const auto scaled = [&](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::uint32_t{c} * color.alpha / 255u);
    };
    return RgbaColor{scaled(color.red), scaled(color.green), scaled(color.blue), color.alpha};
}

}  // namespace nimbrel::detail
