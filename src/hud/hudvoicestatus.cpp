/*
 * Shows who is speaking: one panel draws an icon while the local player talks, the other a stack
 * of bars with icon and name for the talkers. Both read the shared voice status and borrow their
 * icons from the HUD manager in InitForVideoMode, which has to run before Paint can show anything.
 * For the stack, OnThink keeps the list of talking player indexes up to date, and Paint walks that
 * list, asking BuildLabel for each text and cutting it to the bar's width.
 */
#include "hud/hudvoicestatus.h"

#include "engine/globals.h"
#include "engine/icvar.h"
#include "engine/tesselsurface.h"
#include "entities/c_baseplayer.h"
#include "entities/gameresources.h"
#include "frame/engineinterfaces.h"
#include "frame/sharedutil.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "hud/voicestatus.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

namespace {

// The bar of a player without a player resource to give a team colour.
const Color kNoTeamColour(255, 255, 255, 255);

// A token's text with "%s1" and "%s2" replaced by the two arguments, cut to
// the buffer; the texts are drawn as given, never used as a format.
void FormatTwo(const char16_t* format, const char16_t* first, const char16_t* second, char16_t* out,
               int32_t chars) {
    // n counts the characters written and stops at chars - 1, which keeps one place for the
    // terminator. The buffer must therefore hold at least one character.
    int32_t n = 0;
    auto put = [&](char16_t c) {
        if (n < chars - 1) out[n++] = c;
    };
    for (const char16_t* f = format; *f; ++f) {
        // The tests run left to right, so a "%" at the very end meets the terminator and reads no
        // further. Inserted arguments are not scanned again: a player name containing "%s2"
        // appears as typed.
        if (f[0] == u'%' && f[1] == u's' && (f[2] == u'1' || f[2] == u'2')) {
            for (const char16_t* a = f[2] == u'1' ? first : second; *a; ++a) put(*a);
            // Two here and one from the loop step over the three characters of the marker.
            f += 2;
            continue;
        }
        put(*f);
    }
    out[n] = 0;
}

}  // namespace

// ---- The local player's icon ------------------------------------------------------

QM_HUD_PANEL_MAPS_DEFINE(CHudVoiceSelfStatus, "CHudVoiceSelfStatus", tessel::Panel)

CHudVoiceSelfStatus::CHudVoiceSelfStatus()
    : CHudElement("CHudVoiceSelfStatus"), tessel::Panel(nullptr, "HudVoiceSelfStatus") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
}

// Fetching the icon here keeps the search by name out of Paint.
void CHudVoiceSelfStatus::InitForVideoMode() { m_pVoiceIcon = g_HudManager.GetIcon("voice_self"); }

bool CHudVoiceSelfStatus::WantsToDraw() {
    CVoiceStatus* voice = Get_VoiceStatus();
    return voice && voice->IsLocalPlayerTalking();
}

void CHudVoiceSelfStatus::Paint() {
    if (!m_pVoiceIcon) return;
    // A texture icon is stretched over the whole panel, whatever the size of its cut-out.
    m_pVoiceIcon->Draw(0, 0, GetWidth(), GetHeight(), m_clrIcon);
}

// ---- The talkers ------------------------------------------------------------------

QM_HUD_PANEL_MAPS_DEFINE(CHudVoiceStatus, "CHudVoiceStatus", tessel::Panel)

CHudVoiceStatus::CHudVoiceStatus() : CHudElement("CHudVoiceStatus"), tessel::Panel(nullptr, "HudVoiceStatus") {
    GetMessageMap();
    // The initialiser of a function's static runs once, so the variables are added for the first
    // instance and not again for later ones. The last text of each call is the default, in the
    // form a script would give it.
    static const bool s_variables = [this] {
        tessel::AnimationVarMap* map = GetAnimationMap();
        tessel::AddAnimationVar<&CHudVoiceStatus::m_NameFont>(map, "Default", "m_NameFont", "tessel::HFont",
                                                               "Default");
        tessel::AddAnimationVar<&CHudVoiceStatus::item_tall>(map, "item_tall", "item_tall", "proportional_float",
                                                              "32");
        tessel::AddAnimationVar<&CHudVoiceStatus::item_wide>(map, "item_wide", "item_wide", "proportional_float",
                                                              "100");
        tessel::AddAnimationVar<&CHudVoiceStatus::item_spacing>(map, "item_spacing", "item_spacing",
                                                                 "proportional_float", "2");
        tessel::AddAnimationVar<&CHudVoiceStatus::icon_ypos>(map, "icon_ypos", "icon_ypos", "proportional_float",
                                                              "0");
        tessel::AddAnimationVar<&CHudVoiceStatus::icon_xpos>(map, "icon_xpos", "icon_xpos", "proportional_float",
                                                              "0");
        tessel::AddAnimationVar<&CHudVoiceStatus::icon_tall>(map, "icon_tall", "icon_tall", "proportional_float",
                                                              "32");
        tessel::AddAnimationVar<&CHudVoiceStatus::icon_wide>(map, "icon_wide", "icon_wide", "proportional_float",
                                                              "32");
        tessel::AddAnimationVar<&CHudVoiceStatus::text_ypos>(map, "text_ypos", "text_ypos", "proportional_float",
                                                              "4");
        tessel::AddAnimationVar<&CHudVoiceStatus::text_xpos>(map, "text_xpos", "text_xpos", "proportional_float",
                                                              "32");
        return true;
    }();
    (void)s_variables;
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
    // The talker list follows the voice status every frame.
    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->AddTickSignal(GetHandle(), 0);
}

void CHudVoiceStatus::Init() { m_SpeakingList.RemoveAll(); }

void CHudVoiceStatus::InitForVideoMode() { m_pVoiceIcon = g_HudManager.GetIcon("voice_player"); }

// Compares each player index from 1 to maxClients with the list and changes it only where the two
// disagree, so somebody who keeps talking is not added twice. Without a voice status these players
// count as silent and drop out; without the globals the loop does not run and the list stays as it
// is.
void CHudVoiceStatus::OnThink() {
    CVoiceStatus* voice = Get_VoiceStatus();
    const int32_t maxClients = g_pGlobals ? g_pGlobals->maxClients : 0;
    for (int32_t index = 1; index <= maxClients; ++index) {
        const bool talking = voice && voice->IsPlayerTalking(index);
        const int32_t at = m_SpeakingList.FindIndexOf(index);
        if (talking && at < 0)
            m_SpeakingList.Append(index);
        else if (!talking && at >= 0)
            m_SpeakingList.RemoveAt(at);
    }
}

// Gives the player's name, or name and place when sv_alltalk exists and is 0. The place needs a
// known player, a place name with a localised text and the format text; if one of them is missing,
// the plain name is used. The label is emptied first, so without the localiser it is still a valid
// empty string.
void CHudVoiceStatus::BuildLabel(int32_t entityIndex, char16_t* label, int32_t chars) {
    label[0] = 0;
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    if (!localize) return;
    IGameResources* resources = CurrentGameResources();
    const char* name = resources ? resources->PlayerNameOf(entityIndex) : "unknown";
    char16_t wideName[kLabelChars];
    // The size is given in bytes, not in characters.
    localize->ConvertNarrowToWide(name, wideName, static_cast<int32_t>(sizeof wideName));

    // The variable is searched for until it is found and then kept, since this runs for each
    // talker in each paint.
    if (!m_pAllTalk && g_pCVar) m_pAllTalk = g_pCVar->FindVar("sv_alltalk");
    if (m_pAllTalk && m_pAllTalk->GetInt() == 0) {
        C_BasePlayer* player = Player_FromIndex(entityIndex);
        const char16_t* place = player && player->m_szLastPlaceName[0] ? localize->Find(player->m_szLastPlaceName)
                                                                       : nullptr;
        const char16_t* format = localize->Find("#Voice_UseLocation");
        if (place && place[0] && format) {
            FormatTwo(format, wideName, place, label, chars);
            return;
        }
    }
    int32_t n = 0;
    for (; n < chars - 1 && wideName[n]; ++n) label[n] = wideName[n];
    label[n] = 0;
}

void CHudVoiceStatus::Paint() {
    if (!m_pVoiceIcon) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    // The first talker gets the bottom bar and later ones stack upwards. With a panel 200 tall,
    // item_tall 32 and item_spacing 2, the tops are at 168, 134 and 100.
    float y = static_cast<float>(static_cast<int32_t>(static_cast<float>(GetHeight()) - item_tall));
    int32_t fontTall = 0;
    if (m_SpeakingList.Count() > 0) {
        surface->DrawSetTextFont(m_NameFont);
        surface->DrawSetTextColor(Color(255, 255, 255, 255));
        fontTall = surface->GetFontTall(m_NameFont);
    }
    IGameResources* resources = CurrentGameResources();
    for (int32_t i = 0; i < m_SpeakingList.Count(); ++i) {
        const int32_t index = m_SpeakingList[i];
        Color colour = resources ? resources->TeamColorOf(resources->PlayerTeamOf(index)) : kNoTeamColour;
        // The bar's alpha is fixed here, replacing whatever alpha the team colour carries.
        colour[3] = kBarAlpha;

        char16_t label[kLabelChars];
        BuildLabel(index, label, kLabelChars);

        const int32_t top = static_cast<int32_t>(y);
        // The colour is set again for each bar because drawing the icon changes the surface's
        // colour.
        surface->DrawSetColor(colour);
        surface->DrawFilledRect(0, top, static_cast<int32_t>(item_wide), static_cast<int32_t>(y + item_tall));
        m_pVoiceIcon->Draw(static_cast<int32_t>(icon_xpos), static_cast<int32_t>(y + icon_ypos),
                           static_cast<int32_t>(icon_wide), static_cast<int32_t>(icon_tall), m_clrIcon);

        // Centres the line of text in the bar: with item_tall 32 and a font 12 tall, the text
        // starts 16 - 6 = 10 pixels below the bar's top.
        surface->DrawSetTextPos(static_cast<int32_t>(text_xpos),
                                static_cast<int32_t>(item_tall * 0.5f + y - static_cast<float>(fontTall / 2)));
        // Fit: cut to two characters fewer than the first that overflows,
        // and mark it; a cut that would leave under two characters is not
        // worth making.
        const float room = item_wide - text_xpos;
        int32_t width = 0;
        const int32_t length = V_WideLength(label);
        for (int32_t c = 0; c < length; ++c) {
            width += surface->GetCharacterWidth(m_NameFont, label[c]);
            if (static_cast<float>(width) > room) {
                // Here c is the first character that does not fit. With 68 pixels of room and
                // characters 10 wide, the width reaches 70 at c = 6: characters 4 and 5 become
                // dots and the text ends at 6, leaving four characters and the mark.
                if (c > 3) {
                    label[c - 2] = u'.';
                    label[c - 1] = u'.';
                    label[c] = 0;
                }
                break;
            }
        }
        // The length is measured again because the cut may have shortened the label.
        surface->DrawPrintText(label, V_WideLength(label), 0);
        // Truncating at each step keeps the bars on whole pixels when the scaled sizes have
        // fractions.
        y = static_cast<float>(static_cast<int32_t>(y - (item_spacing + item_tall)));
    }
}
