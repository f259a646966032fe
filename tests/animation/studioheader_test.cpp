// The per-entity model wrapper through the host's model store: binding and
// staleness, lookups with and without included models, animation blocks.
#include <gtest/gtest.h>

#include "animation/studio.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "tests/animation/studiotestenv.h"
#include "tests/host/studiobuilder.h"

namespace {

using studiotest::StudioStoreTest;

TEST_F(StudioStoreTest, WrapperStartsStaleBindsAndRebindsWhenTheSerialMoves) {
    const int32_t index = Register("chain", studiotest::ChainModel());
    CStudioHeader hdr(&engine.modelCache);
    // A wrapper built with only a cache has no bytes yet, and that already counts as stale, so an
    // owner can use the one test for both "never bound" and "needs rebinding".
    EXPECT_TRUE(hdr.IsStale());
    EXPECT_FALSE(hdr.IsValid());

    hdr.Bind(Bytes(index));
    ASSERT_TRUE(hdr.IsValid());
    EXPECT_EQ(hdr.BoundSerial(), store().Serial());
    EXPECT_EQ(hdr.BoneCount(), 4);
    EXPECT_EQ(hdr.SequenceCount(), studiotest::kChainSequenceCount);
    EXPECT_EQ(hdr.PoseParameterCount(), 2);
    EXPECT_EQ(hdr.AttachmentCount(), 1);
    EXPECT_EQ(hdr.IKLockCount(), 1);

    // The cache drops and reloads the data elsewhere: the wrapper is stale
    // until its owner rebinds it to the new bytes.
    const uint8_t* before = Bytes(index);
    // Dropping the data moves the store's serial away from the one recorded at Bind. The wrapper
    // learns of the loss from that mismatch alone, since nothing calls into it.
    store().DropData();
    EXPECT_TRUE(hdr.IsStale());
    EXPECT_FALSE(hdr.IsValid());
    // Only the address is compared; the old bytes must not be read after the drop. Rebinding has
    // to ask for the pointer again, because the earlier one no longer names the model.
    EXPECT_NE(Bytes(index), before);
    hdr.Bind(Bytes(index));
    EXPECT_TRUE(hdr.IsValid());
    EXPECT_STREQ(hdr.Sequence(studiotest::kChainWalk).Label(), "walk");

    // Binding nothing leaves it stale: the entity has no usable header.
    hdr.Bind(nullptr);
    EXPECT_TRUE(hdr.IsStale());
    EXPECT_FALSE(hdr.Header().IsValid());
}

TEST_F(StudioStoreTest, InitTakesTheCacheAndBinds) {
    const int32_t index = Register("chain", studiotest::ChainModel());
    CStudioHeader hdr(nullptr);
    hdr.Init(Bytes(index), &engine.modelCache);
    EXPECT_TRUE(hdr.IsValid());
    // The constructor was given no cache, so noticing this drop depends on the cache handed to
    // Init.
    store().DropData();
    EXPECT_TRUE(hdr.IsStale());
}

TEST_F(StudioStoreTest, ChainModelLookupsWithoutIncludes) {
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(Register("chain", studiotest::ChainModel())));
    ASSERT_TRUE(hdr.IsValid());
    // A null virtual model has two meanings. Here nothing is included, so there is nothing to
    // merge and the model still counts as ready; a model with includes whose merge is absent is
    // not ready.
    EXPECT_EQ(hdr.VirtualModel(), nullptr);
    EXPECT_TRUE(hdr.IsVirtualModelReady());

    // Out-of-range sequences and animations read record 0.
    EXPECT_STREQ(hdr.Sequence(-1).Label(), "idle");
    // The count itself is one past the last valid index, the nearest value that must fall back.
    EXPECT_STREQ(hdr.Sequence(studiotest::kChainSequenceCount).Label(), "idle");
    EXPECT_STREQ(hdr.Animation(99).Name(), "idle");
    EXPECT_STREQ(hdr.Animation(2).Name(), "walk_10");
    EXPECT_EQ(hdr.GroupHeaderOfSequence(3), hdr.Header());

    const StudioSequenceDesc walk = hdr.Sequence(studiotest::kChainWalk);
    EXPECT_EQ(walk.GroupSize(0), 2);
    EXPECT_EQ(walk.Anim(1, 1), 4);
    EXPECT_EQ(walk.ParamIndex(1), 1);
    EXPECT_STREQ(walk.ActivityName(), "ACT_WALK");
    // The sequence stores an index into the model's pose parameters, not the parameter itself, so
    // it is resolved through ParamIndex first.
    EXPECT_FLOAT_EQ(hdr.PoseParameter(walk.ParamIndex(0)).Start(), -1.0f);
    EXPECT_STREQ(hdr.Sequence(studiotest::kChainIdle).Event(0).Options(), "step");

    // Remaps are the identity, -1 included.
    EXPECT_EQ(hdr.MasterAnimationOfSequence(1, 3), 3);
    EXPECT_EQ(hdr.MasterSequenceOfSequence(1, 2), 2);
    EXPECT_EQ(hdr.MasterPoseOfSequence(1, -1), -1);
    EXPECT_EQ(hdr.MasterBoneOfSequence(1, 3), 3);

    // Nodes count from 1 and the transition table is nodes squared.
    EXPECT_STREQ(hdr.NodeName(1), "stand");
    EXPECT_STREQ(hdr.NodeName(2), "move");
    EXPECT_STREQ(hdr.NodeName(3), "Invalid node");
    // The answer is the next node on the way to the target: from 1 to 2 it is 2 itself, and a node
    // paired with itself gives 0, no transition.
    EXPECT_EQ(hdr.NodeTransition(1, 2), 2);
    EXPECT_EQ(hdr.NodeTransition(2, 1), 1);
    EXPECT_EQ(hdr.NodeTransition(1, 1), 0);
    EXPECT_EQ(hdr.SequenceEntryNode(studiotest::kChainWalk), 2);
    EXPECT_EQ(hdr.SequenceExitNode(studiotest::kChainIdle), 1);
    // Since nodes count from 1, 0 is free to mean that the sequence is tied to no node.
    EXPECT_EQ(hdr.SequenceEntryNode(studiotest::kChainDelta), 0);

    EXPECT_EQ(hdr.AttachmentBone(0), 3);
    EXPECT_FLOAT_EQ(hdr.Attachment(0).Local()[0][3], 2.0f);
    EXPECT_STREQ(Studio_SurfacePropName(&hdr), "flesh");

    const uint16_t* autoplay = nullptr;
    // The return value is the count and the list comes back through the pointer. The assertion
    // stops the test before it reads an entry that may not exist.
    ASSERT_EQ(hdr.AutoplaySequences(&autoplay), 1);
    EXPECT_EQ(autoplay[0], studiotest::kChainAutoplay);
}

TEST_F(StudioStoreTest, NameLookupsAreCaseInsensitive) {
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(Register("chain", studiotest::ChainModel())));
    const struct {
        const char* name;
        int32_t bone;
    } bones[] = {{"root", 0}, {"HIP", 1}, {"Knee", 2}, {"foot", 3}, {"toe", -1}, {"", -1}};
    // A miss is -1 and not 0, because 0 is a real bone, the root.
    for (const auto& c : bones) EXPECT_EQ(Studio_FindBoneByName(&hdr, c.name), c.bone) << c.name;
    EXPECT_EQ(Studio_FindAttachmentByName(&hdr, "FOOT_TIP"), 0);
    EXPECT_EQ(Studio_FindAttachmentByName(&hdr, "hand"), -1);
}

TEST_F(StudioStoreTest, BisectionMeetsADuplicateNameWhereverItLands) {
    // Sorted by name: a(0) b(1) b(2) b(3) c(4); the first middle is 2.
    studiotest::StudioModelBuilder m("dupes");
    m.AddBone(studiotest::MakeBone("a", -1, Vector()));
    for (int i = 0; i < 3; ++i) m.AddBone(studiotest::MakeBone("b", 0, Vector()));
    m.AddBone(studiotest::MakeBone("c", 0, Vector()));
    m.AddAnimation(studiotest::AnimDesc{});
    m.AddSequence(studiotest::SequenceDesc{});
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(Register("dupes", m)));
    ASSERT_TRUE(hdr.IsValid());
    // The search stops at the first match it meets, so the answer is 2 and not the lowest
    // duplicate, 1. Code that needs the first of several equal names can't rely on this lookup.
    EXPECT_EQ(Studio_FindBoneByName(&hdr, "b"), 2);
    EXPECT_EQ(Studio_FindBoneByName(&hdr, "c"), 4);
}

class IncludePairTest : public StudioStoreTest {
protected:
    // The base SetUp runs first because it points the global model-info interface at this
    // fixture's engine before the pair is registered.
    void SetUp() override {
        StudioStoreTest::SetUp();
        anims = Register("pair_anims.mdl", studiotest::IncludePairAnims());
        main = Register("pair_main.mdl", studiotest::IncludePairMain());
    }
    int32_t anims = 0, main = 0;
};

TEST_F(IncludePairTest, AnswersByMasterIndexFromTheRightGroup) {
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(main));
    ASSERT_TRUE(hdr.IsValid());
    ASSERT_NE(hdr.VirtualModel(), nullptr);
    EXPECT_EQ(hdr.VirtualModel()->groupCount, 2);

    // Master sequences: the model's own first, then the include's.
    ASSERT_EQ(hdr.SequenceCount(), 3);
    EXPECT_STREQ(hdr.Sequence(0).Label(), "main_idle");
    EXPECT_STREQ(hdr.Sequence(1).Label(), "anims_run");
    EXPECT_STREQ(hdr.Sequence(2).Label(), "anims_autoplay");
    // With three merged sequences, 7 is out of range and reads record 0 of the merged list, the
    // same rule as for a model without includes.
    EXPECT_STREQ(hdr.Sequence(7).Label(), "main_idle");
    EXPECT_STREQ(hdr.GroupHeaderOfSequence(1).Name(), "pair_anims.mdl");
    EXPECT_STREQ(hdr.GroupHeaderOfSequence(0).Name(), "pair_main.mdl");

    // The include's local animation 1 is master animation 2.
    const int32_t master = hdr.MasterAnimationOfSequence(1, 1);
    EXPECT_EQ(master, 2);
    EXPECT_STREQ(hdr.Animation(master).Name(), "run_aim");
    EXPECT_STREQ(hdr.GroupHeaderOfAnimation(master).Name(), "pair_anims.mdl");
    // This undoes the remap above: master 2 goes back to the include's local 1, the index that is
    // valid inside the group's own header.
    EXPECT_EQ(hdr.LocalAnimationIndex(master), 1);

    // Bones merge by name: the include's "extra" has no master bone.
    EXPECT_EQ(hdr.BoneCount(), 2);
    EXPECT_EQ(hdr.MasterBoneOfSequence(1, 1), -1);
    EXPECT_EQ(hdr.MasterBoneOfSequence(1, 2), 1);
    // The reverse of the line above: master bone 1 is local bone 2 in the include, because "extra"
    // takes up local slot 1 there. Bone indexes can't be passed between groups unmapped.
    EXPECT_EQ(hdr.GroupBoneOfSequence(1, 1), 2);

    ASSERT_EQ(hdr.PoseParameterCount(), 1);
    EXPECT_STREQ(hdr.PoseParameter(0).Name(), "aim");
    EXPECT_EQ(hdr.MasterPoseOfSequence(1, 0), 0);
    EXPECT_EQ(hdr.MasterPoseOfSequence(1, -1), -1);

    ASSERT_EQ(hdr.AttachmentCount(), 1);
    EXPECT_EQ(hdr.AttachmentBone(0), 1);  // the include's "hip"
    EXPECT_EQ(Studio_FindAttachmentByName(&hdr, "MUZZLE"), 0);

    // Nodes: the include's node 1 is master node 2.
    EXPECT_STREQ(hdr.NodeName(1), "main_node");
    EXPECT_STREQ(hdr.NodeName(2), "anims_node");
    EXPECT_STREQ(hdr.NodeName(3), "Invalid node");
    EXPECT_EQ(hdr.SequenceEntryNode(1), 2);
    // A sequence without a node keeps 0; the renumbering applies to real nodes only.
    EXPECT_EQ(hdr.SequenceEntryNode(0), 0);
    // Node 1 comes from the model and node 2 from the include, so this pair crosses groups, and
    // the answer is the target node itself.
    EXPECT_EQ(hdr.NodeTransition(1, 2), 2);

    const uint16_t* autoplay = nullptr;
    ASSERT_EQ(hdr.AutoplaySequences(&autoplay), 1);
    // The list holds master indexes: 2 is "anims_autoplay" in the merged order.
    EXPECT_EQ(autoplay[0], 2);
}

TEST_F(IncludePairTest, ActivityListVersionSpansTheGroups) {
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(main));
    // The include was indexed against version 3, the model against 0.
    EXPECT_EQ(hdr.OldestActivityListVersion(), 0);
    // The oldest version is the minimum over the groups, here min(0, 3) = 0. Stamping writes into
    // the bytes of each group, which the fresh headers below read back; stamping the main model
    // alone would leave the minimum at 3.
    hdr.StampActivityListVersion(7);
    EXPECT_EQ(StudioModelHeader(Bytes(main)).ActivityListVersion(), 7);
    EXPECT_EQ(StudioModelHeader(Bytes(anims)).ActivityListVersion(), 7);
    EXPECT_EQ(hdr.OldestActivityListVersion(), 7);
}

TEST_F(IncludePairTest, MissingVirtualModelIsFetchedOnDemand) {
    store().WithholdVirtualModels(true);
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(main));
    ASSERT_TRUE(hdr.IsValid());
    EXPECT_EQ(hdr.VirtualModel(), nullptr);
    EXPECT_FALSE(hdr.IsVirtualModelReady());
    EXPECT_EQ(Studio_FindAttachmentByName(&hdr, "muzzle"), -1);
    // Without the merge the wrapper answers from the model's own data: one sequence, and no
    // "muzzle", which the include supplies.
    EXPECT_EQ(hdr.SequenceCount(), 1);

    store().WithholdVirtualModels(false);
    const int32_t builds = store().VirtualModelBuilds();
    EXPECT_TRUE(hdr.IsVirtualModelReady());
    // Asking for readiness is not a pure query: it fetches the missing virtual model, costing one
    // build, and the counts and lookups change from then on.
    EXPECT_EQ(store().VirtualModelBuilds(), builds + 1);
    EXPECT_EQ(hdr.SequenceCount(), 3);
    EXPECT_EQ(Studio_FindAttachmentByName(&hdr, "muzzle"), 0);
    // Ready now: asking again fetches nothing.
    EXPECT_TRUE(hdr.IsVirtualModelReady());
    EXPECT_EQ(store().VirtualModelBuilds(), builds + 1);
}

TEST_F(IncludePairTest, AnIncludeThatIsNotRegisteredGivesNoVirtualModel) {
    studiotest::StudioModelBuilder lone = studiotest::IncludePairMain();
    // The copy keeps its include of the registered "pair_anims.mdl" and gains one that can't be
    // found. That single miss denies the whole virtual model, so even "muzzle" from the good
    // include is not found, while the header stays valid.
    lone.AddInclude("nowhere.mdl");
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(Register("lone.mdl", lone)));
    EXPECT_TRUE(hdr.IsValid());
    EXPECT_FALSE(hdr.IsVirtualModelReady());
    EXPECT_EQ(Studio_FindAttachmentByName(&hdr, "muzzle"), -1);
}

// ---- Animation data in the model and in blocks -------------------------------

TEST_F(StudioStoreTest, AnimationDataInTheModelAndInBlocks) {
    studiotest::StudioModelBuilder m = studiotest::ChainModel();
    studiotest::AnimDesc inModel;
    inModel.name = "in_model";
    // This yields the bytes 1,0,4,0 and 3,0,0,0: bone number first, offset to the next record
    // third, with 0 ending the chain. Hence the first byte read back below is 1.
    inModel.boneData = studiotest::RawBoneRecords({1, 3});
    inModel.numIKRules = 2;
    const int32_t a0 = m.AddAnimation(inModel);
    studiotest::AnimDesc inBlock = inModel;
    inBlock.name = "in_block";
    inBlock.block = 1;
    inBlock.ikRulesInBlock = true;
    const int32_t a1 = m.AddAnimation(inBlock);
    studiotest::AnimDesc broken = inModel;
    broken.name = "broken_block";
    broken.block = 2;
    broken.boneData = studiotest::RawBoneRecords({3, 1});  // falling bones
    const int32_t a2 = m.AddAnimation(broken);
    studiotest::AnimDesc empty;
    empty.name = "no_data";
    const int32_t a3 = m.AddAnimation(empty);
    const int32_t index = Register("chain", m);
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(index));
    ASSERT_TRUE(hdr.IsValid());

    int32_t bytes = 0;
    const StudioAnimDesc own = hdr.Animation(a0);
    const uint8_t* data = hdr.AnimData(own, &bytes);
    ASSERT_EQ(data, own.Base() + own.AnimIndex());
    EXPECT_EQ(data[0], 1);
    EXPECT_GT(bytes, 0);
    // Offsets count from the animation record itself, so rule 1 lies one rule size past the start
    // of the rules. With two rules, index 2 is the first invalid one.
    EXPECT_EQ(hdr.AnimIKRule(own, 1).Base(), own.Base() + own.IKRuleIndex() + studio::kIKRuleBytes);
    EXPECT_FALSE(hdr.AnimIKRule(own, 2).IsValid());

    // No data stored: no pointer (never the record itself).
    EXPECT_EQ(hdr.AnimData(hdr.Animation(a3)), nullptr);

    // Blocks answer null until loaded.
    const StudioAnimDesc blocked = hdr.Animation(a1);
    EXPECT_EQ(hdr.AnimData(blocked), nullptr);
    EXPECT_FALSE(hdr.AnimIKRule(blocked, 0).IsValid());
    ASSERT_TRUE(store().LoadAnimBlock("chain", 1));
    // The record fetched before the load still works: loading a block doesn't make the wrapper
    // stale, so no rebind is needed.
    data = hdr.AnimData(blocked, &bytes);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 1);
    EXPECT_TRUE(hdr.AnimIKRule(blocked, 1).IsValid());

    // A loaded block whose records fail the checks gives no data.
    ASSERT_TRUE(store().LoadAnimBlock("chain", 2));
    // The load itself succeeds; the falling bone order 3, 1 is refused when the data is asked for.
    // Callers must handle null even for a loaded block.
    EXPECT_EQ(hdr.AnimData(hdr.Animation(a2)), nullptr);

    // Dropping data unloads blocks again.
    store().DropData();
    // The drop also made the wrapper stale, so it is bound again and the animation looked up
    // afresh. The null below then comes from the unloaded block and not from a stale header.
    hdr.Bind(Bytes(index));
    EXPECT_EQ(hdr.AnimData(hdr.Animation(a1)), nullptr);
}

}  // namespace
