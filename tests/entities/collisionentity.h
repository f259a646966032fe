// Entities with a real entity base and so a real collision property: the
// stub client parts for the entity list, the partition and the shadow
// manager, and hooks that record what the collision property asks of its
// owner. The networked form is created by the host's network layer and
// decodes "DT_CollisionProperty" nested as "m_Collision".
#pragma once
#include <cstdint>
#include <functional>

#include "engine/recvtable.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"

namespace qmtest {

class CollisionEntity : public C_BaseEntity {
public:
    CollisionEntity() = default;

    // Enters the list as a networked entity at `index`, or client-only.
    void Enter(int32_t entityIndex = -1) {
        index = entityIndex;
        if (entityIndex >= 0)
            ClientEntityList().AddNetworkableEntity(this, entityIndex);
        else
            ClientEntityList().AddNonNetworkableEntity(this);
    }
    EHandle Handle() const { return GetOwnHandle(); }
    void SetParent(CollisionEntity* parent) { SetNetworkMoveParent(parent); }
    void SetPose(const Vector& origin, const QAngle& angles) {
        SetWorldPosition(origin);
        SetWorldRotation(angles);
    }
    CCollisionProperty& Collision() { return *CollisionProp(); }
    IHandleEntity* AsHandleEntity() { return static_cast<IClientUnknown*>(this); }
    IClientRenderable* AsRenderable() { return static_cast<IClientRenderable*>(this); }

    // The collision rules are refreshed by asking for the physics objects.
    int32_t DravixListObjects(IPhysicsObject** list, int32_t capacity) override {
        ++m_RulesRefreshed;
        return C_BaseEntity::DravixListObjects(list, capacity);
    }
    void GetWorldBounds(Vector* mins, Vector* maxs) override {
        ++m_OwnBoxCalls;
        if (m_OnOwnBox) m_OnOwnBox();
        if (!m_bOwnBox) return;
        *mins = m_OwnMins;
        *maxs = m_OwnMaxs;
    }
    bool TraceAgainstShape(const RaySweep&, uint32_t contentsMask, TraceResult&) override {
        m_LastMask = contentsMask;
        return m_bHitsModel;
    }
    bool TraceAgainstHitboxes(const RaySweep&, uint32_t contentsMask, TraceResult&) override {
        m_LastMask = contentsMask;
        return m_bHitsHitboxes;
    }

    int m_RulesRefreshed = 0;
    int m_OwnBoxCalls = 0;
    bool m_bOwnBox = false;  // the owner answers kind 4 with the box below
    Vector m_OwnMins;
    Vector m_OwnMaxs;
    std::function<void()> m_OnOwnBox;
    bool m_bHitsModel = false;
    bool m_bHitsHitboxes = false;
    uint32_t m_LastMask = 0;
};

// Created by its class record at an index and serial, with a partition entry
// as entity initialisation makes one; released by the network layer.
class C_CollisionNetEntity : public CollisionEntity {
public:
    NetClassEntry* GetNetClassEntry() override;

    static IClientNetworkable* Create(int32_t index, int32_t serial);
};

// "DT_CollisionTest": only "m_Collision".
NetReceiveTable* CollisionNetEntityTable();
constexpr const char* kCollisionNetClassName = "CCollisionTest";

}  // namespace qmtest
