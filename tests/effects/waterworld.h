// The smallest world explosions and splashes run in: the particle fixture's
// engine with the trace world, sounds and the client-side effect list bound,
// a local player to hear, the sound scripts they play (each to a wave of
// its own name) and a pool of water whose surface is at z = 0 and whose
// bottom is at z = -1024, beside dry ground.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/clientsideeffects.h"
#include "effects/effectslist.h"
#include "effects/particlefixture.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "host/fakesound.h"
#include "host/traceworld.h"
#include "lattice/libconnect.h"

namespace watertest {

class Listener : public C_BasePlayer {
public:
    explicit Listener(int32_t slot) { index = slot; }
};

class WaterWorldTest : public particletest::ParticleTest {
protected:
    static constexpr float kPoolBottom = -1024.0f;

    void SetUp() override {
        ParticleTest::SetUp();
        g_pEngineTrace = &m_engine.trace;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        m_engine.globals.maxClients = 1;
        m_engine.engineClient.light = Vector(1, 1, 1);
        for (const char* script :
             {"BaseExplosionEffect.Sound", "WaterExplosionEffect.Sound", "Physics.WaterSplash"}) {
            host::SoundScriptEntry entry;
            entry.name = script;
            entry.waves = {std::string(script) + ".wav"};
            m_engine.soundEmitter.AddScript(entry);
        }
        for (const char* name :
             {"effects/splash1", "effects/splash2", "effects/splash3", "effects/splash4", "effects/slime1",
              "effects/splashwake1", "effects/fire_cloud2", "effects/fire_embers1", "effects/fire_embers2",
              "particle/particle_noisesphere", "effects/fleck_cement1", "effects/fleck_cement2"})
            m_engine.materialSystem.AddMaterial(name);
        m_water = m_engine.trace.AddVolume(Vector(-1000, -1000, kPoolBottom), Vector(0, 1000, 0),
                                           host::TraceWorld::kContentsWater);
        C_BasePlayer::SetLocalPlayer(&m_listener);
        ClientSideEffects().RemoveAllEffects();
    }
    void TearDown() override {
        ClientSideEffects().RemoveAllEffects();
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pEngineTrace = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        ParticleTest::TearDown();
    }

    // The listed emitters of a name.
    std::vector<CParticleEffectBinding*> Emitters(const char* name) const {
        std::vector<CParticleEffectBinding*> out;
        for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
            if (std::strcmp(b->GetEffect()->GetEffectName(), name) == 0) out.push_back(b);
        return out;
    }
    int32_t ParticlesOf(const char* name) const {
        int32_t n = 0;
        for (CParticleEffectBinding* b : Emitters(name)) n += b->GetLiveParticleCount();
        return n;
    }
    static std::vector<Particle*> Particles(CParticleEffectBinding* binding) {
        Particle* all[kMaxTotalParticles];
        const int32_t n = binding->GetParticles(kMaxTotalParticles, all);
        return std::vector<Particle*>(all, all + n);
    }
    template <class T>
    std::vector<const T*> ClientEffects() const {
        std::vector<const T*> out;
        for (int32_t i = 0; i < ClientSideEffects().Count(); ++i)
            if (const auto* e = dynamic_cast<const T*>(ClientSideEffects().EffectAt(i))) out.push_back(e);
        return out;
    }
    // The waves played, in order: each script's wave is named after it.
    std::vector<std::string> Sounds() const {
        std::vector<std::string> out;
        for (const host::EmittedSound& s : m_engine.engineSound.Emitted()) {
            std::string name = s.sample;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0)
                name.resize(name.size() - 4);
            out.push_back(name);
        }
        return out;
    }
    void ClearAll() {
        ParticleMgr()->RemoveAllEffects();
        ClientSideEffects().RemoveAllEffects();
        m_engine.engineSound.ClearEmitted();
    }

    host::TraceWorld::BoxId m_water = host::TraceWorld::kNoBox;
    Listener m_listener{1};
};

}  // namespace watertest
