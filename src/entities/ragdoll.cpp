// Physics ragdolls: parsing a model's collision text into elements and
// constraints, collision rules, activation, settling and tear-down.
//
// Sections: helpers - key handlers - building - running a record - CRagdoll -
// save description.
#include "entities/ragdoll.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/studio.h"
#include "animation/studio_motion.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "engine/materialsystem.h"
#include "entities/bullets.h"
#include "entities/c_baseentity.h"
#include "entities/physics.h"
#include "entities/physobjectutil.h"
#include "entities/physworld.h"
#include "frame/engineinterfaces.h"
#include "frame/physsaverestore.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"

// Turns the "solid" and "ragdollconstraint" blocks of a model's collision text into physics
// objects joined by constraints, then runs, settles, saves and frees them. `CRagdoll::Create`
// drives the building: the text is parsed into a `RagdollRecord`, forces and animation velocity
// are applied, the collision set is filled and the constraint group is activated. After that
// `StepUpdate` refreshes bounds, repairs stretched joints and puts a ragdoll that has stopped
// moving to sleep, while `MarkSimulatedBones` copies object poses back into bone matrices. The
// free functions and the class share the record, in which objects, bones and parents are all
// matched by element index.
ConVar ragdoll_sleepaftertime(
    "ragdoll_sleepaftertime", "3.5f", 0,
    "After this many seconds of being basically stationary, the ragdoll will go to sleep.");

namespace {

// Bone arrays handed to a ragdoll hold this many matrices; a bone index from
// a saved game is checked against it before it picks a matrix.
constexpr int32_t kRagdollBoneArraySize = 128;

// A constraint group tolerates 3 units of stretch for 15 ticks before it
// reports an error, and asks the solver for no extra passes.
constexpr PhysConstraintGroupParams kRagdollGroupParams = {0, 15, 3.0f};

// The module's numbering of saved constraint groups and constraints.
constexpr int32_t kPhysObjTypeConstraintGroup = 4;
// These numbers pick the save operations for a pointer field in `CRagdoll::DataDescription`, so
// changing one changes how existing saved data is read back.
constexpr int32_t kPhysObjTypeConstraint = 5;

// The element count a loop may walk: a record from a saved game may hold
// anything.
int32_t ElementCount(const RagdollRecord& ragdoll) {
    // A negative count is treated as empty and a large one is cut to the array: with 24 slots, a
    // stored 30 gives 24.
    if (ragdoll.listCount < 0) return 0;
    return ragdoll.listCount > RAGDOLL_MAX_ELEMENTS ? RAGDOLL_MAX_ELEMENTS : ragdoll.listCount;
}

// Gives an empty string instead of null, so the result can go straight into a "%s" format or an
// object's name.
const char* ModelName(CStudioHeader* hdr) {
    if (!hdr || !hdr->Header().IsValid()) return "";
    const char* name = hdr->Header().Name();
    return name ? name : "";
}

// Only the low 15 bits are the count: 0x8002 gives 2. The mask also keeps the result from being
// negative, so callers need only an upper check.
int32_t SolidCount(const PhysCollisionData* collide) { return collide ? (collide->solidCount & 0x7fff) : 0; }

}  // namespace

// ---- Key handlers ----------------------------------------------------------

void CRagdollAnimatedFriction::ReadKey(void* data, const char* key, const char* value) {
    // The record arrives untyped from the parser; `Ragdoll_ParseCollisionText` and
    // `Ragdoll_ParseAnimatedFriction` both pass a `RagdollRecord`. Keys that match none of the
    // names are ignored, a repeated key overwrites the earlier value, and text without a leading
    // number reads as 0.
    auto* ragdoll = static_cast<RagdollRecord*>(data);
    if (!ragdoll || !key || !value) return;
    if (!V_CompareNoCase(key, "animfrictionmin")) {
        ragdoll->animfrictionmin = std::atoi(value);
    } else if (!V_CompareNoCase(key, "animfrictionmax")) {
        ragdoll->animfrictionmax = std::atoi(value);
    } else if (!V_CompareNoCase(key, "animfrictiontimein")) {
        ragdoll->animfrictiontimein = static_cast<float>(std::atof(value));
    } else if (!V_CompareNoCase(key, "animfrictiontimeout")) {
        ragdoll->animfrictiontimeout = static_cast<float>(std::atof(value));
    } else if (!V_CompareNoCase(key, "animfrictiontimehold")) {
        ragdoll->animfrictiontimehold = static_cast<float>(std::atof(value));
    }
}

// Writes to the set given at construction, not to a record, which is why callers pass null for the
// data. Without a set the whole block is read and ignored.
void CRagdollCollisionRules::ReadKey(void*, const char* key, const char* value) {
    if (!m_pSet || !key || !value) return;
    if (!V_CompareNoCase(key, "selfcollisions")) {
        // Whatever the value: the key's presence is what turns self
        // collision off.
        m_bSelfCollisions = false;
    } else if (!V_CompareNoCase(key, "collisionpair")) {
        // Order in the text matters: pairs listed after "selfcollisions" are ignored, while pairs
        // enabled before it stay enabled.
        if (!m_bSelfCollisions) return;
        char text[64];
        std::snprintf(text, sizeof(text), "%s", value);
        // The value is two element indexes with a comma between them: "2,5" is cut into "2" and
        // "5". It is split in a local copy because the parser's text is const. A value with no
        // comma is dropped.
        char* comma = std::strchr(text, ',');
        if (!comma) return;
        *comma = '\0';
        const int32_t a = std::atoi(text);
        const int32_t b = std::atoi(comma + 1);
        // A set is sized for the elements made so far; a pair beyond them
        // would reach past it in a module that trusts its caller.
        if (a < 0 || b < 0 || a >= m_elementCount || b >= m_elementCount) {
            DevMsg(1, "Ragdoll collision pair %d,%d outside %d elements; dropped\n", a, b, m_elementCount);
            return;
        }
        m_pSet->EnableCollisions(a, b);
    }
}

// ---- Building ----------------------------------------------------------------

void Ragdoll_AddSolidElement(const PhysSolid& solid, const RagdollParams& params, RagdollRecord& ragdoll,
                             IPhysicsEnvironment* env) {
    // Makes one physics object for a "solid" block and appends it to the record. A slot counts
    // only once its object exists: the early returns leave `listCount` alone, so the next solid
    // reuses the slot. Later code relies on this when it uses the objects of a freshly built
    // record without null checks.
    if (!env || !params.pCollide) return;
    // The index comes from the text and picks from the model's `solids` array below, so it is held
    // to the number of solids.
    if (solid.index < 0 || solid.index >= SolidCount(params.pCollide)) return;
    // More "solid" blocks than solids (repeated indexes) must not run past
    // the fixed element array.
    if (ragdoll.listCount < 0 || ragdoll.listCount >= RAGDOLL_MAX_ELEMENTS) {
        DevMsg(1, "Ragdoll %s has more than %d solids; extra solid dropped\n", ModelName(params.pStudioHdr),
               RAGDOLL_MAX_ELEMENTS);
        return;
    }
    const int32_t element = ragdoll.listCount;
    const int32_t bone = params.pStudioHdr ? Studio_FindBoneByName(params.pStudioHdr, solid.name) : -1;
    // Stored before the lookup is checked; after a failed lookup the -1 lies beyond the counted
    // elements until another solid overwrites it.
    ragdoll.boneIndex[element] = bone;
    if (bone < 0) {
        Msg("CRagdollProp::CreateObjects:  Couldn't Lookup Bone %s\n", solid.name);
        return;
    }

    // Works on a copy, so the parsed solid stays as read while the ragdoll's own inertia limit,
    // owner and name replace the text's. The owner set here is what `CRagdoll::StepUpdate` gets
    // back through `GetGameData`.
    PhysObjectParams objectParams = solid.params;
    objectParams.rotInertiaLimit = 0.1f;
    objectParams.gameData = params.pGameData;
    objectParams.name = ModelName(params.pStudioHdr);

    int32_t surfaceIndex =
        g_pPhysicsSurfaceProps ? g_pPhysicsSurfaceProps->GetSurfaceIndex(solid.surfaceprop) : -1;
    // A surface name the physics module does not know falls back to "default". The index stays -1
    // only if that is unknown too or there are no surface properties at all.
    if (surfaceIndex < 0 && g_pPhysicsSurfaceProps)
        surfaceIndex = g_pPhysicsSurfaceProps->GetSurfaceIndex("default");

    const CPhysCollide* collide = params.pCollide->solids ? params.pCollide->solids[solid.index] : nullptr;
    IPhysicsObject* object = env->CreateObject(collide, surfaceIndex, Vector(0.0f, 0.0f, 0.0f),
                                               QAngle(0.0f, 0.0f, 0.0f), &objectParams);
    if (!object) return;
    // The object was created at the world origin; this moves it to its bone's current pose.
    // Without current bones it stays at the origin until `PlaceElementsAtBones` runs.
    if (params.pCurrentBones && bone < kRagdollBoneArraySize) {
        object->SetPositionMatrix(params.pCurrentBones[bone], true);
    }

    RagdollElement& e = ragdoll.list[element];
    e.pObject = object;
    e.pConstraint = nullptr;
    // -1 marks a root. It stays so unless a later constraint names this element as its child.
    e.parentIndex = -1;
    e.originParentSpace = Vector(0.0f, 0.0f, 0.0f);
    // The object carries its own element number, so code holding only the object can find its
    // slot.
    object->SetGameIndex(static_cast<uint16_t>(element));
    ++ragdoll.listCount;
}

void Ragdoll_AddConstraint(PhysRagdollConstraint& constraint, RagdollRecord& ragdoll,
                           IPhysicsEnvironment* env, const RagdollParams& params) {
    // Joins a child element to its parent. `constraint` is changed on the way: its indexes may be
    // set to -1, its friction scaled and its two frames overwritten. A self-joint is turned into
    // -1, -1 so that the next test rejects it together with negative indexes from the text.
    if (constraint.childIndex == constraint.parentIndex) {
        DevMsg(1, "Bogus constraint on ragdoll %s\n", ModelName(params.pStudioHdr));
        constraint.childIndex = -1;
        constraint.parentIndex = -1;
    }
    if (constraint.childIndex < 0 || constraint.parentIndex < 0) return;
    const int32_t count = ElementCount(ragdoll);
    // The text's indexes name elements; beyond the ones made they would
    // write past the element array.
    if (constraint.childIndex >= count || constraint.parentIndex >= count) {
        DevMsg(1, "Ragdoll constraint %d -> %d on %s outside %d elements; dropped\n", constraint.childIndex,
               constraint.parentIndex, ModelName(params.pStudioHdr), count);
        return;
    }
    RagdollElement& child = ragdoll.list[constraint.childIndex];
    // A second constraint on a child would drop the first one's pointer and
    // leave it in the environment for good.
    if (child.pConstraint) {
        DevMsg(1, "Ragdoll %s element %d already has a constraint; dropped\n", ModelName(params.pStudioHdr),
               constraint.childIndex);
        return;
    }
    // Set before the constraint is made, so the parent link stands even if creation gives null.
    // The default collision pairs and the bone matrices use the link without needing the
    // constraint.
    child.parentIndex = constraint.parentIndex;

    // The scale multiplies the text's torque on each axis: 5 at a scale of 2 becomes 10. A scale
    // of zero or less does not remove friction; it leaves the text's values as they are.
    if (params.jointFrictionScale > 0.0f) {
        for (PhysRagdollConstraint::Axis& axis : constraint.axes)
            axis.frictionTorque *= params.jointFrictionScale;
    }

    const int32_t childBone = ragdoll.boneIndex[constraint.childIndex];
    const int32_t parentBone = ragdoll.boneIndex[constraint.parentIndex];
    // Identity first, so that without a studio header the frame is still defined and the child's
    // origin falls on its parent's.
    Matrix3x4_SetIdentity(constraint.referenceFrame);
    if (params.pStudioHdr)
        Studio_BoneRelativeReference(params.pStudioHdr, childBone, parentBone, constraint.referenceFrame);
    // Column 3 of a 3x4 matrix is its translation, here the joint's place in the parent's space.
    // `Ragdoll_GetElementBoneMatrix` and `Ragdoll_FixSeparation` later use it as the spot where
    // the child belongs.
    Matrix3x4_GetColumn(constraint.referenceFrame, 3, child.originParentSpace);
    Matrix3x4_SetIdentity(constraint.attachedFrame);

    if (env) {
        // Both objects and the group must already exist, which is why the group is created before
        // parsing and solids have to come before the constraints that name them.
        child.pConstraint = env->CreateRagdollConstraint(
            child.pObject, ragdoll.list[constraint.parentIndex].pObject, ragdoll.pGroup, constraint);
    }
}

void Ragdoll_ParseCollisionText(RagdollRecord& ragdoll, IPhysicsEnvironment* env,
                                const RagdollParams& params) {
    // Starts from an empty record. Pointers already in it are overwritten, not released, so a
    // record that holds live objects must go through `Ragdoll_Destroy` first.
    ragdoll = RagdollRecord();
    const PhysCollisionData* collide = params.pCollide;
    if (!collide || !env || !g_pPhysicsCollision) return;
    // A model with more solids than the record has slots is refused whole, leaving an empty
    // record, rather than built with parts left out.
    if (SolidCount(collide) > RAGDOLL_MAX_ELEMENTS) return;

    // Made before any block is read because each constraint is created inside it. It stays in the
    // record even if no element follows, and `Ragdoll_Destroy` frees it.
    ragdoll.pGroup = env->CreateConstraintGroup(kRagdollGroupParams);

    IPhysicsKeyParser* parser = g_pPhysicsCollision->CreateKeyParser(collide->keyValues);
    if (!parser) return;
    // Blocks are handled in the order of the text. Constraints and collision rules are checked
    // against the elements made so far, so one that comes before its solids is dropped.
    while (!parser->Finished()) {
        const char* block = parser->GetCurrentBlockName();
        if (!V_CompareNoCase(block, "solid")) {
            PhysSolid solid{};
            parser->ParseSolid(&solid, &g_SolidSetup);
            Ragdoll_AddSolidElement(solid, params, ragdoll, env);
        } else if (!V_CompareNoCase(block, "ragdollconstraint")) {
            PhysRagdollConstraint constraint{};
            parser->ParseRagdollConstraint(&constraint, nullptr);
            Ragdoll_AddConstraint(constraint, ragdoll, env, params);
        } else if (!V_CompareNoCase(block, "collisionrules")) {
            // The set is sized by the elements made up to this point, and the rules object gets
            // the same number as its limit. If no set comes back, the block is still consumed but
            // has no effect.
            IPhysicsCollisionSet* set =
                g_pPhysics ? g_pPhysics->CreateCollisionSet(params.modelIndex, ragdoll.listCount) : nullptr;
            CRagdollCollisionRules rules(set, ragdoll.listCount);
            parser->ParseCustom(nullptr, &rules);
        } else if (!V_CompareNoCase(block, "animatedfriction")) {
            CRagdollAnimatedFriction friction;
            parser->ParseCustom(&ragdoll, &friction);
        } else {
            // A block must be read or skipped for the parser to move on to the next one; otherwise
            // the loop would meet it again.
            parser->SkipBlock();
        }
    }
    g_pPhysicsCollision->DestroyKeyParser(parser);
}

void Ragdoll_ApplyAnimationVelocity(RagdollRecord& ragdoll, const Matrix3x4* prevBones,
                                    const Matrix3x4* currentBones, float dt) {
    // Gives the objects the motion the animation had between the two poses, so the body does not
    // start from a standstill. Both bone arrays are needed; without either one nothing is added.
    if (!prevBones || !currentBones) return;
    const int32_t count = ElementCount(ragdoll);
    for (int32_t i = 0; i < count; ++i) {
        IPhysicsObject* object = ragdoll.list[i].pObject;
        const int32_t bone = ragdoll.boneIndex[i];
        if (!object || bone < 0 || bone >= kRagdollBoneArraySize) continue;
        Vector linear, angular;
        Studio_BoneVelocity(linear, angular, prevBones[bone], currentBones[bone], dt);
        Vector localLinear, localAngular;
        // The velocities go from world space into the bone's space, then out again through the
        // object's own orientation. If the object is turned differently from the bone, the motion
        // turns with it.
        Matrix3x4_InverseRotateVector(linear, currentBones[bone], localLinear);
        Matrix3x4_InverseRotateVector(angular, currentBones[bone], localAngular);
        Vector worldLinear, worldAngular;
        object->LocalToWorldVector(&worldLinear, localLinear);
        object->LocalToWorldVector(&worldAngular, localAngular);
        // Adds to the velocity instead of replacing it, so the push `Ragdoll_Build` gave just
        // before is kept.
        object->AddVelocity(&worldLinear, &worldAngular);
    }
}

// Parses the text, then applies the starting force and the animation's velocity. Returns false
// when no element was made; the record may still hold its constraint group then, so it has to be
// destroyed all the same.
bool Ragdoll_Build(RagdollRecord& ragdoll, const RagdollParams& params, IPhysicsEnvironment* env) {
    Ragdoll_ParseCollisionText(ragdoll, env, params);
    const int32_t count = ElementCount(ragdoll);
    if (count == 0) return false;

    float totalMass = 0.0f;
    for (int32_t i = 0; i < count; ++i) totalMass += ragdoll.list[i].pObject->GetMass();
    // Keeps the divisor for the mass shares at 1 or more. Written as a negated test so that a NaN
    // total also becomes 1.
    if (!(totalMass > 1.0f)) totalMass = 1.0f;

    Vector forcePosition = params.forcePosition;
    const int32_t forceElement = params.forceBoneIndex;
    // `forceBoneIndex` is compared with the element count, so it is an element index, not a studio
    // bone index. That element takes the full force at its centre, and its position replaces the
    // caller's force position for the other elements.
    if (forceElement >= 0 && forceElement < count) {
        IPhysicsObject* object = ragdoll.list[forceElement].pObject;
        object->ApplyForceCenter(params.forceVector);
        object->GetPosition(&forcePosition, nullptr);
    }

    for (int32_t i = 0; i < count; ++i) {
        IPhysicsObject* object = ragdoll.list[i].pObject;
        object->SetGameFlags(static_cast<uint16_t>(object->GetGameFlags() | kRagdollFlagElement));
    }

    // An exactly zero position means no point was given, and the force is then not spread.
    if (forcePosition.x != 0.0f || forcePosition.y != 0.0f || forcePosition.z != 0.0f) {
        for (int32_t i = 0; i < count; ++i) {
            if (i == forceElement) continue;
            IPhysicsObject* object = ragdoll.list[i].pObject;
            // The other elements are pushed by their part of the total mass: 10 out of 50 gives a
            // share of 0.2, so a force of 300 becomes 60. This comes on top of the full force on
            // the hit element.
            const float share = object->GetMass() / totalMass;
            object->ApplyForceOffset(params.forceVector * share, forcePosition);
        }
    }

    Ragdoll_ApplyAnimationVelocity(ragdoll, params.pPrevBones, params.pCurrentBones, params.boneDt);
    return true;
}

void Ragdoll_SetupCollisionSet(RagdollRecord& ragdoll, const PhysCollisionData* collide, int32_t modelIndex) {
    if (!collide || !g_pPhysics || !g_pPhysicsCollision) return;
    // Sets are kept per model index, so a second ragdoll of the same model uses the one already
    // there and its text is not read again.
    if (g_pPhysics->FindCollisionSet(modelIndex)) return;
    const int32_t count = ElementCount(ragdoll);
    IPhysicsCollisionSet* set = g_pPhysics->CreateCollisionSet(modelIndex, count);
    if (!set) return;

    bool foundRules = false;
    IPhysicsKeyParser* parser = g_pPhysicsCollision->CreateKeyParser(collide->keyValues);
    if (parser) {
        while (!parser->Finished()) {
            if (!V_CompareNoCase(parser->GetCurrentBlockName(), "collisionrules")) {
                // Set by the presence of the block, even an empty one. A model that only says
                // "selfcollisions" therefore does not get the default pairs below.
                foundRules = true;
                CRagdollCollisionRules rules(set, count);
                parser->ParseCustom(nullptr, &rules);
            } else {
                parser->SkipBlock();
            }
        }
        g_pPhysicsCollision->DestroyKeyParser(parser);
    }
    if (foundRules) return;

    // No rules: everything collides except a child with its own parent.
    for (int32_t i = 0; i < count; ++i) {
        // Starting at i + 1 visits each pair once and skips an element with itself: three elements
        // give 0-1, 0-2 and 1-2.
        for (int32_t j = i + 1; j < count; ++j) set->EnableCollisions(i, j);
    }
    // Has to run after the enabling loop, which would otherwise switch these pairs back on. With
    // elements 1 and 2 both hanging from 0, only the pair 1-2 stays enabled.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t parent = ragdoll.list[i].parentIndex;
        if (parent >= 0 && parent < count) set->DisableCollisions(i, parent);
    }
}

void Ragdoll_Activate(RagdollRecord& ragdoll, const PhysCollisionData* collide, int32_t modelIndex,
                      bool wake) {
    // The collision rules are in place before any object is marked active or woken.
    Ragdoll_SetupCollisionSet(ragdoll, collide, modelIndex);
    const int32_t count = ElementCount(ragdoll);
    for (int32_t i = 0; i < count; ++i) {
        IPhysicsObject* object = ragdoll.list[i].pObject;
        if (!object) continue;
        object->SetGameIndex(static_cast<uint16_t>(i));
        // The flag is added to those already set, so the element flag from `Ragdoll_Build`
        // survives.
        object->SetGameFlags(static_cast<uint16_t>(object->GetGameFlags() | kRagdollFlagActivated));
        object->SetRagdollActivated(true);
        if (wake) object->Wake();
    }
    // Comes last, when the constraints in the group exist and the objects they join have been
    // marked and, if asked for, woken.
    if (ragdoll.pGroup) ragdoll.pGroup->Activate();
}

void Ragdoll_ParseAnimatedFriction(IPhysicsEnvironment*, RagdollRecord& ragdoll, int32_t modelIndex) {
    // Reads only the friction block again, looking the text up by model index. Unlike
    // `Ragdoll_ParseCollisionText` it does not reset the record, so objects and constraints stay,
    // and friction values the text does not give keep what they had.
    const PhysCollisionData* collide = g_pModelInfo ? g_pModelInfo->GetCollisionData(modelIndex) : nullptr;
    if (!collide || !g_pPhysicsCollision) return;
    IPhysicsKeyParser* parser = g_pPhysicsCollision->CreateKeyParser(collide->keyValues);
    if (!parser) return;
    while (!parser->Finished()) {
        if (!V_CompareNoCase(parser->GetCurrentBlockName(), "animatedfriction")) {
            CRagdollAnimatedFriction friction;
            parser->ParseCustom(&ragdoll, &friction);
        } else {
            parser->SkipBlock();
        }
    }
    g_pPhysicsCollision->DestroyKeyParser(parser);
}

int32_t Ragdoll_ListModelBones(int32_t boneIndex[RAGDOLL_MAX_ELEMENTS], CStudioHeader* hdr,
                               const PhysCollisionData* collide) {
    // Lists the bone of each "solid" block in text order without making any objects. Unlike the
    // building code it keeps a place for a solid whose bone is not found, marked -1.
    if (!collide || !g_pPhysicsCollision) return 0;
    IPhysicsKeyParser* parser = g_pPhysicsCollision->CreateKeyParser(collide->keyValues);
    if (!parser) return 0;
    int32_t found = 0;
    while (!parser->Finished()) {
        if (!V_CompareNoCase(parser->GetCurrentBlockName(), "solid")) {
            PhysSolid solid{};
            parser->ParseSolid(&solid, nullptr);
            if (found < RAGDOLL_MAX_ELEMENTS)
                boneIndex[found] = hdr ? Studio_FindBoneByName(hdr, solid.name) : -1;
            // Counts solids past the end of the array too. With 24 slots and 26 solids it writes
            // 24 entries and returns 26, so the caller must limit the result before using it as a
            // loop bound.
            ++found;
        } else {
            parser->SkipBlock();
        }
    }
    g_pPhysicsCollision->DestroyKeyParser(parser);
    return found;
}

// ---- Running a record --------------------------------------------------------

bool Ragdoll_GetElementBoneMatrix(const RagdollRecord& ragdoll, Matrix3x4* bones, int32_t element) {
    // Writes the element's pose into its bone's matrix: rotation from the physics object, position
    // from the parent's joint when there is a parent. On false, `bones` is unchanged.
    if (!bones || element < 0 || element >= ElementCount(ragdoll)) return false;
    const RagdollElement& e = ragdoll.list[element];
    const int32_t bone = ragdoll.boneIndex[element];
    if (bone < 0 || bone >= kRagdollBoneArraySize || !e.pObject) return false;
    e.pObject->GetPositionMatrix(&bones[bone]);
    // Reads the parent's matrix from the same array, so that matrix must be filled first.
    // `MarkSimulatedBones` goes by rising element index, which does this when parents come before
    // their children.
    if (e.parentIndex >= 0 && e.parentIndex < ElementCount(ragdoll)) {
        const int32_t parentBone = ragdoll.boneIndex[e.parentIndex];
        if (parentBone >= 0 && parentBone < kRagdollBoneArraySize) {
            // The joint stays where the parent says, however far the solver
            // has let the child drift.
            Vector origin;
            Matrix3x4_TransformPoint(e.originParentSpace, bones[parentBone], origin);
            Matrix3x4_SetColumn(origin, 3, bones[bone]);
        }
    }
    return true;
}

void Ragdoll_ComputeBounds(const RagdollRecord& ragdoll, const Vector& origin, Vector* mins, Vector* maxs) {
    // The box grows from `origin`, so it always contains that point, and a record without objects
    // gives a box of zero size there. The result is in world space.
    Vector lo = origin;
    Vector hi = origin;
    const int32_t count = ElementCount(ragdoll);
    for (int32_t i = 0; i < count; ++i) {
        IPhysicsObject* object = ragdoll.list[i].pObject;
        if (!object || !g_pPhysicsCollision) continue;
        Vector position;
        QAngle angles;
        object->GetPosition(&position, &angles);
        Vector boxMins, boxMaxs;
        g_pPhysicsCollision->CollideGetAABB(&boxMins, &boxMaxs, object->GetCollide(), position, angles);
        for (int k = 0; k < 3; ++k) {
            if (boxMins[k] < lo[k]) lo[k] = boxMins[k];
            if (boxMaxs[k] > hi[k]) hi[k] = boxMaxs[k];
        }
    }
    *mins = lo;
    *maxs = hi;
}

bool Ragdoll_IsAsleep(const RagdollRecord& ragdoll) {
    const int32_t count = ElementCount(ragdoll);
    for (int32_t i = 0; i < count; ++i) {
        IPhysicsObject* object = ragdoll.list[i].pObject;
        // One awake object is enough to say no. Missing objects are passed over, so an empty
        // record counts as asleep.
        if (object && !object->IsAsleep()) return false;
    }
    return true;
}

void Ragdoll_FixSeparation(RagdollRecord& ragdoll, C_BaseEntity* ignore) {
    const int32_t count = ElementCount(ragdoll);
    if (count == 0) {
        // Without elements there is nothing to repair, so the error is simply cleared.
        if (ragdoll.pGroup) ragdoll.pGroup->ClearErrorState();
        return;
    }
    // The bits are only for the debug message: 1 is always set, 2 means a joint was looked at, 4
    // that one was pulled apart against a contact, 8 that a child was moved. A single repaired
    // joint gives 1 + 6 + 8 = 15, printed as 000f.
    uint32_t flags = 1;
    bool moved = false;
    for (int32_t i = 0; i < count; ++i) {
        RagdollElement& e = ragdoll.list[i];
        if (!e.pConstraint || e.parentIndex < 0 || e.parentIndex >= count || !e.pObject) continue;
        IPhysicsObject* parent = ragdoll.list[e.parentIndex].pObject;
        if (!parent) continue;
        Vector expected;
        // Where the joint should be according to the parent's present pose; the child's real
        // position is measured against it.
        parent->LocalToWorld(&expected, e.originParentSpace);
        Vector position;
        e.pObject->GetPosition(&position, nullptr);
        const Vector offset = position - expected;
        // Compares squared length, so the limit is one unit: an offset of (0.6, 0.6, 0) gives 0.72
        // and is left to the solver. A larger gap matters only if the child also touches something
        // in the direction it was pulled.
        if (DotProduct(offset, offset) > 1.0f && PhysHasContactWithOtherInDirection(e.pObject, offset)) {
            flags |= 6;
            TraceResult trace;
            Trace_Line(expected, position, kMaskSolid, ignore, 0, &trace);
            // Something solid lies between the joint and the child, so the child is caught on the
            // far side and the solver cannot pull it back through.
            if (trace.fraction < 1.0f || trace.startsolid || trace.allsolid) {
                Matrix3x4 transform;
                e.pObject->GetPositionMatrix(&transform);
                // Only the translation is replaced, so the child returns to its joint with the
                // rotation it had.
                Matrix3x4_SetColumn(expected, 3, transform);
                e.pObject->SetPositionMatrix(transform, true);
                flags |= 8;
                moved = true;
            }
        } else {
            flags |= 2;
        }
    }
    // After a move the error state is left set, so the next update of an awake ragdoll checks the
    // joints again. It is cleared only by a pass that had nothing to move.
    if (!moved && ragdoll.pGroup) ragdoll.pGroup->ClearErrorState();
    // The message's format is the engine console's own; its %lx wants the
    // platform's long.
    DevMsg(2, "Ragdoll separation flags: %04lx (%d)\n", static_cast<unsigned long>(flags),
           g_pGlobals ? g_pGlobals->tickcount : 0);
}

// Constraints go first because they refer to the objects, then the objects, then the group that
// held the constraints. Without an environment the pointers are just cleared. The count ends at
// zero, so a second call finds nothing to do.
void Ragdoll_Destroy(RagdollRecord& ragdoll) {
    IPhysicsEnvironment* env = ClientPhysics().environment;
    const int32_t count = ElementCount(ragdoll);
    for (int32_t i = 0; i < count; ++i) {
        RagdollElement& e = ragdoll.list[i];
        if (e.pConstraint && env) env->DestroyConstraint(e.pConstraint);
        e.pConstraint = nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
        RagdollElement& e = ragdoll.list[i];
        if (e.pObject && env) env->DestroyObject(e.pObject);
        e.pObject = nullptr;
    }
    if (ragdoll.pGroup && env) env->DestroyConstraintGroup(ragdoll.pGroup);
    ragdoll.pGroup = nullptr;
    ragdoll.listCount = 0;
}

// ---- CRagdoll ----------------------------------------------------------------

CRagdoll::CRagdoll() = default;

CRagdoll::~CRagdoll() {
    const int32_t count = ElementCount(m_ragdoll);
    for (int32_t i = 0; i < count; ++i) {
        // Must come before `Ragdoll_Destroy`: the manager knows these objects by pointer, and the
        // pointers are gone afterwards. It undoes the `AssociateModelIndex` calls in
        // `BuildFromModel`.
        if (m_ragdoll.list[i].pObject) PhysSaveRestoreManager()->ForgetModel(m_ragdoll.list[i].pObject);
    }
    Ragdoll_Destroy(m_ragdoll);
}

// Gives the caller a new ragdoll to own, or null when no element could be made; the half-built one
// is deleted, which also frees its constraint group.
CRagdoll* CRagdoll::Create(C_BaseEntity* entity, CStudioHeader* hdr, const Vector& force, int32_t forceBone,
                           const Matrix3x4* prevBones, const Matrix3x4* currentBones,
                           const Matrix3x4* finalBones, float boneDt) {
    auto* ragdoll = new CRagdoll();
    ragdoll->BuildFromModel(entity, hdr, force, forceBone, prevBones, currentBones, boneDt);
    if (ragdoll->m_ragdoll.listCount > 0) {
        // The build took its velocities from the previous and current bones; only now are the
        // objects put into the final pose.
        ragdoll->PlaceElementsAtBones(hdr, finalBones);
        return ragdoll;
    }
    Msg("Bad ragdoll for %s\n", ModelName(hdr));
    delete ragdoll;
    return nullptr;
}

void CRagdoll::BuildFromModel(C_BaseEntity* entity, CStudioHeader* hdr, const Vector& force,
                              int32_t forceBone, const Matrix3x4* prevBones, const Matrix3x4* currentBones,
                              float boneDt) {
    if (!entity) return;
    RagdollParams params;
    params.pGameData = entity;
    params.modelIndex = entity->GetModelSlot();
    params.pCollide = g_pModelInfo ? g_pModelInfo->GetCollisionData(params.modelIndex) : nullptr;
    params.pStudioHdr = hdr;
    // Zero stands for "no point" in `Ragdoll_Build`. So the force acts only when `forceBone` names
    // an element, whose position then takes its place; with -1 no push is applied.
    params.forcePosition = Vector(0.0f, 0.0f, 0.0f);
    params.forceVector = force;
    params.forceBoneIndex = forceBone;
    params.pPrevBones = prevBones;
    params.pCurrentBones = currentBones;
    params.boneDt = boneDt;
    params.jointFrictionScale = 1.0f;

    IPhysicsEnvironment* env = ClientPhysics().environment;
    // Without a physics environment the record stays empty, and `Create` reports a bad ragdoll.
    if (env) {
        Ragdoll_Build(m_ragdoll, params, env);
        Ragdoll_Activate(m_ragdoll, params.pCollide, params.modelIndex, true);
    }

    // Starts the settling clock, so the sleep delay is counted from the build.
    m_originChangeTime = engineglobals::Now();
    entity->SetEntityFlagWord(entity->GetEntityFlagWord() | EFL_PARTITION_EVEN_WHEN_NOT_SOLID);

    const int32_t count = ElementCount(m_ragdoll);
    if (count > 0) {
        entity->DravixSetObject(nullptr);
        // Element 0 stands for the whole ragdoll as the entity's physics object, just as
        // `GetOrigin` reports that element's position.
        entity->DravixSetObject(m_ragdoll.list[0].pObject);
        ComputeRadiusBounds(entity);
        for (int32_t i = 0; i < count; ++i) {
            PhysSaveRestoreManager()->AssociateModelIndex(m_ragdoll.list[i].pObject, params.modelIndex);
        }
    }
}

void CRagdoll::PlaceElementsAtBones(CStudioHeader*, const Matrix3x4* bones) {
    if (!bones) return;
    const int32_t count = ElementCount(m_ragdoll);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t bone = m_ragdoll.boneIndex[i];
        IPhysicsObject* object = m_ragdoll.list[i].pObject;
        if (!object || bone < 0 || bone >= kRagdollBoneArraySize) continue;
        object->SetPositionMatrix(bones[bone], true);
    }
}

float CRagdoll::ComputeRadiusBounds(C_BaseEntity* entity) {
    Vector mins, maxs;
    if (g_pModelInfo && entity) g_pModelInfo->GetModelBounds(entity->GetModel(), mins, maxs);
    // The radius is half the diagonal of the model's box: sides of 20, 40 and 40 have a diagonal
    // of 60, so the bounds become a cube from -30 to 30. `StepUpdate` uses this cube while the
    // parts are moving.
    m_radius = Vector_Length(maxs - mins) * 0.5f;
    m_mins = Vector(-m_radius, -m_radius, -m_radius);
    m_maxs = Vector(m_radius, m_radius, m_radius);
    return m_radius;
}

void CRagdoll::NoteUpdated() { m_originChangeTime = engineglobals::Now(); }

void CRagdoll::ResetBookkeeping() {
    // A time the clock does not show, so the next `StepUpdate` is not taken for a repeat of the
    // last one.
    m_lastUpdate = -1.0f;
    m_allAsleep = false;
    m_originChangeTime = engineglobals::Now();
}

bool CRagdoll::IsValid() const {
    const int32_t count = m_ragdoll.listCount;
    // Tests the raw count, not the clamped one, because a count out of range is itself a reason to
    // reject the record.
    if (count <= 0 || count > RAGDOLL_MAX_ELEMENTS) return false;
    for (int32_t i = 0; i < count; ++i) {
        const RagdollElement& e = m_ragdoll.list[i];
        if (!e.pObject) return false;
        if (e.parentIndex < -1 || e.parentIndex >= count) return false;
        // Only the upper end is checked. A negative bone index passes, and the code that writes
        // matrices skips such an element.
        if (m_ragdoll.boneIndex[i] >= kRagdollBoneArraySize) return false;
    }
    for (int32_t i = count; i < RAGDOLL_MAX_ELEMENTS; ++i) {
        // Slots past the count must be empty, since `Ragdoll_Destroy` walks only the counted ones
        // and would never free what lies beyond.
        if (m_ragdoll.list[i].pObject || m_ragdoll.list[i].pConstraint) return false;
    }
    return true;
}

void CRagdoll::MarkSimulatedBones(int32_t, int32_t, int32_t, uint8_t* boneFlags, Matrix3x4* bones) {
    if (!boneFlags) return;
    const int32_t count = ElementCount(m_ragdoll);
    for (int32_t i = 0; i < count; ++i) {
        // The flag is set only after a matrix was written, which also proves the bone index is
        // within the 128 entries, so `boneFlags` needs that many. Other bits in the byte are kept.
        if (Ragdoll_GetElementBoneMatrix(m_ragdoll, bones, i)) boneFlags[m_ragdoll.boneIndex[i]] |= 1;
    }
}

Vector CRagdoll::GetOrigin() {
    // Refreshes the stored origin from element 0. Without that object the last known origin is
    // returned.
    if (ElementCount(m_ragdoll) > 0 && m_ragdoll.list[0].pObject) {
        m_ragdoll.list[0].pObject->GetPosition(&m_origin, nullptr);
    }
    return m_origin;
}

void CRagdoll::GetBounds(Vector* mins, Vector* maxs) const {
    if (mins) *mins = m_mins;
    if (maxs) *maxs = m_maxs;
}

IPhysicsObject* CRagdoll::ElementObject(int32_t element) const {
    if (element < 0 || element >= ElementCount(m_ragdoll)) return nullptr;
    return m_ragdoll.list[element].pObject;
}

void CRagdoll::DrawDebugWireframe() {
    if (!g_pEngineClient) return;
    IMaterial* material =
        materials ? materials->FindMaterial("shadertest/wireframevertexcolor", "Other textures") : nullptr;
    const int32_t count = ElementCount(m_ragdoll);
    for (int32_t i = 0; i < count; ++i) {
        IPhysicsObject* object = m_ragdoll.list[i].pObject;
        if (!object) continue;
        Matrix3x4 transform;
        object->GetPositionMatrix(&transform);
        g_pEngineClient->DebugDrawPhysCollide(object->GetCollide(), material, transform, 255, 255, 255, 255);
    }
}

void CRagdoll::StepUpdate(float) {
    const float now = engineglobals::Now();
    // Several calls at the same clock time do the work once.
    if (m_lastUpdate == now) return;
    m_lastUpdate = now;

    // Has to be found out before `CheckSettle`, which reads the flag.
    m_allAsleep = Ragdoll_IsAsleep(m_ragdoll);
    if (m_allAsleep) {
        // A resting ragdoll gets tight bounds from its real shapes. They come back in world space
        // and are made relative to the origin: with the origin at x = 100, a span of 90 to 130
        // becomes -10 to 30.
        const Vector origin = GetOrigin();
        Ragdoll_ComputeBounds(m_ragdoll, origin, &m_mins, &m_maxs);
        m_mins = m_mins - origin;
        m_maxs = m_maxs - origin;
    } else {
        m_mins = Vector(-m_radius, -m_radius, -m_radius);
        m_maxs = Vector(m_radius, m_radius, m_radius);
        if (m_ragdoll.pGroup && m_ragdoll.pGroup->IsInErrorState()) {
            IPhysicsObject* first = ElementObject(0);
            // The owner is fetched from the first object's game data so that the traces ignore the
            // ragdoll's own entity.
            Ragdoll_FixSeparation(m_ragdoll,
                                  first ? static_cast<C_BaseEntity*>(first->GetGameData()) : nullptr);
        }
    }
    CheckSettle();
}

void CRagdoll::CheckSettle() {
    const float now = engineglobals::Now();
    const Vector origin = GetOrigin();
    const Vector delta = origin - m_lastOrigin;
    // Stored before the test, so each call compares with the previous update and not with the
    // place where the clock started. A drift of 0.4 units per update therefore never restarts the
    // clock, while a step of more than 1 along any axis does.
    m_lastOrigin = origin;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(delta[k]) > 1.0f) {
            m_originChangeTime = now;
            return;
        }
    }
    // Placed after the origin is tracked, so the stored origin stays current while the ragdoll
    // sleeps.
    if (m_allAsleep) return;
    // With the setting at 3.5 and the last real movement at 10.0, the first update at 13.5 or
    // later puts it to sleep.
    if (now - m_originChangeTime >= ragdoll_sleepaftertime.GetFloat()) ForceSleep();
}

void CRagdoll::ForceSleep() {
    const int32_t count = ElementCount(m_ragdoll);
    for (int32_t i = 0; i < count; ++i) {
        IPhysicsObject* object = m_ragdoll.list[i].pObject;
        if (!object) continue;
        // Velocity is cleared before sleeping, so an object that is woken later does not carry on
        // with its old motion.
        PhysForceClearVelocity(object);
        object->Sleep();
    }
}

// ---- Save description --------------------------------------------------------

namespace {

// Describes one pointer to a physics object, constraint or group. An address means nothing in
// another session, so the field is custom and the operations chosen by `type` save and restore it.
fielddesc_t PhysicsReferenceField(const char* name, int32_t offset, int32_t type) {
    fielddesc_t f;
    f.m_Type = FIELD_CUSTOM;
    f.m_pName = name;
    f.m_Offset[FIELD_OFFSET_OBJECT] = offset;
    f.m_nCount = 1;
    f.m_Flags = FIELDDESC_SAVE;
    f.m_pSaveRestoreOps = PhysicsObjectSaveOps(type);
    f.m_nSizeInBytes = static_cast<int32_t>(sizeof(void*));
    return f;
}

// Three entries for the record (bones, count, group) and four per element: 3 + 4 * 24 = 99.
constexpr int32_t kRagdollDescEntries = 3 + 4 * RAGDOLL_MAX_ELEMENTS;
// Stops the build if the element limit changes, since that would also change the set of saved
// fields.
static_assert(kRagdollDescEntries == 99);

// The per-element names, kept for the module's life: the description holds
// them by pointer.
struct ElementFieldNames {
    // The longest name, "m_ragdoll.list[23].originParentSpace", takes 36 characters and a
    // terminator, so 48 leaves room.
    char origin[RAGDOLL_MAX_ELEMENTS][48];
    char object[RAGDOLL_MAX_ELEMENTS][48];
    char constraint[RAGDOLL_MAX_ELEMENTS][48];
    char parent[RAGDOLL_MAX_ELEMENTS][48];
};
ElementFieldNames g_ElementFieldNames;

}  // namespace

// Builds the table on the first call and returns the same one afterwards. The record's friction
// values and the class's bounds and times are not in it, so a restored ragdoll must get them
// another way; `Ragdoll_ParseAnimatedFriction` and `ResetBookkeeping` can supply part of them.
datadesc_t* CRagdoll::DataDescription() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static fielddesc_t s_Fields[1 + kRagdollDescEntries];
    static datadesc_t s_Desc = [] {
        const int32_t record = static_cast<int32_t>(offsetof(CRagdoll, m_ragdoll));
        const int32_t list = record + static_cast<int32_t>(offsetof(RagdollRecord, list));
        // Filling starts at 1 and entry 0 keeps its default, which is why the array is one longer
        // than the entry count.
        int32_t n = 1;
        s_Fields[n++] = DataDesc_Field(FIELD_INTEGER, "m_ragdoll.boneIndex",
                                       record + static_cast<int32_t>(offsetof(RagdollRecord, boneIndex)),
                                       RAGDOLL_MAX_ELEMENTS, FIELDDESC_SAVE);
        s_Fields[n++] = DataDesc_Field(FIELD_INTEGER, "m_ragdoll.listCount",
                                       record + static_cast<int32_t>(offsetof(RagdollRecord, listCount)), 1,
                                       FIELDDESC_SAVE);
        s_Fields[n++] = PhysicsReferenceField("m_ragdoll.pGroup",
                                              record + static_cast<int32_t>(offsetof(RagdollRecord, pGroup)),
                                              kPhysObjTypeConstraintGroup);
        ElementFieldNames& names = g_ElementFieldNames;
        for (int32_t i = 0; i < RAGDOLL_MAX_ELEMENTS; ++i) {
            // Offsets are counted from the start of `CRagdoll`, so each element's fields begin at
            // the list's offset plus `i` whole elements.
            const int32_t element = list + i * static_cast<int32_t>(sizeof(RagdollElement));
            std::snprintf(names.origin[i], sizeof(names.origin[i]), "m_ragdoll.list[%d].originParentSpace",
                          i);
            std::snprintf(names.object[i], sizeof(names.object[i]), "m_ragdoll.list[%d].pObject", i);
            std::snprintf(names.constraint[i], sizeof(names.constraint[i]), "m_ragdoll.list[%d].pConstraint",
                          i);
            std::snprintf(names.parent[i], sizeof(names.parent[i]), "m_ragdoll.list[%d].parentIndex", i);
            s_Fields[n++] =
                DataDesc_Field(FIELD_VECTOR, names.origin[i],
                               element + static_cast<int32_t>(offsetof(RagdollElement, originParentSpace)), 1,
                               FIELDDESC_SAVE);
            s_Fields[n++] = PhysicsReferenceField(
                names.object[i], element + static_cast<int32_t>(offsetof(RagdollElement, pObject)),
                kPhysObjTypeObject);
            s_Fields[n++] = PhysicsReferenceField(
                names.constraint[i], element + static_cast<int32_t>(offsetof(RagdollElement, pConstraint)),
                kPhysObjTypeConstraint);
            s_Fields[n++] = DataDesc_Field(
                FIELD_INTEGER, names.parent[i],
                element + static_cast<int32_t>(offsetof(RagdollElement, parentIndex)), 1, FIELDDESC_SAVE);
        }
        return DataDesc_Make(s_Fields, "CRagdoll");
    }();
#pragma GCC diagnostic pop
    return &s_Desc;
}
