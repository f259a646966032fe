/*
 * Makes a player that is the local player from construction until destruction or until another
 * takes its place, and writes a layout text with one block per HUD panel.
 */
#include "host/hudplayer.h"

#include <string>

namespace host {

HudPlayer::HudPlayer() {
    m_iHealth = 100;
    m_Local.m_bWearingSuit = true;
    SetLocalPlayer(this);
}

HudPlayer::~HudPlayer() {
    // A player made later may have taken over; destroying this one must not clear that
    // registration.
    if (LocalPlayer() == this) SetLocalPlayer(nullptr);
}

namespace {
constexpr const char* kHudPanels[] = {
    "HudTrain",       "hud.team_win",    "hud.queen",          "hud.message",        "HudHealth",
    "HudDeathNotice", "HudChat",         "HudCommentary",      "HudWeaponSelection", "HudGameMessage",
    "HudMessage",     "HudMenu",         "HudVoiceStatus",     "HudVoiceSelfStatus", "HudPredictionDump",
    "HudCrosshair",   "HudCloseCaption", "HudAnimationInfo",   "HudHistoryResource",
};
}  // namespace

const char* HudLayoutText(const char* leftOut) {
    // Static so that the returned pointer outlives the call. The next call rewrites it, so copy
    // the text to keep two layouts.
    static std::string text;
    text = "\"scripts/HudLayout.res\"\n{\n";
    for (const char* panel : kHudPanels) {
        // Compares characters, not pointers; a name not in the list leaves nothing out.
        if (leftOut && std::string(leftOut) == panel) continue;
        text += std::string("\t\"") + panel + "\"\n\t{\n\t\t\"fieldName\" \"" + panel +
                "\"\n\t\t\"xpos\" \"0\"\n\t\t\"ypos\" \"0\"\n\t}\n";
    }
    text += "}\n";
    return text.c_str();
}

}  // namespace host
