// A world for the prop classes: the host's engine bound, one small studio
// model (two bones, one looping sequence, a hitbox on each bone) whose one
// collision solid is a box, and the host's physics module with the client's
// environment.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/physics.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "host/fakephysics.h"
#include "host/netlayer.h"
#include "tests/animation/studiotestenv.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"

namespace qmtest {

// Properties of the base classes, the way the server nests them: `depth`
// "baseclass" tables down.
inline host::ServerProp InBase(int depth, host::ServerPropList props) {
    // This table is made before the loop, and the loop decrements before it tests, so depth 3
    // wraps twice more and gives three tables, while depth 0 and depth 1 both give one.
    host::ServerProp table = host::ServerProp::Table("baseclass", std::move(props));
    while (--depth > 0) table = host::ServerProp::Table("baseclass", {table});
    return table;
}

// The lid is a child of the root, 10 units above it. The two hitboxes differ in extent, so a
// lookup that picks the wrong one returns different bounds.
inline studiotest::StudioModelBuilder PropModel() {
    using namespace studiotest;
    StudioModelBuilder m("props/crate.mdl");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("lid", 0, Vector(0, 0, 10)));
    AnimDesc anim;
    anim.name = "idle";
    anim.frames = 2;
    anim.fps = 10.0f;
    anim.boneData = RawBoneRecords({0, 1});
    m.AddAnimation(anim);
    SequenceDesc seq;
    seq.label = "idle";
    seq.flags = studio::seq::kLooping;
    seq.bbMin = Vector(-3, -3, 0);
    seq.bbMax = Vector(3, 3, 20);
    m.AddSequence(seq);
    HitboxSetDesc set;
    set.hitboxes.push_back({0, 1, Vector(-1, -2, -1), Vector(1, 2, 1)});
    set.hitboxes.push_back({1, 2, Vector(0, -1, -1), Vector(4, 1, 1)});
    m.AddHitboxSet(set);
    return m;
}

// Each test gets its own physics module and engine, reached through globals that outlive the
// fixture. SetUp points those globals at members of this object, and TearDown has to undo that
// before the members are destroyed.
class PropWorld : public studiotest::AnimatingStoreTest {
protected:
    void SetUp() override {
        AnimatingStoreTest::SetUp();
        BindEngineInterfaces(engine);
        engine.globals.interval_per_tick = 0.015f;
        engine.globals.framecount = 1;
        m_previousCollision = g_pPhysicsCollision;
        g_pPhysicsCollision = &m_collision;
        // The cast is unchecked and holds because m_physics is the host's own module.
        m_environment = static_cast<host::FakePhysicsEnvironment*>(m_physics.CreateEnvironment());
        ClientPhysics().environment = m_environment;
        m_model = Register("props/crate.mdl", PropModel());
        // The model must be registered first, since its index is what finds the record to edit.
        engine.modelInfo.Edit(m_model)->collisionData = &m_crateData;
    }
    // Entities go first, while the physics environment they may hold objects in still exists. The
    // shared pointer to the environment is cleared before the environment is destroyed, and the
    // previous collision interface is put back because m_collision dies with the fixture.
    void TearDown() override {
        for (int32_t i = 1; i < 16; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        m_entities.clear();
        ClientPhysics().environment = nullptr;
        m_physics.DestroyEnvironment(m_environment);
        g_pPhysicsCollision = m_previousCollision;
        UnbindEngineInterfaces();
        AnimatingStoreTest::TearDown();
    }

    // A client-made entity of the class wearing the crate model.
    template <class T>
    T* Spawn(const Vector& at = Vector(), const QAngle& angles = QAngle()) {
        // The fixture owns the entity, so the returned pointer is good until m_entities is
        // cleared. Position, angles and model index are set before OnNewModel runs, so it sees
        // them.
        auto entity = std::make_unique<T>();
        T* raw = entity.get();
        m_entities.push_back(std::move(entity));
        raw->SetWorldPosition(at);
        raw->SetWorldRotation(angles);
        raw->SetModelIndex(m_model);
        raw->OnNewModel();
        return raw;
    }

    int32_t m_model = -1;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    std::vector<std::unique_ptr<C_BaseEntity>> m_entities;
    CPhysCollide m_crateBox{Vector(-2, -3, -4), Vector(2, 3, 4), 0};
    CPhysCollide* m_crateSolids[1] = {&m_crateBox};
    // Points at the array above, which points at the box, so the model's collision data is valid
    // only as long as the fixture.
    PhysCollisionData m_crateData{1, 0, m_crateSolids, "solid { index 0 }"};
    IPhysicsCollision* m_previousCollision = nullptr;
    host::FakePhysicsCollision m_collision;
    host::FakePhysics m_physics;
    host::FakePhysicsEnvironment* m_environment = nullptr;
};

}  // namespace qmtest
