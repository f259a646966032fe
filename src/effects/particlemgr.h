// The particle manager: owns every particle effect of the client.
#pragma once
#include <cstdint>

class IMaterialSystem;

// The particle code draws from the engine's random stream, inclusive at both
// ends. The namespace keeps these apart from the platform library's global
// RandomFloat and RandomInt, which draw from another stream; a file may
// include both headers.
namespace particles {
// low when the engine has bound no stream (before start-up).
float RandomFloat(float low, float high);
int32_t RandomInt(int32_t low, int32_t high);
}  // namespace particles

// The frame time of the engine's globals record, seconds; 0 before start-up.
float GetGlobalFrameTime();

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
