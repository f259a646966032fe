/*
 * Plays a commentary node's track on the client and drives its caption and HUD display from
 * networked state. Before an update the old active state is kept in m_bWasActive; after it the two
 * are compared, and a change, or a restart left pending by a restore, starts or stops the
 * commentary. The sound patch is made and destroyed through the envelope controller, and stopping,
 * restoring, removal and destruction all go through StopSound. The receive and save tables hold
 * field offsets into the class.
 */
#include "hud/c_pointcommentarynode.h"

#include <cstddef>

#include "effects/recipientfilter.h"
#include "engine/engineclient.h"
#include "engine/enginesound.h"
#include "engine/icvar.h"
#include "engine/shaderapi.h"
#include "entities/c_baseplayer.h"
#include "entities/entitysound.h"
#include "entities/iclientnetworkable.h"
#include "entities/networkedfactory.h"
#include "entities/soundenvelope.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "hud/closecaption.h"
#include "hud/hudcommentary.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/engineconvar.h"
#include "lattice/libconnect.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define NODE_FIELD(field) static_cast<int32_t>(offsetof(C_PointCommentaryNode, field))
// clang-format off
BEGIN_NET_RECV_TABLE(DT_PointCommentaryNode)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
    NetProp_Int("m_bActive", NODE_FIELD(m_bActive), 1),
    NetProp_Float("m_flStartTime", NODE_FIELD(m_flStartTime)),
    NetProp_String("m_iszCommentaryFile", NODE_FIELD(m_iszCommentaryFile), C_PointCommentaryNode::kFileBytes),
    NetProp_String("m_iszCommentaryFileNoHDR", NODE_FIELD(m_iszCommentaryFileNoHDR),
                   C_PointCommentaryNode::kFileBytes),
    NetProp_String("m_iszSpeakers", NODE_FIELD(m_iszSpeakers), C_PointCommentaryNode::kSpeakersBytes),
    NetProp_Int("m_iNodeNumber", NODE_FIELD(m_iNodeNumber), 4),
    NetProp_Int("m_iNodeNumberMax", NODE_FIELD(m_iNodeNumberMax), 4),
    NetProp_Int("m_hViewPosition", NODE_FIELD(m_hViewPosition), 4, 0, NetProxy_EntityHandle),
END_NET_RECV_TABLE()
// clang-format on

namespace {

NetClassEntry g_PointCommentaryNodeClass("CPointCommentaryNode", &C_PointCommentaryNode::CreateNetworked, nullptr,
                                         &DT_PointCommentaryNode::g_RecvTable);

// The cast turns a missing element, or one of another type, into null, so callers test the result
// before using it.
CHudCommentary* FindCommentaryHud() {
    return dynamic_cast<CHudCommentary*>(g_HudManager.FindHudElement("CHudCommentary"));
}

}  // namespace

IClientNetworkable* C_PointCommentaryNode::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_PointCommentaryNode>(entityIndex, serial);
}

NetClassEntry* C_PointCommentaryNode::GetNetClassEntry() { return &g_PointCommentaryNodeClass; }

datadesc_t* C_PointCommentaryNode::GetSaveFieldList() {
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_BOOLEAN, "m_bWasActive", NODE_FIELD(m_bWasActive), 1, 0),
        [] {
            // A raw patch pointer means nothing in a later session, so this field carries its own
            // save and restore operations. The lambda sets them while the array is still being
            // initialised.
            fielddesc_t field = DataDesc_Field(FIELD_CUSTOM, "m_sndCommentary", NODE_FIELD(m_sndCommentary), 1, 0);
            field.m_pSaveRestoreOps = Get_SoundPatchSaveRestoreOps();
            return field;
        }(),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "C_PointCommentaryNode", C_BaseAnimating::GetSaveFieldList());
    return &s_Desc;
}
#undef NODE_FIELD
#pragma GCC diagnostic pop

// StopSound clears the pointer, so this does nothing when CleanUpOnRemoval has already run.
C_PointCommentaryNode::~C_PointCommentaryNode() { StopSound(); }

void C_PointCommentaryNode::StopSound() {
    if (!m_sndCommentary) return;
    CSoundEnvelopeController::GetController().DestroyPatch(m_sndCommentary);
    m_sndCommentary = nullptr;
}

void C_PointCommentaryNode::OnPreDataChanged(int32_t updateType) {
    // The call must stay qualified: the virtual OnBeforeDataChange leads back into this method and
    // would recurse without end.
    C_BaseAnimating::OnBeforeDataChange(updateType);
    // Taken before the new values arrive, or OnDataChanged would have nothing to compare with. It
    // is reduced to 0 or 1 because it is saved as a boolean: a received 2 is kept as 1.
    m_bWasActive = m_bActive ? 1 : 0;
}

void C_PointCommentaryNode::OnDataChanged(int32_t updateType) {
    C_BaseAnimating::OnDataChanged(updateType);
    const bool active = m_bActive != 0;
    // Both sides are compared as truth values, so a change from 1 to 2 is no change. After a
    // restore the state may read 1 before and 1 after; the restart flag lets that case through.
    if (active == (m_bWasActive != 0) && !m_bRestartAfterRestore) return;
    // StartCommentary uses the local player without testing it, so this check is its precondition.
    if (active && C_BasePlayer::LocalPlayer()) {
        StartCommentary();
    } else if (m_bWasActive) {
        StopSound();
        CHudCommentary* hud = FindCommentaryHud();
        // Another node may have taken over the display since; its commentary must not be ended by
        // this one switching off.
        if (hud && hud->GetActiveNode() == this) hud->StopCommentary();
    }
    m_bRestartAfterRestore = false;
}

void C_PointCommentaryNode::StartCommentary() {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    // Without a hardware configuration to ask, HDR is assumed and the main file is used.
    const bool noHdr = g_pMaterialSystemHardwareConfig && g_pMaterialSystemHardwareConfig->GetHDRType() == 0;
    // The non-HDR name is optional: when it is empty, the main file serves both cases.
    const char* file = noHdr && m_iszCommentaryFileNoHDR[0] ? m_iszCommentaryFileNoHDR : m_iszCommentaryFile;
    if (!file[0]) {
        // Nothing to play: the node is done at once.
        if (g_pEngineClient) g_pEngineClient->ServerCmd(CHudCommentary::kFinishCommand, true);
        m_bRestartAfterRestore = false;
        return;
    }

    EmitSoundParams_t params;
    params.m_pSoundName = file;
    params.m_nChannel = kChannel;
    params.m_SoundLevel = kSoundLevel;
    params.m_nFlags = kSoundFlags;
    // The track comes from the view position entity if its handle resolves, else from the engine's
    // view entity if that index is above 0, else from the local player. The view entity case alone
    // replaces kSoundLevel with 0.
    int32_t speaker = local->GetEntityIndex();
    if (C_BaseEntity* position = dynamic_cast<C_BaseEntity*>(m_hViewPosition.Get())) {
        speaker = position->GetEntityIndex();
    } else if (const int32_t view = g_pEngineClient ? g_pEngineClient->GetViewEntity() : 0; view > 0) {
        speaker = view;
        params.m_SoundLevel = 0;
    }

    // A restart may find a patch still held; it has to go before the pointer is overwritten, or
    // nothing could destroy it any more.
    StopSound();
    CSingleUserRecipientFilter filter(local);
    CSoundEnvelopeController& controller = CSoundEnvelopeController::GetController();
    m_sndCommentary = controller.CreatePatch(filter, speaker, params);
    if (m_sndCommentary) {
        controller.SetCaptionDuration(m_sndCommentary, -1.0f);
        controller.Play(m_sndCommentary, 1.0f, 100.0f, m_flStartTime);
    }
    // The length sets the display's end time below: a start of 120 and a duration of 15.5 give
    // 135.5. Without a sound engine the end equals the start.
    const float duration = g_pEngineSound ? g_pEngineSound->GetSoundDuration(file) : 0.0f;

    ConVar* captions = EngineConVar_Find("closecaption");
    ConVar* english = EngineConVar_Find("english");
    auto* captionHud = dynamic_cast<CHudCloseCaption*>(g_HudManager.FindHudElement("CHudCloseCaption"));
    // Captions appear when they are switched on or when the language is not English: closecaption
    // 0 with english 0 still shows them. A variable that is not found counts for neither
    // condition.
    if (captionHud && ((captions && captions->GetInt() != 0) || (english && english->GetInt() == 0))) {
        // Older captions are cleared first, and the lock comes last, once the node's own caption
        // has been handed over.
        captionHud->Reset();
        captionHud->ProcessCaptionDirect(file, duration, false);
        captionHud->LockCaptions();
    }
    if (CHudCommentary* hud = FindCommentaryHud())
        hud->StartCommentary(this, m_iszSpeakers, m_iNodeNumber, m_iNodeNumberMax, m_flStartTime,
                             m_flStartTime + duration);
}

void C_PointCommentaryNode::OnRestore() {
    C_BaseAnimating::OnGameRestored();
    if (m_bActive) {
        // The restored patch is dropped and a new one is made at the next update, when
        // OnDataChanged sees the flag. An inactive node keeps its state as restored.
        StopSound();
        m_bRestartAfterRestore = true;
    }
}

void C_PointCommentaryNode::CleanUpOnRemoval() {
    StopSound();
    C_BaseAnimating::CleanUpOnRemoval();
}
