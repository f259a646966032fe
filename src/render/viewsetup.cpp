/*
 * Copies a view record member by member, leaving the destination with the source's value in every
 * field ViewSetup declares.
 */
#include "render/viewsetup.h"

#include <cstring>

// A field added to ViewSetup needs its own line here; without one the destination silently keeps
// its old value.
void ViewSetup::CopyFrom(const ViewSetup& other) {
    context = other.context;
    x = other.x;
    y = other.y;
    width = other.width;
    height = other.height;
    orthographic = other.orthographic;
    orthoLeft = other.orthoLeft;
    orthoTop = other.orthoTop;
    orthoRight = other.orthoRight;
    orthoBottom = other.orthoBottom;
    fov = other.fov;
    fovViewmodel = other.fovViewmodel;
    origin = other.origin;
    originCopy = other.originCopy;
    angles = other.angles;
    zNear = other.zNear;
    zFar = other.zFar;
    zNearViewmodel = other.zNearViewmodel;
    zFarViewmodel = other.zFarViewmodel;
    renderToSubrect = other.renderToSubrect;
    aspectRatio = other.aspectRatio;
    engineFlag = other.engineFlag;
    // Arrays cannot be assigned with =, and sizeof covers all 16 bytes.
    std::memcpy(engineFields, other.engineFields, sizeof engineFields);
    doBloomAndToneMapping = other.doBloomAndToneMapping;
    cacheFullSceneState = other.cacheFullSceneState;
}
