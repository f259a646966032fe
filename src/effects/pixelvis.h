// Pixel visibility: occlusion queries for glow points.
#pragma once

// Query sets nobody asked about during the views of this frame go back to
// the pool (end of each full view).
void PixelVis_SweepUnused();
