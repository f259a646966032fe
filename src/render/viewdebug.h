// The view's debug overlays, drawn last in each full view.
#pragma once

struct ViewSetup;

void DrawDebugOverlays(const ViewSetup& view);
