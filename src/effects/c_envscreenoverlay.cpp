/*
 * Plays a list of full-screen overlays sent by the server and passes start and stop messages to
 * named screen-space effects. For overlays, BeforeDataUpdate saves the old active state,
 * PostDataUpdate decides whether to begin, stop or jump, and ClientThink moves to the next entry
 * when the current one's time is up. All of these paths meet in ShowCurrentOverlay, which checks
 * the index and name before it touches the view. The screen effect entity keeps no sequence: each
 * message is handled at once from its type and duration.
 */
#include "effects/c_envscreenoverlay.h"

#include <cstddef>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/materialsystem.h"
#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/stringtablehooks.h"
#include "lattice/bitstream.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "plinth/commandline.h"
#include "plinth/dbg.h"
#include "render/screenspaceeffects.h"
#include "render/viewrender.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The receive table finds fields by byte offset, and array elements by a fixed stride: name 2
// starts 2 * 255 = 510 bytes after name 0, time 2 starts 8 bytes after time 0. Keep both arrays
// contiguous and their strides in step with the declarations.
#define OVERLAY_FIELD(field) static_cast<int32_t>(offsetof(C_EnvScreenOverlay, field))
#define EFFECT_FIELD(field) static_cast<int32_t>(offsetof(C_EnvScreenEffect, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_EnvScreenOverlay)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_String("m_iszOverlayNames[0]", OVERLAY_FIELD(m_iszOverlayNames), C_EnvScreenOverlay::kOverlayNameBytes),
    NetProp_Array(C_EnvScreenOverlay::kMaxOverlays, C_EnvScreenOverlay::kOverlayNameBytes, "m_iszOverlayNames"),
    NetProp_Float("m_flOverlayTimes[0]", OVERLAY_FIELD(m_flOverlayTimes)),
    NetProp_Array(C_EnvScreenOverlay::kMaxOverlays, 4, "m_flOverlayTimes"),
    NetProp_Float("m_flStartTime", OVERLAY_FIELD(m_flStartTime)),
    NetProp_Int("m_iDesiredOverlay", OVERLAY_FIELD(m_iDesiredOverlay), 4),
    NetProp_Int("m_bIsActive", OVERLAY_FIELD(m_bIsActive), 1),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_EnvScreenEffect)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flDuration", EFFECT_FIELD(m_flDuration)),
    NetProp_Int("m_nType", EFFECT_FIELD(m_nType), 4),
END_NET_RECV_TABLE()

#undef EFFECT_FIELD
#undef OVERLAY_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_EnvScreenOverlayClass("CEnvScreenOverlay", &C_EnvScreenOverlay::CreateNetworked, nullptr,
                                      &DT_EnvScreenOverlay::g_RecvTable);
// ReceiveMessage compares incoming class numbers with the one stored in this entry.
NetClassEntry g_EnvScreenEffectClass("CEnvScreenEffect", &C_EnvScreenEffect::CreateNetworked, nullptr,
                                     &DT_EnvScreenEffect::g_RecvTable);

constexpr const char* kOverlayTextureGroup = "ClientEffect textures";
// The intro effect's shader needs at least this DirectX support level.
constexpr int32_t kIntroSupportLevel = 80;

// An overlay name from the server: it must end inside its field and name
// something inside the game's folders.
bool IsUsableOverlayName(const char (&name)[C_EnvScreenOverlay::kOverlayNameBytes]) {
    // The terminator test must come first: the name check takes a plain C string and would read
    // past the field if none were there.
    return std::memchr(name, '\0', sizeof name) != nullptr && StringTables_IsSafeResourceName(name);
}

}  // namespace
// clang-format on

// ============================================================================
// The screen overlay
// ============================================================================

IClientNetworkable* C_EnvScreenOverlay::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_EnvScreenOverlay>(entityIndex, serial);
}

NetClassEntry* C_EnvScreenOverlay::GetNetClassEntry() { return &g_EnvScreenOverlayClass; }

void C_EnvScreenOverlay::BeforeDataUpdate(int32_t updateType) {
    C_BaseEntity::BeforeDataUpdate(updateType);
    // Saved before the new values arrive, so that ClearOverlayIfDeactivated can tell a switch-off
    // from an entity that was already inactive.
    m_bWasActive = m_bIsActive;
}

void C_EnvScreenOverlay::PostDataUpdate(int32_t updateType) {
    C_BaseEntity::PostDataUpdate(updateType);

    // Begins only while the view has no overlay, so further updates during a running sequence do
    // not restart it.
    if (m_bIsActive && m_flStartTime > 0.0f && view && !view->GetOverlayMaterial()) BeginOverlaySequence();

    if (m_flStartTime == kStopSequence) {
        ScheduleClientThink(CLIENT_THINK_NEVER);
        ClearOverlayIfDeactivated();
    }

    // After a fresh begin the cached index already equals the desired one, so the same overlay is
    // not shown twice.
    if (m_iDesiredOverlay != m_iCachedDesiredOverlay) ShowDesiredOverlay();

    // Lists of the resources a level uses are made by playing it through:
    // each overlay is looked up once so that the lists record it.
    if (updateType == DATA_UPDATE_CREATED && materials && CommandLine_Plinth()->CheckParm("-makereslists")) {
        for (const auto& name : m_iszOverlayNames)
            if (name[0] != '\0' && IsUsableOverlayName(name))
                materials->FindMaterial(name, kOverlayTextureGroup, false);
    }
}

void C_EnvScreenOverlay::BeginOverlaySequence() {
    m_iCachedDesiredOverlay = 0;
    m_iCurrentOverlay = 0;
    m_flCurrentOverlayTime = 0.0f;
    // Thinking is switched on before the first overlay is shown, because ShowCurrentOverlay may
    // switch it off again when the list is empty or the name is refused.
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
    ShowCurrentOverlay();
    if (m_iDesiredOverlay != 0) ShowDesiredOverlay();
}

void C_EnvScreenOverlay::ShowDesiredOverlay() {
    // The cache takes the value even when it is out of range, so later updates that repeat a bad
    // index do not act on it again.
    m_iCurrentOverlay = m_iCachedDesiredOverlay = m_iDesiredOverlay;
    // The index comes from the server; outside the names it ends the
    // sequence rather than reading past them.
    if (m_iCurrentOverlay < 0 || m_iCurrentOverlay >= kMaxOverlays) {
        EndOverlaySequence();
        return;
    }
    ShowCurrentOverlay();
}

// Puts the current entry on the view and sets when it ends. An empty name ends the list early, so
// entries after a gap are not reached by stepping. Running out also zeroes the start time, which
// keeps PostDataUpdate from beginning again until the server sends a new one.
void C_EnvScreenOverlay::ShowCurrentOverlay() {
    if (m_iCurrentOverlay < 0 || m_iCurrentOverlay >= kMaxOverlays ||
        m_iszOverlayNames[m_iCurrentOverlay][0] == '\0') {
        // Run out: the last overlay stays on screen while the entity is
        // still active.
        m_flStartTime = 0.0f;
        ScheduleClientThink(CLIENT_THINK_NEVER);
        ClearOverlayIfDeactivated();
        return;
    }

    const float shownFor = m_flOverlayTimes[m_iCurrentOverlay];
    // Shown at time 20 for 3 seconds, an overlay ends at 23. The hold value is stored as it is,
    // not added to the clock, so ClientThink can recognise it.
    m_flCurrentOverlayTime = shownFor == kHoldOverlay ? kHoldOverlay : engineglobals::Now() + shownFor;

    const auto& name = m_iszOverlayNames[m_iCurrentOverlay];
    // Checked before the lookup and before the name is printed; this warning leaves the name out
    // because it may lack a terminator.
    if (!IsUsableOverlayName(name)) {
        Warning("env_screenoverlay refused an overlay name.\n");
        EndOverlaySequence();
        return;
    }
    IMaterial* material = materials ? materials->FindMaterial(name, kOverlayTextureGroup, false) : nullptr;
    // An error material counts as not found, so the placeholder never covers the screen.
    if (material && !material->IsErrorMaterial()) {
        if (view) view->SetOverlayMaterial(material);
        return;
    }
    Warning("env_screenoverlay couldn't find overlay %s.\n", name);
    EndOverlaySequence();
}

void C_EnvScreenOverlay::EndOverlaySequence() {
    ScheduleClientThink(CLIENT_THINK_NEVER);
    ClearOverlayIfDeactivated();
}

// Acts only if the latest update turned the entity from active to inactive. A sequence that ends
// while it is still active leaves its last overlay on the view.
void C_EnvScreenOverlay::ClearOverlayIfDeactivated() {
    if (m_bWasActive && !m_bIsActive && view) view->SetOverlayMaterial(nullptr);
}

// Moves on by one entry per think at most. The next entry's time counts from now, so a late think
// delays the rest of the list instead of skipping entries.
void C_EnvScreenOverlay::ClientThink() {
    if (m_flCurrentOverlayTime != kHoldOverlay && m_flCurrentOverlayTime < engineglobals::Now()) {
        ++m_iCurrentOverlay;
        ShowCurrentOverlay();
    }
}

// ============================================================================
// The screen effect
// ============================================================================

IClientNetworkable* C_EnvScreenEffect::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_EnvScreenEffect>(entityIndex, serial);
}

NetClassEntry* C_EnvScreenEffect::GetNetClassEntry() { return &g_EnvScreenEffectClass; }

void C_EnvScreenEffect::ReceiveMessage(int32_t classID, CBitStreamReader& reader) {
    NetClassEntry* own = GetNetClassEntry();
    if (!own || classID != own->m_ClassID) {
        // The base version is named explicitly: a virtual call would reach this class's override,
        // which calls ReceiveMessage again without end.
        C_BaseEntity::HandleEntityMessage(classID, reader);
        return;
    }
    const uint32_t command = reader.ReadByte();
    // A message too short to hold its command is ignored.
    if (reader.overflowed || !g_pScreenSpaceEffects) return;
    if (command != kCommandStart && command != kCommandStop) return;

    if (m_nType == kTypeStun) {
        if (command == kCommandStop) {
            g_pScreenSpaceEffects->DisableEffect("episodic_stun");
            return;
        }
        KeyValues* keys = new KeyValues("keys");
        keys->SetFloat("duration", m_flDuration);
        // The duration is set before the effect is enabled, so it starts with this message's
        // value. The keys still belong to this function, which destroys them after use.
        g_pScreenSpaceEffects->SetEffectParams("episodic_stun", keys);
        g_pScreenSpaceEffects->EnableEffect("episodic_stun");
        keys->Destroy();
        return;
    }
    if (m_nType != kTypeIntro) return;
    // On a lower support level both start and stop are dropped for the intro; the stun effect has
    // no such limit.
    if (!g_pEngineClient || g_pEngineClient->GetDXSupportLevel() < kIntroSupportLevel) return;
    KeyValues* keys = new KeyValues("keys");
    keys->SetFloat("duration", m_flDuration);
    // Stopping fades the intro out; it stays enabled and ends itself.
    keys->SetInt("fadeout", command == kCommandStop ? 1 : 0);
    g_pScreenSpaceEffects->SetEffectParams("episodic_intro", keys);
    if (command == kCommandStart) g_pScreenSpaceEffects->EnableEffect("episodic_intro");
    keys->Destroy();
}
