/*
 * Shrinks surfaces to half size and feeds them to libwebp's animation encoder, which gathers them
 * in memory until Write assembles the file. The first frame creates the encoder and fixes the size
 * that later frames must match. The count of accepted frames serves as the clock: multiplied by
 * frameMs, it gives each frame's start and finally the end of the animation.
 */
#include <nimbrel/platform/webp_animation.h>

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <vector>

#include <nimbrel/platform/surface.h>

namespace nimbrel {

struct WebpAnimation::Encoder {
    WebPAnimEncoder* animation = nullptr;
    ~Encoder() {
        if (animation != nullptr) {
            WebPAnimEncoderDelete(animation);
        }
    }
};

WebpAnimation::WebpAnimation(std::int32_t frameMs, float quality)
    : encoder(std::make_unique<Encoder>()), frameMs(frameMs), quality(quality) {}

// Defined here because unique_ptr can delete an Encoder only where its full type is known.
WebpAnimation::~WebpAnimation() = default;

bool WebpAnimation::AddFrame(const Surface& picture) {
    const std::int32_t w = picture.Width() / 2;
    const std::int32_t h = picture.Height() / 2;
    if (w < 1 || h < 1) {
        return false;
    }
    if (encoder->animation == nullptr) {
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options)) {
            return false;
        }
        options.allow_mixed = 0;
        encoder->animation = WebPAnimEncoderNew(w, h, &options);
        width = w;
        height = h;
        // After a failure the pointer stays null, so the next call tries again with its own size.
        if (encoder->animation == nullptr) {
            return false;
        }
    }
    if (w != width || h != height) {
        return false;
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    const PackedColor* pixels = picture.Pixels();
    // Rows are a full picture width apart, not 2 * w: at width 5 the second row starts at index 5,
    // although only four columns are used.
    const auto at = [&](std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y) * picture.Width() + x];
    };
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const PackedColor a = at(2 * x, 2 * y);
            const PackedColor b = at(2 * x + 1, 2 * y);
            const PackedColor c = at(2 * x, 2 * y + 1);
            const PackedColor d = at(2 * x + 1, 2 * y + 1);
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            // The sum is taken in int, so four times 255 does not wrap; 10, 20, 30 and 41 add up
            // to 101 and give 25.
            out[0] = static_cast<std::uint8_t>((RedOf(a) + RedOf(b) + RedOf(c) + RedOf(d)) / 4);
            out[1] =
                static_cast<std::uint8_t>((GreenOf(a) + GreenOf(b) + GreenOf(c) + GreenOf(d)) / 4);
            out[2] = static_cast<std::uint8_t>((BlueOf(a) + BlueOf(b) + BlueOf(c) + BlueOf(d)) / 4);
            out[3] = 255;
        }
    }
    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        return false;
    }
    config.quality = quality;
    config.method = 4;
    config.thread_level = 0;
    WebPPicture frame;
    if (!WebPPictureInit(&frame)) {
        return false;
    }
    frame.width = w;
    frame.height = h;
    frame.use_argb = 1;
    // The timestamp is the frame's start: with frameMs at 40, three frames start at 0, 40 and 80,
    // and Write then closes the animation at 120.
    const bool ok = WebPPictureImportRGBA(&frame, rgba.data(), w * 4) &&
                    WebPAnimEncoderAdd(encoder->animation, &frame, frames * frameMs, &config);
    WebPPictureFree(&frame);
    // A refused frame does not advance the count, so it leaves no gap in the timing.
    if (ok) {
        ++frames;
    }
    return ok;
}

bool WebpAnimation::Write(const std::string& path) {
    if (frames == 0 || encoder->animation == nullptr) {
        error = "no frames to write";
        return false;
    }
    // The end time of the last frame.
    if (!WebPAnimEncoderAdd(encoder->animation, nullptr, frames * frameMs, nullptr)) {
        error = WebPAnimEncoderGetError(encoder->animation);
        return false;
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder->animation, &data)) {
        error = WebPAnimEncoderGetError(encoder->animation);
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(data.bytes, 1, data.size, file) == data.size;
    // fclose comes before the test of written so that the file is closed even after a short write;
    // its own result counts too, since buffered bytes may fail to reach the disk only then.
    written = file != nullptr && std::fclose(file) == 0 && written;
    WebPDataClear(&data);
    if (!written) {
        error = "cannot write " + path;
    }
    return written;
}

}  // namespace nimbrel
