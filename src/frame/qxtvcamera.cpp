#include "frame/qxtvcamera.h"

namespace {
C_QXTVCamera g_TVCamera;
}

C_QXTVCamera* Get_QXTVCamera() { return &g_TVCamera; }

int32_t C_QXTVCamera::CurrentMode() const { return kResetMode; }
C_BaseEntity* C_QXTVCamera::PrimaryTarget() const { return nullptr; }
C_BaseEntity* C_QXTVCamera::CameraMan() const { return nullptr; }
