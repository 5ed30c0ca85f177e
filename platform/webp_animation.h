#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace nimbrel {

class Surface;

// An animated WebP picture built frame by frame (libwebp's animation encoder), for the
// gallery's previews: every frame is the surface halved in each direction (each pixel the mean
// of a 2 by 2 block, rounded down; an odd last row or column is dropped), shown for frameMs
// milliseconds, encoded lossy at a fixed quality and method on one thread, so that the same
// frames give the same bytes with the same libwebp.
class WebpAnimation {
  public:
    WebpAnimation(std::int32_t frameMs, float quality);
    ~WebpAnimation();
    WebpAnimation(const WebpAnimation&) = delete;
    WebpAnimation& operator=(const WebpAnimation&) = delete;

    // Adds a frame; false when the encoder refuses it (out of memory, a size other than the
    // first frame's, a surface under 2 by 2).
    bool AddFrame(const Surface& picture);
    // Writes the animation to path; false, with the reason in Error(), when there are no frames
    // or the encoder or the file fails.
    bool Write(const std::string& path);
    const std::string& Error() const { return error; }
    std::int32_t FrameCount() const { return frames; }

  private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder;
    std::int32_t frameMs;
    float quality;
    std::int32_t frames = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string error;
};

}  // namespace nimbrel
