/*
 * Measures the frame rate from the real time between two paints and writes it at the top right of
 * the screen, followed by the main view's position and the local player's movement data. A 250 ms
 * tick shows the panel while either console variable asks for it, and painting does the measuring
 * as well as the writing. The last paint time, the running average and the extremes live in one
 * counter outside the panel, so they outlast it.
 */
#include "hud/fpspanel.h"

#include <cmath>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "engine/tessel.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "render/viewvectors.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

ConVar cl_showfps("cl_showfps", "0", 0, "Draw fps meter at top of screen (1 = fps, 2 = smooth fps)");
ConVar cl_showpos("cl_showpos", "0", 0, "Draw current position at top of screen");

namespace {

CFPS g_FPS;
CFPSPanel::Counter g_Counter;

const char* FPSPanelClassName() { return "CFPSPanel"; }

}  // namespace

CFPSPanel::Counter& CFPSPanel::GetCounter() { return g_Counter; }

tessel::MessageMap* CFPSPanel::GetMessageMap() {
    // The static initialiser runs once, so the binding is added a single time however many panels
    // are made; this is captured only for the qualified call to the base class.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("CFPSPanel");
        tessel::LinkMessageMap(m, tessel::Panel::GetMessageMap(), &FPSPanelClassName);
        using T = tessel::MessageParamType;
        tessel::AddMessageBinding<&CFPSPanel::OnScreenSizeChanged>(m, "OnScreenSizeChanged", T::Int, "oldwide",
                                                                  T::Int, "oldtall");
        return m;
    }();
    return map;
}

CFPSPanel::CFPSPanel(tessel::PanelHandle parent) : tessel::Panel(nullptr, "CFPSPanel") {
    GetMessageMap();
    ReparentToHandle(parent);
    SetShown(false);
    SetBackgroundPainted(false);
    SetForegroundColor(Color(0, 0, 0, 255));
    ComputePosition();
    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->AddTickSignal(GetHandle(), 250);
}

bool CFPSPanel::ShouldDraw() {
    // The rate needs a frame time above zero, while the position read-out is shown without one.
    const bool timed = g_pGlobals && g_pGlobals->absoluteframetime > 0.0f;
    return (cl_showfps.GetInt() != 0 && timed) || cl_showpos.GetInt() != 0;
}

void CFPSPanel::ComputePosition() {
    int32_t parentWide = 0, parentTall = 0;
    if (tessel::Panel* parent = GetParent())
        parent->GetDimensions(parentWide, parentTall);
    else if (tessel::ISurfaceService* surface = tessel::GetSurfaceService())
        surface->GetScreenSize(parentWide, parentTall);
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    const int32_t fontTall = surface && m_hFont ? surface->GetFontTall(m_hFont) : 0;
    // A strip 300 pixels wide against the right edge: a parent 1920 wide puts it at x 1620. Until
    // a font is known the height is just the 10 pixels of padding.
    SetRect(parentWide - 300, 0, 300, fontTall + 10);
}

void CFPSPanel::Tick() { SetShown(ShouldDraw()); }

void CFPSPanel::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    if (scheme) m_hFont = scheme->GetFont("DefaultFixedOutline", false);
    // Must follow the font lookup, because the panel's height is taken from the font.
    ComputePosition();
}

void CFPSPanel::OnScreenSizeChanged(int32_t oldWide, int32_t oldTall) {
    tessel::Panel::OnScreenSizeChanged(oldWide, oldTall);
    ComputePosition();
}

// Picks green, yellow or red from limits that rise with the support level: 60 and 50 from level
// 90, 30 and 25 from level 80, otherwise 20 and 15. Each limit belongs to the better colour, so a
// rate of 55 is yellow at level 90 but green at level 80.
Color CFPSPanel::RateColour(float rate, int32_t supportLevel) {
    float green = 20.0f, yellow = 15.0f;
    if (supportLevel >= 90) {
        green = 60.0f;
        yellow = 50.0f;
    } else if (supportLevel >= 80) {
        green = 30.0f;
        yellow = 25.0f;
    }
    if (rate >= green) return Color(0, 255, 0, 255);
    if (rate >= yellow) return Color(255, 255, 0, 255);
    return Color(255, 0, 0, 255);
}

void CFPSPanel::Paint() {
    if (!g_pMatSystemSurface) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    const int32_t pitch = (surface ? surface->GetFontTall(m_hFont) : 0) + 2;
    const float realTime = g_pGlobals ? g_pGlobals->realtime : 0.0f;
    Counter& counter = g_Counter;
    // The surface's coloured text is placed in screen pixels; the lines sit
    // at x 2 of this panel in the top right corner.
    int32_t originX = 0, originY = 0;
    LocalToScreen(originX, originY);

    int32_t row = 0;
    const float step = realTime - counter.lastRealTime;
    const int32_t showFps = cl_showfps.GetInt();
    // A step of zero would divide by zero, and before the first paint the stored time is the -1
    // marker, so neither gives a rate. That paint writes no rate line.
    if (showFps != 0 && step > 0.0f && counter.lastRealTime != -1.0f) {
        const float rate = 1.0f / step;
        const int32_t supportLevel = g_pEngineClient ? g_pEngineClient->GetDXSupportLevel() : 0;
        const char* level = g_pEngineClient ? g_pEngineClient->GetLevelName() : "";
        if (!level) level = "";
        if (showFps == 2) {
            const int32_t whole = static_cast<int32_t>(rate);
            // A negative average marks a restart: this sample becomes the average, the lowest and
            // the highest at once, so the -1 markers never take part in the comparisons below.
            if (counter.smoothedRate < 0.0f) {
                counter.smoothedRate = rate;
                counter.lowestRate = whole;
                counter.highestRate = whole;
            } else {
                // Each new sample counts for a tenth: an average of 60 followed by a rate of 30
                // gives 54 + 3 = 57.
                counter.smoothedRate = counter.smoothedRate * 0.9f + rate * 0.1f;
            }
            // The extremes follow the raw rate cut to a whole number, not the average, so a single
            // slow frame shows up here even when the average barely moves.
            if (whole < counter.lowestRate) counter.lowestRate = whole;
            if (whole > counter.highestRate) counter.highestRate = whole;
            const Color colour = RateColour(counter.smoothedRate, supportLevel);
            g_pMatSystemSurface->DrawColoredText(m_hFont, originX + 2, originY + 2, colour.r(), colour.g(), colour.b(), 255,
                                                 "%3i fps (%3i, %3i) on %s",
                                                 static_cast<int32_t>(counter.smoothedRate), counter.lowestRate,
                                                 counter.highestRate, level);
        } else {
            // Plain mode discards the average, so a later switch to mode 2 starts afresh, extremes
            // included.
            counter.smoothedRate = -1.0f;
            const Color colour = RateColour(rate, supportLevel);
            g_pMatSystemSurface->DrawColoredText(m_hFont, originX + 2, originY + 2, colour.r(), colour.g(), colour.b(), 255,
                                                 "%3i fps on %s", static_cast<int32_t>(rate), level);
        }
        row = 1;
    }
    // Stored even when the rate is switched off, so that turning it on while the panel is already
    // painting measures from the previous paint.
    counter.lastRealTime = realTime;

    if (cl_showpos.GetInt() == 0) return;
    // Writes one line and moves row down by one. Row is captured by reference and is still 0 when
    // no rate was written, so the position lines then start at the top; with a pitch of 16, row 1
    // lies at y 18.
    auto line = [&](const char* format, float a, float b, float c) {
        g_pMatSystemSurface->DrawColoredText(m_hFont, originX + 2, originY + row * pitch + 2, 255, 255, 255, 255, format,
                                             static_cast<double>(a), static_cast<double>(b), static_cast<double>(c));
        ++row;
    };
    const Vector& origin = View_MainOrigin();
    const QAngle& angles = View_MainAngles();
    line("pos:  %.2f %.2f %.2f", origin.x, origin.y, origin.z);
    line("ang:  %.2f %.2f %.2f", angles.x, angles.y, angles.z);
    float speed = 0.0f;
    if (c_qm_player* player = c_qm_player::get_local_player()) {
        if (qm::player::animation_state* animation = player->animation()) {
            const QAngle& render = animation->RenderAngles();
            line("render ang:  %.2f %.2f %.2f", render.x, render.y, render.z);
        } else {
            // Zeros are written without an animation state, so the lines below keep their places.
            line("render ang:  %.2f %.2f %.2f", 0.0f, 0.0f, 0.0f);
        }
        const Vector& normal = player->m_wall_normal;
        line("wall normal:  %.2f %.2f %.2f", normal.x, normal.y, normal.z);
        QAngle wall;
        Vector_ToAngles(normal, wall);
        // The quarter turn takes the pitch from that of the normal to that of the surface; the sum
        // can pass the usual range, as 100 + 90 = 190 does, hence the normalising.
        wall.x = Angle_Normalize(wall.x + 90.0f);
        line("wall angle:  %.2f %.2f %.2f", wall.x, wall.y, wall.z);
        const Vector eye = player->ComputeEyeOrigin();
        line("eye origin:  %.2f %.2f %.2f", eye.x, eye.y, eye.z);
        speed = Vector_Length(player->GetWorldVelocity());
    }
    // Written with or without a local player; without one the speed stays 0.
    g_pMatSystemSurface->DrawColoredText(m_hFont, originX + 2, originY + row * pitch + 2, 255, 255, 255, 255,
                                         "vel:  %.2f",
                                         static_cast<double>(speed));
}

// ---- Interface object -------------------------------------------------------

void CFPS::Create(tessel::PanelHandle parent) { m_pPanel = new CFPSPanel(parent); }

// Does nothing when there is no panel, and clears the pointer afterwards, so repeated calls are
// harmless.
void CFPS::Destroy() {
    if (!m_pPanel) return;
    m_pPanel->ReparentToHandle(0);
    delete m_pPanel;
    m_pPanel = nullptr;
}

IFPSPanel* Get_FPSPanelInterface() { return &g_FPS; }
CFPS* Get_FPSPanel() { return &g_FPS; }
