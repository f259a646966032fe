// A light physics prop of the push-away group for tests and benchmarks: an
// entity in the entity list at a given index, with a box, a place, a mass and
// a multiplayer physics mode, entered into a partition's lists by the test.
#pragma once
#include <cstdint>

#include "engine/spatialpartition.h"
#include "entities/c_baseentity.h"
#include "entities/imultiplayerphysics.h"
#include "frame/cliententitylist.h"
#include "frame/pushaway.h"

namespace qmtest {

class PushProp : public C_BaseEntity, public IMultiplayerPhysics {
public:
    PushProp(int32_t entityIndex, const Vector& origin, const Vector& mins, const Vector& maxs, float mass,
             int32_t physicsMode = 1)
        : m_fMass(mass), m_iPhysicsMode(physicsMode) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
        SetCollisionClass(COLLISION_GROUP_PUSHAWAY);
        m_Collision.SetSolidKind(SOLID_KIND_AXIS_BOX);
        SetBoxSize(mins, maxs);
        SetWorldPosition(origin);
    }
    ~PushProp() override {
        if (m_partition && m_handle != PARTITION_INVALID_HANDLE) m_partition->DestroyHandle(m_handle);
    }

    int32_t GetPhysicsMode() override { return m_iPhysicsMode; }
    float GetBodyMass() override { return m_fMass; }
    bool IsPhysicsAsleep() override { return false; }

    // An element of the partition over the prop's world box grown by
    // `cell` on every side, in `listMask`. The engine's partition answers
    // by cells, so a query also finds elements a little way off its box;
    // the growth stands for that.
    void EnterPartition(ISpatialPartition& partition, float cell = 8.0f,
                        int32_t listMask = PARTITION_CLIENT_SOLID) {
        m_partition = &partition;
        const Vector& origin = GetWorldPosition();
        const Vector grow(cell, cell, cell);
        m_handle = partition.CreateHandle(this, listMask, origin + m_Collision.GetBoxMins() - grow,
                                          origin + m_Collision.GetBoxMaxs() + grow);
    }

    float m_fMass;
    int32_t m_iPhysicsMode;

private:
    ISpatialPartition* m_partition = nullptr;  // not owned
    SpatialPartitionHandle_t m_handle = PARTITION_INVALID_HANDLE;
};

}  // namespace qmtest
