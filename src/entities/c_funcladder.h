// Ladder entities: the invisible volume that describes a climbable ladder
// with its two mount positions, and the point that marks a place to get off.
// Both come from the server or the map; neither draws, thinks or collides.
// Climbing is movement's: it finds ladders by their contents and surfaces,
// not through these entities.
#pragma once
#include "entities/c_baseentity.h"
#include "entities/ehandle.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_FuncLadder)
DECLARE_NET_RECV_TABLE(DT_InfoLadderDismount)

class C_FuncLadder : public C_BaseEntity {
public:
    C_FuncLadder();
    ~C_FuncLadder() override;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_FuncLadder"; }  // 13
    datadesc_t* GetSaveFieldList() override;                                  // 14
    const char* GetTypeLabel() const override { return "C_FuncLadder"; }      // 16
    // The entity's spawn: takes the ladder out of drawing and collision and
    // orders its mount positions.
    void OnNetworkSpawn() override;  // 28

    // Stores each position only when it differs; the higher of the two
    // always ends up as the top.
    void SetMountPositions(const Vector& top, const Vector& bottom);

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    // The map-class factory: allocation and construction only.
    static C_BaseEntity* CreateFromMap();

    Vector m_vecLadderDir;
    CUtlVector<EHandle> m_Dismounts;  // dismount points; empty from construction
    Vector m_vecPlayerMountPositionTop;
    Vector m_vecPlayerMountPositionBottom;
    bool m_bDisabled = false;
    bool m_bFakeLadder = false;  // shown but not climbable
};

class C_InfoLadderDismount : public C_BaseEntity {
public:
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_InfoLadderDismount"; }  // 13
    const char* GetTypeLabel() const override { return "C_InfoLadderDismount"; }      // 16

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    static C_BaseEntity* CreateFromMap();
};
