// The main view of each frame (`PrepareFrameView`), the far plane, the level
// overview, demo free flight, pitch drift, screenshots and the view
// commands.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "animation/c_baseanimating.h"
#include "engine/engineclient.h"
#include "engine/filesystem.h"
#include "engine/materialsystem.h"
#include "engine/spatialpartition.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/prediction.h"
#include "frame/qxtvcamera.h"
#include "frame/toolframework.h"
#include "frame/viewclient.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/imagewriter.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "lattice/utldatabuffer.h"
#include "plinth/dbg.h"
#include "render/viewrender.h"

// Builds the main camera for a frame and carries the small features that steer or capture it.
// PrepareFrameView fills m_View from the player, a spectator camera, a tool or demo flight, then
// publishes the result as the main view, which the position commands print. SetUpOverView turns
// that prepared view into a top-down orthographic one, and WriteScreenshot draws a resized copy of
// it. Pitch drift is a small state machine shared by EndPitchDrift, BeginPitchDrift and
// StepPitchDrift through a stop flag, a speed and a timer. The console commands at the end act on
// the global view and do nothing harmful when it is absent.
ConVar v_centermove("v_centermove", "0.15", 0);
ConVar v_centerspeed("v_centerspeed", "500", 0);
ConVar mat_viewportscale("mat_viewportscale", "1.0", 0x4000);
ConVar cl_leveloverview("cl_leveloverview", "0", 0x4000);
ConVar r_mapextents("r_mapextents", "16384", 0x4000,
                    "Set the max dimension for the map.  This determines the far clipping plane");
ConVar gl_clear("gl_clear", "0", 0);
ConVar r_farz("r_farz", "-1", 0x4000,
              "Override the far clipping plane. -1 means to use the value in env_fog_controller.");
ConVar cl_demoviewoverride("cl_demoviewoverride", "0", 0, "Override view during demo playback");

namespace {

// The diagonal of a cube: the far plane reaches every corner of the map.
constexpr float kSqrt3 = 1.7320508f;
// The view model is drawn close to the eye.
constexpr float kViewModelNearZ = 1.0f;
// Overview: world units per unit of "cl_leveloverview".
constexpr float kOverviewUnits = 1024.0f;
// Save-game thumbnails.
constexpr int32_t kThumbnailWidth = 180;
constexpr int32_t kThumbnailHeight = 100;
// Largest screenshot side; with it the image buffer (4 bytes a pixel and a
// header's room) stays inside 32 bits.
constexpr int32_t kMaxScreenshotSide = 16384;
// At the largest size the pixels take 16384 * 16384 * 4 = 1073741824 bytes, so this extra still
// fits a signed 32-bit size.
constexpr int32_t kScreenshotHeaderRoom = 1024;
// Longest screenshot name copied, terminator included.
constexpr int32_t kMaxScreenshotName = 260;
// Free flight moves at this many units a second at "cl_demoviewoverride" 1.
constexpr float kDemoFlightSpeed = 320.0f;

// Demo override records: where the free-flying demo camera is.
Vector g_vecDemoOrigin;
// Both records persist between frames: PrepareFrameView refreshes them while the override is off,
// and DemoFreeFlight moves them while it is on.
QAngle g_angDemoAngles;
// Last overview position printed.
int32_t g_nLastOverviewPrint = 0x7FFFFFFF;

void SuppressPartitionLists(bool suppress) {
    if (g_pSpatialPartition) g_pSpatialPartition->SuppressLists(PARTITION_CLIENT_LISTS, suppress);
}

// Replaces the view with the free-flying one. The stored angles go to the engine first, mouse
// motion is gathered on top of them, and the sum is read back, so turning continues from where the
// flight camera looked and not from the demo's own angles.
void DemoFreeFlight(Vector& origin, QAngle& angles) {
    if (g_pEngineClient) g_pEngineClient->SetViewAngles(g_angDemoAngles);
    ViewClient().GatherMouseMotion();
    if (g_pEngineClient) g_pEngineClient->GetViewAngles(g_angDemoAngles);

    // Real frame time is used, made positive so the keys never reverse. At an override of 1 and a
    // frame of 0.05 seconds this gives 16 units; at 2 it gives 32.
    const float speed = cl_demoviewoverride.GetFloat() *
                        (g_pGlobals ? std::fabs(g_pGlobals->absoluteframetime) : 0.0f) * kDemoFlightSpeed;
    Vector forward, right, up;
    QAngle_ToBasis(g_angDemoAngles, &forward, &right, &up);
    // Without flight keys the origin stays put, while the mouse can still turn the view.
    if (float ahead = 0.0f, side = 0.0f; ViewClient().FreeFlightKeys(ahead, side)) {
        g_vecDemoOrigin = g_vecDemoOrigin + forward * (speed * ahead) + right * (speed * side);
    }
    origin = g_vecDemoOrigin;
    angles = g_angDemoAngles;
}

// A screenshot name must stay inside the game's folder: relative, no drive
// and no step up.
bool IsSafeScreenshotName(const char* name) {
    if (!name || !name[0]) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, ':')) return false;
    // Walks the name one part at a time, with either slash as separator. "shots/../a" fails at its
    // second part, while "shots/..a" passes because that part is three characters long.
    const char* part = name;
    while (*part) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        part = *end ? end + 1 : end;
    }
    // Strictly less leaves room for the terminator, so the later copy into a buffer of this size
    // does not cut the name.
    return std::strlen(name) < static_cast<size_t>(kMaxScreenshotName);
}

}  // namespace

// ---- The main view --------------------------------------------------------------

float CViewRender::GetFarZ() {
    // Values below 1, not just -1, fall through to the fog distance of the local player and then
    // to the map size. With the default extent of 16384 the last case gives about 28378.
    if (r_farz.GetFloat() >= 1.0f) return r_farz.GetFloat();
    if (C_BasePlayer* player = C_BasePlayer::LocalPlayer(); player && player->m_Local.m_fog.farz > 0.0f)
        return player->m_Local.m_fog.farz;
    return r_mapextents.GetFloat() * kSqrt3;
}

void CViewRender::PrepareFrameView() {
    ViewSetup& v = m_View;
    v.zFar = GetFarZ();
    // Copied before the player's view code is handed zFar, so the view model keeps the distance
    // chosen here.
    v.zFarViewmodel = v.zFar;
    v.zNear = GetNearZ();
    v.zNearViewmodel = kViewModelNearZ;
    v.fov = default_fov.GetFloat();
    v.context = 0;
    v.orthographic = false;

    // The player's view code moves entities; their partition lists must
    // follow at once.
    SuppressPartitionLists(false);

    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    // A TV spectator takes its view from the camera alone; view model placement and AdjustView
    // belong to the player branch.
    if (g_pEngineClient && g_pEngineClient->IsSpectatorTV()) {
        if (C_QXTVCamera* camera = Get_QXTVCamera()) camera->ComputeView(v.origin, v.angles, v.fov);
    } else if (player) {
        player->ComputeView(v.origin, v.angles, v.zNear, v.zFar, v.fov);
        const int32_t viewEntity = g_pEngineClient ? g_pEngineClient->GetViewEntity() : 0;
        // When the engine looks through another entity, its position and rotation replace the
        // player's, but the field of view from ComputeView stays. An index with no entity leaves
        // the player's view in place.
        if (viewEntity != player->GetEntityIndex()) {
            if (C_BaseEntity* entity = ClientEntityList().BaseEntityAtIndex(viewEntity)) {
                v.origin = entity->GetWorldPosition();
                v.angles = entity->GetWorldRotation();
            }
        }
        // Comes after the view entity is applied, so the view models are placed at the final eye
        // and not at the player's head.
        player->PlaceViewModels(v.origin, v.angles);
        if (!(g_pEngineClient && g_pEngineClient->IsPaused())) ViewClient().AdjustView(v);
    }
    // A tool (a recorder's own camera, say) may look from somewhere else.
    ToolFramework_SetupCamera(v.origin, v.angles, v.fov);

    // Runs after the tools' camera, so free flight overrides it. While the override is off, the
    // current view is recorded, and switching it on starts the flight from the last view shown.
    if (g_pEngineClient && g_pEngineClient->IsPlayingDemo()) {
        if (cl_demoviewoverride.GetFloat() > 0.0f) {
            DemoFreeFlight(v.origin, v.angles);
        } else {
            g_vecDemoOrigin = v.origin;
            g_angDemoAngles = v.angles;
        }
    }

    const float viewModelFov = ViewClient().ViewModelFieldOfView();
    // Shifts the view model's field of view by as much as the main one differs from the default,
    // so zooming narrows both. With a default of 90, a view of 60 and a view model value of 54,
    // the result is 54 - 30 = 24.
    v.fovViewmodel = viewModelFov - (default_fov.GetFloat() - v.fov);

    // Ends the window opened above, now that the code that may move entities has run.
    SuppressPartitionLists(true);
    C_BaseAnimating::SetBoneAccessFlags(true, true);

    v.originCopy = v.origin;
    // The tools may hear from elsewhere than the eye; that moves the sound
    // listener, not the view.
    Vector listenerOrigin = v.origin;
    // These are copies, so whatever the tools change here cannot reach the view published below.
    QAngle listenerAngles = v.angles;
    ToolFramework_SetupListener(listenerOrigin, listenerAngles);
    if (g_pEngineClient) g_pEngineClient->SetListenerView(listenerOrigin, listenerAngles);
    View_SetMainView(v.origin, v.angles);
}

// Expects an origin freshly set for the frame: the shift below is added in place, and a second
// call on the same origin would move it again.
void CViewRender::SetUpOverView() {
    ViewSetup& v = m_View;
    v.orthographic = true;
    const float scale = cl_leveloverview.GetFloat();
    const int32_t size = static_cast<int32_t>(scale * kOverviewUnits);
    // Keeps the window's shape. At a scale of 2 the size is 2048, and a 1920 by 1080 window gives
    // a width of 3640; the origin then moves by -1820 in x and +1024 in y, which centres the area
    // on the old eye position.
    const int32_t wide = v.height != 0
                             ? static_cast<int32_t>(static_cast<float>(v.width) /
                                                    static_cast<float>(v.height) * static_cast<float>(size))
                             : size;
    v.origin.x -= static_cast<float>(wide / 2);
    v.origin.y += static_cast<float>(size / 2);
    v.orthoLeft = 0.0f;
    v.orthoTop = static_cast<float>(-size);
    v.orthoRight = static_cast<float>(wide);
    v.orthoBottom = 0.0f;
    // A pitch of 90 looks straight down.
    v.angles = QAngle(90.0f, 90.0f, 0.0f);

    // The coordinates are summed and truncated, so the line is not printed again while the view
    // rests. The starting value of the record lets the first position through.
    const int32_t position = static_cast<int32_t>(v.origin.z + v.origin.y + v.origin.x);
    if (position != g_nLastOverviewPrint) {
        Msg("Overview: scale %.2f, pos_x %.0f, pos_y %.0f\n", static_cast<double>(scale),
            static_cast<double>(v.origin.x), static_cast<double>(v.origin.y));
        g_nLastOverviewPrint = position;
    }
    if (materials) materials->ClearColor4ub(0, 255, 0, 255);
}

// ---- Pitch drift ---------------------------------------------------------------

void CViewRender::EndPitchDrift() {
    m_dLastPitchStop = engineglobals::Now();
    m_bNoPitchDrift = true;
    m_flPitchDriftSpeed = 0.0f;
}

// Starts recentring at the base speed. A drift already under way with a non-zero speed is left
// alone, so repeated calls do not throw away the speed it has gained.
void CViewRender::BeginPitchDrift() {
    // A stop made at this same time wins, whichever caller asks for the drift.
    if (m_dLastPitchStop == static_cast<double>(engineglobals::Now())) return;
    if (m_bNoPitchDrift || m_flPitchDriftSpeed == 0.0f) {
        m_flPitchDriftSpeed = v_centerspeed.GetFloat();
        m_bNoPitchDrift = false;
        m_flDriftMoveTime = 0.0f;
    }
}

// Advances the drift by one frame. While stopped it times how long the player has run forward;
// while drifting it turns the pitch towards the ideal one with growing speed.
void CViewRender::StepPitchDrift() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    const float frameTime = g_pGlobals ? g_pGlobals->frametime : 0.0f;

    // In the air or during demo playback the drift loses its speed and timer, but the stop flag is
    // left as it was.
    if (!player->m_hGroundEntity.Get() || (g_pEngineClient && g_pEngineClient->IsPlayingDemo())) {
        m_flDriftMoveTime = 0.0f;
        m_flPitchDriftSpeed = 0.0f;
        return;
    }

    if (m_bNoPitchDrift) {
        // The time must build up without a break: one step below full forward speed sets it back
        // to zero. With the default, more than 0.15 seconds is needed.
        if (!ViewClient().MovingAtFullForwardSpeed())
            m_flDriftMoveTime = 0.0f;
        else
            m_flDriftMoveTime += frameTime;
        if (m_flDriftMoveTime > v_centermove.GetFloat()) BeginPitchDrift();
        return;
    }

    QAngle angles;
    if (g_pEngineClient) g_pEngineClient->GetViewAngles(angles);
    const float ideal = prediction ? prediction->GetIdealPitch() : 0.0f;
    const float delta = ideal - angles.x;
    if (delta == 0.0f) {
        m_flPitchDriftSpeed = 0.0f;
        return;
    }
    // The step uses the speed from before this frame's gain. At 500 and a frame of 0.02 seconds it
    // is 10 degrees, and the speed then becomes 510.
    float move = m_flPitchDriftSpeed * frameTime;
    m_flPitchDriftSpeed += v_centerspeed.GetFloat() * frameTime;
    // Stops exactly on the ideal pitch instead of swinging past it: with 4 degrees left, a step of
    // 10 is cut to 4. The stop flag stays clear, so a later change of the ideal pitch builds speed
    // again from zero.
    if (move > std::fabs(delta)) {
        m_flPitchDriftSpeed = 0.0f;
        move = std::fabs(delta);
    }
    angles.x += delta > 0.0f ? move : -move;
    if (g_pEngineClient) g_pEngineClient->SetViewAngles(angles);
}

void View_StopPitchRecentring() {
    if (view) view->EndPitchDrift();
}

void View_DriftPitch() {
    if (view) view->StepPitchDrift();
}

// ---- Screenshots -----------------------------------------------------------------

void CViewRender::WriteSaveGameThumbnail(const char* fileName) {
    WriteScreenshot(fileName, kThumbnailWidth, kThumbnailHeight);
}

// Draws the view again at the given size, reads it back and writes it as a TGA file. The refusals
// come before the matrices are pushed, so leaving early needs no clean-up.
void CViewRender::WriteScreenshot(const char* fileName, int32_t width, int32_t height) {
    if (!IsSafeScreenshotName(fileName)) {
        Warning("Screenshot name \"%s\" must be a relative path inside the game\n", fileName ? fileName : "");
        return;
    }
    if (width <= 0 || height <= 0 || width > kMaxScreenshotSide || height > kMaxScreenshotSide) {
        Warning("Screenshot size %d x %d is out of range\n", width, height);
        return;
    }
    char name[kMaxScreenshotName];
    std::snprintf(name, sizeof name, "%s", fileName);
    if (!materials) return;

    materials->MatrixMode(MATERIAL_PROJECTION);
    materials->PushMatrix();
    materials->MatrixMode(MATERIAL_VIEW);
    materials->PushMatrix();
    View_SetTakingScreenshot(true);
    materials->Viewport(0, 0, width, height);

    // A copy is resized, which leaves m_View with the window's own size and field of view.
    ViewSetup shot;
    shot.CopyFrom(m_View);
    shot.context = 0;
    shot.x = 0;
    shot.width = width;
    shot.height = height;
    shot.renderToSubrect = true;
    // The factor is the picture's shape relative to 4:3: 640 by 480 gives 1, and a thumbnail of
    // 180 by 100 gives 1.35.
    shot.fov =
        View_ScaleFOVByAspect(shot.fov, static_cast<float>(width) / static_cast<float>(height) * 0.75f);
    DrawFullView(shot, VIEW_CLEAR_COLOR | VIEW_CLEAR_DEPTH, 0);

    // Three bytes a pixel, matching the RGB888 format named below. The product is taken in size_t,
    // and the read comes before the frame is ended.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    materials->ReadPixels(0, 0, width, height, pixels.data());
    CUtlDataBuffer image(0, width * height * 4 + kScreenshotHeaderRoom, 0);
    // A failed conversion only warns and a file that cannot be opened is skipped quietly; both
    // still reach the restoring steps below.
    if (!TGA_WriteImage(pixels.data(), image, width, height, IMAGEWRITER_FORMAT_RGB888,
                        IMAGEWRITER_FORMAT_RGB888)) {
        Warning("Couldn't write bitmap data snapshot.\n");
    } else if (g_pFileSystem) {
        // The prefix takes six characters, so the longest accepted name of 259 fits with its
        // terminator.
        char path[kMaxScreenshotName + 8];
        std::snprintf(path, sizeof path, "//MOD/%s", name);
        if (FsHandle file = g_pFileSystem->Open(path, "wb")) {
            g_pFileSystem->Write(image.Base(), image.WritePos(), file);
            g_pFileSystem->Close(file);
        }
    }

    materials->EndFrame();
    // Each pop must follow its own mode switch, since the mode selects the stack; this balances
    // the two pushes above.
    materials->MatrixMode(MATERIAL_PROJECTION);
    materials->PopMatrix();
    materials->MatrixMode(MATERIAL_VIEW);
    materials->PopMatrix();
    View_SetTakingScreenshot(false);
}

// ---- Commands -------------------------------------------------------------------

namespace {

// Without an engine client the count is 0, so the commands that take a value print the current one
// instead of setting it.
int32_t ArgCount() { return g_pEngineClient ? g_pEngineClient->Cmd_Argc() : 0; }
const char* Arg(int32_t i) { return g_pEngineClient ? g_pEngineClient->Cmd_Argv(i) : ""; }

void GetPos() {
    const Vector& o = View_MainOrigin();
    const QAngle& a = View_MainAngles();
    // The semicolon and the missing line break put both commands on one console line, ready to be
    // pasted back.
    Warning("setpos %f %f %f;", static_cast<double>(o.x), static_cast<double>(o.y), static_cast<double>(o.z));
    Warning("setang %f %f %f\n", static_cast<double>(a.x), static_cast<double>(a.y),
            static_cast<double>(a.z));
}

void SpecPos() {
    const Vector& o = View_MainOrigin();
    const QAngle& a = View_MainAngles();
    Warning("spec_goto %.1f %.1f %.1f %.1f %.1f\n", static_cast<double>(o.x), static_cast<double>(o.y),
            static_cast<double>(o.z), static_cast<double>(a.x), static_cast<double>(a.y));
}

void CenterView() {
    if (view) view->BeginPitchDrift();
}

void CheapWaterStart() {
    if (!view) return;
    float start = 0.0f, end = 0.0f;
    view->GetCheapWaterRange(start, end);
    // Argument 0 is the command itself, so a value is present from a count of 2. Text that is not
    // a number is read by atof as 0.
    if (ArgCount() > 1)
        view->SetCheapWaterStart(static_cast<float>(std::atof(Arg(1))));
    else
        Warning("r_cheapwaterstart: %f\n", static_cast<double>(start));
}

void CheapWaterEnd() {
    if (!view) return;
    float start = 0.0f, end = 0.0f;
    view->GetCheapWaterRange(start, end);
    if (ArgCount() > 1)
        view->SetCheapWaterEnd(static_cast<float>(std::atof(Arg(1))));
    else
        Warning("r_cheapwaterend: %f\n", static_cast<double>(end));
}

void ScreenOverlay() {
    if (!view) return;
    if (ArgCount() > 1) {
        const char* name = Arg(1);
        // Stays null for "off" in any letter case, and also when the name leads to the error
        // material, so a mistyped name clears the overlay instead of covering the screen with the
        // error pattern.
        IMaterial* material = nullptr;
        if (V_CompareNoCase(name, "off") != 0 && materials) {
            material = materials->FindMaterial(name, "Other textures", false);
            if (material && material->IsErrorMaterial()) material = nullptr;
        }
        view->SetOverlayMaterial(material);
        return;
    }
    IMaterial* overlay = view->GetOverlayMaterial();
    Warning("r_screenoverlay: %s\n", overlay ? overlay->GetName() : "off");
}

}  // namespace

ConCommand centerview("centerview", &CenterView, nullptr, 0);
ConCommand spec_pos("spec_pos", &SpecPos, "dump position and angles to the console", 0);
ConCommand getpos("getpos", &GetPos, "dump position and angles to the console", 0);
ConCommand r_cheapwaterstart("r_cheapwaterstart", &CheapWaterStart, nullptr, 0);
ConCommand r_cheapwaterend("r_cheapwaterend", &CheapWaterEnd, nullptr, 0);
ConCommand r_screenoverlay("r_screenoverlay", &ScreenOverlay, nullptr, 0);
