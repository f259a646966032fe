/*
 * Answers the third-person camera question with a constant false.
 */
#include "frame/toolframework_camera.h"

bool ToolFramework_IsThirdPersonCamera() { return false; }
