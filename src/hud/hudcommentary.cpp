/*
 * Shows a playing commentary node as a progress bar with speakers, count and icon, and ends the
 * node when its time is up. StartCommentary stores the node handle and the time span, prepares the
 * texts and decides whether the bar is painted. From then on Paint drives the state: it measures
 * progress, notices a vanished node or a finished track and starts the hide animation. That work
 * comes before the test for painting, so a commentary left to the caption box still finishes.
 * WantsToDraw asks for painting while a node or some opacity remains.
 */
#include "hud/hudcommentary.h"

#include <algorithm>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "engine/tesselsurface.h"
#include "entities/c_baseentity.h"
#include "frame/engineinterfaces.h"
#include "hud/closecaption.h"
#include "hud/hudframelink.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/engineconvar.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "tessel/animationcontroller.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"


namespace {

// The bar, texts and icon colour; alpha follows the panel.
constexpr uint8_t kPaintRed = 255, kPaintGreen = 170, kPaintBlue = 0;
constexpr const char* kIconGroup = "TESSEL textures";

}  // namespace

QM_HUD_PANEL_MAPS_DEFINE(CHudCommentary, "CHudCommentary", tessel::Panel)

CHudCommentary::CHudCommentary() : CHudElement("CHudCommentary"), tessel::Panel(nullptr, "HudCommentary") {
    GetMessageMap();
    // A static initialiser runs for the first instance only, so the variables are registered once
    // however many panels are built. Each entry gives the script key, the member's name, the type
    // and the default as text.
    static const bool s_variables = [this] {
        tessel::AnimationVarMap* map = GetAnimationMap();
        using C = CHudCommentary;
        tessel::AddAnimationVar<&C::m_iBarX>(map, "bar_xpos", "m_iBarX", "proportional_int", "8");
        tessel::AddAnimationVar<&C::m_iBarY>(map, "bar_ypos", "m_iBarY", "proportional_int", "8");
        tessel::AddAnimationVar<&C::m_iBarTall>(map, "bar_height", "m_iBarTall", "proportional_int", "16");
        tessel::AddAnimationVar<&C::m_iBarWide>(map, "bar_width", "m_iBarWide", "proportional_int", "16");
        tessel::AddAnimationVar<&C::m_iSpeakersX>(map, "speaker_xpos", "m_iSpeakersX", "proportional_int", "8");
        tessel::AddAnimationVar<&C::m_iSpeakersY>(map, "speaker_ypos", "m_iSpeakersY", "proportional_int", "8");
        tessel::AddAnimationVar<&C::m_iCountXFR>(map, "count_xpos_from_right", "m_iCountXFR", "proportional_int",
                                                 "8");
        tessel::AddAnimationVar<&C::m_iCountY>(map, "count_ypos", "m_iCountY", "proportional_int", "8");
        tessel::AddAnimationVar<&C::m_iIconX>(map, "icon_xpos", "m_iIconX", "proportional_int", "8");
        tessel::AddAnimationVar<&C::m_iIconY>(map, "icon_ypos", "m_iIconY", "proportional_int", "8");
        tessel::AddAnimationVar<&C::m_iIconWide>(map, "icon_width", "m_iIconWide", "proportional_int", "8");
        tessel::AddAnimationVar<&C::m_iIconTall>(map, "icon_height", "m_iIconTall", "proportional_int", "8");
        tessel::AddAnimationVar<&C::m_nIconTextureId>(map, "icon_texture", "m_nIconTextureId", "textureid",
                                                      "tessel/hud/icon_commentary");
        tessel::AddAnimationVar<&C::m_bUseScriptBGColor>(map, "use_script_bgcolor", "m_bUseScriptBGColor", "bool",
                                                         "0");
        tessel::AddAnimationVar<&C::m_BackgroundColor>(map, "BackgroundColor", "m_BackgroundColor", "Color",
                                                       "0 0 0 0");
        tessel::AddAnimationVar<&C::m_BGOverrideColor>(map, "BackgroundColor", "m_BGOverrideColor", "Color",
                                                       "Panel.BgColor");
        return true;
    }();
    (void)s_variables;
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x10);
    SetBorderPainted(false);
}

CHudCommentary::~CHudCommentary() {
    // Gives back the reference Init took.
    if (m_pIconMaterial) m_pIconMaterial->DecrementReferenceCount();
    m_pIconMaterial = nullptr;
}

C_BaseEntity* CHudCommentary::GetActiveNode() const { return dynamic_cast<C_BaseEntity*>(m_hActiveNode.Get()); }

void CHudCommentary::Init() {
    // A repeated Init must not take another reference, as the destructor gives back just one.
    if (!materials || m_pIconMaterial) return;
    if (IMaterial* icon = materials->FindMaterial(kIconMaterial, kIconGroup, true)) {
        m_pIconMaterial = icon;
        icon->IncrementReferenceCount();
    }
}

void CHudCommentary::InitForVideoMode() {
    // Clears the opacity and the node together, the two things that make WantsToDraw answer true.
    SetOpacity(0);
    StopCommentary();
}

// Opacity counts as well as the node: once the node is gone, Paint must still run to start the
// hide and draw the fade.
bool CHudCommentary::WantsToDraw() { return GetActiveNode() != nullptr || GetOpacity() > 0; }

void CHudCommentary::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    // Set after the base call, so the override is the last background colour applied here.
    if (m_bUseScriptBGColor) SetBackgroundColor(m_BGOverrideColor);
}

void CHudCommentary::StartCommentary(C_BaseEntity* node, const char* speakers, int32_t nodeNumber,
                                     int32_t nodeCount, float startTime, float endTime) {
    // Refused before anything is stored, so a commentary already playing carries on untouched.
    if (endTime - startTime <= 0.0f) return;
    m_hActiveNode.Set(node);
    m_flStartTime = startTime;
    m_flEndTime = endTime;
    // Re-arms the one-time hide in Paint for the new node.
    m_bHiding = 0;
    m_szSpeakers[0] = 0;
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    // The size is in bytes, 512 for the 256 characters. The text was emptied first, so without a
    // localize service the last node's names do not linger.
    if (localize) localize->ConvertNarrowToWide(speakers ? speakers : "", m_szSpeakers, static_cast<int32_t>(sizeof m_szSpeakers));

    // The HUD shows the commentary only when the caption box will not: with
    // captions off in an English game.
    if (ConVar* captions = EngineConVar_Find("closecaption")) {
        // A missing "english" variable counts as not English, which leaves the commentary to the
        // caption box.
        ConVar* english = EngineConVar_Find("english");
        m_bShouldPaint = captions->GetInt() == 0 && english && english->GetInt() != 0 ? 1 : 0;
    } else {
        m_bShouldPaint = 1;
    }
    SetBackgroundPainted(m_bShouldPaint != 0);

    char count[kCountChars * 2];
    V_FormatN(count, sizeof count, "%d \\ %d", nodeNumber, nodeCount);
    m_szCount[0] = 0;
    if (localize) localize->ConvertNarrowToWide(count, m_szCount, static_cast<int32_t>(sizeof m_szCount));

    // At time 100, a start of 99.5 animates in, while a start of 60 is a resumed commentary and is
    // opaque at once.
    if (engineglobals::Now() - startTime <= kFreshStartSeconds)
        StartHudEvent("ShowCommentary");
    else
        SetOpacity(255);
}

void CHudCommentary::Paint() {
    // The part of the track already played, held between 0 and 1: a track from 10 to 30 seconds
    // stands at 0.25 when the time is 15. An empty span counts as finished, which also avoids
    // dividing by zero.
    const float span = m_flEndTime - m_flStartTime;
    const float progress =
        span > 0.0f ? std::clamp((engineglobals::Now() - m_flStartTime) / span, 0.0f, 1.0f) : 1.0f;

    if (!GetActiveNode()) {
        // The node went away before its track ended. Paint comes here every frame until the fade
        // is over, so the flag lets the hide and the caption reset run once.
        if (!m_bHiding) {
            m_bHiding = 1;
            StartHudEvent("HideCommentary");
            if (auto* captions = dynamic_cast<CHudCloseCaption*>(g_HudManager.FindHudElement("CHudCloseCaption")))
                captions->Reset();
        }
    } else if (progress >= 1.0f) {
        // Dropping the node sends the next Paint down the other branch, so the finish command goes
        // out once for a track.
        StopCommentary();
        StartHudEvent("HideCommentary");
        if (g_pEngineClient) g_pEngineClient->ServerCmd(kFinishCommand, true);
    }

    if (!m_bShouldPaint) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    const Color colour(kPaintRed, kPaintGreen, kPaintBlue, static_cast<uint8_t>(GetOpacity()));
    surface->DrawSetColor(colour);
    surface->DrawOutlinedRect(m_iBarX, m_iBarY, m_iBarX + m_iBarWide, m_iBarY + m_iBarTall);
    // The fill sits two pixels inside the outline: with a bar 200 wide and progress 0.25 it runs
    // from 2 to 48 pixels right of the bar's left edge.
    surface->DrawFilledRect(m_iBarX + 2, m_iBarY + 2,
                            m_iBarX + static_cast<int32_t>(static_cast<float>(m_iBarWide) * progress) - 2,
                            m_iBarY + m_iBarTall - 2);

    HFont font = 0;
    if (tessel::ISchemeService* schemes = tessel::GetSchemeService())
        if (tessel::IScheme* scheme = schemes->GetIScheme(schemes->GetScheme("ClientScheme")))
            font = scheme->GetFont("Default", false);
    surface->DrawSetTextFont(font);
    surface->DrawSetTextColor(colour);
    surface->DrawSetTextPos(m_iSpeakersX, m_iSpeakersY);
    surface->DrawPrintText(m_szSpeakers, V_WideLength(m_szSpeakers), 0);

    // The count is aligned to the right, so its width is summed first: in a panel 400 wide, with 8
    // kept free and a text of 30, it starts at 362.
    int32_t countWide = 0;
    for (const char16_t* c = m_szCount; *c; ++c) countWide += surface->GetCharacterWidth(font, *c);
    surface->DrawSetTextPos(GetWidth() - m_iCountXFR - countWide, m_iCountY);
    surface->DrawPrintText(m_szCount, V_WideLength(m_szCount), 0);

    // The width and height are the far corner, not a size.
    surface->DrawSetTexture(m_nIconTextureId);
    surface->DrawTexturedRect(m_iIconX, m_iIconY, m_iIconWide, m_iIconTall);
}
