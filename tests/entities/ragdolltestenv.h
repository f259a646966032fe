// The smallest world a physics ragdoll lives in: the host engine bound as
// the engine (physics module, model table, engine client, debug overlay), a
// level's physics environment, ragdoll models registered with their
// collision data, and animated entities that own their ragdolls.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "enginebinding.h"
#include "entities/physics.h"
#include "entities/ragdoll.h"
#include "frame/cliententitylist.h"
#include "host/fakephysics.h"
#include "tests/host/studiobuilder.h"

namespace qmtest {

// An animated entity in the client entity list that owns its ragdoll and
// notes removal instead of going.
class RagdollEntity : public C_BaseAnimating {
public:
    RagdollEntity() { ClientEntityList().AddNonNetworkableEntity(this); }
    ~RagdollEntity() override {
        // The entity borrows element 0's object; the ragdoll destroys it.
        DravixSetObject(nullptr);
        delete m_pRagdoll;
        m_pRagdoll = nullptr;
    }
    void RemoveSelf() override { ++removes; }

    int removes = 0;
};

class RagdollWorld : public ::testing::Test {
protected:
    void SetUp() override {
        Studio_ForgetModelChecks();
        BindEngineInterfaces(engine);
        g_pPhysics = &engine.physicsModule;
        g_pPhysicsCollision = &engine.physicsCollision;
        g_pPhysicsSurfaceProps = &engine.physicsSurfaceProps;
        g_pDebugOverlay = &engine.debugOverlay;
        engine.globals.curtime = 10.0f;
        engine.globals.tickcount = 640;
        PhysicsSystem().LevelInitBeforeEntities();
        PhysicsSystem().LevelInitAfterEntities();
    }
    void TearDown() override {
        m_entities.clear();
        PhysicsSystem().LevelShutdownBeforeEntities();
        PhysicsSystem().LevelShutdownAfterEntities();
        m_collisions.clear();
        g_pPhysics = nullptr;
        g_pPhysicsCollision = nullptr;
        g_pPhysicsSurfaceProps = nullptr;
        g_pDebugOverlay = nullptr;
        UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
    }

    host::FakePhysicsEnvironment* Env() {
        return static_cast<host::FakePhysicsEnvironment*>(ClientPhysics().environment);
    }

    // A chain model of `bones` bones with the collision text; its model
    // bounds are (-10, -10, 0)..(10, 10, 40), a radius of sqrt(1200).
    int32_t AddModel(int32_t bones, int32_t solids, const std::string& text) {
        studiotest::BuiltModel built = studiotest::RagdollModel(bones).Build();
        const std::string name = "ragdoll" + std::to_string(bones) + ".mdl";
        const int32_t index =
            engine.modelInfo.Studio().Register(name.c_str(), std::move(built.bytes), std::move(built.blocks));
        m_collisions.push_back(std::make_unique<studiotest::RagdollCollision>(solids, text));
        model_t* model = engine.modelInfo.Edit(index);
        if (model) {
            model->collisionData = m_collisions.back()->Data();
            model->mins = Vector(-10, -10, 0);
            model->maxs = Vector(10, 10, 40);
        }
        return index;
    }

    RagdollEntity& MakeEntity(int32_t modelIndex) {
        m_entities.push_back(std::make_unique<RagdollEntity>());
        RagdollEntity& e = *m_entities.back();
        e.SetModelIndex(modelIndex);
        return e;
    }

    // Bone i of a chain at `base` plus 10 up per bone, unrotated.
    static std::vector<Matrix3x4> ChainBones(const Vector& base) {
        std::vector<Matrix3x4> bones(MAXSTUDIOBONES, studiotest::IdentityMatrix());
        for (int32_t i = 0; i < MAXSTUDIOBONES; ++i) {
            bones[static_cast<size_t>(i)][0][3] = base.x;
            bones[static_cast<size_t>(i)][1][3] = base.y;
            bones[static_cast<size_t>(i)][2][3] = base.z + 10.0f * static_cast<float>(i);
        }
        return bones;
    }

    // The entity's ragdoll built at `base` from still bones, no force.
    CRagdoll* Ragdollize(RagdollEntity& e, const Vector& base, const Vector& force = Vector(),
                         int32_t forceElement = -1) {
        const std::vector<Matrix3x4> bones = ChainBones(base);
        e.m_pRagdoll = CRagdoll::Create(&e, e.GetStudioHeader(), force, forceElement, bones.data(),
                                        bones.data(), bones.data(), 0.1f);
        return e.m_pRagdoll;
    }

    host::FakeEngine engine;
    std::vector<std::unique_ptr<studiotest::RagdollCollision>> m_collisions;
    std::vector<std::unique_ptr<RagdollEntity>> m_entities;
};

}  // namespace qmtest
