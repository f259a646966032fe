// The root of every client entity: networked copies of the server's entities
// and entities the client makes itself. One object carries the main table
// and the renderable, networkable and thinkable parts.
//
// Sections:
//   constants      flag bits, partition lists, move types
//   records        TrackedVarEntry, ThinkContext
//   C_BaseEntity   the client interfaces, the main table's 136 operations in
//                  their fixed order, the non-virtual operations, the fields
//
// The main table's order is part of the binary contract with the engine and
// the game's own classes; its match with the closed engine's build cannot be
// checked here. Operations are declared in that order and nothing may be
// inserted between them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "entities/collisionproperty.h"
#include "entities/ehandle.h"
#include "entities/icliententity.h"
#include "entities/interpolatedvar.h"
#include "frame/datadesc.h"
#include "frame/predictableid.h"
#include "frame/recvprops.h"
#include "lattice/utlvector.h"
#include "math/matrix.h"
#include "math/vector.h"

class IPhysicsObject;
struct PhysSolid;
class C_BaseAnimating;
class C_BaseCombatCharacter;
class C_Team;
class IClientVehicle;
class KeyValues;
class CEntityMapData;
class ISave;
class IRestore;
struct model_t;
struct RaySweep;
struct TraceResult;
struct BulletShotInfo;
class CTakeDamageInfo;
class ITraceFilter;
struct PredictionContext;
class C_BasePlayer;
class CUserCmd;
class C_BaseEntity;
struct SoundParams_t;
class IRecipientFilter;
struct touchlink_t;
struct groundlink_t;
class CMemPool;

// ---------------------------------------------------------------------------
// Constants

// m_iEFlags bits.
constexpr int32_t EFL_KILLME = 0x1;
constexpr int32_t EFL_POSTPONE_PARTITION_UPDATE = 0x8;  // queued partition move waits
constexpr int32_t EFL_DIRTY_SHADOWUPDATE = 0x20;
constexpr int32_t EFL_DIRTY_ABSTRANSFORM = 0x800;
constexpr int32_t EFL_DIRTY_ABSVELOCITY = 0x1000;
constexpr int32_t EFL_DIRTY_SURROUNDING_BOX = 0x4000;
constexpr int32_t EFL_DIRTY_PARTITION_ENTRY = 0x8000;  // the entity is in the dirty list
constexpr int32_t EFL_DIRTY_SURROUNDING_BOX_CHANGE = 0x10000;
constexpr int32_t EFL_PARTITION_EVEN_WHEN_NOT_SOLID = 0x40000;
constexpr int32_t EFL_NO_THINK_SCHEDULED = 0x400000;
constexpr int32_t EFL_BIT25 = 0x2000000;
constexpr int32_t EFL_BIT26 = 0x4000000;
constexpr int32_t EFL_NO_DAMAGE_FORCES = static_cast<int32_t>(0x80000000u);

// m_ClientFlags bits.
constexpr int32_t kClientFlagNoIK = 0x2;  // bone setup makes no IK context for the entity

// m_fEffects bits.
constexpr int32_t EF_BONEMERGE = 0x1;
constexpr int32_t EF_BRIGHTLIGHT = 0x2;
constexpr int32_t EF_DIMLIGHT = 0x4;
constexpr int32_t EF_NOINTERP = 0x8;
constexpr int32_t EF_NOSHADOW = 0x10;
constexpr int32_t EF_NODRAW = 0x20;
constexpr int32_t EF_NORECEIVESHADOW = 0x40;
constexpr int32_t EF_PARENT_ANIMATES = 0x200;

// Move types the entity base tells apart.
constexpr uint8_t MOVETYPE_NONE = 0;
constexpr uint8_t MOVETYPE_VPHYSICS = 6;

// Render mode and render effect values with a meaning here.
constexpr uint8_t kRenderNormal = 0;
constexpr uint8_t kRenderNone = 10;       // not drawn
constexpr uint8_t kRenderFxRagdoll = 23;  // keeps its own pose against the received one

// m_DebugDrawBits: the boxes the debug commands toggle.
constexpr uint8_t kDebugDrawCollisionBox = 0x1;
constexpr uint8_t kDebugDrawSurroundingBox = 0x2;
constexpr uint8_t kDebugDrawRenderBox = 0x4;

// The state an entity hands the tools each recorded frame, under the key
// "baseentity". One static record is refilled for every entity: the tools
// read it before the next entity records.
struct BaseEntityRecordingState_t {
    float m_flTime = 0.0f;               // client time
    const char* m_pModelName = nullptr;  // not owned
    int32_t m_nOwner = 0;                // entity index of the owner, 0 for none
    int32_t m_fEffects = 0;
    bool m_bVisible = false;
    Vector m_vecRenderOrigin;
    QAngle m_vecRenderAngles;
};

class ConVar;
extern ConVar r_drawrenderboxes;
extern ConVar r_drawmodeldecals;

// Collision group whose members only collide with what asks for debris.
constexpr int32_t COLLISION_GROUP_DEBRIS = 1;
// Debris still in motion; it becomes plain debris once its object sleeps.
constexpr int32_t COLLISION_GROUP_SETTLING_DEBRIS = 3;

// The think time that stands for never; it becomes tick -1.
constexpr float THINK_NEVER = -1.0f;

// Partition lists of client entities by how they respond to collisions.
constexpr int32_t PARTITION_CLIENT_NON_STATIC = 0x80;
constexpr int32_t PARTITION_CLIENT_SOLID = 0x04;
constexpr int32_t PARTITION_CLIENT_TRIGGER = 0x08;
constexpr int32_t PARTITION_CLIENT_RESPONSE_LISTS =
    PARTITION_CLIENT_NON_STATIC | PARTITION_CLIENT_SOLID | PARTITION_CLIENT_TRIGGER;

// GetCollisionResponse answers.
constexpr int32_t COLLISION_RESPONSE_NONE = 0;
constexpr int32_t COLLISION_RESPONSE_SOLID = 1;
constexpr int32_t COLLISION_RESPONSE_TRIGGER = 2;

// Transform invalidation flags.
constexpr int32_t POSITION_CHANGED = 0x1;
constexpr int32_t ANGLES_CHANGED = 0x2;
constexpr int32_t VELOCITY_CHANGED = 0x4;
constexpr int32_t ANIMATION_CHANGED = 0x8;

// Prediction frames an entity keeps: one per command that can be awaiting
// the server's acknowledgement.
constexpr int32_t kPredictedFrameSlots = 90;

// The class-name buffer of GetEntityClassName, terminator included.
constexpr int32_t kEntityClassNameBuffer = 256;

// ---------------------------------------------------------------------------
// Records

// One interpolated variable of the entity.
struct TrackedVarEntry {
    uint16_t type;                // kind flags; EXCLUDE_AUTO_INTERPOLATE: not auto-interpolated
    uint16_t needsInterpolation;  // 1 while the history can still change the field
    void* data;                   // the live field, not owned
    IInterpolatedVar* watcher;    // not owned
};

// A member function of an entity as a think or touch callback.
using EntityThinkFn = void (C_BaseEntity::*)();
using EntityTouchFn = void (C_BaseEntity::*)(C_BaseEntity* other);

struct ThinkContext {
    EntityThinkFn function = nullptr;
    const char* name = nullptr;  // pooled, not owned; null for an empty name
    int32_t nextThinkTick = 0;   // scheduled when above 0; -1 never
    int32_t lastThinkTick = 0;
};

// The receive tables the class declares; their set-up functions reach the
// fields.
DECLARE_NET_RECV_TABLE(DT_BaseEntity)
DECLARE_NET_RECV_TABLE(DT_AnimTimeMustBeFirst)
DECLARE_NET_RECV_TABLE(DT_PredictableId)

// ---------------------------------------------------------------------------
// C_BaseEntity

class C_BaseEntity : public IClientEntity {
public:
    // Zero-filled memory from the platform allocator; null when it has none.
    static void* operator new(size_t size) noexcept;
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
    static void operator delete(void* block);

    C_BaseEntity();
    ~C_BaseEntity() override;
    C_BaseEntity(const C_BaseEntity&) = delete;
    C_BaseEntity& operator=(const C_BaseEntity&) = delete;

    // ---- IHandleEntity, IClientUnknown (main slots 0-8) ----
    void SetOwnHandle(const EHandle& handle) override { m_OwnHandle = handle; }
    const EHandle& GetOwnHandle() const override { return m_OwnHandle; }
    ICollideable* GetCollisionPart() override { return &m_Collision; }
    IClientNetworkable* GetNetworkPart() override { return this; }
    IClientRenderable* GetRenderPart() override { return this; }
    IClientEntity* GetClientEntity() override { return this; }
    C_BaseEntity* GetEntityBase() override { return this; }
    IClientThinkable* GetThinkPart() override { return this; }

    // ---- IClientEntity (main slots 9-12) ----
    const Vector& GetWorldPosition() override;
    const QAngle& GetWorldRotation() override;
    CMouthInfo* GetMouthPart() override { return nullptr; }
    bool GetSoundSpatialInfo(SpatializationInfo_t& info) override;

    // The part every interface leads back to.
    IClientUnknown* GetOwnerUnknown() override { return this; }

    // ---- IClientRenderable ----
    const Vector& GetRenderPosition() override { return GetWorldPosition(); }
    const QAngle& GetRenderRotation() override { return GetWorldRotation(); }
    bool WantsToDraw() override;
    bool IsSeeThrough() override;
    bool NeedsFrameTexture() override { return false; }
    ClientShadowHandle_t GetShadowSlot() const override { return m_ShadowSlot; }
    ClientRenderHandle_t& LeafHandleRef() override { return m_LeafHandle; }
    const model_t* GetModelObject() const override { return m_Model; }
    int32_t DrawModel(int32_t flags) override;
    int32_t GetBodyIndex() override { return 0; }
    void UpdateFxBlend() override;
    uint8_t ReadFxBlend() override { return m_FxBlend; }
    void GetTintFactors(float* rgb) override;
    bool PassesLodTest() override { return true; }
    bool SetupBones(Matrix3x4*, int32_t, int32_t, float) override { return true; }
    void PrepareFlexWeights() override {}
    void RunAnimationEvents() override {}
    IPVSNotify* GetVisibilityNotifier() override { return nullptr; }
    void GetDrawBounds(Vector& mins, Vector& maxs) override;
    void GetDrawBoundsInWorld(Vector& mins, Vector& maxs) override;
    void GetShadowDrawBounds(Vector& mins, Vector& maxs, ShadowType_t shadowType) override;
    bool AcceptsProjectedTextures(uint32_t flags) override;
    bool GetShadowLength(float* length, ShadowType_t shadowType) const override;
    bool GetShadowHeading(Vector* heading, ShadowType_t shadowType) const override;
    bool IsShadowStale() override { return (m_iEFlags & EFL_DIRTY_SHADOWUPDATE) != 0; }
    void SetShadowStale(bool stale) override;
    IClientRenderable* GetShadowOwnerPart() override;
    IClientRenderable* GetFirstShadowChildPart() override;
    IClientRenderable* GetNextShadowPeerPart() override;
    ShadowType_t GetShadowKind() override;
    void EnsureModelInstance() override;
    ModelInstanceHandle_t GetModelInstanceSlot() override { return m_ModelInstanceSlot; }
    const Matrix3x4& GetDrawTransform() override;
    int32_t FindAttachment(const char*) override { return -1; }
    bool GetAttachmentMatrix(int32_t index, Matrix3x4& matrix) override;
    bool GetAttachmentPose(int32_t index, Vector& origin, QAngle& angles) override;
    float* GetClipPlane() override { return m_bRenderClipPlane ? m_RenderClipPlane : nullptr; }
    int32_t GetSkinIndex() override { return 0; }

    // ---- IClientNetworkable ----
    void NetworkRelease() override;
    NetClassEntry* GetNetClassEntry() override;
    void OnTransmitStateChanged(int32_t state) override;
    void OnBeforeDataChange(int32_t updateType) override;
    void OnDataChanged(int32_t updateType) override;
    void BeforeDataUpdate(int32_t updateType) override;
    void PostDataUpdate(int32_t updateType) override;
    bool IsOutOfView() override { return index == -1 ? false : m_bDormant != 0; }
    int32_t GetEntityIndex() const override { return index; }
    void HandleEntityMessage(int32_t classID, CBitStreamReader& reader) override;
    void* GetReceiveBase() override { return static_cast<C_BaseEntity*>(this); }

    // ---- IClientThinkable ----
    void RunClientThink() override {}
    ClientThinkHandle_t GetThinkSlot() override {
        return static_cast<ClientThinkHandle_t>(m_ClientThinkHandle);
    }
    void SetThinkSlot(ClientThinkHandle_t handle) override { m_ClientThinkHandle = handle; }
    void ReleaseThinkable() override { NetworkRelease(); }

    // ---- Main table, slots 13-135, in this order ----
    virtual const char* GetClassTypeName() const { return "C_BaseEntity"; }  // 13
    virtual datadesc_t* GetSaveFieldList();                                  // 14
    virtual void* ReservedSlot15() { return nullptr; }                       // 15
    virtual const char* GetTypeLabel() const { return "C_BaseEntity"; }      // 16
    virtual datadesc_t* GetPredictionFieldList();                            // 17
    virtual void ShootBullets(const BulletShotInfo& info);                   // 18
    virtual bool TracesShotWaterStart() { return false; }                    // 19
    virtual bool ShowsWaterImpacts() { return true; }                        // 20
    virtual bool HandleShotIntoWater(const BulletShotInfo& info, const Vector& end, ITraceFilter* filter,
                                     Vector& position);  // 21
    virtual void ForwardShotHit(const CTakeDamageInfo& info, const Vector& direction,
                                const TraceResult& trace);  // 22
    virtual void ApplyShotHit(const CTakeDamageInfo& info, const Vector& direction,
                              const TraceResult& trace);                                          // 23
    virtual void ShowImpactEffect(const TraceResult& trace, int32_t damageType);                  // 24
    virtual void SpawnTracer(const Vector& start, const TraceResult& trace, int32_t tracerType);  // 25
    virtual int32_t GetBleedColor() { return -1; }                                                // 26
    virtual const char* GetTracerEffectName() { return nullptr; }                                 // 27
    virtual void OnNetworkSpawn() {}                                                              // 28
    virtual void SpawnLocal() {}                                                                  // 29
    virtual void LoadAssets() {}                                                                  // 30
    virtual void ReservedSlot31() {}                                                              // 31
    virtual bool ReadMapKeys(CEntityMapData* mapData);                                            // 32
    virtual bool SetKeyVector(const char* key, float x, float y, float z);                        // 33
    virtual bool SetKeyFloat(const char* key, float value);                                       // 34
    virtual bool SetKeyValue(const char* key, const char* value);                                 // 35
    virtual bool InitNetworked(int32_t entityIndex, int32_t serial);                              // 36
    virtual C_BaseAnimating* AsAnimating() { return nullptr; }                                    // 37
    virtual void SetClassNameText(const char* text) { m_ClassNameText = text; }                   // 38
    virtual bool TraceAgainstShape(const RaySweep&, uint32_t, TraceResult&) { return false; }     // 39
    virtual bool TraceAgainstHitboxes(const RaySweep&, uint32_t, TraceResult&) { return false; }  // 40
    virtual float ReservedSlot41() { return 1.0f; }                                               // 41
    virtual void SetDormantState(bool dormant);                                                   // 42
    virtual int32_t GetEntityFlagWord() const { return m_iEFlags; }                               // 43
    virtual void SetEntityFlagWord(int32_t flags) { m_iEFlags = flags; }                          // 44
    virtual bool SavesPhysicsObjects() { return false; }                                          // 45
    virtual void RefreshWorldState();                                                             // 46
    virtual void OnGameRestored();                                                                // 47
    virtual int32_t GetCapabilityBits() { return 0; }                                             // 48
    virtual int32_t WriteSaveState(ISave& save);                                                  // 49
    virtual int32_t ReadSaveState(IRestore& restore);                                             // 50
    virtual bool OnPhysicsNotRestored() { return false; }                                         // 51
    virtual void DravixReleaseObject();                                                           // 52
    virtual void DravixUpdate(IPhysicsObject* object);                                            // 53
    virtual int32_t DravixListObjects(IPhysicsObject** list, int32_t capacity);                   // 54
    virtual void UpdateLightEffects();                                                            // 55
    virtual const Vector& GetPreviousNetworkOrigin();                                             // 56
    virtual const QAngle& GetPreviousNetworkAngles();                                             // 57
    virtual int32_t TranslateModelIndex(int32_t modelIndex) { return modelIndex; }                // 58
    virtual const Vector& GetBoundsMins() const { return m_Collision.GetBoxMins(); }              // 59
    virtual const Vector& GetBoundsMaxs() const { return m_Collision.GetBoxMaxs(); }              // 60
    virtual const Vector& GetWorldCenter();                                                       // 61
    // The box the entity computes for surrounding kind 4; the base writes
    // nothing, so callers pre-fill the outputs with their fallback.
    virtual void GetWorldBounds(Vector*, Vector*) {}                                                // 62
    virtual int32_t GetSolidKind() const { return m_Collision.GetSolidKind(); }                     // 63
    virtual int32_t GetSolidBits() const { return m_Collision.GetSolidBits(); }                     // 64
    virtual C_Team* GetTeamRecord();                                                                // 65
    virtual int32_t GetTeamIndex() const { return m_iTeamNum; }                                     // 66
    virtual void SetTeamIndex(int32_t team) { m_iTeamNum = team; }                                  // 67
    virtual int32_t GetDrawTeamIndex() const { return GetTeamIndex(); }                             // 68
    virtual bool IsSameTeamAs(C_BaseEntity* other);                                                 // 69
    virtual bool IsOnLocalTeam();                                                                   // 70
    virtual void ReservedSlot71(int32_t, int32_t, int32_t, int32_t) {}                              // 71
    virtual const char* ReservedSlot72() { return ""; }                                             // 72
    virtual bool InitClientOnly(const char* modelName, int32_t renderGroup);                        // 73
    virtual void StepFrame() { UpdateLightEffects(); }                                              // 74
    virtual IClientVehicle* GetVehicleAccess() { return nullptr; }                                  // 75
    virtual void GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles);  // 76
    virtual const Vector& GetPriorNetworkOrigin() const { return m_vecOriginBefore; }               // 77
    virtual int32_t ChooseRenderGroup();                                                            // 78
    virtual void GetToolRecordingState(KeyValues* record);                                          // 79
    virtual void FinishToolRecord(KeyValues*) {}                                                    // 80
    virtual bool AcceptsCollision(int32_t collisionGroup, int32_t contentsMask);                    // 81
    virtual int32_t GetCollisionResponse();                                                         // 82
    virtual bool ReservedSlot83() { return true; }                                                  // 83
    virtual void LatchInterpolation(int32_t flags);                                                 // 84
    virtual void OnModelChanged() {}                                                                // 85
    virtual void ResetInterpolation();                                                              // 86
    virtual bool InterpolateToTime(float time);                                                     // 87
    virtual bool IsBrushSubModel();                                                                 // 88
    virtual void SpawnLightEffects();                                                               // 89
    virtual void ResetState();                                                                      // 90
    virtual int32_t DrawBrushModel(bool drawingTranslucency);                                       // 91
    virtual float GetNetworkSpawnTime() const { return m_NetworkSpawnTime; }                        // 92
    virtual void OnTextureAnimationLooped() {}                                                      // 93
    virtual void ScheduleClientThink(float time);                                                   // 94
    virtual void StoreHealth(int32_t) {}                                                            // 95
    virtual int32_t GetHealthAmount() const { return 0; }                                           // 96
    virtual int32_t GetMaxHealthAmount() const { return 1; }                                        // 97
    // A decal on this entity's model along the ray; `doTrace` clips the ray
    // against the entity first, into `trace`.
    virtual void PlaceDecal(const Vector& rayStart, const Vector& rayEnd, const Vector& centre,
                            int32_t hitbox, int32_t decalIndex, bool doTrace, TraceResult& trace,
                            int32_t maxLodLevel);                                                      // 98
    virtual bool IsPredictionCreated() const { return m_PredictedCreation != nullptr; }                // 99
    virtual void CleanUpOnRemoval();                                                                   // 100
    virtual void RemoveSelf();                                                                         // 101
    virtual void SetPredictedState(bool predicted);                                                    // 102
    virtual int32_t RestoreData(const char* label, int32_t slot, int32_t kind);                        // 103
    virtual const char* PickDamageDecal(int32_t damageType, int32_t material);                         // 104
    virtual void PlaceDecalAtTrace(const TraceResult& trace, const char* decalName);                   // 105
    virtual void ShowImpactAtTrace(const TraceResult& trace, int32_t damageType, const char* effect);  // 106
    virtual bool WantsPrediction() { return false; }                                                   // 107
    virtual void RunThinkFunc();                                                                       // 108
    virtual void ReservedSlot109(int32_t, int32_t, int32_t, int32_t) {}                                // 109
    virtual void ReservedSlot110(int32_t, int32_t, int32_t, int32_t) {}                                // 110
    virtual bool HasTouchLinks() { return (m_TouchLinkState & 0x2) != 0; }                             // 111
    virtual void OnTouchBegin(C_BaseEntity*) {}                                                        // 112
    virtual void RunTouchFunc(C_BaseEntity* other);                                                    // 113
    virtual void OnTouchEnd(C_BaseEntity*) {}                                                          // 114
    virtual uint32_t GetSolidMask() { return 0x0200400Bu; }                                            // 115
    virtual void PhysicsSimulate();                                                                    // 116
    virtual bool IsLiving() { return m_lifeState == 0; }                                               // 117
    virtual bool IsPlayerEntity() const { return false; }                                              // 118
    virtual bool IsCombatEntity() const { return false; }                                              // 119
    virtual C_BaseCombatCharacter* AsCombatCharacter() { return nullptr; }                             // 120
    virtual bool IsAiCharacter() const { return false; }                                               // 121
    virtual bool ReservedSlot122() { return false; }                                                   // 122
    virtual Vector GetViewPoint();                                                                     // 123
    virtual const QAngle& GetViewRotation() { return GetWorldRotation(); }                             // 124
    virtual const QAngle& GetLocalViewRotation() const { return m_angRotation; }                       // 125
    virtual Vector ReservedSlot126() { return GetViewPoint(); }                                        // 126
    virtual bool NeedsInterpolation();                                                                 // 127
    virtual uint8_t GetAlphaOverride() { return 255; }                                                 // 128
    virtual void ExpandBoundsByMotion(Vector& mins, Vector& maxs, const Vector& start,
                                      const Vector& end);                                  // 129
    virtual bool OnPredictedEntityRemove(bool beingRemoved, C_BaseEntity* predictedTwin);  // 130
    virtual C_BaseEntity* GetShadowDirectionEntity() const;                                // 131
    virtual void SetShadowDirectionEntity(C_BaseEntity* entity);                           // 132
    virtual bool RagdollJoinsLimitList() { return true; }                                  // 133
    virtual int32_t GetDecalBody() { return 0; }                                           // 134
    virtual void ApplyCustomMovement(Vector&, Vector&, QAngle&, Vector&) {}                // 135

    // ---- Creation, removal and class names ----

    // The networked class's create function.
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    // The entity list's capability query (main slot 48 of the entity).
    static int32_t QueryCapabilityBits(C_BaseEntity* entity);
    // An entity by its map class name; null with a warning when the class
    // map has no such name.
    static C_BaseEntity* CreateEntityFromName(const char* mapClassName);
    // The map class name, else the object's type name; a 256-byte static
    // buffer that the next call overwrites.
    const char* GetEntityClassName();
    // Removal asked of the entity itself; warns when it still has health.
    void SUB_Remove() { RemoveSelf(); }
    // Marks a predicted or client-created entity dead, then releases it.
    void Discard();
    // The removal steps the destructor runs.
    void Teardown();

    // ---- Network updates ----

    const Vector& GetReceivedPosition() const { return m_vecNetworkOrigin; }
    void SetReceivedRotation(const QAngle& angles) { m_angNetworkAngles = angles; }
    void StampUpdateArrival();
    // The local origin and angles take the received ones; a ragdoll keeps
    // its own pose unless forced.
    void SnapToReceivedPosition(bool force);
    void MoveToLastReceivedPosition(bool force) { SnapToReceivedPosition(force); }
    // The partition lists the entity belongs in by its collision response.
    void UpdatePartitionLists();
    // The tick a server's small tick offset stands for, near the tick
    // count. Exact for any offset and tick count.
    static int32_t TickFromOffset(int32_t offset, int32_t tickCount);

    // ---- Interpolated variables ----

    void TrackVar(void* data, IInterpolatedVar* watcher, uint16_t kind, bool bindNow = true);
    void UntrackVar(void* data);
    void AddVar(void* data, IInterpolatedVar* watcher, uint16_t kind, bool setupNow = true) {
        TrackVar(data, watcher, kind, setupNow);
    }
    void RemoveVar(void* data) { UntrackVar(data); }
    void MarkVarsForInterpolation() { FlagTrackedVars(); }
    // Binds every variable to its field with its amount.
    void BindTrackedVars();
    // Gives every variable the amount for its kind again.
    void ReapplyInterpAmounts();
    void FlagTrackedVars();
    float GetInterpolationAmount(uint16_t kind) const;
    int32_t TrackedVarCount() const { return m_TrackedVars.Count(); }
    const TrackedVarEntry& TrackedVarAt(int32_t i) const { return m_TrackedVars[i]; }
    bool IsInInterpolationList() const { return m_InterpolationListHandle != 0xFFFF; }
    bool IsInTeleportList() const { return m_TeleportListHandle != 0xFFFF; }
    void AddToInterpolationList();
    void RemoveFromInterpolationList();
    void AddToTeleportList();
    void RemoveFromTeleportList();
    // Frees the storage of the interpolation, teleport and aim-entity lists
    // when they are empty; run as an entity is destroyed.
    static void ReleaseEmptyEntityLists();
    // Velocity (units/s) the entity appears to move at: the local player's
    // own, any other entity's from its received origins.
    void EstimateWorldVelocity(Vector& out);
    // Lets changes of "cl_interp", "cl_interp_npcs" and "cl_interp_all"
    // reach every entity; done at load, again by whoever replaced the hooks.
    static void InstallInterpolationHooks();

    // ---- Hierarchy and transforms ----

    EHandle GetHierarchyParentHandle() const { return m_HierarchyParent; }
    C_BaseEntity* GetHierarchyParent() const;
    C_BaseEntity* GetFirstHierarchyChild() const;
    C_BaseEntity* GetNextHierarchyPeer() const;
    // The top of the move-parent chain; the entity itself without a parent.
    C_BaseEntity* GetHierarchyRoot();
    bool IsAttachedToEntity() const;
    C_BaseEntity* GetAttachedToEntity() const;
    // Makes `parent` the move parent (null: none) when it differs. A parent
    // that is the entity or one of its descendants is refused with a
    // developer warning and the old parent stays.
    void SetNetworkMoveParent(C_BaseEntity* parent);
    // Reparents keeping the world origin, angles and velocity; the local
    // ones are rewritten. Refuses a cyclic parent as above.
    void SetMoveParentKeepPlace(C_BaseEntity* parent, uint8_t attachment = 0);
    void UnlinkFromHierarchy();
    // Follows `entity` with no movement of its own and not solid, at its
    // origin (bone merged when asked); null stops following.
    void AttachToEntity(C_BaseEntity* entity, bool boneMerge);

    const Vector& GetParentRelativePosition() const { return m_vecOrigin; }
    const QAngle& GetParentRelativeRotation() const { return m_angRotation; }
    const Vector& GetParentRelativeVelocity() const { return m_vecVelocity; }
    void SetParentRelativePosition(const Vector& origin);
    void SetParentRelativePositionAxis(int32_t axis, float value);  // axis 0-2
    void SetParentRelativeRotation(const QAngle& angles);
    void SetParentRelativeRotationAxis(int32_t axis, float value);  // axis 0-2, degrees
    void SetParentRelativeVelocity(const Vector& velocity);
    void SetAngularVelocity(const Vector& velocity);
    void SetWorldPosition(const Vector& origin);
    void SetWorldRotation(const QAngle& angles);
    void SetWorldVelocity(const Vector& velocity);
    // Velocity of what carries the entity (a conveyor, a current, the ground
    // it steps on or off), units/s; added to its own while it moves.
    void SetBaseVelocity(const Vector& velocity) { m_vecBaseVelocity = velocity; }
    const Vector& GetBaseVelocity() const { return m_vecBaseVelocity; }
    const Vector& GetWorldVelocity();
    // Physics movers hand it to their physics object; a zero impulse does
    // nothing.
    void AddVelocityImpulse(const Vector& impulse);
    void RecomputeWorldTransform();
    void RecomputeWorldVelocity();
    const Matrix3x4& GetWorldTransform() const { return m_rgflCoordinateFrame; }
    // Each output may be null.
    void GetAxisVectors(Vector* forward, Vector* right, Vector* up);
    void InvalidateTransformsRecursive(int32_t flags);
    // The restore work of this class alone, for overrides to run first.
    void OnRestore() { C_BaseEntity::OnGameRestored(); }
    // Player tables receive the velocity through the local-velocity setter.
    static void RecvProxy_LocalVelocity(const NetReceiveProxyData* data, void* object, void* out);

    // While clear, stale absolute transforms are not recomputed; cleared at
    // network-update start and level end, set again afterwards.
    static void SetAbsRecomputeEnabled(bool enabled);
    static bool IsAbsRecomputeEnabled();
    static void PushAbsRecomputeEnabled(bool enabled);
    static void PopAbsRecomputeEnabled();

    // ---- Rendering ----

    const model_t* GetModel() const { return m_Model; }
    int16_t GetModelSlot() const { return m_nModelIndex; }
    const char* GetModelFileName() const { return m_ModelName; }
    // Stores the index and takes the engine's model for it (none for an
    // unknown index); a new model drops the model instance.
    void SetModelIndex(int32_t modelIndex);
    void SetModelObject(const model_t* model);
    // False when the engine knows no model of that name.
    bool SetModelByName(const char* name);
    void RefreshVisibility();
    void AddToLeafSystemGroup(int32_t group);
    void InsertIntoLeafSystem() { AddToLeafSystemGroup(ChooseRenderGroup()); }
    void TakeOutOfLeafSystem();
    void SetLeafVisible(bool visible);
    void UpdateShadow();
    void ReleaseShadow();
    void SetEffectBits(int32_t bits);
    void AddEffectBits(int32_t bits);
    // The boxes m_DebugDrawBits and "r_drawrenderboxes" ask for, for one frame.
    void DrawDebugBoxes();
    // The model drawn the root entity's way (brush models; the other kinds
    // only warn), without the debug boxes; the number of models drawn.
    int32_t DrawPlainModel(int32_t flags);
    // Joins or leaves the recording list with the flag.
    void SetRecordingForTools(bool recording);
    // Posts this frame's "entity_state" once per frame while recording.
    void RecordToolState();
    void SetRenderStyle(uint8_t renderMode) { m_nRenderMode = renderMode; }
    // Store the colour only when it differs from m_clrRender.
    void SetRenderTint(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetRenderTintAlpha(uint8_t a);

    // ---- Map keys ----

    // The name the props' key handling goes by: main slot 35, SetKeyValue.
    // Subclasses override SetKeyValue.
    bool ReadKeyValue(const char* key, const char* value) { return SetKeyValue(key, value); }

    // ---- Small operations ----

    void AddFlagBits(int32_t bits) { m_fFlags |= bits; }
    void RemoveFlagBits(int32_t bits) { m_fFlags &= ~bits; }
    void ClearFlagBits() { m_fFlags = 0; }
    void SetEntityBit25Clear(bool clear);
    bool IsEntityBit25Clear() const { return (m_iEFlags & EFL_BIT25) == 0; }
    void SetEntityBit26Clear(bool clear);
    void SetOwningEntity(C_BaseEntity* owner);
    C_BaseEntity* GetOwningEntity() const;
    void SetAttachedEffect(C_BaseEntity* effect);
    void SetEffectEntity(C_BaseEntity* effect) { SetAttachedEffect(effect); }
    void SetMovementKind(uint8_t moveType, uint8_t moveCollide = 0);
    void SetMovementCollisionKind(uint8_t moveCollide) { m_MoveCollide = moveCollide; }
    int32_t GetWaterContents() const;
    void SetWaterContents(int32_t contents);
    int32_t GetWaterType() const { return GetWaterContents(); }
    void SetWaterType(int32_t contents) { SetWaterContents(contents); }
    uint8_t GetTextureFrameIndex() const { return m_iTextureFrameIndex; }
    float GetHealthFraction() const;
    void SetBoxSize(const Vector& mins, const Vector& maxs) { m_Collision.SetCollisionBox(mins, maxs); }
    int32_t GetHandleSlot() const { return static_cast<int32_t>(m_OwnHandle.ToInt() & ENT_ENTRY_MASK); }
    float GetAnimatedTextureStartTime() const { return GetNetworkSpawnTime(); }
    // A flip-book texture drawn on the entity passed its last frame.
    void OnAnimatedTextureWrapped() { OnTextureAnimationLooped(); }
    void Simulate() { StepFrame(); }
    static C_BaseEntity* GetEntityAtIndex(int32_t entityIndex);

    // The client-object part: the entity itself.
    IClientUnknown* GetIClientUnknown() { return this; }
    CCollisionProperty* CollisionProp() { return &m_Collision; }
    const CCollisionProperty* CollisionProp() const { return &m_Collision; }
    IPhysicsObject* GetPhysicsObject() const { return m_PhysicsBody; }
    bool IsPredictedEntity() const { return m_bPredicted != 0; }
    // Each physics object of the entity re-checks its collision filter.
    void RefreshCollisionRules();

    // ---- Thinking ----
    // Times are client seconds, THINK_NEVER for never; a context index of
    // -1 stands for the main think.

    static int32_t TimeToThinkTick(float time);
    // The first context whose name agrees with `name` over 32 characters,
    // letter case counting; -1 when none.
    int32_t FindThinkContext(const char* name) const;
    int32_t RegisterThinkContext(const char* name);
    // With a context name the context's function (and, for a time other
    // than 0, its next tick); without one only the main think function.
    EntityThinkFn ScheduleContextThink(EntityThinkFn function, float time = 0.0f,
                                       const char* context = nullptr);
    void ScheduleThink(float time, const char* context = nullptr);
    void SetNextThinkByIndex(int32_t contextIndex, float time);
    void SetLastThinkByIndex(int32_t contextIndex, float time);
    int32_t GetThinkTick(int32_t contextIndex) const;
    // -1 for a context name that is not known.
    int32_t GetScheduledThinkTick(const char* context = nullptr) const;
    bool HasScheduledThink() const;
    // Keeps EFL_NO_THINK_SCHEDULED in step after a think was (un)scheduled.
    void UpdateNoThinkFlag(bool scheduled);

    // ---- The physics object ----

    // Replacing a held object destroys the old one.
    void DravixSetObject(IPhysicsObject* object);
    // An object from the model at the entity's place; null for solid kind 0
    // or when none can be made.
    IPhysicsObject* DravixInitNormal(int32_t solidType, int32_t solidFlags, bool createAsleep,
                                     PhysSolid* solid = nullptr);
    // An object that follows the entity, shaped by its solid kind.
    IPhysicsObject* DravixInitShadow(bool allowMotion, bool allowRotation, PhysSolid* solid = nullptr);
    bool IsSolidNow() const;
    bool IsBrushSolid() const;
    // Whether the entity is a solid obstacle something can stand on.
    bool CanBeStoodOn() const;
    // A new group makes the physics objects re-check their filters.
    void SetCollisionClass(int32_t group);
    void SetGroundEntity(C_BaseEntity* ground);
    // Touch and ground links are held by the physics services.
    void ReleaseAllTouches();
    void ReleaseGroundList();

    // ---- Prediction ----
    // Slots 0-89 are frames (taken modulo 90); -1 is the received block.

    // Copies the prediction fields `kind` selects into the slot's block;
    // answers the copier's error count.
    int32_t SaveData(const char* label, int32_t slot, int32_t kind);
    // Before the entities take a network update: back to the state the
    // last acknowledged command left.
    void PreEntityPacketReceived(int32_t commandsAcknowledged);
    // After they took it: the received block takes the networked fields.
    void PostEntityPacketReceived();
    // True when the received fields differ from what prediction had for the
    // last acknowledged command.
    bool PostNetworkDataReceived(int32_t commandsAcknowledged);
    // Rotates the first `total` frames left by `count`.
    void ShiftFrames(int32_t count, int32_t total);
    void AllocatePredictionStorage();
    void FreePredictionStorage();
    bool HasPredictionStorage() const { return m_ReceivedData != nullptr; }
    // Null while nothing is allocated.
    void* PredictedFrameBlock(int32_t slot) const;
    void* GetReceivedBlock() const { return m_ReceivedData; }
    void InitPredictable();
    void DetachPrediction();
    // Makes the entity predicted when it carries the local player's id and
    // wants prediction; `label` names the caller.
    void CheckInitPredictable(const char* label);
    bool IsDormantPredictable() const { return m_bRemovedWhilePredicted != 0; }
    bool BecameDormantThisPacket() const;
    // The module-wide seed of the command being predicted: the command's
    // random seed, -1 while no command runs (null).
    static void SeedPredictionRandom(const CUserCmd* command);
    static int32_t GetPredictionRandomSeed();
    // The player whose command is being predicted; null while none runs.
    static void SetPredictionPlayer(C_BasePlayer* player);
    static C_BasePlayer* GetPredictionPlayer();

    // ---- Render-start passes over every entity ----
    static void InterpolateServerEntities();
    static void MarkAimEntsDirty();
    static void CalcAimEntPositions();
    static void ToolRecordEnties();
    static void AddVisibleEntities();

    // ---- Script sounds ----
    // Fills the parameters of a sound-script name (actor model may be
    // null); false for an unknown name.
    static bool GetParametersForSound(const char* soundName, SoundParams_t& params, const char* actorModel);
    static bool FillSoundParams(const char* soundName, SoundParams_t& params, const char* actorModel) {
        return GetParametersForSound(soundName, params, actorModel);
    }
    static bool GetParametersForSoundByHandle(const char* soundName, int32_t& handle, SoundParams_t& params,
                                              const char* actorModel);
    // Stops a script's waves on the script's channel.
    static void StopSound(int32_t entityIndex, const char* soundName);
    // A raw wave on the given channel, or a script.
    static void StopSoundOnChannel(int32_t entityIndex, int32_t channel, const char* sample);
    // Stops a script sound of this entity (by its list slot when it has no
    // network index).
    void StopOwnSound(const char* soundName);
    // Plays a script sound or a raw wave from this entity to those who can
    // hear it.
    void EmitSound(const char* soundName, float startTime = 0.0f, float* duration = nullptr);
    // Queues a caption; from-player is whether a player owns the entity.
    static void EmitCloseCaption(IRecipientFilter& filter, int32_t entityIndex, const char* token,
                                 const CUtlVector<Vector>& origins, float duration, bool warnIfMissing);
    // The sound-script index of the name, which is precached with it.
    static int32_t CacheScriptSound(const char* soundName);

    // The collision part's class, as the receive and prediction tables name it.
    class NetworkVar_m_Collision : public CCollisionProperty {};

    // ---- Fields ----
    // The entity's state, read and written directly by the whole entity
    // model and the game's classes.

    const char* m_ClassNameText = nullptr;  // not owned
    CUtlVector<TrackedVarEntry> m_TrackedVars;
    int32_t m_TrackedVarsAutoCount = 0;  // the first entries, interpolated every frame
    EntityThinkFn m_ThinkFunc = nullptr;
    EntityTouchFn m_TouchFunc = nullptr;
    int32_t index = -1;  // 0 the world, 1-2047 networked, -1 client-only
    uint8_t m_nRenderFX = 0;
    uint8_t m_FxBlend = 255;
    uint8_t m_RenderFlags = 0;  // 1: bounds asked for a shadow; 4: stays in the interpolation list
    uint8_t m_clrRender[4] = {255, 255, 255, 255};  // r, g, b, a
    const model_t* m_Model = nullptr;               // not owned
    float m_flAnimTime = 0.0f;                      // seconds
    float m_flAnimTimeBefore = 0.0f;
    float m_flSimulationTime = 0.0f;  // seconds
    float m_flSimulationTimeBefore = 0.0f;
    int32_t m_fEffects = 0;
    uint8_t m_nRenderMode = kRenderNormal;
    uint8_t m_nRenderModeBefore = kRenderNormal;
    uint16_t m_LeafHandle = 0xFFFF;
    uint8_t m_bDrawReady = 1;
    int32_t m_nNextThinkTick = -1;
    int32_t m_PrevThinkTick = 0;
    int16_t m_nModelIndex = 0;
    uint8_t m_nDamageMode = 0;
    uint8_t m_lifeState = 0;  // 0 alive
    int32_t m_iHealth = 0;
    int32_t m_iTeamNum = 0;
    PredictableId m_PredictableID;
    PredictionContext* m_PredictedCreation = nullptr;  // set by prediction only
    EHandle m_OwnHandle;
    uint8_t m_bLeafVisible = 1;
    uint8_t m_bRecordingForTools = 0;
    uint32_t m_ToolRecordId = 0;
    int32_t m_LastToolFrame = -1;
    IPhysicsObject* m_PhysicsBody = nullptr;
    uint8_t m_bMayBePredicted = 0;
    int32_t m_ThinkTickState = -1;
    CUtlVector<ThinkContext> m_ThinkContexts;
    Vector m_vecViewOffset;
    Vector m_vecVelocity;  // relative to the move parent, units/s
    Vector m_vecAbsVelocity;
    Vector m_vecAngVelocity;               // degrees/s
    uint8_t m_bRemovedWhilePredicted = 0;  // dormant-predictable: its server twin arrived
    int32_t m_DormantPacket = 0;
    float m_NetworkSpawnTime = 0.0f;   // engine time of the network creation
    float m_UpdateArrivalTime = 0.0f;  // engine time of the last update
    Vector m_vecBaseVelocity;
    float m_flGravity = 0.0f;
    uint16_t m_ModelInstanceSlot = 0xFFFF;
    uint16_t m_ShadowSlot = 0xFFFF;
    float m_flProxyRandomValue = 0.0f;  // 0..1
    uint32_t m_ClientThinkHandle = 0xFFFF;
    int32_t m_iEFlags = 0;
    uint8_t m_MoveType = MOVETYPE_NONE;
    uint8_t m_MoveCollide = 0;
    uint8_t m_iParentAttachment = 0;
    uint8_t m_iParentAttachmentBefore = 0;
    uint8_t m_nWaterLevel = 0;
    uint8_t m_nWaterType = 0;  // bit 0: contents 0x20, bit 1: contents 0x10
    uint8_t m_bDormant = 1;
    uint8_t m_bPredicted = 0;
    EHandle m_HierarchyParent;
    EHandle m_HierarchyChild;
    EHandle m_HierarchyPeer;
    EHandle m_HierarchyPrevPeer;
    EHandle m_hNetworkMoveParent;
    EHandle m_hMoveParentBefore;
    const char* m_ModelName = nullptr;  // not owned
    NetworkVar_m_Collision m_Collision;
    float m_flElasticity = 0.0f;
    float m_flShadowCastDistance = 0.0f;  // 0: the default distance
    EHandle m_ShadowDirectionEntity;
    EHandle m_hGroundEntity;
    float m_flFriction = 0.0f;
    Vector m_vecAbsOrigin;
    QAngle m_angAbsRotation;
    Vector m_vecOriginBefore;
    QAngle m_angRotationBefore;
    Vector m_vecOrigin;
    CInterpolatedVar<Vector> m_iv_vecOrigin{"C_BaseEntity::m_iv_vecOrigin"};
    QAngle m_angRotation;
    CInterpolatedVar<QAngle> m_iv_angRotation{"C_BaseEntity::m_iv_angRotation"};
    Matrix3x4 m_rgflCoordinateFrame;
    Vector m_vecNetworkOrigin;
    QAngle m_angNetworkAngles;
    int32_t m_fFlags = 0;
    int32_t m_CollisionGroup = 0;
    void* m_PredictedFrames[kPredictedFrameSlots] = {};  // owned; packed frames of the prediction description
    void* m_ReceivedData = nullptr;                      // owned; packed copy of what the server sent
    uint8_t m_bIsPlayerSimulated = 0;
    uint8_t m_bSimulatedEveryTick = 0;
    uint8_t m_bAnimatedEveryTick = 0;
    uint8_t m_bAlternateSorting = 0;
    uint8_t m_iTextureFrameIndex = 0;
    uint8_t m_DebugDrawBits = 0;
    int32_t m_ChangeQueueSlot = -1;
    EHandle m_hSimulatingPlayer;
    EHandle m_hOwnerEntity;
    EHandle m_hEffectEntity;
    int32_t m_TouchLinkState = 0;  // data-object bits: 1 << kind (ground links 0x1, touch links 0x2)
    int32_t m_AimEntsIndex = -1;
    float m_RenderClipPlane[4] = {};
    uint8_t m_bRenderClipPlane = 0;
    uint16_t m_InterpolationListHandle = 0xFFFF;
    uint16_t m_TeleportListHandle = 0xFFFF;
    int32_t m_ClientFlags = 0;  // kClientFlag* bits: client-side choices the server never sees

    // ---- Movement, thinking and contacts by move type ----
    // Run once per tick for each simulated entity. Touch links record which
    // entities this one touches (with start, touch and end events); ground
    // links record which entities stand on it. Both come from fixed pools.

    // m_iEFlags bit: an untouch check was asked for.
    static constexpr int32_t kEFlagUntouchPending = 0x1000000;
    // RunThinks kinds.
    enum ThinkKind : int32_t { THINK_ALL = 0, THINK_MAIN_ONLY = 1, THINK_ALL_BUT_MAIN = 2 };
    // False when the entity got marked for deletion on the way.
    bool RunThinks(int32_t kind);
    bool RunOneThink(int32_t contextIndex);
    void PhysicsRunAllThinks() { RunThinks(THINK_ALL); }
    // The named contexts first, then the main think.
    void PhysicsRunContextThenMainThink();
    uint32_t GetPhysicsSolidMask() { return GetSolidMask(); }

    // Hull trace of the entity's box from start along delta.
    void SweepMove(const Vector& start, const Vector& delta, TraceResult& trace);
    // Moves the absolute origin as far as the sweep lets it and touches what
    // it hit.
    void PushByMove(const Vector& delta, TraceResult& trace);
    // Velocity `in` with its part into the plane taken out (times
    // overbounce); answers 0x1 for a floor, 0x2 for a vertical wall.
    static int32_t ClipVelocityToPlane(const Vector& in, const Vector& normal, Vector& out, float overbounce);
    // Non-finite velocity or origin components become 0; velocity components
    // are held within +-"sv_maxvelocity".
    void SanitiseVelocity();
    void BuildGravityMove(Vector& move);
    void IntegrateAngles(float dt);
    void RefreshWaterLevel();
    void HandleWaterCrossing();
    bool IsDeepInWater() const { return m_nWaterLevel > 1; }
    void PhysicsToss();
    void PhysicsCustom();
    // What a flying entity does on hitting the trace's plane: slide, bounce
    // (elasticity at least minElasticity) or the custom floor rule.
    void FlySlide(const TraceResult& trace);
    void FlyBounce(const TraceResult& trace, float minElasticity);
    void FlyCustomFloor(const TraceResult& trace);
    // Ground cleared when leaving upwards (velocity z above 0) or when it
    // can no longer be stood on.
    void DropUnstandableGround(float upwardSpeed);

    // Touch links.
    static touchlink_t* AllocTouchLink();
    static void FreeTouchLink(C_BaseEntity* entity, touchlink_t* link);
    touchlink_t* MarkTouching(C_BaseEntity* other);
    void ImpactBoth(C_BaseEntity* other, const TraceResult& trace);
    static void ReleaseToucher(C_BaseEntity* toucher, C_BaseEntity* touched);
    static void ReleaseAllTouches(C_BaseEntity* entity);
    void CheckUntouch();
    void SetUntouchPending(bool pending);
    bool IsUntouchPending() const { return (m_iEFlags & kEFlagUntouchPending) != 0; }
    // Null while the entity has no touch list.
    touchlink_t* GetTouchListHead();

    // Ground links.
    static groundlink_t* AllocGroundLink(C_BaseEntity* ground, C_BaseEntity* other);
    static void FreeGroundLink(C_BaseEntity* ground, groundlink_t* link);
    static void ReleaseGroundFor(C_BaseEntity* other, C_BaseEntity* ground);
    static void ReleaseGroundList(C_BaseEntity* entity);
    groundlink_t* GetGroundListHead();
    void SetStandingOn(C_BaseEntity* ground);
    C_BaseEntity* GetStandingOn() const;

    // Runs at removal: every kind whose bit is set is destroyed, bits cleared.
    void DestroyAllDataObjects();

    // The names prediction and movement reach these by.
    void RunSimulationStep() { PhysicsSimulate(); }
    bool RunDueThinks(int32_t kind) { return RunThinks(kind); }
    bool NeedsTouchCheck() const { return IsUntouchPending(); }
    void EndUnrenewedTouches() { CheckUntouch(); }

    // Live links out of the pools, and the pools' sizes.
    static int32_t TouchLinkCount();
    static int32_t GroundLinkCount();
    static constexpr int32_t kTouchLinkPoolSize = 1024;
    static constexpr int32_t kGroundLinkPoolSize = 2048;
    // The pools themselves ("g_EdictTouchLinks", "g_EntityGroundLinks").
    static CMemPool& TouchLinkPool();
    static CMemPool& GroundLinkPool();

    int32_t m_nSimulationTick = -1;  // tick of the last PhysicsSimulate
    int32_t m_touchStamp = 0;        // bumped each time an untouch check is asked for

private:
    void LinkChild(C_BaseEntity* child);
    void UnlinkChild(C_BaseEntity* child);
    // False, with a developer warning, when `parent` is this entity or
    // hangs below it.
    bool AcceptsMoveParent(const C_BaseEntity* parent) const;
    void AddToAimEntsList();
    void RemoveFromAimEntsList();
    static void ReleaseAimEntsIfEmpty();
    void SetPlayerSimulated(C_BaseEntity* player);
    void UnsetPlayerSimulated();
    void RemoveFromPredictablesList();
};
