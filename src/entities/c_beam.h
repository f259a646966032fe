// The client side of a networked beam: a laser, tether or energy line drawn
// between two points, a point and an entity, or along a chain of up to ten
// attached entities. It does not draw itself: the beam manager draws it with
// the beam shapes. What it owns is its networked description, where its two
// ends are, the bounds that file it into world leaves, and the substitution
// that starts a beam on the local player's weapon from the view model.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "entities/ehandle.h"

DECLARE_NET_RECV_TABLE(DT_Beam)
DECLARE_NET_RECV_TABLE(DT_BeamPredictableId)

// Beam types this class tells apart.
constexpr int32_t BEAM_POINTS = 0;    // both ends by coordinates
constexpr int32_t BEAM_ENTPOINT = 1;  // start on an entity, end at a point
constexpr int32_t BEAM_ENTS = 2;      // entity to entity
constexpr int32_t BEAM_HOSE = 3;      // by coordinates
constexpr int32_t BEAM_SPLINE = 4;    // through the attached entities
constexpr int32_t BEAM_LASER = 5;     // entity to entity

// Attachment slots a beam carries.
constexpr int32_t kMaxBeamEnts = 10;

// m_iEFlags bit set on an entity a beam hangs from.
constexpr int32_t EFL_BEAM_ATTACHED = 0x80;

class C_Beam : public C_BaseEntity {
public:
    C_Beam();

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CBeam"; }  // 13
    const char* GetTypeLabel() const override { return "C_Beam"; }     // 16

    // ---- Overridden entity operations ----
    // Spawn: no movement, not solid, render mode 2, no shadow and no
    // receiving shadows, then re-attaches its ends.
    void SpawnLocal() override;
    // Precache: the owner becomes the start entity and the remembered end
    // entity the end again, when they still resolve.
    void LoadAssets() override;
    // Midpoint of the two ends.
    const Vector& GetWorldCenter() override;
    // Refreshes the collision box from the attachments, then takes the
    // received origin and angles.
    void StepFrame() override;
    void OnDataChanged(int32_t updateType) override;
    // Hands the beam to the beam manager; always 0.
    int32_t DrawModel(int32_t flags) override;
    bool OnPredictedEntityRemove(bool beingRemoved, C_BaseEntity* predictedTwin) override;
    // The networked description of the beam, over the entity's.
    datadesc_t* GetPredictionFieldList() override;
    // Relative to the beam's world position.
    void GetDrawBounds(Vector& mins, Vector& maxs) override;

    // ---- New virtual operations, after the entity's ----
    // Warns when the model is not a sprite, then sets it anyway; false when
    // the engine knows no model of that name.
    virtual bool SetModelName(const char* name);
    virtual int32_t ReservedBeamSlot() { return 0; }
    virtual const char* ImpactDecalName() { return "BigShot"; }

    // ---- Used by the beam manager and the game's beams ----
    int32_t BeamType() const { return m_nBeamType; }
    int32_t BeamFlags() const { return m_nBeamFlags; }
    // The server's count held to 1..10, so that no slot past the arrays is
    // ever indexed.
    int32_t NumBeamEnts() const;
    // World positions of the two ends; each a static vector valid until the
    // next call.
    const Vector& StartPoint();
    const Vector& EndPoint();
    void AttachStartEntity(C_BaseEntity* entity);
    void AttachEndEntity(C_BaseEntity* entity);
    // The collision box from the two ends.
    void RelinkBeam();
    // Relative to the beam's world position.
    void ComputeRenderBounds(Vector& mins, Vector& maxs);
    // The entity of a slot (0..9); null when empty, stale or out of range.
    C_BaseEntity* AttachedEntity(int32_t slot) const;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    // The map class "beam": an entity without an index yet.
    static C_BaseEntity* CreateFromMap();
    static void RecvProxy_Speed(const NetReceiveProxyData* data, void* object, void* out);

    float m_flFrameRate = 0.0f;  // sprite frames/s
    float m_flHDRColorScale = 1.0f;
    int32_t m_nNumBeamEnts = 0;      // as received; read through NumBeamEnts
    uint32_t m_queryHandleHalo = 0;  // the beam manager's, while it draws
    int32_t m_nHaloIndex = 0;        // halo sprite model index
    int32_t m_nBeamType = BEAM_POINTS;
    int32_t m_nBeamFlags = 0;
    EHandle m_hAttachEntity[kMaxBeamEnts];
    int32_t m_nAttachIndex[kMaxBeamEnts] = {};
    float m_fWidth = 0.0f;       // world units
    float m_fEndWidth = 0.0f;    // world units
    float m_fFadeLength = 0.0f;  // world units
    float m_fHaloScale = 0.0f;
    float m_fAmplitude = 0.0f;  // noise
    float m_fStartFrame = 0.0f;
    float m_fSpeed = 0.0f;  // the received value x 0.1
    float m_flFrame = 0.0f;
    Vector m_vecEndPos;    // relative to the beam when it has a move parent
    EHandle m_hEndEntity;  // remembered for re-attachment

private:
    void ReplaceWeaponSlotsWithViewModel();
    void RefreshCollisionFromRenderBounds();
};
