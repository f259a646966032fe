// The game's player corpse: thrown with the server's velocity, kept at full
// opacity for a while, then faded out and removed; and the networked
// breakable, which carries nothing but entity state.
#pragma once
#include <cstdint>

#include "animation/c_baseanimatingoverlay.h"
#include "entities/ehandle.h"
#include "math/vector.h"

class ConVar;

DECLARE_NET_RECV_TABLE(DT_qm_ragdoll)
DECLARE_NET_RECV_TABLE(DT_Breakable)

// Seconds a corpse stays opaque.
extern ConVar g_ragdoll_timeout;

class ragdoll_client : public C_BaseAnimatingOverlay {
public:
    // The server's velocity is for a body three times lighter than the
    // client's physics object.
    static constexpr float kThrowScale = 3.0f;
    // Render mode that honours the colour's alpha.
    static constexpr uint8_t kRenderTransAlpha = 4;
    // An alpha this low is gone to the eye; the body is removed.
    static constexpr int32_t kRemoveAtAlpha = 2;

    ragdoll_client();
    ~ragdoll_client() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "ragdoll_client"; }  // 13
    const char* GetTypeLabel() const override { return "ragdoll_client"; }      // 16
    // On creation: the throw, then a think every frame.
    void OnDataChanged(int32_t updateType) override;
    // Waits out the time-out, then fades and finally removes the body.
    void RunClientThink() override;

    float removal_time() const { return m_removal_time; }

    // ---- Networked ----
    Vector m_ragdoll_origin;
    EHandle m_handle;  // the player whose body this is
    Vector m_ragdoll_velocity;
    Vector m_ragdoll_angles;

private:
    float m_removal_time = 0.0f;  // game time the fade begins
};

class CBreakableNetwork : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "c_breakable"; }    // 13
    const char* GetTypeLabel() const override { return "CBreakableNetwork"; }  // 16
};
