// The view record the client hands to the engine's render view and draws
// every view of the frame from. The layout is the engine's: the client
// fills and reads the named fields and carries the rest through untouched.
#pragma once
#include <cstdint>

#include "math/vector.h"

struct ViewSetup {
    int32_t context = 0;  // 0 for the main view
    // Pixels.
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool orthographic = false;
    float orthoLeft = 0.0f;
    float orthoTop = 0.0f;
    float orthoRight = 0.0f;
    float orthoBottom = 0.0f;
    // Horizontal, degrees.
    float fov = 0.0f;
    float fovViewmodel = 0.0f;
    Vector origin;
    Vector originCopy;  // stored beside the origin for the engine
    QAngle angles;
    float zNear = 0.0f;
    float zFar = 0.0f;
    float zNearViewmodel = 0.0f;
    float zFarViewmodel = 0.0f;
    // Set for screenshots: the view is drawn into a rectangle of a larger
    // picture.
    bool renderToSubrect = false;
    float aspectRatio = 0.0f;  // width / height
    bool engineFlag = false;
    uint8_t engineFields[16] = {};  // the engine's; carried, never read
    // Only a view with this set runs HDR post-processing.
    bool doBloomAndToneMapping = true;
    // Glow overlays of a run of such views measure their visibility once.
    bool cacheFullSceneState = false;

    // Field by field, as the record crosses the engine boundary.
    void CopyFrom(const ViewSetup& other);
};
