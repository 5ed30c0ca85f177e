#pragma once

#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// True when the segment (x1, y1)-(x2, y2) and the segment (x3, y3)-(x4, y4) cross on the
// whole-pixel grid: the crossing point of the two lines, truncated toward zero, lies in both
// segments' truncated bounding boxes. Two vertical lines and two parallel lines never cross.
// When crossing is not null it receives the lines' crossing point whenever one was computed.
bool SegmentsCross(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                   Vector2* crossing);

// True when (px, py) lies in the bounding box of the segment (ax, ay)-(bx, by), every coordinate
// truncated toward zero, edges included. A coordinate outside the 32-bit integer range (or NaN)
// lies outside every box.
bool PointInBox(float px, float py, float ax, float ay, float bx, float by);

}  // namespace nimbrel
