#include "render/viewsetup.h"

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
    for (int i = 0; i < 3; ++i) {
        origin[i] = other.origin[i];
        angles[i] = other.angles[i];
    }
    zNear = other.zNear;
    zFar = other.zFar;
    zNearViewmodel = other.zNearViewmodel;
    zFarViewmodel = other.zFarViewmodel;
    aspectRatio = other.aspectRatio;
}
