// The voice status object, its console variables, the two voice messages
// and the mute exports' way in. Everything runs on the main thread.
#include "hud/voicestatus.h"

#include <cmath>
#include <cstdio>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "engine/materialsystem.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gameclientexports.h"
#include "frame/levelstate.h"
#include "frame/usermessages.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "render/meshwriter.h"
#include "render/viewvectors.h"

// Its value, reduced to 0 or 1, is what UpdateServerState reports to the server.
ConVar voice_modenable("voice_modenable", "1", 128, "Enable/disable voice in this mod.");
ConVar voice_clientdebug("voice_clientdebug", "0", 0);

namespace {

constexpr const char* kHeadIconMaterial = "voice/icntlk_pl";
constexpr const char* kHeadIconGroup = "TESSEL textures";
// Seconds between unforced server-state sends.
constexpr float kServerUpdateInterval = 1.0f;
// The "vban" command's text room; three words in hexadecimal need far less.
constexpr int32_t kBanCommandChars = 2048;
// The icon hangs this far over the player's centre and is this wide either
// side of it, in world units.
constexpr float kIconHeight = 35.0f;
constexpr float kIconHalfSize = 8.0f;
// A view this close to rolled onto its side has no upright right vector.
constexpr float kMaxRightRise = 0.95f;

// Kept apart from the active pointer below: an instance exists from its creation, but messages and
// exports reach it only once Init has run.
CVoiceStatus* g_pVoiceStatus = nullptr;  // owned: made by VoiceStatus_Create
CVoiceStatus* g_pActiveVoiceStatus = nullptr;  // the one Init ran on; borrowed

bool Debugging() { return voice_clientdebug.GetInt() != 0; }

// Guards both loading and saving of the ban list. An empty directory name counts as unknown.
bool GameDirectoryKnown() {
    const char* dir = g_pEngineClient ? g_pEngineClient->GetGameDirectory() : nullptr;
    return dir && dir[0];
}

// Slots count from 1, so entity 0 is not a player.
bool IsPlayerIndex(int32_t entityIndex) { return entityIndex >= 1 && entityIndex <= CVoiceStatus::kMaxPlayers; }

bool MaskBit(const uint32_t (&mask)[CVoiceStatus::kMaskWords], int32_t entityIndex) {
    if (!IsPlayerIndex(entityIndex)) return false;
    // Slot 1 is bit 0 of word 0; slot 34 gives bit 33, which is bit 1 of word 1.
    const int32_t bit = entityIndex - 1;
    return (mask[bit / 32] >> (bit % 32)) & 1u;
}

// The player's unique id as the engine has it; false when it has no
// information for that slot.
bool PlayerId(int32_t entityIndex, uint8_t (&id)[CVoiceBanList::kIdBytes]) {
    PlayerInfo info;
    if (!g_pEngineClient || !g_pEngineClient->GetPlayerInfo(entityIndex, &info)) return false;
    // The loop below copies exactly kIdBytes, so the engine's field must be that long.
    static_assert(sizeof(info.uniqueId) == CVoiceBanList::kIdBytes);
    for (int32_t i = 0; i < CVoiceBanList::kIdBytes; ++i) id[i] = info.uniqueId[i];
    return true;
}

void VoiceMaskHook(CBitStreamReader& reader) {
    if (g_pActiveVoiceStatus) g_pActiveVoiceStatus->HandleVoiceMaskMsg(reader);
}

void RequestStateHook(CBitStreamReader& reader) {
    if (g_pActiveVoiceStatus) g_pActiveVoiceStatus->HandleReqStateMsg(reader);
}

// Answers false while no instance is active, so the export may be called before Init.
bool ExportGetBlocked(int32_t entityIndex) {
    return g_pActiveVoiceStatus && g_pActiveVoiceStatus->GetPlayerBlockedState(entityIndex);
}

void ExportSetBlocked(int32_t entityIndex, bool blocked) {
    if (g_pActiveVoiceStatus) g_pActiveVoiceStatus->SetPlayerBlockedState(entityIndex, blocked);
}

}  // namespace

CVoiceStatus::CVoiceStatus() = default;

CVoiceStatus::~CVoiceStatus() {
    if (m_pHeadLabelMaterial) {
        m_pHeadLabelMaterial->DecrementReferenceCount();
        m_pHeadLabelMaterial = nullptr;
    }
    // Only the active instance withdraws the exports; deleting another one must not cut off the
    // one in use.
    if (g_pActiveVoiceStatus == this) {
        g_pActiveVoiceStatus = nullptr;
        GameClientExports_SetVoiceBanAccess(VoiceBanAccess{});
    }
    // Saving a list that was never loaded would overwrite the player's file with an empty one,
    // hence the flag. It must also come before Clear.
    if (GameDirectoryKnown() && m_bBanListLoaded) m_BanList.Save();
    m_BanList.Clear();
}

// Loads the bans, becomes the instance that hooks and exports reach, takes the icon material and
// hooks the messages. The answer is 1 even when the icon or the ban file could not be had.
int32_t CVoiceStatus::Init(IVoiceStatusHelper* helper, uint32_t parentPanel) {
    if (GameDirectoryKnown()) {
        m_BanList.Load();
        m_bBanListLoaded = 1;
    }
    g_pActiveVoiceStatus = this;
    VoiceBanAccess access;
    access.m_pfnGetPlayerBlockedState = &ExportGetBlocked;
    access.m_pfnSetPlayerBlockedState = &ExportSetBlocked;
    GameClientExports_SetVoiceBanAccess(access);

    // The test for a held material keeps a second Init from taking another reference, since the
    // destructor gives back just one.
    if (materials && !m_pHeadLabelMaterial) {
        IMaterial* icon = materials->FindMaterial(kHeadIconMaterial, kHeadIconGroup, true);
        // A missing icon leaves the pointer null, and DrawSpeakerIcons then draws nothing.
        if (icon && !icon->IsErrorMaterial()) {
            m_pHeadLabelMaterial = icon;
            icon->IncrementReferenceCount();
        }
    }
    m_bInSquelchMode = 0;
    m_pHelper = helper;
    m_ParentPanel = parentPanel;
    // The hooks reach whichever instance is active, so one pair serves every
    // instance; a second pair would answer each message twice.
    static bool s_bHooked = false;
    if (!s_bHooked) {
        Get_UserMessages()->HookMessage("VoiceMask", &VoiceMaskHook);
        Get_UserMessages()->HookMessage("RequestState", &RequestStateHook);
        s_bHooked = true;
    }
    return 1;
}

void CVoiceStatus::Frame() {
    // While no level is up, UpdateServerState returns without moving the time on, so once the
    // interval has passed this tries again each frame until the level is ready.
    if (engineglobals::Now() - m_flLastServerUpdate > kServerUpdateInterval) UpdateServerState(false);
}

void CVoiceStatus::UpdateSpeakerStatus(int32_t entityIndex, bool talking) {
    // Without a parent panel from Init, talking changes are ignored altogether.
    if (!m_ParentPanel) return;
    if (Debugging()) Msg("CVoiceStatus::UpdateSpeakerStatus: ent %d talking = %d\n", entityIndex, talking ? 1 : 0);
    if (IsPlayerIndex(entityIndex)) {
        const int32_t bit = entityIndex - 1;
        if (talking)
            m_TalkingPlayers[bit / 32] |= 1u << (bit % 32);
        else
            m_TalkingPlayers[bit / 32] &= ~(1u << (bit % 32));
    } else if (entityIndex == kLoopback) {
        m_bLoopbackTalking = talking ? 1 : 0;
    } else if (entityIndex == kLocalPlayer) {
        m_bLocalPlayerTalking = talking ? 1 : 0;
        // Starting to talk switches the player's own voice setting back on; a later
        // UpdateServerState passes that on to the server.
        if (talking && g_pEngineClient) g_pEngineClient->ClientCmd("voice_modenable 1");
    }
}

// Tells the server two things, each only when it differs from what the server is known to hold or
// when forced: whether voice is enabled, and which present players are muted here. The mutes are
// stored by unique id, so the slot masks are rebuilt from the ban list on every call.
void CVoiceStatus::UpdateServerState(bool force) {
    if (!g_bLevelInitialized) {
        if (Debugging()) Msg("CVoiceStatus::UpdateServerState: g_bLevelInitialized\n");
        return;
    }

    const int32_t enable = voice_modenable.GetInt() != 0 ? 1 : 0;
    // The remembered value is also overwritten by the VoiceMask message, so a server that reports
    // another state is told again.
    if (force || enable != m_nServerModEnable) {
        m_nServerModEnable = enable;
        char command[32];
        std::snprintf(command, sizeof(command), "VModEnable %d", enable);
        if (g_pEngineClient) g_pEngineClient->ServerCmd(command, true);
        if (Debugging()) Msg("CVoiceStatus::UpdateServerState: Sending '%s'\n", command);
    }

    char command[kBanCommandChars] = "vban";
    // The length of "vban", where the first word is appended.
    int32_t length = 4;
    bool changed = false;
    for (int32_t group = 0; group < kMaskWords; ++group) {
        uint32_t banWord = 0;
        uint32_t serverWord = 0;
        for (int32_t bit = 0; bit < 32; ++bit) {
            // Bit 3 of group 1 is player 1 * 32 + 3 + 1 = 36.
            const int32_t player = group * 32 + bit + 1;
            if (player > kMaxPlayers) break;
            uint8_t id[CVoiceBanList::kIdBytes];
            // A slot without player information is left out of both words, so a bit the server
            // still holds for it does not count as a change.
            if (!PlayerId(player, id)) continue;
            if (m_BanList.IsBanned(id)) banWord |= 1u << bit;
            serverWord |= m_ServerBannedPlayers[group] & (1u << bit);
        }
        if (banWord != serverWord) changed = true;
        // Every group is written, changed or not, because the words are told apart by their place
        // alone. With players 1 and 3 muted the first word has bits 0 and 2 set and is sent as "
        // 5".
        length += std::snprintf(command + length, sizeof(command) - static_cast<size_t>(length), " %x", banWord);
    }

    // The server's words are not updated here; only a VoiceMask message does that. Until one
    // arrives that agrees, each later update finds the same difference and sends the command
    // again.
    if (changed || force) {
        if (Debugging()) Msg("CVoiceStatus::UpdateServerState: Sending '%s'\n", command);
        if (g_pEngineClient) g_pEngineClient->ServerCmd(command, false);
    } else if (Debugging()) {
        Msg("CVoiceStatus::UpdateServerState: no change\n");
    }
    // Set even when nothing was sent, so Frame waits a full interval before comparing again.
    m_flLastServerUpdate = engineglobals::Now();
}

// The message holds, for each word, the audible mask and then the banned mask, followed by one
// byte for the enable state. It is read into locals first, so a refused message leaves the members
// as they were.
void CVoiceStatus::HandleVoiceMaskMsg(CBitStreamReader& reader) {
    uint32_t audible[kMaskWords];
    uint32_t banned[kMaskWords];
    for (int32_t word = 0; word < kMaskWords; ++word) {
        audible[word] = reader.ReadUnsigned(32);
        banned[word] = reader.ReadUnsigned(32);
    }
    const uint32_t enable = reader.ReadByte();
    // A cut message would leave zeros for the words it lacks: every player
    // would turn silent and unmutable. It is refused whole.
    if (reader.overflowed) {
        DevMsg("CVoiceStatus::HandleVoiceMaskMsg: short message ignored\n");
        return;
    }
    for (int32_t word = 0; word < kMaskWords; ++word) {
        m_AudiblePlayers[word] = audible[word];
        m_ServerBannedPlayers[word] = banned[word];
    }
    m_nServerModEnable = static_cast<int32_t>(enable);
    if (!Debugging()) return;
    Msg("CVoiceStatus::HandleVoiceMaskMsg\n");
    for (int32_t word = 0; word < kMaskWords; ++word) {
        // The texts print the words as the unsigned long of the format.
        Msg("    - m_AudiblePlayers[%d] = %lu\n", word, static_cast<unsigned long>(m_AudiblePlayers[word]));
        Msg("    - m_ServerBannedPlayers[%d] = %lu\n", word,
            static_cast<unsigned long>(m_ServerBannedPlayers[word]));
    }
}

void CVoiceStatus::HandleReqStateMsg(CBitStreamReader&) {
    if (Debugging()) Msg("CVoiceStatus::HandleReqStateMsg\n");
    // The request's content is not read. Forcing sends both commands even if nothing changed,
    // though still not before the level is initialised.
    UpdateServerState(true);
}

bool CVoiceStatus::IsPlayerTalking(int32_t entityIndex) const { return MaskBit(m_TalkingPlayers, entityIndex); }

bool CVoiceStatus::IsPlayerAudible(int32_t entityIndex) const { return MaskBit(m_AudiblePlayers, entityIndex); }

// Looks the player up by unique id, so a mute follows the person to another slot. A slot the
// engine knows nothing about counts as not blocked.
bool CVoiceStatus::GetPlayerBlockedState(int32_t entityIndex) {
    uint8_t id[CVoiceBanList::kIdBytes];
    return PlayerId(entityIndex, id) && m_BanList.IsBanned(id);
}

void CVoiceStatus::SetPlayerBlockedState(int32_t entityIndex, bool blocked) {
    if (Debugging()) Msg("CVoiceStatus::SetPlayerBlockedState part 1\n");
    uint8_t id[CVoiceBanList::kIdBytes];
    // The ban list is keyed by id, so without one there is nothing to store.
    if (!PlayerId(entityIndex, id)) return;
    if (Debugging()) Msg("CVoiceStatus::SetPlayerBlockedState part 2\n");
    // Only a player slot has a bit: another index is never audible.
    if (!MaskBit(m_AudiblePlayers, entityIndex)) return;
    if (Debugging())
        Msg("CVoiceStatus::SetPlayerBlockedState: setting player %d ban to %d\n", entityIndex, blocked ? 1 : 0);
    m_BanList.SetBanned(id, blocked);
    // No force is needed: a mute the server does not have yet makes the words differ, and the
    // command goes out at once instead of at the next interval.
    UpdateServerState(false);
}

// Draws one upright square over each talking player. The two axes depend on the view alone, so
// they are worked out once and shared by all the icons.
void CVoiceStatus::DrawSpeakerIcons() {
    if (!m_pHeadLabelMaterial || !materials) return;
    // The icons face the viewer but stay upright.
    Vector right = View_CurrentRight();
    if (std::fabs(right.z) > kMaxRightRise) return;
    // Flattened and brought back to length 1, so a tilted view does not narrow the icons: (0.6, 0,
    // 0.8) becomes (0.6, 0, 0) and then (1, 0, 0).
    right.z = 0.0f;
    const float length = std::sqrt(right.x * right.x + right.y * right.y);
    // Guards the division below.
    if (length <= 0.0f) return;
    right = right * (1.0f / length);
    const Vector up(0.0f, 0.0f, 1.0f);
    const Vector side = right * kIconHalfSize;
    const Vector rise = up * kIconHalfSize;

    for (int32_t index = 1; index <= kMaxPlayers; ++index) {
        if (!IsPlayerTalking(index)) continue;
        C_BaseEntity* entity = ClientEntityList().BaseEntityAtIndex(index);
        // A talking bit can be set for a slot whose entity is absent, out of view or dead; none of
        // these gets an icon.
        if (!entity || entity->IsOutOfView() || !entity->IsPlayerEntity() || !entity->IsLiving()) continue;
        // With a half size of 8 the square reaches from 27 to 43 units above the player's centre.
        const Vector centre = entity->GetWorldCenter() + up * kIconHeight;

        materials->Bind(m_pHeadLabelMaterial);
        CMeshWriter writer;
        writer.Begin(materials->GetDynamicMesh(true, m_pHeadLabelMaterial), MATERIAL_QUADS, 1);
        // Top left, top right, bottom right, bottom left as the viewer sees them. The texture
        // coordinates below follow the same order, and changing only one of the two would turn or
        // mirror the picture.
        const Vector corners[4] = {centre - side + rise, centre + side + rise, centre + side - rise,
                                   centre - side - rise};
        static constexpr float kTexCoords[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        for (int32_t corner = 0; corner < 4; ++corner) {
            writer.Color3f(1.0f, 1.0f, 1.0f);
            writer.TexCoord2f(0, kTexCoords[corner][0], kTexCoords[corner][1]);
            writer.Position(corners[corner]);
            // Closes the current vertex, so its colour, texture coordinate and position must be
            // written before this.
            writer.AdvanceVertex();
        }
        writer.End();
    }
}

// Calling it again keeps the existing instance.
void VoiceStatus_Create() {
    if (!g_pVoiceStatus) g_pVoiceStatus = new CVoiceStatus;
}

// Creates the instance on demand, so a call after VoiceStatus_Delete makes a new one, which still
// needs its own Init.
CVoiceStatus* Get_VoiceStatus() {
    VoiceStatus_Create();
    return g_pVoiceStatus;
}

void VoiceStatus_Delete() {
    // The destructor saves the bans and withdraws the exports, so the engine client and file
    // system must still be there. Without an instance this does nothing.
    delete g_pVoiceStatus;
    g_pVoiceStatus = nullptr;
}
