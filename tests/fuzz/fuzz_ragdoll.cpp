// Ragdolls built from the fuzzer's collision text for a six-bone model:
// parse, build, collision set, activation, a few steps with settling, then
// tear-down. The first byte picks the model's solid count, the second the
// pushed element. Whatever the text says, the record stays inside its 24
// elements, every parent and constraint names a made element, and nothing
// is left in the physics module afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "animation/studio.h"
#include "engine/datacache.h"
#include "engine/globals.h"
#include "entities/c_baseentity.h"
#include "entities/physics.h"
#include "entities/ragdoll.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/modeltable.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/studiobuilder.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

// The bone count of the built model. CheckRecord holds every element's bone index below it, and
// the pose table repeats after this many entries.
constexpr int32_t kBones = 6;
// Larger than the record's 24 elements, so an input can offer more solids than a record has room
// for.
constexpr int32_t kMaxSolids = 30;

// Built once and shared by all inputs. The entries of solids point into boxes of the same object,
// so a copy would still refer to the original's boxes.
struct RagdollWorld {
    RagdollWorld() {
        cache.AttachSerial(models.Studio().SerialAddress());
        studiotest::BuiltModel built = studiotest::RagdollModel(kBones).Build();
        model = models.Studio().Register("ragdoll6.mdl", std::move(built.bytes), std::move(built.blocks));
        models.Edit(model)->mins = Vector(-10, -10, 0);
        models.Edit(model)->maxs = Vector(10, 10, 60);
        for (int32_t i = 0; i < kMaxSolids; ++i) {
            boxes[i].mins = Vector(-2, -2, -2);
            boxes[i].maxs = Vector(2, 2, 2);
            boxes[i].index = i;
            solids[i] = &boxes[i];
        }
        // Bones stand 10 units apart in height and the pattern repeats every six: bone 5 is at 50,
        // bone 6 at 0 again. The previous pose lies one unit back along x, which over the 0.1
        // second passed below amounts to 10 units per second.
        for (int32_t b = 0; b < 128; ++b) {
            bones[b] = studiotest::IdentityMatrix();
            bones[b][2][3] = 10.0f * static_cast<float>(b % kBones);
            previous[b] = bones[b];
            previous[b][0][3] = -1.0f;
        }
    }
    host::ModelTable models;
    host::FakeMDLCache cache;
    EngineGlobals globals{};
    int32_t model = 0;
    CPhysCollide boxes[kMaxSolids];
    CPhysCollide* solids[kMaxSolids] = {};
    Matrix3x4 bones[128];
    Matrix3x4 previous[128];
};

// A parent index of -1 marks an element without a parent, and just those elements have no
// constraint. A parent may come later in the list than its child; an element may not be its own
// parent.
void CheckRecord(const RagdollRecord& record) {
    Check(record.listCount >= 0 && record.listCount <= RAGDOLL_MAX_ELEMENTS);
    for (int32_t i = 0; i < record.listCount; ++i) {
        const RagdollElement& e = record.list[i];
        Check(e.pObject != nullptr);
        Check(e.parentIndex >= -1 && e.parentIndex < record.listCount && e.parentIndex != i);
        Check((e.pConstraint != nullptr) == (e.parentIndex >= 0));
        Check(record.boneIndex[i] >= 0 && record.boneIndex[i] < kBones);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_quiet = (SpewOutput_Set(Quiet), true);
    (void)s_quiet;
    static RagdollWorld s_World;
    if (size < 2) return 0;
    // Gives 0 to 30: a byte of 30 offers every box, 31 wraps to none.
    const int32_t solidCount = data[0] % (kMaxSolids + 1);
    // Gives -2 to 29, so negative indexes and ones past the last element are tried too: byte 0
    // becomes -2, byte 5 becomes 3.
    const int32_t forceElement = static_cast<int32_t>(data[1] % 32) - 2;
    // The copy supplies the terminating zero that the raw input lacks. It must outlive collide,
    // which keeps only a pointer into it.
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    host::FakePhysics physics;
    host::FakePhysicsCollision collision;
    host::FakePhysicsSurfaceProps props;
    auto* environment = static_cast<host::FakePhysicsEnvironment*>(physics.CreateEnvironment());
    environment->SetGravity(Vector(0, 0, -600));
    environment->SetSleepAfterStillSteps(4);
    // A copy, put back at the end so that the client state does not keep pointing at this input's
    // environment.
    const ClientPhysicsState savedState = ClientPhysics();
    ClientPhysics().environment = environment;
    g_pPhysics = &physics;
    g_pPhysicsCollision = &collision;
    g_pPhysicsSurfaceProps = &props;
    g_pModelInfo = &s_World.models;
    g_pMDLCache = &s_World.cache;
    g_pGlobals = &s_World.globals;
    // The world outlives the input and the stepping below advances its clock, so each input sets
    // it back to the same start.
    s_World.globals.curtime = 1.0f;

    PhysCollisionData collide{static_cast<uint16_t>(solidCount), 0, s_World.solids, text.c_str()};
    s_World.models.Edit(s_World.model)->collisionData = &collide;

    {
        // The header and the entity belong to this inner block, so both are destroyed before the
        // leftover counts are checked.
        CStudioHeader hdr(&s_World.cache);
        hdr.Init(s_World.models.GetStudioModel(s_World.models.GetModel(s_World.model)), &s_World.cache);
        C_BaseEntity entity;
        entity.SetModelIndex(s_World.model);

        // The record path, as a server ragdoll or a test would drive it.
        RagdollParams params;
        params.pGameData = &entity;
        params.pCollide = &collide;
        params.pStudioHdr = &hdr;
        params.modelIndex = s_World.model;
        params.forceVector = Vector(0, 0, 100);
        params.forceBoneIndex = forceElement;
        params.pPrevBones = s_World.previous;
        params.pCurrentBones = s_World.bones;
        params.boneDt = 0.1f;
        params.jointFrictionScale = static_cast<float>(forceElement);
        RagdollRecord record;
        const bool built = Ragdoll_Build(record, params, environment);
        Check(built == (record.listCount > 0));
        CheckRecord(record);
        // Runs even when the build failed, so activation and the calls after it must also accept
        // an empty record.
        Ragdoll_Activate(record, &collide, s_World.model, true);
        Ragdoll_ParseAnimatedFriction(environment, record, s_World.model);
        Matrix3x4 out[128];
        // Starts one below the first element and ends one past the last, to try an invalid index
        // on either side.
        for (int32_t i = -1; i <= record.listCount; ++i) Ragdoll_GetElementBoneMatrix(record, out, i);
        Ragdoll_FixSeparation(record, &entity);
        Ragdoll_Destroy(record);
        Check(record.listCount == 0 && record.pGroup == nullptr);
        // The second build below uses the same model, so the module's sets are dropped first.
        physics.DestroyAllCollisionSets();

        // The owned path, stepped until it settles.
        CRagdoll* ragdoll = CRagdoll::Create(&entity, &hdr, Vector(0, 0, 50), forceElement, s_World.previous,
                                             s_World.bones, s_World.bones, 0.1f);
        if (ragdoll) {
            CheckRecord(ragdoll->Record());
            for (int step = 0; step < 8; ++step) {
                environment->Simulate(0.5f);
                s_World.globals.curtime += 0.5f;
                // The error is raised once, on the fourth step, after the simulation and before
                // the update that gets to see it.
                if (step == 3 && ragdoll->Record().pGroup)
                    static_cast<host::FakeConstraintGroup*>(ragdoll->Record().pGroup)->errorState = true;
                ragdoll->StepUpdate(0.0f);
                Vector mins, maxs;
                ragdoll->GetBounds(&mins, &maxs);
            }
            uint8_t flags[128] = {};
            Matrix3x4 out2[128];
            ragdoll->MarkSimulatedBones(0, 0, 0, flags, out2);
            // Detached before the ragdoll goes, so the entity's own destructor at the end of the
            // block finds no object.
            entity.DravixSetObject(nullptr);
            delete ragdoll;
        } else {
            Check(entity.GetPhysicsObject() == nullptr);
        }
    }

    // These counters belong to the environment and must be read before it is destroyed.
    Check(environment->ObjectCount() == 0);
    Check(environment->ConstraintCount() == 0);
    Check(environment->GroupCount() == 0);
    Check(environment->ObjectsDestroyedUnderConstraint() == 0);
    Check(environment->RejectedDestroys() == 0);
    Check(collision.LiveParsers() == 0);

    physics.DestroyEnvironment(environment);
    ClientPhysics() = savedState;
    // The physics fakes are locals of this call, so the global pointers to them must not survive
    // it.
    g_pPhysics = nullptr;
    g_pPhysicsCollision = nullptr;
    g_pPhysicsSurfaceProps = nullptr;
    g_pModelInfo = nullptr;
    g_pMDLCache = nullptr;
    g_pGlobals = nullptr;
    s_World.models.Edit(s_World.model)->collisionData = nullptr;
    fuzzworld::Forget(s_World.models);
    return 0;
}
