// Writes the fuzz target's checked-in seeds from the builder's models. A tool,
// not a test: run it by hand after the builder's models change, with
// QM_STUDIO_SEED_DIR=tests/fuzz/corpus/studiomodel, running test_animation
// with --gtest_also_run_disabled_tests --gtest_filter='StudioSeeds.DISABLED_*'.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/host/studiobuilder.h"

namespace {

void Write(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

TEST(StudioSeeds, DISABLED_WriteFuzzSeeds) {
    const char* dir = std::getenv("QM_STUDIO_SEED_DIR");
    ASSERT_NE(dir, nullptr) << "set QM_STUDIO_SEED_DIR";
    Write(dir, "chain", studiotest::ChainModel().Build().bytes);
    Write(dir, "pair_main", studiotest::IncludePairMain().Build().bytes);
    Write(dir, "pair_anims", studiotest::IncludePairAnims().Build().bytes);
    Write(dir, "bones_128", studiotest::ManyBoneModel(128).Build().bytes);
}

}  // namespace
