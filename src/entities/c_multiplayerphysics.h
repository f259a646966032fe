// The physics box and the physics prop as multiplayer games network them:
// with the server's simulation mode and mass, which player push-away reads
// through IMultiplayerPhysics.
#pragma once
#include <cstdint>

#include "entities/c_physbox.h"
#include "entities/c_physicsprop.h"
#include "entities/imultiplayerphysics.h"

DECLARE_NET_RECV_TABLE(DT_PhysBoxMultiplayer)
DECLARE_NET_RECV_TABLE(DT_PhysicsPropMultiplayer)

class CPhysBoxMultiplayer : public C_PhysBox, public IMultiplayerPhysics {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "CPhysBoxMultiplayer"; }  // 13
    const char* GetTypeLabel() const override { return "CPhysBoxMultiplayer"; }      // 16

    int32_t GetPhysicsMode() override { return m_iPhysicsMode; }  // 0
    float GetBodyMass() override { return m_fMass; }              // 1
    // The client never sees a box's body; it counts as asleep.
    bool IsPhysicsAsleep() override { return true; }  // 2

    // ---- Fields, in this order ----
    int32_t m_iPhysicsMode = 0;
    float m_fMass = 0.0f;  // kilograms
};

class CPhysicsPropMultiplayer : public C_PhysicsProp, public IMultiplayerPhysics {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "CPhysicsPropMultiplayer"; }  // 13
    const char* GetTypeLabel() const override { return "CPhysicsPropMultiplayer"; }      // 16

    int32_t GetPhysicsMode() override { return m_iPhysicsMode; }  // 0
    float GetBodyMass() override { return m_fMass; }              // 1
    bool IsPhysicsAsleep() override { return m_bAwake == 0; }     // 2

    // The networked collision box carried into world axes; nothing unless
    // both outputs are given.
    void GetWorldBounds(Vector* mins, Vector* maxs) override;  // 62

    // ---- Fields, in this order ----
    int32_t m_iPhysicsMode = 0;
    float m_fMass = 0.0f;  // kilograms
    Vector m_collisionMins;
    Vector m_collisionMaxs;
};
