// The smallest world particle tests need: the host's material system, random
// stream and globals bound, the manager started on them, and an effect that
// records what the manager and its binding ask of it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "effects/effectslist.h"
#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"

namespace particletest {

// Particles drawn by this effect carry their own sort key.
struct KeyedParticle : Particle {
    float key;
    int32_t id;
};

class RecordingEffect : public IParticleEffect {
public:
    RecordingEffect() { ParticleMgr()->AddEffect(&binding, this); }
    // Unlisted while the effect is whole, not from the binding's destructor.
    ~RecordingEffect() override { ParticleMgr()->RemoveEffectBits(&binding); }

    void Update(float dt) override {
        updates.push_back(dt);
        if (onUpdate) onUpdate();
    }
    void PrepareDrawPass(const Matrix4x4& modelView) override { preparedWith = modelView; }
    bool IsSimulationWanted() override { return true; }
    void SetSimulationWanted(bool) override {}
    void StepParticles(CParticleSimulateIterator* iterator) override {
        steps.push_back(iterator->GetTimeDelta());
        for (Particle* p = iterator->GetFirst(); p; p = iterator->GetNext())
            if (removeOnStep) iterator->RemoveParticle(p);
    }
    void DrawParticles(CParticleRenderIterator* iterator) override {
        frameTimes.push_back(iterator->GetParticleDraw()->m_flFrameTime);
        drawOrder.clear();
        for (Particle* p = iterator->GetFirst(); p;) {
            const KeyedParticle* k = static_cast<KeyedParticle*>(p);
            drawOrder.push_back(k->id);
            // Four vertices per particle, as a quad would.
            CMeshWriter* writer = iterator->GetParticleDraw()->m_pMeshWriter;
            for (int32_t v = 0; v < 4; ++v) {
                writer->Position(k->m_Pos);
                writer->AdvanceVertex();
            }
            p = iterator->GetNext(k->key);
        }
    }
    void OnEffectRemoved() override { ++removedNotices; }
    const Vector& GetSortOrigin() override { return sortOrigin; }
    const char* GetEffectName() override { return "recording"; }

    KeyedParticle* Add(float key, int32_t id, const Vector& at = Vector()) {
        auto* p = static_cast<KeyedParticle*>(binding.AddParticle(sizeof(KeyedParticle), nullptr));
        if (!p) return nullptr;
        p->m_Pos = at;
        p->key = key;
        p->id = id;
        return p;
    }
    // The ids in list order, front first.
    std::vector<int32_t> ListOrder() {
        Particle* out[kMaxTotalParticles];
        const int32_t n = binding.GetParticles(kMaxTotalParticles, out);
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < n; ++i) ids.push_back(static_cast<KeyedParticle*>(out[i])->id);
        return ids;
    }

    CParticleEffectBinding binding;
    Vector sortOrigin;
    std::vector<float> updates;
    std::vector<float> steps;
    std::vector<float> frameTimes;
    std::vector<int32_t> drawOrder;
    Matrix4x4 preparedWith;
    int32_t removedNotices = 0;
    bool removeOnStep = false;
    std::function<void()> onUpdate;
};

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineRandom = &m_engine.random;
        materials = &m_engine.materialSystem;
        ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
    }
    void TearDown() override {
        // Flash quads of spark effects hold this engine's materials.
        ClientSideEffects().RemoveAllEffects();
        ParticleMgr()->Term();
        m_engine.random.ClearQueue();
        materials = nullptr;
        g_pEngineRandom = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }
    // The next draw's sort choice: the bucket sort or the bubble.
    void NextDrawSorts(bool bucket) { m_engine.random.QueueInt(bucket ? 0 : 1); }
    host::FakeMesh& Mesh() { return m_engine.materialSystem.Mesh(); }

    host::FakeEngine m_engine;
};

}  // namespace particletest
