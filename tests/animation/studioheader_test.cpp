#include <gtest/gtest.h>

#include "animation/studio.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "tests/host/studiobuilder.h"

namespace {

TEST(StudioHeader, ChainModelBindsThroughTheStore) {
    host::FakeEngine engine;
    g_pModelInfo = &engine.modelInfo;
    host::ModelStore& store = engine.modelInfo.Studio();
    const int32_t index = store.Register("chain", studiotest::ChainModel().Build().bytes);
    uint8_t* bytes = engine.modelInfo.GetStudioModel(engine.modelInfo.GetModel(index));
    ASSERT_NE(bytes, nullptr);
    CStudioHeader hdr(&engine.modelCache);
    EXPECT_TRUE(hdr.IsStale());
    hdr.Bind(bytes);
    ASSERT_TRUE(hdr.IsValid());
    EXPECT_EQ(hdr.BoneCount(), 4);
    EXPECT_EQ(hdr.SequenceCount(), studiotest::kChainSequenceCount);
    EXPECT_STREQ(hdr.Sequence(studiotest::kChainWalk).Label(), "walk");
    g_pModelInfo = nullptr;
}

}  // namespace
