// Pheromone markers: a sprite a player places for the own team, optionally
// joined by a beam. The server sends every team's markers; the client shows
// a marker and its beam only to its team and to spectators, and checks
// again every two seconds, so a change of team shows or hides markers at
// the next check.
#pragma once
#include <cstdint>

#include "entities/c_beam.h"
#include "entities/ehandle.h"
#include "render/c_sprite.h"

DECLARE_NET_RECV_TABLE(DT_pheromone)
DECLARE_NET_RECV_TABLE(DT_pheromone_beam)

class c_pheromone_beam;

class pheromone_client : public C_Sprite {
public:
    // Seconds between visibility checks, and before the first.
    static constexpr float kThinkInterval = 2.0f;

    pheromone_client();

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "pheromone_client"; }  // 13
    const char* GetTypeLabel() const override { return "pheromone_client"; }      // 16

    // The sprite's spawn, then the first check two seconds later; a marker
    // the server creates spawns through the networked slot, one made on the
    // client through the local one.
    void OnNetworkSpawn() override;
    void SpawnLocal() override;
    // The sprite's notification asks for a think every frame; the marker
    // keeps its two-second rhythm instead.
    void OnDataChanged(int32_t updateType) override;
    // Shows the marker to its team and to spectators, hides it from the
    // rest, makes the beam follow, and schedules the next check.
    void RunClientThink() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // The marker's beam; null when the handle does not resolve or names an
    // entity of another class.
    c_pheromone_beam* beam() const;

    EHandle m_beam;  // invalid until the first update

private:
    void schedule_next_check();

    float m_next_check = 0.0f;  // game time of the next check; 0 before spawning
};

class c_pheromone_beam : public C_Beam {
public:
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "c_pheromone_beam"; }  // 13
    const char* GetTypeLabel() const override { return "c_pheromone_beam"; }      // 16

    // The beam's own answer, and only while its marker is shown.
    bool WantsToDraw() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    bool m_show = true;
};
