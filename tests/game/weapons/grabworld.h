// The weapon world with a physics environment: props made of one or more
// box-shaped parts, each part an object of the host's physics fake, which
// stands in for the physics engine.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "entities/physics.h"
#include "frame/netclasses.h"
#include "host/fakephysics.h"
#include "tests/game/weapons/weapontestworld.h"

namespace weapontest {

// A prop whose physics has `parts.size()` parts; the first is the entity's
// physics object.
class GrabProp : public C_BaseEntity {
public:
    const char* GetClassTypeName() const override { return "grab_test_prop"; }
    int32_t DravixListObjects(IPhysicsObject** list, int32_t capacity) override {
        if (!GetPhysicsObject()) return 0;
        int32_t n = 0;
        for (IPhysicsObject* part : parts)
            if (n < capacity) list[n++] = part;
        return n;
    }
    void DravixReleaseObject() override {
        // The other parts go with the first, as a ragdoll's would.
        for (size_t i = 1; i < parts.size(); ++i) ClientPhysics().environment->DestroyObject(parts[i]);
        parts.clear();
        C_BaseEntity::DravixReleaseObject();
    }
    ~GrabProp() override { GrabProp::DravixReleaseObject(); }
    std::vector<IPhysicsObject*> parts;
};

constexpr int32_t kFirstPropIndex = 50;
constexpr float kBoxDrop = 200.0f;
constexpr float kPlayerHalf = 8.0f;
constexpr float kPropHalf = 4.0f;

class GrabWorld : public WeaponWorld {
protected:
    void SetUp() override {
        WeaponWorld::SetUp();
        m_savedCollision = g_pPhysicsCollision;
        g_pPhysicsCollision = &m_engine.physicsCollision;
        ClientPhysics().environment = &m_env;
        m_engine.globals.interval_per_tick = 0.015f;
        m_engine.globals.framecount = 100;
        // Well above the host's ground plane, which would stop a held prop.
        m_local->SetParentRelativePosition(Vector(0.0f, 0.0f, 100.0f));
        // The player's box well below the eye, so that a target level with
        // the eye is never inside the player.
        m_local->CollisionProp()->SetCollisionBox(Vector(-kPlayerHalf, -kPlayerHalf, -kBoxDrop - kPlayerHalf),
                                                  Vector(kPlayerHalf, kPlayerHalf, -kBoxDrop + kPlayerHalf));
    }
    void TearDown() override {
        for (GrabProp* prop : m_props) prop->NetworkRelease();
        m_props.clear();
        WeaponWorld::TearDown();
        ClientPhysics().environment = nullptr;
        g_pPhysicsCollision = m_savedCollision;
    }

    // A prop of `partCount` parts of `mass` each, centred at `origin`.
    GrabProp* Prop(const Vector& origin, int32_t partCount = 1, float mass = 5.0f) {
        auto* prop = new GrabProp;
        EXPECT_TRUE(prop->InitNetworked(kFirstPropIndex + static_cast<int32_t>(m_props.size()), 1));
        m_props.push_back(prop);
        Place(prop, origin, kPropHalf);
        const Vector half(kPropHalf, kPropHalf, kPropHalf);
        CPhysCollide* box = m_engine.physicsCollision.BBoxToCollide(half * -1.0f, half);
        for (int32_t i = 0; i < partCount; ++i) {
            PhysObjectParams params{};
            params.mass = mass;
            params.gameData = prop;
            params.enableCollisions = true;
            prop->parts.push_back(m_env.CreateObject(box, 0, origin, QAngle(), &params));
        }
        prop->DravixSetObject(prop->parts[0]);
        return prop;
    }
    host::FakePhysicsObject* Fake(IPhysicsObject* object) { return static_cast<host::FakePhysicsObject*>(object); }
    Vector EyeForward() {
        Vector forward;
        QAngle_ToForward(m_local->EyeAngles(), forward);
        return forward;
    }

    host::FakePhysicsEnvironment m_env;
    std::vector<GrabProp*> m_props;
    IPhysicsCollision* m_savedCollision = nullptr;
};

}  // namespace weapontest
