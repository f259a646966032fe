// The particle manager: owns every particle effect of the client.
#pragma once
#include <cstdint>

class IMaterialSystem;

class CParticleMgr {
public:
    // Forgets everything of an earlier run and keeps the material system;
    // always true. The particle limit is a constant, not the argument.
    bool Init(int32_t maxParticles, IMaterialSystem* materials);
    // Removes every effect (level end).
    void RemoveAllEffects();
    // Steps every effect; nothing without a material system.
    void Update(float frameTime);
    // The end-of-frame roll of the bindings' drawn flags.
    void RollDrawnFlags();

private:
    IMaterialSystem* m_pMaterialSystem = nullptr;
};

CParticleMgr* ParticleMgr();
