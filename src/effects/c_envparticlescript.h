// An animated model whose animation events put sprite particles on its
// attachment points and take them off again, so a particle "script" is
// authored as an animation.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"

DECLARE_NET_RECV_TABLE(DT_EnvParticleScript)

// A sprite glued to an attachment; attachment -1 marks it for removal.
struct ScriptParticle : public Particle {
    int32_t m_nAttachment;
    float m_flSize;  // half-width, units
};
static_assert(sizeof(ScriptParticle) <= kParticleBlockBytes, "a script particle fits the manager's block");

class C_EnvParticleScript : public C_BaseAnimating, public IParticleEffect {
public:
    // Animation events of the script.
    static constexpr int32_t kEventCreateParticle = 6002;   // "<attachment> <sprite material>"
    static constexpr int32_t kEventDestroyParticles = 6003;  // "<attachment>"
    // Room for one word of the options, terminator included.
    static constexpr int32_t kOptionWordBytes = 256;
    // The size of a sprite whose material names none.
    static constexpr float kDefaultSpriteSize = 100.0f;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_EnvParticleScript();
    ~C_EnvParticleScript() override;

    const char* GetClassTypeName() const override { return "CEnvParticleScript"; }
    const char* GetTypeLabel() const override { return "C_EnvParticleScript"; }

    void BeforeDataUpdate(int32_t updateType) override;
    void OnDataChanged(int32_t updateType) override;
    void HandleAnimEvent(const Vector& origin, const QAngle& angles, int32_t event, const char* options) override;

    // Nothing for an attachment name the model lacks, a sprite name that is
    // not a relative game path or a refused particle.
    void CreateScriptParticle(const char* attachmentName, const char* spriteName);
    void DestroyScriptParticles(const char* attachmentName);

    // ---- IParticleEffect ----
    bool IsSimulationWanted() override { return m_bSimulate; }
    void SetSimulationWanted(bool wanted) override { m_bSimulate = wanted; }
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    void OnEffectRemoved() override { m_bListed = false; }
    const Vector& GetSortOrigin() override { return GetWorldPosition(); }
    const char* GetEffectName() override { return "C_EnvParticleScript"; }

    CParticleEffectBinding& GetBinding() { return m_ParticleEffect; }
    float MaxParticleSize() const { return m_flMaxParticleSize; }

    // ---- Networked ----
    float m_flSequenceScale = 1.0f;  // attachment positions scaled about the origin

private:
    // Where a particle on the attachment sits now; false when the model
    // cannot place the attachment.
    bool AttachmentPosition(int32_t attachment, Vector& out);

    CParticleEffectBinding m_ParticleEffect;
    int32_t m_nOldSequence = 0;
    float m_flMaxParticleSize = 0.0f;
    bool m_bSimulate = true;
    bool m_bListed = false;
};
