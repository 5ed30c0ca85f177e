#pragma once

#include <nimbrel/engine/vector2.h>
#include <nimbrel/platform/surface.h>

namespace nimbrel {

class PixelBuffer;

// Draws the segment from start to end, one pixel wide, in colour. Each end truncates toward
// zero to a whole pixel, as particles do; ends far outside the surface are clamped to a range
// that keeps the truncation defined, and pixels outside the surface are clipped. The pixels
// are those of the classic integer line walk from the first end to the second.
void DrawLine(Surface& surface, Vector2 start, Vector2 end, PackedColor colour);
// The same pixels, into the caller's own.
void DrawLine(PixelBuffer& buffer, Vector2 start, Vector2 end, PackedColor colour);

}  // namespace nimbrel
