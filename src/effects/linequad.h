// Line quads: a segment in view space drawn as a camera-facing strip of a
// given width, the shape of streaks, tracers and rain. A segment is a start
// point and a delta (it runs from start to start + delta). The camera looks
// down -z, so a point is in front of it when -z > 0.
#pragma once
#include "math/vector.h"

class CMeshWriter;

// True, and nothing is to be drawn, when the whole segment lies at or
// behind the view plane. Otherwise the segment is copied out, with an end
// that lies behind the plane moved onto it (the other end stays where it
// was), and false is returned. A segment crossing the plane almost edge-on
// (delta z within 0.001 of 0) counts as behind: the crossing point would be
// a division by nearly nothing.
bool ClipLineToViewPlane(const Vector& start, const Vector& delta, Vector& outStart, Vector& outDelta);

// The four corners of the clipped segment widened to `width`: start - side,
// start + side, end - side, end + side, where side is perpendicular to both
// the segment and the line of sight. False, with the corners unwritten,
// when the segment is clipped away or points straight at the camera (no
// side to widen along).
bool ComputeLineQuad(const Vector& start, const Vector& delta, float width, Vector corners[4]);

// One quad of the segment: texture u runs 0..1 across the width and v from
// vStart at the start to vEnd at the end; every vertex takes the colour
// (r, g, b, a, each 0..1). Writes nothing when ComputeLineQuad gives no
// corners.
void DrawLineQuad(CMeshWriter& writer, const Vector& start, const Vector& delta, float width, const float color[4],
                  float vStart, float vEnd);
// The same through a writer that may be missing: nothing without one.
void DrawLineQuad(CMeshWriter* writer, const Vector& start, const Vector& delta, float width, const float color[4],
                  float vStart, float vEnd);
