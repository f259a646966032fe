/*
 * Turns the game event "qm_message" into sounds on the local player, and passes the "Votemap" user
 * message on to the vote dialog. FireGameEvent reads a kind and one parameter, then either plays a
 * sound directly or goes through warn, which keeps a separate quiet period for each kind of
 * warning. Init registers the listener and the hook, so nothing is heard before it has run.
 */
#include "hud/qmmessage.h"

#include <cstring>

#include "engine/gameevents.h"
#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "frame/c_team.h"
#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "game/ui/choice.h"
#include "game/ui/mode.h"
#include "hud/hudmanager.h"
#include "hud/teamwin.h"
#include "lattice/bitstream.h"
#include "trellis/trellis.h"

namespace qm::hud {

namespace {

constexpr const char* kMessageEventName = "qm_message";

// By team 2, 3 and 4.
constexpr const char* kGameStartMusic[3] = {"music/event/qm_game_start_ant.mp3",
                                            "music/event/qm_game_start_termite.mp3",
                                            "music/event/qm_game_start_wasp.mp3"};
constexpr const char* kRushMusic = "music/event/qm_game_rush.mp3";
constexpr const char* kQueenHurtSounds[3] = {"ant.queen.hurt", "termite.queen.hurt", "wasp.queen.hurt"};
constexpr const char* kStructureHurtSounds[3] = {"hud.structure.ant.hurt", "hud.structure.termite.hurt",
                                           "hud.structure.wasp.hurt"};
constexpr const char* kNpcHurtSounds[3] = {"hud.npc.ant.hurt", "hud.npc.termite.hurt", "hud.npc.wasp.hurt"};
constexpr const char* kQueenScreamSounds[3] = {"ant.queen.scream", "termite.queen.scream", "wasp.queen.scream"};

// Teams 2 to 4 map to entries 0 to 2, so team 3 gets names[1]. Any other team gives null, which
// PlayLocal ignores.
const char* ByTeam(const char* const (&names)[3], int32_t team) {
    return team >= 2 && team <= 4 ? names[team - 2] : nullptr;
}

void PlayLocal(const char* sound) {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (local && sound) local->EmitSound(sound);
}

// Declared early because Init needs its address.
void VotemapHook(CBitStreamReader& reader);

}  // namespace

QM_HUD_PANEL_MAPS_DEFINE(message, "message", tessel::Panel)

message::message() : CHudElement("message"), tessel::Panel(nullptr, "hud.message") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x10);
}

void message::Init() {
    // The flag is set only once a manager was there to register with, so a later Init can still
    // add the listener, and a repeated one does not add it twice.
    if (g_pGameEventManager && !m_listening) {
        g_pGameEventManager->AddListener(this, kMessageEventName, false);
        m_listening = true;
    }
    // One hook serves whichever element the HUD holds; a second would hand
    // every vote message over twice.
    static bool s_hooked = false;
    if (!s_hooked) {
        Get_UserMessages()->HookMessage("Votemap", &VotemapHook);
        s_hooked = true;
    }
    queen_hurt_until = structure_hurt_until = npc_hurt_until = 0.0f;
}

void message::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    SetBackgroundPainted(false);
    SetDimensions(Scale_Horizontal(640), Scale_Vertical(480));
    queen_hurt_until = structure_hurt_until = npc_hurt_until = 0.0f;
}

// The guard comes by reference, so queen, structure and NPC warnings are timed apart. A warning at
// time 100 sets its guard to 130; a hit at exactly 130 is still quiet, a later one sounds. A hit
// on another team returns before the guard is touched, so it cannot silence the local team's own
// warning.
void message::warn(float& guard, int32_t local_team, int32_t hurt_team, const char* const (&sounds)[3]) {
    const float now = engineglobals::Now();
    if (!(now > guard) || hurt_team != local_team) return;
    PlayLocal(ByTeam(sounds, local_team));
    guard = now + kGuardSeconds;
}

void message::FireGameEvent(IGameEvent* event) {
    if (!event || !event->GetName() || std::strcmp(event->GetName(), kMessageEventName) != 0) return;
    const int32_t kind = event->GetInt("message", 0);
    const int32_t param = event->GetInt("param1", 0);
    C_Team* team = Team_GetLocalPlayerTeam();
    const int32_t ownTeam = team ? team->GetTeamNumber() : 0;
    // A spectator or an unassigned player hears the music of a team drawn
    // at random; the draw is made only for the music that needs it.
    auto musicTeam = [ownTeam] { return ownTeam < 2 ? RandomInt(2, 4) : ownTeam; };

    switch (kind) {
        case kGameStart:
            if (team) PlayLocal(ByTeam(kGameStartMusic, musicTeam()));
            break;
        case kWinning:
            if (team) {
                // The number just gates the sound, as kWinningMusic is the same for all teams. A
                // drawn team always passes the check.
                const int32_t winner = musicTeam();
                if (winner >= 2 && winner <= 4) PlayLocal(kWinningMusic);
            }
            break;
        case kRush:
            // Needs no team, so it plays even when the local player has no team object.
            PlayLocal(kRushMusic);
            break;
        case kQueenHurt:
            // For the three hurt kinds param is the team that was hurt, and warn compares it with
            // the local team.
            if (team) warn(queen_hurt_until, ownTeam, param, kQueenHurtSounds);
            break;
        case kStructureHurt:
            if (team) warn(structure_hurt_until, ownTeam, param, kStructureHurtSounds);
            break;
        case kNpcHurt:
            if (team) warn(npc_hurt_until, ownTeam, param, kNpcHurtSounds);
            break;
        case kQueenScream:
            // Here param picks the sound and is not compared with the local team, so a queen of
            // any team is heard. No guard applies, and each event plays.
            if (team) PlayLocal(ByTeam(kQueenScreamSounds, param));
            break;
        default:
            break;
    }
}

namespace {

void VotemapHook(CBitStreamReader& reader) {
    // The hook is a free function and is not tied to an element's lifetime, so it looks the
    // element up for each message and drops the message if there is none.
    if (!g_HudManager.FindHudElement("message")) return;
    // No vote dialog (no viewport yet, or it is gone): the message is dropped.
    if (qm::dialog::votemap* vote = qm::common::singleton<qm::dialog::votemap>::get()) vote->message(reader);
}

}  // namespace

}  // namespace qm::hud
