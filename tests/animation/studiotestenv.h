// The smallest world a studio-model test needs: the host's engine fakes with
// the model-info interface bound, models registered in its store.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "tests/host/studiobuilder.h"

namespace studiotest {

class StudioStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Studio_ForgetModelChecks();
        m_savedModelInfo = g_pModelInfo;
        g_pModelInfo = &engine.modelInfo;
    }
    void TearDown() override {
        g_pModelInfo = m_savedModelInfo;
        Studio_ForgetModelChecks();
    }

    host::ModelStore& store() { return engine.modelInfo.Studio(); }
    int32_t Register(const char* name, const StudioModelBuilder& model) {
        BuiltModel built = model.Build();
        return store().Register(name, std::move(built.bytes), std::move(built.blocks));
    }
    int32_t RegisterBytes(const char* name, std::vector<uint8_t> bytes) {
        return store().Register(name, std::move(bytes));
    }
    // The model's bytes as the cache serves them; null when it refuses them.
    uint8_t* Bytes(int32_t index) {
        return engine.modelInfo.GetStudioModel(engine.modelInfo.GetModel(index));
    }

    host::FakeEngine engine;

private:
    IVModelInfoClient* m_savedModelInfo = nullptr;
};

// Animated entities on store models: the engine's clock and model cache
// bound, bone access open as during a frame's bone setup.
class AnimatingStoreTest : public StudioStoreTest {
protected:
    void SetUp() override {
        StudioStoreTest::SetUp();
        m_savedGlobals = g_pGlobals;
        m_savedCache = g_pMDLCache;
        g_pGlobals = &engine.globals;
        g_pMDLCache = &engine.modelCache;
        engine.globals.realtime = 10.0f;
        engine.globals.curtime = 5.0f;
        engine.globals.frametime = 0.015f;
        C_BaseAnimating::SetBoneAccess(true, false);
        C_BaseAnimating::BumpBoneSetupCounter();
    }
    void TearDown() override {
        C_BaseAnimating::SetBoneAccess(false, false);
        g_pGlobals = m_savedGlobals;
        g_pMDLCache = m_savedCache;
        StudioStoreTest::TearDown();
    }

    // Registers the model and gives it to the entity standing at `at`.
    template <class Entity>
    Entity* PutModel(Entity* entity, const char* name, const StudioModelBuilder& model, const Vector& at) {
        const int32_t index = Register(name, model);
        entity->SetWorldPosition(at);
        entity->SetModelObject(engine.modelInfo.GetModel(index));
        entity->OnNewModel();
        return entity;
    }

private:
    EngineGlobals* m_savedGlobals = nullptr;
    IMDLCache* m_savedCache = nullptr;
};

// Per-bone records without channels (each bone keeps its default), one per
// listed bone in the order given, chained by their next offsets.
inline std::vector<uint8_t> RawBoneRecords(std::initializer_list<int> bones) {
    std::vector<uint8_t> out;
    size_t i = 0;
    for (int b : bones) {
        const bool last = ++i == bones.size();
        out.push_back(static_cast<uint8_t>(b));
        out.push_back(0);
        out.push_back(last ? 0 : 4);
        out.push_back(0);
    }
    return out;
}

}  // namespace studiotest
