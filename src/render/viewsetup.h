// The view record the client hands to the engine's render view and draws
// every view of the frame from.
#pragma once
#include <cstdint>

struct ViewSetup {
    int32_t context = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool orthographic = false;
    float orthoLeft = 0.0f;
    float orthoTop = 0.0f;
    float orthoRight = 0.0f;
    float orthoBottom = 0.0f;
    float fov = 0.0f;
    float fovViewmodel = 0.0f;
    float origin[3] = {};
    float angles[3] = {};
    float zNear = 0.0f;
    float zFar = 0.0f;
    float zNearViewmodel = 0.0f;
    float zFarViewmodel = 0.0f;
    float aspectRatio = 0.0f;

    // Field by field, as the record crosses the engine boundary.
    void CopyFrom(const ViewSetup& other);
};
