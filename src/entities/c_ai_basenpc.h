// The client half of a non-player character: its death pose for the ragdoll
// it becomes, whether that ragdoll is kept among the important ones, and a
// few movement flags, all received from the server.
#pragma once
#include <cstdint>

#include "entities/c_basecombatcharacter.h"

DECLARE_NET_RECV_TABLE(DT_AI_BaseNPC)

class C_AI_BaseNPC : public C_BaseCombatCharacter {
public:
    // Solid masks for the physics of the body: a ragdoll does not collide
    // with the monster clip the living character keeps to.
    static constexpr uint32_t kRagdollSolidMask = 0x200400Bu;
    static constexpr uint32_t kLivingSolidMask = 0x202400Bu;

    C_AI_BaseNPC();
    ~C_AI_BaseNPC() override;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_AI_BaseNPC"; }  // 13
    const char* GetTypeLabel() const override { return "C_AI_BaseNPC"; }      // 16
    uint32_t GetSolidMask() override;                                         // 115
    bool IsAiCharacter() const override { return true; }                      // 121
    // The ragdoll starts from the death pose rather than the last one drawn.
    bool BonesAtTimeKeepCache(Matrix3x4* out, float time) override;  // 165
    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override {}

    bool MayFadeCorpse() const { return m_bFadeCorpse; }

    // Whether the ragdoll `entity` turns into is kept among the important
    // ones: its received flag when it is a character, else false.
    static bool HasImportantRagdoll(C_BaseEntity* entity);

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Fields ----
    bool m_bPerformAvoidance = false;
    bool m_bIsMoving = false;
    bool m_bFadeCorpse = false;
    int32_t m_iDeathPose = 0;   // sequence, -1 none
    int32_t m_iDeathFrame = 0;  // sixths of the sequence's cycle
    int32_t m_iSpeedModRadius = 0;
    int32_t m_iSpeedModSpeed = 0;
    bool m_bSpeedModActive = false;
    bool m_bImportanRagdoll = false;
};
