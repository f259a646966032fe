// The smallest world a studio-model test needs: the host's engine fakes with
// the model-info interface bound, models registered in its store.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "animation/studio.h"
#include "frame/engineinterfaces.h"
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
