// The shadow manager: records and their engine shadows, the dirty set and
// the per-frame update, the settings and their console commands, the
// hierarchy, and the level lifecycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/cliententitylist.h"
#include "lattice/convar.h"
#include "render/clientleafsystem.h"
#include "shadowtestenv.h"

namespace qmtest {
namespace {

// The box is 16 units on each side with its origin in the middle of the bottom face, so a caster
// placed at z 50 fills 50 to 66.
const Vector kBoxMins(-8.0f, -8.0f, 0.0f);
const Vector kBoxMaxs(8.0f, 8.0f, 16.0f);

using ShadowManager = ShadowMgrTest;

// Follows one shadow through its whole life: creation fills the record, the engine shadow and the
// leaf entry, the first frame projects it, and destruction must take all three away. The brush
// caster is there to show which record flags come from the model.
TEST_F(ShadowManager, ACasterShadowGetsItsRecordEngineShadowAndLeafEntry) {
    ShadowCaster* ant = MakeCaster(1, Vector(150, 150, 50), kBoxMins, kBoxMaxs, studio);
    ShadowCaster* door = MakeCaster(2, Vector(250, 150, 50), kBoxMins, kBoxMaxs, brush);
    // The flashlight bit is never taken from a caster's flags.
    const ShadowHandle antShadow = MakeShadow(ant, 0x01 | 0x02);
    const ShadowHandle doorShadow = MakeShadow(door, 0x02);
    ASSERT_TRUE(mgr->IsShadowLive(antShadow));
    ASSERT_TRUE(mgr->IsShadowLive(doorShadow));

    const ShadowRecord& antRecord = mgr->Record(antShadow);
    // The stored flags are not the ones asked for. The request was 0x03; the 0x01 bit is dropped
    // and the texture-dirty mark is added, so a new shadow starts with its texture due for
    // drawing.
    EXPECT_EQ(antRecord.flags, kShadowOrdinary | kShadowTextureDirty);
    EXPECT_EQ(antRecord.caster, ant->GetOwnHandle().ToInt());
    // Both casters were made with the 0x02 bit, so the brush-model flag can only have come from
    // the door's model.
    EXPECT_EQ(mgr->Record(doorShadow).flags, kShadowOrdinary | kShadowTextureDirty | kShadowBrushModel);
    EXPECT_EQ(mgr->EffectiveShadowType(antShadow), kShadowTypeBlob);

    host::FakeProjectedShadow* engineShadow = Engine(antShadow);
    ASSERT_NE(engineShadow, nullptr);
    IMaterial* blob = engine->materialSystem.Material("decals/simpleshadow");
    EXPECT_EQ(engineShadow->material, blob);
    EXPECT_EQ(engineShadow->modelMaterial, blob);
    EXPECT_EQ(engineShadow->context, kBlobShadowContext);
    EXPECT_EQ(engineShadow->kind, kEngineShadowKindShadow);
    // The link runs both ways: the record names its leaf entry, and the entry names the shadow
    // handle as its owner.
    EXPECT_EQ(ClientLeafSystem()->Shadow(antRecord.leafShadow).ownerHandle, antShadow);

    // Creation marks the caster stale and queues it with force; the next
    // frame projects it and clears the mark.
    EXPECT_TRUE(ant->IsShadowStale());
    EXPECT_TRUE(mgr->IsDirty(antShadow));
    mgr->PreRender();
    EXPECT_FALSE(ant->IsShadowStale());
    EXPECT_EQ(mgr->DirtyCount(), 0);
    // Exactly one projection shows that creation itself projects nothing; it only queues, and the
    // frame does the work.
    EXPECT_EQ(engineShadow->projections, 1);
    EXPECT_TRUE(engineShadow->enabled);

    // Both handles are copied out first because antRecord is a reference to the record that the
    // next call destroys. The copies are what the checks below use to look for leftovers in the
    // engine and the leaf system.
    const uint16_t engineHandle = antRecord.engineShadow;
    const LeafShadowHandle leaf = antRecord.leafShadow;
    mgr->DestroyShadowRecord(antShadow);
    EXPECT_FALSE(mgr->IsShadowLive(antShadow));
    EXPECT_EQ(engine->shadowMgr.Find(engineHandle), nullptr);
    EXPECT_FALSE(ClientLeafSystem()->IsValidShadowEntry(leaf));
}

// The dirty set holds a shadow once however often it is queued, and the update walks it by handle,
// not by order of queueing. Here handle 2 is queued three times and handle 0 once, in the order 2,
// 0, 2, 2, which gives a count of 2 and the log 0, 2.
TEST_F(ShadowManager, AShadowQueuedThreeTimesIsProjectedOnceInAscendingHandleOrder) {
    std::vector<ShadowCaster*> casters;
    std::vector<ShadowHandle> handles;
    for (int32_t i = 0; i < 3; ++i) {
        casters.push_back(
            MakeCaster(1 + i, Vector(150.0f + 100.0f * i, 150, 50), kBoxMins, kBoxMaxs, studio));
        handles.push_back(MakeShadow(casters.back(), 0x02));
    }
    // Creation has already queued all three shadows. This frame drains them and the log is then
    // cleared, so that what follows sees only its own projections.
    mgr->PreRender();
    engine->shadowMgr.projectionLog.clear();

    mgr->QueueShadow(handles[2], true);
    mgr->QueueShadow(handles[0], true);
    mgr->QueueShadow(handles[2], true);
    mgr->QueueShadow(handles[2], true);
    EXPECT_EQ(mgr->DirtyCount(), 2);
    mgr->PreRender();
    const std::vector<uint16_t> expected = {mgr->Record(handles[0]).engineShadow,
                                            mgr->Record(handles[2]).engineShadow};
    EXPECT_EQ(engine->shadowMgr.projectionLog, expected);

    // Without force a queued shadow is projected again only when its caster
    // moved or turned.
    engine->shadowMgr.projectionLog.clear();
    // The pose used by the first projection is what the update compares with. The caster has not
    // moved since, so the entry is taken from the queue without a call to the engine.
    mgr->QueueShadow(handles[1], false);
    mgr->PreRender();
    EXPECT_TRUE(engine->shadowMgr.projectionLog.empty());
    // A turn alone is enough: the origin stays as it was and only the yaw changes, yet the
    // unforced entry is now projected.
    casters[1]->angles = QAngle(0, 30, 0);
    mgr->QueueShadow(handles[1], false);
    mgr->PreRender();
    EXPECT_EQ(engine->shadowMgr.projectionLog, std::vector<uint16_t>{mgr->Record(handles[1]).engineShadow});
}

// The stale mark on the renderable is the gate in front of the queue. QueueRenderableShadow sets
// it and queues the shadow, the update clears it, and while it is set further requests do nothing,
// so several changes within a frame cost one entry.
TEST_F(ShadowManager, QueueingARenderableGoesThroughItsStaleMark) {
    ShadowCaster* ant = MakeCaster(1, Vector(150, 150, 50), kBoxMins, kBoxMaxs, studio);
    const ShadowHandle shadow = MakeShadow(ant, 0x02);
    mgr->PreRender();
    ASSERT_FALSE(ant->IsShadowStale());

    // A renderable that already reports its shadow stale is not looked at.
    ant->SetShadowStale(true);
    // Force does not get past the mark. The mark was set by hand here with nothing queued behind
    // it, which is why the shadow stays out of the dirty set.
    mgr->QueueRenderableShadow(ant, true);
    EXPECT_FALSE(mgr->IsDirty(shadow));

    ant->SetShadowStale(false);
    mgr->QueueRenderableShadow(ant, false);
    EXPECT_TRUE(ant->IsShadowStale());
    EXPECT_TRUE(mgr->IsDirty(shadow));
    // A renderable without a shadow queues nothing.
    ShadowCaster* bare = MakeCaster(2, Vector(250, 150, 50), kBoxMins, kBoxMaxs, studio);
    mgr->QueueRenderableShadow(bare, true);
    // The mark must stay clear as well, and the count of 1 below is the ant's entry from before.
    EXPECT_FALSE(bare->IsShadowStale());
    EXPECT_EQ(mgr->DirtyCount(), 1);
}

TEST_F(ShadowManager, ACasterDestroyedWithoutItsShadowLosesTheRecordAtTheNextUpdate) {
    ShadowCaster* ant = MakeCaster(1, Vector(150, 150, 50), kBoxMins, kBoxMaxs, studio);
    // Held by the test, not the entity: the entity's release leaves it alone.
    const ShadowHandle shadow = MakeShadow(ant, 0x02, false);
    mgr->PreRender();
    const uint16_t engineHandle = mgr->Record(shadow).engineShadow;
    const LeafShadowHandle leaf = mgr->Record(shadow).leafShadow;

    ant->NetworkRelease();
    // Releasing the entity does not reach the manager. The record outlives its caster until an
    // update tries to find the caster and fails, so code that holds a handle can meet a live
    // record with no entity behind it.
    EXPECT_TRUE(mgr->IsShadowLive(shadow));
    // The frame above emptied the dirty set, so the shadow is put back for the update to look at.
    // No force is needed for the missing caster to be noticed.
    mgr->QueueShadow(shadow, false);
    mgr->PreRender();
    EXPECT_FALSE(mgr->IsShadowLive(shadow));
    EXPECT_EQ(engine->shadowMgr.Find(engineHandle), nullptr);
    EXPECT_FALSE(ClientLeafSystem()->IsValidShadowEntry(leaf));
    EXPECT_EQ(mgr->DirtyCount(), 0);
}

// The vector given has length 5 and would come to (0.6, 0, -0.8) as a unit direction. With render
// to texture off the getter and both commands answer straight down instead, which as angles is a
// pitch of 90.
TEST_F(ShadowManager, CastDirectionIsStraightDownWhileRenderToTextureIsOff) {
    ASSERT_FALSE(mgr->IsRenderToTextureEnabled());
    mgr->SetCastDirection(Vector(3.0f, 0.0f, -4.0f));
    const Vector dir = mgr->GetCastDirection();
    EXPECT_EQ(dir.x, 0.0f);
    EXPECT_EQ(dir.y, 0.0f);
    EXPECT_EQ(dir.z, -1.0f);
    EXPECT_EQ(Run("r_shadowdir"), "0.00 0.00 -1.00\n");
    EXPECT_EQ(Run("r_shadowangles"), "90.00 0.00 0.00\n");
}

TEST_F(ShadowManager, LevelColourGivesTheTint) {
    struct Case {
        Vector level;
        uint8_t tint[3];
    };
    // The rows agree with colour * 3 + 0.3, scaled by 255, clamped to 0..255 and cut to a whole
    // number. 0.1 gives 0.6 and 153, 0.2 gives 0.9 and 229, 0.3 gives 1.2 and is clamped to 255.
    // Black still gives 76, and 0.24 gives 1.02, just over the upper limit.
    const Case cases[] = {
        {Vector(0.1f, 0.2f, 0.3f), {153, 229, 255}},
        {Vector(0.0f, 0.0f, 0.0f), {76, 76, 76}},
        {Vector(1.0f, 0.24f, -1.0f), {255, 255, 0}},
    };
    for (const Case& c : cases) {
        engine->engineClient.levelColor = c.level;
        // The tint is worked out during level start, so the engine's colour has to be in place
        // before this call.
        mgr->LevelInitBeforeEntities();
        uint8_t tint[3];
        mgr->GetShadowTint(tint);
        EXPECT_EQ(tint[0], c.tint[0]);
        EXPECT_EQ(tint[1], c.tint[1]);
        EXPECT_EQ(tint[2], c.tint[2]);
    }
    // The blob material is modulated by the tint.
    engine->engineClient.levelColor = Vector(0.1f, 0.2f, 0.3f);
    mgr->LevelInitBeforeEntities();
    // The material takes fractions of 1 where the tint is held in bytes, so each component is
    // divided by 255.
    const float* modulation = engine->materialSystem.Material("decals/simpleshadow")->Modulation();
    EXPECT_FLOAT_EQ(modulation[0], 153.0f / 255.0f);
    EXPECT_FLOAT_EQ(modulation[1], 229.0f / 255.0f);
    EXPECT_FLOAT_EQ(modulation[2], 1.0f);
    EXPECT_EQ(Run("r_shadowcolor"), "Shadow color 153 229 255\n");
}

// With no arguments a command prints its value, with the right number it sets the value and prints
// nothing, and with another number it does neither. An empty answer therefore does not tell
// success from refusal, so the state is read back each time.
TEST_F(ShadowManager, CommandsActOnlyWithTheirArgumentCounts) {
    ShadowCaster* ant = MakeCaster(1, Vector(150, 150, 50), kBoxMins, kBoxMaxs, studio);
    const ShadowHandle shadow = MakeShadow(ant, 0x02);
    mgr->PreRender();
    host::FakeProjectedShadow* engineShadow = Engine(shadow);

    EXPECT_EQ(Run("r_shadowcolor 10 20"), "");
    uint8_t tint[3];
    mgr->GetShadowTint(tint);
    // 76 is the component a black level colour gives, so the command with two numbers left the
    // tint alone.
    EXPECT_EQ(tint[0], 76);
    EXPECT_EQ(Run("r_shadowcolor 10 20 30"), "");
    mgr->GetShadowTint(tint);
    EXPECT_EQ(tint[0], 10);
    EXPECT_EQ(tint[1], 20);
    EXPECT_EQ(tint[2], 30);

    EXPECT_EQ(Run("r_shadowdist"), "Shadow distance 50.00\n");
    EXPECT_EQ(Run("r_shadowdist 80 1"), "");
    EXPECT_EQ(mgr->CastDistance(), 50.0f);
    // A new distance re-projects every shadow at once.
    const int32_t before = engineShadow->projections;
    EXPECT_EQ(Run("r_shadowdist 80"), "");
    EXPECT_EQ(mgr->CastDistance(), 80.0f);
    // No frame runs between the command and this check: the re-projection happens inside the
    // command and does not wait in the dirty set.
    EXPECT_EQ(engineShadow->projections, before + 1);

    EXPECT_EQ(Run("r_shadowblobbycutoff"), "Cutoff area 0.00\n");
    EXPECT_EQ(Run("r_shadowblobbycutoff 2.5"), "");
    EXPECT_EQ(Run("r_shadowblobbycutoff"), "Cutoff area 2.50\n");

    // Two numbers are not a direction.
    EXPECT_EQ(Run("r_shadowdir 1 0"), "");
    // The count is still the one left by the distance change, so the refused direction caused no
    // projection.
    EXPECT_EQ(engineShadow->projections, before + 1);
}

TEST_F(ShadowManager, CommandsAndVariablesAreRegisteredWithTheirDefaults) {
    struct Case {
        ConCommandBase* base;
        const char* name;
        const char* help;
        int32_t flags;
    };
    const Case commands[] = {
        {&r_shadowdir, "r_shadowdir", "Set shadow direction", 0x4000},
        {&r_shadowangles, "r_shadowangles", "Set shadow angles", 0x4000},
        {&r_shadowcolor, "r_shadowcolor", "Set shadow color", 0x4000},
        {&r_shadowdist, "r_shadowdist", "Set shadow distance", 0x4000},
        {&r_shadowblobbycutoff, "r_shadowblobbycutoff", "some shadow stuff", 0x4000},
    };
    // The client-module bit is masked off here and for the variables below, so the tables list
    // only the flags given besides it.
    for (const Case& c : commands) {
        EXPECT_STREQ(c.base->NameText(), c.name);
        EXPECT_STREQ(c.base->HelpString(), c.help);
        EXPECT_TRUE(c.base->IsCommandKind());
        EXPECT_EQ(c.base->Flags() & ~CVFLAG_CLIENT_MODULE, c.flags) << c.name;
    }
    const std::pair<ConVar*, const char*> variables[] = {
        {&r_shadows, "1"},
        {&r_shadowrendertotexture, "1"},
        {&r_shadowmaxrendered, "32"},
        {&r_shadows_gamecontrol, "-1"},
        {&r_flashlightdrawfrustum, "0"},
        {&r_flashlightmodels, "1"},
    };
    for (const auto& [var, value] : variables) {
        // The default text is compared, not the current value, because a fixture may have changed
        // the variable. Render to texture has the default 1, for instance, although these tests
        // run with it off.
        EXPECT_STREQ(var->GetDefault(), value) << var->NameText();
        EXPECT_EQ(var->Flags() & ~CVFLAG_CLIENT_MODULE, 0) << var->NameText();
    }
}

// The variable has three states: -1 when the game has no say, 0 while textures are suppressed and
// 1 once suppression is lifted. Lifting it does not bring back -1; only the level's end does, and
// that is tried from the suppressed state.
TEST_F(ShadowManager, SuppressingShadowTexturesDrivesTheGameControlVariableUntilTheLevelEnds) {
    EXPECT_EQ(r_shadows_gamecontrol.GetInt(), -1);
    mgr->SuppressShadowTextures(true);
    EXPECT_EQ(r_shadows_gamecontrol.GetInt(), 0);
    mgr->SuppressShadowTextures(false);
    EXPECT_EQ(r_shadows_gamecontrol.GetInt(), 1);
    mgr->SuppressShadowTextures(true);
    mgr->LevelShutdownAfterEntities();
    EXPECT_EQ(r_shadows_gamecontrol.GetInt(), -1);
}

// The shadows are not handed to their casters, and the casters are still alive, so the cleanup has
// to come from the manager. No frame has run either: the four entries queued by creation are still
// in the dirty set and must go with their records.
TEST_F(ShadowManager, ALevelEndDestroysEveryRecordAndItsEngineShadow) {
    for (int32_t i = 0; i < 4; ++i)
        MakeShadow(MakeCaster(1 + i, Vector(150, 150, 50), kBoxMins, kBoxMaxs, studio), 2, false);
    EXPECT_EQ(mgr->LiveShadowCount(), 4);
    EXPECT_EQ(engine->shadowMgr.LiveCount(), 4);
    mgr->LevelShutdownAfterEntities();
    EXPECT_EQ(mgr->LiveShadowCount(), 0);
    EXPECT_EQ(engine->shadowMgr.LiveCount(), 0);
    EXPECT_EQ(mgr->DirtyCount(), 0);
}

TEST_F(ShadowManager, AChildOfAShadowedParentShowsNoShadowOfItsOwn) {
    // A parent with a depth-texture shadow counts as textured, a plain one
    // as a blob; either way the child's own engine shadow is switched off.
    for (const int32_t parentFlags : {0x02, 0x12}) {
        ShadowCaster* parent = MakeCaster(1, Vector(150, 150, 50), kBoxMins, kBoxMaxs, studio);
        ShadowCaster* child = MakeCaster(2, Vector(150, 150, 70), kBoxMins, kBoxMaxs, studio);
        // The hierarchy is linked in both directions by hand. The child finds its ancestors
        // through shadowParent, and the parent finds its children through firstShadowChild.
        child->shadowParent = parent;
        parent->firstShadowChild = child;
        const ShadowHandle parentShadow = MakeShadow(parent, parentFlags);
        const ShadowHandle childShadow = MakeShadow(child, 0x02);
        mgr->PreRender();
        EXPECT_FALSE(Engine(childShadow)->enabled) << parentFlags;
        // The child is left out of projection altogether; it is not projected first and then
        // hidden.
        EXPECT_EQ(Engine(childShadow)->projections, 0) << parentFlags;
        EXPECT_TRUE(Engine(parentShadow)->enabled) << parentFlags;

        const bool textured = parentFlags == 0x12;
        EXPECT_EQ(mgr->HasTexturedAncestor(child), textured);
        EXPECT_EQ(mgr->HasBlobShadowedAncestor(child), !textured);
        // A root is reported only for a textured ancestor. Under a blob parent the answer is null,
        // so callers must be ready for a child without a root.
        EXPECT_EQ(mgr->ShadowRoot(child), textured ? parent : nullptr);

        // Only a textured root is queued and marked along with its child.
        mgr->Record(parentShadow).flags &= ~kShadowTextureDirty;
        // Creation leaves the parent's mark set, so it was cleared just above. If it is set again
        // afterwards, it was passed up from the child.
        mgr->MarkShadowTextureDirty(childShadow);
        EXPECT_EQ((mgr->Record(parentShadow).flags & kShadowTextureDirty) != 0, textured) << parentFlags;
        parent->SetShadowStale(false);
        mgr->QueueShadow(childShadow, false);
        EXPECT_EQ(mgr->IsDirty(parentShadow), textured) << parentFlags;
        EXPECT_EQ(parent->IsShadowStale(), textured) << parentFlags;

        // The second pass uses entity slots 1 and 2 again, so the first pair is released and one
        // more update run before it begins.
        ClientEntityList().ReleaseAllEntities();
        mgr->PreRender();
    }
}

TEST_F(ShadowManager, EffectiveTypeFollowsTheFlags) {
    ShadowCaster* ant = MakeCaster(1, Vector(150, 150, 50), kBoxMins, kBoxMaxs, studio);
    struct Case {
        int32_t flags;
        int32_t type;
    };
    // Render to texture is off here: such shadows are blobs.
    const Case cases[] = {{0x02, kShadowTypeBlob},
                          {0x06, kShadowTypeBlob},
                          {0x0E, kShadowTypeBlob},
                          {0x12, kShadowTypeDepthTexture},
                          {0x16, kShadowTypeBlob}};
    for (const Case& c : cases) {
        const ShadowHandle shadow = MakeShadow(ant, c.flags, false);
        EXPECT_EQ(mgr->EffectiveShadowType(shadow), c.type) << c.flags;
        mgr->DestroyShadowRecord(shadow);
    }
    EXPECT_EQ(mgr->EffectiveShadowType(SHADOW_HANDLE_INVALID), kShadowTypeNone);
}

// Three kinds of dead handle are tried: one already destroyed, the invalid value and a number far
// beyond those in use. A live shadow on the same caster is the witness that none of the calls
// lands on a neighbour.
TEST_F(ShadowManager, HandlesThatAreNotLiveAreIgnoredByEveryOperation) {
    ShadowCaster* ant = MakeCaster(1, Vector(150, 150, 50), kBoxMins, kBoxMaxs, studio);
    const ShadowHandle live = MakeShadow(ant, 0x02);
    const ShadowHandle gone = MakeShadow(ant, 0x02, false);
    mgr->DestroyShadowRecord(gone);
    // Empties the dirty set, so that the zero count below speaks for the calls in the loop.
    mgr->PreRender();
    const int32_t projections = Engine(live)->projections;

    ShadowCaster* wall = MakeCaster(2, Vector(150, 150, 0), kBoxMins, kBoxMaxs, brush);
    for (const ShadowHandle handle : {gone, SHADOW_HANDLE_INVALID, static_cast<ShadowHandle>(4000)}) {
        mgr->DestroyShadowRecord(handle);
        mgr->DestroyFlashlightShadow(handle);
        mgr->RefreshShadow(handle, true);
        mgr->QueueShadow(handle, true);
        mgr->MarkShadowTextureDirty(handle);
        mgr->SetShadowFalloff(handle, 9);
        mgr->SetShadowFade(handle, 9);
        mgr->AssignFlashlightTarget(handle, 1);
        mgr->SetFlashlightWorldLit(handle, false);
        mgr->AttachShadowToReceiver(handle, wall, SHADOW_RECEIVER_BRUSH_MODEL);
    }
    EXPECT_EQ(mgr->LiveShadowCount(), 1);
    EXPECT_EQ(mgr->DirtyCount(), 0);
    // The fake engine counts calls made with handles it does not know. Zero means the manager
    // stopped each call itself and passed no old engine handle on.
    EXPECT_EQ(engine->shadowMgr.unknownHandleCalls, 0);
    EXPECT_TRUE(Engine(live)->receivers.empty());
    mgr->PreRender();
    EXPECT_EQ(Engine(live)->projections, projections);
}

TEST_F(ShadowManager, FlashlightSettersLeaveOrdinaryShadowsAlone) {
    ShadowCaster* ant = MakeCaster(1, Vector(150, 150, 50), kBoxMins, kBoxMaxs, studio);
    const ShadowHandle shadow = MakeShadow(ant, 0x02);
    mgr->AssignFlashlightTarget(shadow, ant->GetOwnHandle().ToInt());
    mgr->SetFlashlightWorldLit(shadow, true);
    // 0xFFFFFFFF is the value that stands for no target, and the entity handle given above must
    // not replace it on an ordinary shadow.
    EXPECT_EQ(mgr->Record(shadow).flashlightTarget, 0xFFFFFFFFu);
    EXPECT_FALSE(mgr->Record(shadow).flashlightLightsWorld);
}

TEST_F(ShadowManager, FadeFalloffAndTheMapSwitchReachTheEngineShadows) {
    ShadowCaster* ant = MakeCaster(1, Vector(150, 150, 50), kBoxMins, kBoxMaxs, studio);
    ShadowCaster* beetle = MakeCaster(2, Vector(350, 150, 50), kBoxMins, kBoxMaxs, studio);
    const ShadowHandle antShadow = MakeShadow(ant, 0x02);
    const ShadowHandle beetleShadow = MakeShadow(beetle, 0x02);
    mgr->PreRender();

    // Both setters reach the engine at once, with no frame in between, and each changes only the
    // shadow it names: the beetle's fade is still 0.
    mgr->SetShadowFade(antShadow, 155);
    mgr->SetShadowFalloff(beetleShadow, 40);
    EXPECT_EQ(Engine(antShadow)->fade, 155);
    EXPECT_EQ(Engine(beetleShadow)->fade, 0);
    EXPECT_EQ(Engine(beetleShadow)->falloffBias, 40);

    // The map's shadow control switches every ordinary shadow off and on,
    // re-projecting them with the switch.
    mgr->SetShadowsDisabled(true);
    EXPECT_FALSE(Engine(antShadow)->enabled);
    EXPECT_FALSE(Engine(beetleShadow)->enabled);
    // Moving the caster while shadows are off sends it through an ordinary update, which must not
    // switch the engine shadow back on.
    ant->origin = Vector(170, 150, 50);
    mgr->QueueRenderableShadow(ant, false);
    mgr->PreRender();
    EXPECT_FALSE(Engine(antShadow)->enabled);
    mgr->SetShadowsDisabled(false);
    EXPECT_TRUE(Engine(antShadow)->enabled);
    EXPECT_TRUE(Engine(beetleShadow)->enabled);
    // 170 is the place the ant moved to while shadows were off, so the shadow comes back at the
    // new position.
    EXPECT_FLOAT_EQ(Engine(antShadow)->casterOrigin.x, 170.0f);
}

}  // namespace
}  // namespace qmtest
