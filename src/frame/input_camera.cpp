// The camera that can leave the player's eyes: third person at an offset of
// pitch, yaw and distance from the view, steered by keys and the mouse, and
// the orthographic mode whose extent the view reads.
#include "frame/input_camera.h"

#include "engine/engineclient.h"
#include "engine/icvar.h"
#include "frame/engineinterfaces.h"
#include "frame/input.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"

KeyButtonState in_campitchup, in_campitchdown, in_camyawleft, in_camyawright, in_camin, in_camout;

ConVar cam_command("cam_command", "0", 0x4000);   // 1: third person at the next think, 2: first person
ConVar cam_snapto("cam_snapto", "0", 0x80);       // the offset follows the view at once
ConVar cam_idealyaw("cam_idealyaw", "90", 0x80);  // degrees from the view
ConVar cam_idealpitch("cam_idealpitch", "0", 0x80);
ConVar cam_idealdist("cam_idealdist", "64", 0x80);  // units
// How far the mouse may steer the camera; the keys are not held to these.
ConVar c_maxpitch("c_maxpitch", "90", 0x80);
ConVar c_minpitch("c_minpitch", "0", 0x80);
ConVar c_maxyaw("c_maxyaw", "135", 0x80);
ConVar c_minyaw("c_minyaw", "-135", 0x80);
ConVar c_maxdistance("c_maxdistance", "200", 0x80);
ConVar c_mindistance("c_mindistance", "30", 0x80);
ConVar c_orthowidth("c_orthowidth", "100", 0x80);
ConVar c_orthoheight("c_orthoheight", "100", 0x80);

#define CAMERA_KEY_COMMANDS(button, name)                           \
    static void button##_Down() { KeyButton_Down(&button, false); } \
    static void button##_Up() { KeyButton_Up(&button, false); }     \
    ConCommand button##_down_command("+" name, button##_Down);      \
    ConCommand button##_up_command("-" name, button##_Up);

CAMERA_KEY_COMMANDS(in_campitchup, "campitchup")
CAMERA_KEY_COMMANDS(in_campitchdown, "campitchdown")
CAMERA_KEY_COMMANDS(in_camyawleft, "camyawleft")
CAMERA_KEY_COMMANDS(in_camyawright, "camyawright")
CAMERA_KEY_COMMANDS(in_camin, "camin")
CAMERA_KEY_COMMANDS(in_camout, "camout")

#undef CAMERA_KEY_COMMANDS

namespace {

// Per camera think, while the key is held.
constexpr float kCameraKeyAngleStep = 2.5f;  // degrees
constexpr float kCameraKeyDistanceStep = 1.0f;
// Nearer than this the keys put the camera back behind the player.
constexpr float kCameraKeyNearest = 30.0f;
// Where third person starts when entered.
constexpr float kCameraStartDistance = 30.0f;

// The commands reach the camera through the module-wide input pointer, so
// the game's own camera answers them.
void ThirdPerson() {
    if (input) input->EnterThirdPerson();
}
void FirstPerson() {
    if (input) input->EnterFirstPerson();
}
void Orthographic() {
    if (input) input->EnterOrthographic();
}
void BeginMouseMove() {
    if (input) input->BeginCameraMouseMove();
}
void EndMouseMove() {
    if (input) input->EndCameraMouseMove();
}
void BeginDistance() {
    if (input) input->BeginCameraDistance();
}
void EndDistance() {
    if (input) input->EndCameraDistance();
}
void SnapTo() { cam_snapto.SetIntValue(cam_snapto.GetInt() == 0 ? 1 : 0); }

// Half the cursor's distance from the centre, halved as integers (toward
// zero); 64-bit so that no cursor position the toolkit reports overflows.
float HalfOffset(int32_t from, int32_t to) {
    return static_cast<float>((static_cast<int64_t>(from) - static_cast<int64_t>(to)) / 2);
}

float CameraKeyFraction(CInput* self, KeyButtonState& button) {
    IInput* in = input ? input : self;
    return in->KeyFraction(&button);
}

}  // namespace

ConCommand thirdperson_command("thirdperson", ThirdPerson, "Switch to thirdperson camera.", 0x4000);
ConCommand firstperson_command("firstperson", FirstPerson, "Switch to firstperson camera.");
ConCommand camortho_command("camortho", Orthographic, "Switch to orthographic camera.", 0x4000);
ConCommand startcammousemove_command("+cammousemove", BeginMouseMove);
ConCommand endcammousemove_command("-cammousemove", EndMouseMove);
ConCommand startcamdistance_command("+camdistance", BeginDistance);
ConCommand endcamdistance_command("-camdistance", EndDistance);
ConCommand snapto_command("snapto", SnapTo);

float Camera_ApproachAngle(float current, float goal) {
    if (current != goal) {
        // Across 0/360 the shorter way is through the wrap.
        if (current - goal > 180.0f || goal - current > 180.0f) {
            if (current < goal)
                current += 360.0f;
            else
                current -= 360.0f;
        }
        if (goal > current) {
            if (current < goal - 1.0f)
                current += (goal - current) * 0.25f;
            else
                current = goal;
        } else {
            if (current > goal + 1.0f)
                current -= (current - goal) * 0.25f;
            else
                current = goal;
        }
    }
    if (current < 0.0f) return current + 360.0f;
    if (current >= 360.0f) return current - 360.0f;
    return current;
}

void CInput::RecordCameraCursor() {
    int32_t x = 0, y = 0;
    CursorPosition(&x, &y);
    const float sensitivity = g_HudManager.GetMouseSensitivity();
    if (sensitivity != 0.0f) {
        // The override comes from the player's networked data: saturate
        // rather than overflow.
        m_nCameraCursor[0] = ConVar_TruncateToInt(static_cast<float>(x) * sensitivity);
        m_nCameraCursor[1] = ConVar_TruncateToInt(static_cast<float>(y) * sensitivity);
    } else {
        m_nCameraCursor[0] = x;
        m_nCameraCursor[1] = y;
    }
    m_nCameraCursor[2] = x;
    m_nCameraCursor[3] = y;
}

void CInput::UpdateCamera() {
    if (cam_command.GetInt() == 1)
        EnterThirdPerson();
    else if (cam_command.GetInt() == 2)
        EnterFirstPerson();

    if (!m_fCameraInThirdPerson) return;

    // The engine's "sv_cheats" is found once and kept; until the console
    // has it, third person goes unchecked.
    if (!m_pCheatsVar && g_pCVar) m_pCheatsVar = g_pCVar->FindVar("sv_cheats");
    if (m_pCheatsVar && m_pCheatsVar->GetInt() == 0) {
        EnterFirstPerson();
        return;
    }

    float pitch = cam_idealpitch.GetFloat();
    float yaw = cam_idealyaw.GetFloat();
    float distance = cam_idealdist.GetFloat();

    if (m_fCameraMovingWithMouse) {
        RecordCameraCursor();
        if (!m_fCameraDistanceMove) {
            const int32_t x = m_nCameraCursor[2];
            const int32_t y = m_nCameraCursor[3];
            int32_t cx = 0, cy = 0;
            ScreenCentre(&cx, &cy);
            if (x > cx) {
                if (yaw < c_maxyaw.GetFloat()) yaw += HalfOffset(x, cx) * 0.5f;
                if (yaw > c_maxyaw.GetFloat()) yaw = c_maxyaw.GetFloat();
            } else if (x < cx) {
                if (yaw > c_minyaw.GetFloat()) yaw -= HalfOffset(cx, x) * 0.5f;
                if (yaw < c_minyaw.GetFloat()) yaw = c_minyaw.GetFloat();
            }
            if (y > cy) {
                if (pitch < c_maxpitch.GetFloat()) pitch += HalfOffset(y, cy) * 0.5f;
                if (pitch > c_maxpitch.GetFloat()) pitch = c_maxpitch.GetFloat();
            } else if (y < cy) {
                if (pitch > c_minpitch.GetFloat()) pitch -= HalfOffset(cy, y) * 0.5f;
                if (pitch < c_minpitch.GetFloat()) pitch = c_minpitch.GetFloat();
            }
            RecentreCursor();
        }
    }

    // Fixed steps per think, not per second, and not held to the mouse's limits.
    if (CameraKeyFraction(this, in_campitchup) != 0.0f)
        pitch += kCameraKeyAngleStep;
    else if (CameraKeyFraction(this, in_campitchdown) != 0.0f)
        pitch -= kCameraKeyAngleStep;

    if (CameraKeyFraction(this, in_camyawleft) != 0.0f)
        yaw -= kCameraKeyAngleStep;
    else if (CameraKeyFraction(this, in_camyawright) != 0.0f)
        yaw += kCameraKeyAngleStep;

    if (CameraKeyFraction(this, in_camin) != 0.0f) {
        distance -= kCameraKeyDistanceStep;
        if (distance < kCameraKeyNearest) {
            pitch = 0.0f;
            yaw = 0.0f;
            distance = kCameraKeyNearest;
        }
    } else if (CameraKeyFraction(this, in_camout) != 0.0f) {
        distance += kCameraKeyDistanceStep;
    }

    if (m_fCameraDistanceMove) {
        const int32_t y = m_nCameraCursor[3];
        int32_t cx = 0, cy = 0;
        ScreenCentre(&cx, &cy);
        if (y > cy) {
            if (distance < c_maxdistance.GetFloat()) distance += HalfOffset(y, cy);
            if (distance > c_maxdistance.GetFloat()) distance = c_maxdistance.GetFloat();
        } else if (y < cy) {
            if (distance > c_mindistance.GetFloat()) distance -= HalfOffset(cy, y);
            if (distance < c_mindistance.GetFloat()) distance = c_mindistance.GetFloat();
        }
        RecentreCursor();
    }

    cam_idealpitch.SetFloatValue(pitch);
    cam_idealyaw.SetFloatValue(yaw);
    cam_idealdist.SetFloatValue(distance);

    QAngle view;
    g_pEngineClient->GetViewAngles(view);
    if (cam_snapto.GetInt() != 0) {
        m_vecCameraOffset.y = view.y + yaw;
        m_vecCameraOffset.x = view.x + pitch;
    } else {
        if (m_vecCameraOffset.y - view.y != yaw)
            m_vecCameraOffset.y = Camera_ApproachAngle(m_vecCameraOffset.y, view.y + yaw);
        if (m_vecCameraOffset.x - view.x != pitch)
            m_vecCameraOffset.x = Camera_ApproachAngle(m_vecCameraOffset.x, view.x + pitch);
    }
    m_vecCameraOffset.z = distance;
}

void CInput::EnterThirdPerson() {
    QAngle view;
    g_pEngineClient->GetViewAngles(view);
    if (!m_fCameraInThirdPerson) {
        m_fCameraInThirdPerson = true;
        m_vecCameraOffset = Vector(view.x, view.y, kCameraStartDistance);
    }
    cam_command.SetIntValue(0);
}

void CInput::EnterFirstPerson() {
    m_fCameraInThirdPerson = false;
    cam_command.SetIntValue(0);
}

void CInput::EnterOrthographic() {
    // Third and first person leave the orthographic flag alone; only Init
    // clears it.
    m_fCameraInThirdPerson = false;
    m_fOrthographic = true;
    cam_command.SetIntValue(0);
}

void CInput::BeginCameraMouseMove() {
    if (!m_fCameraInThirdPerson) {
        m_fCameraMovingWithMouse = false;
        m_fCameraInterceptingMouse = false;
        return;
    }
    if (m_fCameraMovingWithMouse) return;
    m_fCameraMovingWithMouse = true;
    m_fCameraInterceptingMouse = true;
    RecordCameraCursor();
}

void CInput::EndCameraMouseMove() {
    m_fCameraMovingWithMouse = false;
    m_fCameraInterceptingMouse = false;
}

void CInput::BeginCameraDistance() {
    if (!m_fCameraInThirdPerson) {
        m_fCameraDistanceMove = false;
        m_fCameraMovingWithMouse = false;
        m_fCameraInterceptingMouse = false;
        return;
    }
    if (m_fCameraDistanceMove) return;
    m_fCameraDistanceMove = true;
    m_fCameraMovingWithMouse = true;
    m_fCameraInterceptingMouse = true;
    RecordCameraCursor();
}

void CInput::EndCameraDistance() {
    m_fCameraDistanceMove = false;
    m_fCameraMovingWithMouse = false;
    m_fCameraInterceptingMouse = false;
}

void CInput::OrthographicExtent(float& width, float& height) {
    width = c_orthowidth.GetFloat();
    height = c_orthoheight.GetFloat();
}
