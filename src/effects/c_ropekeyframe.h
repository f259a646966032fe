// Ropes and cables between two entities (or an entity and itself): a chain
// of at most ten nodes on the rope integrator, pulled down by gravity,
// pushed by the map wind, gusts, shakes and impulses, kept out of the world
// and held at their locked ends. Sent by the server or made by models from
// their "Cables" key values; drawn in batches by the rope manager.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "entities/ropephysics.h"

class C_BaseAnimating;
class IMaterial;
class KeyValues;
class CEffectData;

DECLARE_NET_RECV_TABLE(DT_RopeKeyframe)

class ConVar;
extern ConVar rope_shake;
extern ConVar rope_collide;
extern ConVar rope_wind_dist;

// m_fLockedPoints bits.
constexpr int32_t ROPE_LOCK_START_POINT = 0x1;
constexpr int32_t ROPE_LOCK_END_POINT = 0x2;
constexpr int32_t ROPE_LOCK_START_DIRECTION = 0x4;
constexpr int32_t ROPE_LOCK_END_DIRECTION = 0x8;

// m_RopeFlags bits the client acts on.
constexpr int32_t ROPE_RESIZE = 0x1;             // the spring length again at every draw
constexpr int32_t ROPE_BARBED = 0x2;             // the fixed zig-zag subdivision
constexpr int32_t ROPE_COLLIDE = 0x4;            // kept out of the world
constexpr int32_t ROPE_SIMULATE = 0x8;           // without it neither simulated nor drawn
constexpr int32_t ROPE_NO_WIND = 0x20;
constexpr int32_t ROPE_INITIAL_HANG = 0x40;      // five seconds simulated at once when the physics starts
constexpr int32_t ROPE_PLAYER_WPN_ATTACH = 0x80; // a player end hangs from its weapon's "buff_attach"
constexpr int32_t ROPE_NO_GRAVITY = 0x100;

// Nodes a rope may have.
constexpr int32_t ROPE_MAX_SEGMENTS = 10;

class C_RopeKeyframe : public C_BaseEntity {
public:
    C_RopeKeyframe();
    ~C_RopeKeyframe() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_RopeKeyframe"; }
    const char* GetTypeLabel() const override { return "C_RopeKeyframe"; }

    // A client-only rope; null when the entity list has no room. A given end
    // entity locks its end of the rope.
    static C_RopeKeyframe* Create(C_BaseEntity* startEntity, C_BaseEntity* endEntity, int32_t startAttachment,
                                  int32_t endAttachment, float width, const char* materialName,
                                  int32_t segments, int32_t ropeFlags);
    // One child of a model's "Cables" section: a rope with the model at both
    // ends. Null when none could be made.
    static C_RopeKeyframe* CreateFromKeyValues(C_BaseAnimating* entity, KeyValues* values);
    // Destroys the rope (a model's ropes go with the model).
    void ReleaseRope();

    // Ropes alive (tests).
    static int32_t LiveCount();
    // The first rope of the global list and the next after `rope`; null at the end.
    static C_RopeKeyframe* FirstRope();
    static C_RopeKeyframe* NextRope(const C_RopeKeyframe* rope);

    // ---- Entity overrides ----
    void OnDataChanged(int32_t updateType) override;
    void HandleEntityMessage(int32_t classID, CBitStreamReader& reader) override;
    void RunClientThink() override { ClientThink(); }
    bool WantsToDraw() override;
    int32_t DrawModel(int32_t flags) override;
    // 1: the first node and the direction from the second to it; 2: the
    // last node and the direction from the next-to-last to it.
    bool GetAttachmentPose(int32_t number, Vector& origin, QAngle& angles) override;

    void ClientThink();

    // Material lookups and node count; the rope thinks every frame from now on.
    void InitMaterialsAndNodes(const char* materialName);
    // Places the nodes between the ends the first time it can; false while
    // it cannot (no simulation flag, no start end).
    bool StartRopePhysics();
    bool IsResting();
    void RunRopeSimulation(float frameTime);
    // Upward impulse on every node within `radius` of `centre`.
    void ShakeRope(const Vector& centre, float radius, float magnitude);
    // The spring length the length fields give, with at least two nodes.
    void UpdateSpringLength();
    // Position and angles of end 0 (start) or 1 (end); recomputed after each think.
    bool GetEndPointPos(int32_t end, Vector& position, QAngle& angles);
    void ComputeLightValues();
    void UpdateBBox();

    // Nodes in use and their storage.
    int32_t NodeCount() const { return m_RopePhysics.NodeCount(); }
    const CSimplePhysics::Node& NodeAt(int32_t i) const { return m_RopePhysics.Nodes()[i]; }
    CSimplePhysics::Node& NodeAt(int32_t i) { return m_RopePhysics.Nodes()[i]; }
    CRopePhysics<ROPE_MAX_SEGMENTS>& Physics() { return m_RopePhysics; }

    // Whether node i hit the world in the last step.
    bool NodeTouchedWorld(int32_t i) const { return (m_LinksTouchingSomething & (1u << i)) != 0; }
    int32_t NodesTouchingWorld() const { return m_nLinksTouchingSomething; }

    // ---- Networked ----
    int32_t m_iRopeMaterialModelIndex = 0;
    EHandle m_hStartPoint;
    EHandle m_hEndPoint;
    int16_t m_iStartAttachment = 0;
    int16_t m_iEndAttachment = 0;
    int32_t m_fLockedPoints = 0;
    int32_t m_Slack = 0;
    int32_t m_RopeLength = 0;
    int32_t m_RopeFlags = 0;
    float m_TextureScale = 4.0f;  // texture repeats
    int32_t m_nSegments = 0;      // nodes asked for; 2..10 are used
    uint8_t m_Subdiv = 0;         // drawing subdivisions per gap; 255: "rope_subdiv"
    float m_Width = 0.0f;
    float m_flScrollSpeed = 0.0f;  // received; not used here

    // ---- Drawing state ----
    IMaterial* m_pMaterial = nullptr;      // null: never drawn
    IMaterial* m_pBackMaterial = nullptr;  // the "_back" variant for soft edges; may be null
    float m_TextureHeight = 1.0f;          // the main material's mapping height
    Vector m_vColorMod{1.0f, 1.0f, 1.0f};
    Vector m_LightValues[ROPE_MAX_SEGMENTS];

    // ---- Simulation state ----
    Vector m_vImpulse;
    Vector m_vPrevImpulse;
    bool m_bApplyWind = false;

private:
    class CPhysicsDelegate final : public CSimplePhysics::IHelper {
    public:
        explicit CPhysicsDelegate(C_RopeKeyframe* rope) : m_pKeyframe(rope) {}
        void NodeForce(CSimplePhysics::Node* nodes, int32_t index, Vector* force) override;
        void Constrain(CSimplePhysics::Node* nodes, int32_t count) override;

    private:
        void CollideWithWorld(CSimplePhysics::Node* nodes, int32_t count);
        void LockEnd(CSimplePhysics::Node* nodes, int32_t count, int32_t end);
        C_RopeKeyframe* m_pKeyframe;
    };

    bool CalculateEndPointAttachment(C_BaseEntity* entity, int32_t attachment, Vector& position, QAngle& angles);
    bool DidLockedEndMove(int32_t end);
    void AdvanceGust(float frameTime);

    CRopePhysics<ROPE_MAX_SEGMENTS> m_RopePhysics;
    CPhysicsDelegate m_PhysicsDelegate{this};

    Vector m_vCachedEndPointAttachmentPos[2];
    QAngle m_vCachedEndPointAttachmentAngle[2];
    bool m_bEndPointAttachmentsDirty = true;
    bool m_bEndPointValid[2] = {false, false};  // whether each end could be worked out last time

    Vector m_vPrevEndPointPos[2];
    bool m_bPrevEndPointPosValid[2] = {false, false};

    uint32_t m_LinksTouchingSomething = 0;  // bit per node
    int32_t m_nLinksTouchingSomething = 0;
    bool m_bNewDataThisFrame = false;
    int32_t m_fPrevLockedPoints = 0;
    int32_t m_iForcePointMoveCounter = 0;  // tests left before a still rope may rest

    float m_flCurrentGustTimer = 0.0f;     // seconds since the gust began
    float m_flCurrentGustLifetime = 0.0f;  // seconds the gust lasts
    float m_flTimeToNextGust = 0.0f;
    Vector m_vWindDir;  // the gust

    bool m_bPhysicsInitted = false;

    C_RopeKeyframe* m_pPrev = nullptr;  // the global list
    C_RopeKeyframe* m_pNext = nullptr;
};

// The effect "ShakeRopes" for one effect record: every rope is shaken.
void ShakeRopesCallback(const CEffectData& data);
