// Physics ragdolls: up to 24 rigid objects joined by constraints, built from
// the collision text a studio model carries ("solid", "ragdollconstraint",
// "collisionrules", "animatedfriction" blocks) and an animated pose, then
// simulated in the client physics environment. CRagdoll owns one such record,
// keeps its bounds, notices when it has come to rest and puts it to sleep.
#pragma once
#include <cstdint>

#include "engine/physics.h"
#include "frame/datadesc.h"
#include "math/matrix.h"
#include "math/vector.h"

class C_BaseEntity;
class CStudioHeader;
class ConVar;
class IMaterial;

// A model may have more solids than this, but then it gets no ragdoll at all:
// the record is a fixed array so that saved games can describe it field by
// field.
constexpr int32_t RAGDOLL_MAX_ELEMENTS = 24;

// Object game flags of ragdoll elements (first flag word): the first lets the
// physics system and the impact sounds recognise an element; the second is
// set when the ragdoll is activated.
constexpr uint16_t kRagdollFlagElement = 0x0008;
constexpr uint16_t kRagdollFlagActivated = 0x0010;

extern ConVar ragdoll_sleepaftertime;

struct RagdollElement {
    Vector originParentSpace;                   // origin in the parent element's frame (reference pose)
    IPhysicsObject* pObject = nullptr;          // owned by the ragdoll's record
    IPhysicsConstraint* pConstraint = nullptr;  // joins it to its parent; null for a root
    int32_t parentIndex = -1;                   // parent element; -1 for a root
};

struct RagdollRecord {
    int32_t listCount = 0;                         // 0..RAGDOLL_MAX_ELEMENTS
    IPhysicsConstraintGroup* pGroup = nullptr;     // holds every constraint; owned
    RagdollElement list[RAGDOLL_MAX_ELEMENTS];     // in the order the "solid" blocks were accepted
    int32_t boneIndex[RAGDOLL_MAX_ELEMENTS] = {};  // model bone of each element
    // "animatedfriction": seconds of the ramp in, the ramp out and the hold
    // between, and the two friction ends the ramps run between.
    float animfrictiontimein = 0.0f;
    float animfrictiontimeout = 0.0f;
    float animfrictiontimehold = 0.0f;
    int32_t animfrictionmin = 0;
    int32_t animfrictionmax = 0;
};

// What the builder is given.
struct RagdollParams {
    C_BaseEntity* pGameData = nullptr;      // the entity the elements belong to
    PhysCollisionData* pCollide = nullptr;  // the model's collision data; null: none
    CStudioHeader* pStudioHdr = nullptr;
    int32_t modelIndex = 0;
    Vector forcePosition;  // zero: no offset push
    Vector forceVector;
    int32_t forceBoneIndex = -1;  // an element index; outside the elements: no central push
    // Bone transforms by model bone (the header's bone count), before and at
    // the moment of death; the difference over boneDt gives each element its
    // starting velocity.
    const Matrix3x4* pPrevBones = nullptr;
    const Matrix3x4* pCurrentBones = nullptr;
    float boneDt = 0.0f;              // seconds
    float jointFrictionScale = 1.0f;  // multiplies every constraint's friction when above 0
};

// The ragdoll as its owner sees it. Operations in slot order.
class IRagdoll {
public:
    virtual ~IRagdoll() = default;
    // Flag 1 for the bone of every element whose matrix could be written.
    virtual void MarkSimulatedBones(int32_t unused0, int32_t unused1, int32_t unused2, uint8_t* boneFlags,
                                    Matrix3x4* bones) = 0;
    virtual Vector GetOrigin() = 0;                                    // element 0's position
    virtual void GetBounds(Vector* mins, Vector* maxs) const = 0;      // relative to the origin
    virtual int32_t RagdollBoneCount() const = 0;                      // element count
    virtual IPhysicsObject* ElementObject(int32_t element) const = 0;  // null outside the elements
    virtual void DrawDebugWireframe() = 0;
    virtual void StepUpdate(float unused) = 0;
};

class CRagdoll final : public IRagdoll {
public:
    CRagdoll();
    ~CRagdoll() override;

    // A built, activated ragdoll placed at the final bones; null (with
    // "Bad ragdoll for %s\n") when no element could be made.
    static CRagdoll* Create(C_BaseEntity* entity, CStudioHeader* hdr, const Vector& force, int32_t forceBone,
                            const Matrix3x4* prevBones, const Matrix3x4* currentBones,
                            const Matrix3x4* finalBones, float boneDt);

    void MarkSimulatedBones(int32_t unused0, int32_t unused1, int32_t unused2, uint8_t* boneFlags,
                            Matrix3x4* bones) override;
    Vector GetOrigin() override;
    void GetBounds(Vector* mins, Vector* maxs) const override;
    int32_t RagdollBoneCount() const override { return m_ragdoll.listCount; }
    IPhysicsObject* ElementObject(int32_t element) const override;
    void DrawDebugWireframe() override;
    void StepUpdate(float unused) override;

    void BuildFromModel(C_BaseEntity* entity, CStudioHeader* hdr, const Vector& force, int32_t forceBone,
                        const Matrix3x4* prevBones, const Matrix3x4* currentBones, float boneDt);
    void PlaceElementsAtBones(CStudioHeader* hdr, const Matrix3x4* bones);
    float ComputeRadiusBounds(C_BaseEntity* entity);
    // The settle timer starts again, as after a push.
    void NoteUpdated();
    void CheckSettle();
    void ForceSleep();

    // A restored ragdoll starts its per-step and settle bookkeeping afresh.
    void ResetBookkeeping();
    // False for a record no ragdoll can run on: no elements, a count outside
    // 0..24, an element without its object or a parent outside the elements,
    // or an object or constraint in a slot past the count, which nothing
    // would ever destroy (what a restored game may hand back).
    bool IsValid() const;

    RagdollRecord& Record() { return m_ragdoll; }
    const RagdollRecord& Record() const { return m_ragdoll; }
    float Radius() const { return m_radius; }
    bool AllAsleep() const { return m_allAsleep; }

    // The "CRagdoll" save description: 99 entries over the record.
    static datadesc_t* DataDescription();

private:
    RagdollRecord m_ragdoll;
    Vector m_mins;  // relative to m_origin
    Vector m_maxs;
    Vector m_origin;  // element 0's position when last asked
    float m_radius = 0.0f;
    float m_lastUpdate = -1.0f;  // time StepUpdate last ran
    bool m_allAsleep = false;
    Vector m_lastOrigin;
    float m_originChangeTime = -1.0f;
};

// ---- Building and running a record --------------------------------------

bool Ragdoll_Build(RagdollRecord& ragdoll, const RagdollParams& params, IPhysicsEnvironment* env);
void Ragdoll_ParseCollisionText(RagdollRecord& ragdoll, IPhysicsEnvironment* env,
                                const RagdollParams& params);
void Ragdoll_AddSolidElement(const PhysSolid& solid, const RagdollParams& params, RagdollRecord& ragdoll,
                             IPhysicsEnvironment* env);
void Ragdoll_AddConstraint(PhysRagdollConstraint& constraint, RagdollRecord& ragdoll,
                           IPhysicsEnvironment* env, const RagdollParams& params);
void Ragdoll_SetupCollisionSet(RagdollRecord& ragdoll, const PhysCollisionData* collide, int32_t modelIndex);
void Ragdoll_Activate(RagdollRecord& ragdoll, const PhysCollisionData* collide, int32_t modelIndex,
                      bool wake);
void Ragdoll_ApplyAnimationVelocity(RagdollRecord& ragdoll, const Matrix3x4* prevBones,
                                    const Matrix3x4* currentBones, float dt);
void Ragdoll_ParseAnimatedFriction(IPhysicsEnvironment* env, RagdollRecord& ragdoll, int32_t modelIndex);
// Bones of the model's "solid" blocks in order (at most 24 stored); answers
// how many blocks were found.
int32_t Ragdoll_ListModelBones(int32_t boneIndex[RAGDOLL_MAX_ELEMENTS], CStudioHeader* hdr,
                               const PhysCollisionData* collide);
bool Ragdoll_GetElementBoneMatrix(const RagdollRecord& ragdoll, Matrix3x4* bones, int32_t element);
void Ragdoll_ComputeBounds(const RagdollRecord& ragdoll, const Vector& origin, Vector* mins, Vector* maxs);
bool Ragdoll_IsAsleep(const RagdollRecord& ragdoll);
void Ragdoll_FixSeparation(RagdollRecord& ragdoll, C_BaseEntity* ignore);
void Ragdoll_Destroy(RagdollRecord& ragdoll);

// ---- Key handlers used while parsing ------------------------------------

// Reads "animfrictionmin", "animfrictionmax" (integers) and the three
// "animfrictiontime*" floats into a RagdollRecord.
class CRagdollAnimatedFriction final : public IDravixKeyHandler {
public:
    void ReadKey(void* data, const char* key, const char* value) override;
    void SetDefaults(void*) override {}
};

// Applies a "collisionrules" block to a collision set of `elementCount`
// elements: "selfcollisions" ends self collision, "collisionpair" "a,b"
// enables one pair while self collision is still on.
class CRagdollCollisionRules final : public IDravixKeyHandler {
public:
    CRagdollCollisionRules(IPhysicsCollisionSet* set, int32_t elementCount)
        : m_pSet(set), m_elementCount(elementCount) {}
    void ReadKey(void* data, const char* key, const char* value) override;
    void SetDefaults(void*) override {}

    bool SelfCollisions() const { return m_bSelfCollisions; }

private:
    IPhysicsCollisionSet* m_pSet;  // borrowed
    int32_t m_elementCount;
    bool m_bSelfCollisions = true;
};

// ---- Map-dependent ragdoll settings (defined with the retirement) --------

// Called once per level with the map name.
void RagdollLowViolence_LevelInit(const char* mapName);
// The shared services' name for the same check.
void RagdollLowViolence_CheckMap(const char* mapName);
// True while every ragdoll goes at once.
bool RagdollLowViolence_IsActive();
