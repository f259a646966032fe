// Server-driven screen effects: the overlay sequence (times, holds, jumps,
// missing and refused names, the server's indexes), the screen effect's
// messages to the screen-space effects, and the smoke-fog overlay's quad.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../frame/networld.h"
#include "effects/c_envscreenoverlay.h"
#include "effects/smokefog.h"
#include "frame/clienteffectprecache.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "render/meshwriter.h"
#include "render/screenspaceeffects.h"
#include "render/viewrender.h"
#include "support/testsupport.h"

namespace {

using host::ServerProp;

// Runs an overlay entity against the fake material system with the clock at 10. What is on screen
// is read back from the view, a global that outlives the test, so both ends of the fixture have to
// manage it.
class ScreenOverlayTest : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // Both globals must name the fake before an entity is created, since a sequence can look
        // up its first material as soon as its data arrives.
        materials = g_pMaterialSystem = &m_engine->materialSystem;
        m_overlay[0] = m_engine->materialSystem.AddMaterial("effects/overlay0");
        m_overlay[1] = m_engine->materialSystem.AddMaterial("effects/overlay1");
        m_engine->globals.curtime = 10.0f;
    }
    // The order matters: the view lets go of its material and live entities are released while the
    // material system is still reachable, then the globals are cleared, and the base fixture goes
    // last.
    void TearDown() override {
        view->SetOverlayMaterial(nullptr);
        for (int32_t i = 0; i < MAX_NETWORKED_ENTITIES; ++i)
            if (ClientEntityList().GetClientNetworkable(i)) m_net.ReleaseEntity(i);
        materials = g_pMaterialSystem = nullptr;
        NetWorld::TearDown();
    }

    // Names and times for slots 0.., the rest empty.
    static host::ServerPropList Sequence(const std::vector<std::string>& names,
                                         const std::vector<float>& times, float start, bool active,
                                         int32_t desired = 0) {
        // Both arrays are filled to kMaxOverlays, so an unused slot is sent explicitly as an empty
        // name with time 0. An empty name is what ends a sequence.
        std::vector<ServerProp> nameElements, timeElements;
        for (int32_t i = 0; i < C_EnvScreenOverlay::kMaxOverlays; ++i) {
            nameElements.push_back(
                ServerProp::String("", i < static_cast<int32_t>(names.size()) ? names[i] : ""));
            timeElements.push_back(
                ServerProp::Float("", i < static_cast<int32_t>(times.size()) ? times[i] : 0.0f));
        }
        return {ServerProp::Array("m_iszOverlayNames", nameElements),
                ServerProp::Array("m_flOverlayTimes", timeElements),
                ServerProp::Float("m_flStartTime", start), ServerProp::Int("m_iDesiredOverlay", desired),
                ServerProp::Int("m_bIsActive", active ? 1 : 0)};
    }
    // The entity takes index 2, the index Update uses later. Delivering the data-changed queue
    // here makes the entity react to its first data before the test looks at it. The result is
    // null if the created object is of another class, so tests assert on it before use.
    C_EnvScreenOverlay* Create(const host::ServerPropList& props) {
        auto* e = dynamic_cast<C_EnvScreenOverlay*>(m_net.CreateEntity("CEnvScreenOverlay", 2, 1, props));
        DataChangedQueue_Deliver();
        return e;
    }
    // Only the listed properties are sent; the others keep their earlier values. The ASSERT leaves
    // this helper alone, not the calling test, so a failed update is reported and the test carries
    // on.
    void Update(const host::ServerPropList& props) {
        ASSERT_TRUE(m_net.UpdateEntity(2, props));
        DataChangedQueue_Deliver();
    }
    // The think pass of the frame at `time`.
    void ThinkAt(float time) {
        // The clock moves first because the thinks compare their deadlines with curtime.
        m_engine->globals.curtime = time;
        ClientThinkList()->PerformThinks();
    }
    float NextThink(C_EnvScreenOverlay* e) { return ClientThinkList()->GetNextThinkTime(e->GetThinkSlot()); }
    IMaterial* Shown() { return view->GetOverlayMaterial(); }

    host::FakeMaterial* m_overlay[2] = {};
};

// ============================================================================
// The overlay sequence
// ============================================================================

TEST_F(ScreenOverlayTest, OverlaysFollowTheirTimesAndTheLastStaysUntilDeactivation) {
    C_EnvScreenOverlay* e =
        Create(Sequence({"effects/overlay0", "effects/overlay1"}, {2.0f, 3.0f}, 1.0f, true));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Shown(), m_overlay[0]);
    EXPECT_EQ(e->m_iCurrentOverlay, 0);
    // The deadline counts from the current time, not from the server's start time: 10 + 2 = 12,
    // where the start time of 1 would give 3.
    EXPECT_FLOAT_EQ(e->m_flCurrentOverlayTime, 12.0f);
    EXPECT_EQ(NextThink(e), CLIENT_THINK_ALWAYS);

    ThinkAt(11.9f);
    EXPECT_EQ(Shown(), m_overlay[0]);
    ThinkAt(12.1f);
    EXPECT_EQ(Shown(), m_overlay[1]);
    // The next deadline counts from the think that made the switch: 12.1 + 3 = 15.1, not 12 + 3 =
    // 15. A late frame therefore pushes the rest of the sequence back.
    EXPECT_FLOAT_EQ(e->m_flCurrentOverlayTime, 15.1f);
    // 15.0 is still short of 15.1, so this think must change nothing.
    ThinkAt(15.0f);
    EXPECT_EQ(Shown(), m_overlay[1]);
    // Slot 2 is empty: the sequence ends, the last overlay stays.
    ThinkAt(15.2f);
    // The index has moved on to the empty slot although the picture on screen is still that of
    // slot 1.
    EXPECT_EQ(e->m_iCurrentOverlay, 2);
    EXPECT_EQ(e->m_flStartTime, 0.0f);
    EXPECT_EQ(NextThink(e), CLIENT_THINK_NEVER);
    EXPECT_EQ(Shown(), m_overlay[1]);
    // With no think scheduled, even a much later pass leaves the overlay alone; only the server's
    // deactivation below takes it down.
    ThinkAt(100.0f);
    EXPECT_EQ(Shown(), m_overlay[1]);

    Update({ServerProp::Int("m_bIsActive", 0), ServerProp::Float("m_flStartTime", -1.0f)});
    EXPECT_EQ(Shown(), nullptr);
    // Clearing the overlay must also give back the reference held on its material; a count above 0
    // here would be a leak.
    EXPECT_EQ(m_overlay[1]->References(), 0);
}

TEST_F(ScreenOverlayTest, AHeldOverlayStaysUntilTheServerMovesOn) {
    // A time of -1 means hold: it is stored as the deadline unchanged rather than added to the
    // clock, so no amount of elapsed time moves the sequence on.
    C_EnvScreenOverlay* e =
        Create(Sequence({"effects/overlay0", "effects/overlay1"}, {-1.0f, -1.0f}, 1.0f, true));
    ASSERT_NE(e, nullptr);
    ThinkAt(1000.0f);
    EXPECT_EQ(Shown(), m_overlay[0]);
    EXPECT_EQ(e->m_flCurrentOverlayTime, -1.0f);

    // Only the desired index changes. The entity notices by comparing it with its cached copy,
    // which must then hold the new value so that later updates don't jump again.
    Update({ServerProp::Int("m_iDesiredOverlay", 1)});
    EXPECT_EQ(Shown(), m_overlay[1]);
    EXPECT_EQ(e->m_iCachedDesiredOverlay, 1);
    ThinkAt(5000.0f);
    EXPECT_EQ(Shown(), m_overlay[1]);

    // Stopped while still active: thinking ends, the overlay stays.
    Update({ServerProp::Float("m_flStartTime", -1.0f)});
    EXPECT_EQ(NextThink(e), CLIENT_THINK_NEVER);
    EXPECT_EQ(Shown(), m_overlay[1]);
}

TEST_F(ScreenOverlayTest, StartingWithADesiredOverlayJumpsToIt) {
    // Slot 0 is skipped altogether, so the deadline uses slot 1's time: 10 + 3 = 13.
    C_EnvScreenOverlay* e =
        Create(Sequence({"effects/overlay0", "effects/overlay1"}, {2.0f, 3.0f}, 1.0f, true, /*desired=*/1));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Shown(), m_overlay[1]);
    EXPECT_FLOAT_EQ(e->m_flCurrentOverlayTime, 13.0f);
}

TEST_F(ScreenOverlayTest, AnotherOverlayOnScreenKeepsTheSequenceWaiting) {
    // The material is put on the view before the entity exists, so the entity finds the screen
    // taken when its first data arrives. It must neither replace that overlay nor schedule a
    // think.
    view->SetOverlayMaterial(m_overlay[1]);
    C_EnvScreenOverlay* e = Create(Sequence({"effects/overlay0"}, {2.0f}, 1.0f, true));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Shown(), m_overlay[1]);
    EXPECT_EQ(NextThink(e), CLIENT_THINK_NEVER);
}

TEST_F(ScreenOverlayTest, AMissingMaterialWarnsAndEndsTheSequence) {
    qmtest::SpewCapture spew;
    // This name was not registered in SetUp, so the lookup fails; the name itself is acceptable,
    // unlike the refused one in the index test.
    C_EnvScreenOverlay* e = Create(Sequence({"effects/missing"}, {2.0f}, 1.0f, true));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(spew.Text(SpewType::Warning), "env_screenoverlay couldn't find overlay effects/missing.\n");
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(NextThink(e), CLIENT_THINK_NEVER);
}

TEST_F(ScreenOverlayTest, ServerIndexesAndNamesAreCheckedBeforeUse) {
    // Both slots are held, so time can't advance the sequence and every change below comes from
    // the desired index.
    C_EnvScreenOverlay* e =
        Create(Sequence({"effects/overlay0", "../../cfg/autoexec"}, {-1.0f, -1.0f}, 1.0f, true));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Shown(), m_overlay[0]);

    // Outside the ten names: the sequence ends, nothing past them is read.
    for (int32_t desired : {10, 12, -3, 0x7FFFFFFF}) {
        SCOPED_TRACE(desired);
        // The fake logs a group for each lookup, so an unchanged count shows that the bad index
        // never got as far as asking for a material.
        const size_t lookups = m_engine->materialSystem.LookupGroups().size();
        Update({ServerProp::Int("m_iDesiredOverlay", desired)});
        // The index is stored as the server sent it, even when negative or huge. Code that uses
        // m_iCurrentOverlay as a subscript must therefore check its range first.
        EXPECT_EQ(e->m_iCurrentOverlay, desired);
        EXPECT_EQ(NextThink(e), CLIENT_THINK_NEVER);
        EXPECT_EQ(m_engine->materialSystem.LookupGroups().size(), lookups);
    }

    // A name that climbs out of the game's folders is never looked up.
    qmtest::SpewCapture spew;
    const size_t lookups = m_engine->materialSystem.LookupGroups().size();
    // Index 1 is in range, so this time it is the name that stops the sequence, and the warning
    // does not repeat the name.
    Update({ServerProp::Int("m_iDesiredOverlay", 1)});
    EXPECT_EQ(m_engine->materialSystem.LookupGroups().size(), lookups);
    EXPECT_EQ(spew.Text(SpewType::Warning), "env_screenoverlay refused an overlay name.\n");
    EXPECT_EQ(NextThink(e), CLIENT_THINK_NEVER);

    // A name that fills its field is cut by the receive proxy.
    Update(Sequence({std::string(400, 'a')}, {1.0f}, 1.0f, true, 0));
    // 400 characters are cut to one less than the field's size, which leaves room for the
    // terminator that strlen relies on here.
    EXPECT_EQ(std::strlen(e->m_iszOverlayNames[0]),
              static_cast<size_t>(C_EnvScreenOverlay::kOverlayNameBytes - 1));
}

// ============================================================================
// Screen effects
// ============================================================================

// Stands in for the manager and records what reaches it by name.
class RecordingManager final : public IScreenSpaceEffectManager {
public:
    void InitAllEffects() override {}
    void ShutdownAllEffects() override {}
    // Always null, and the overloads taking an effect pointer record nothing, so only requests
    // made by name show up in calls.
    IScreenSpaceEffect* FindEffect(const char*) override { return nullptr; }
    void SetEffectParams(IScreenSpaceEffect*, KeyValues*) override {}
    void SetEffectParams(const char* name, KeyValues* params) override {
        // The keys are flattened to text during the call, in their stored order, so nothing points
        // into params afterwards. A float appears as its string form, for example
        // "duration=1.500000".
        std::string text = std::string("Params ") + name + " " + params->GetName();
        for (KeyValues* kv = params->GetFirstChild(); kv; kv = kv->GetNextSibling())
            text += std::string(" ") + kv->GetName() + "=" + kv->GetString();
        calls.push_back(text);
    }
    void EnableEffect(IScreenSpaceEffect*) override {}
    void EnableEffect(const char* name) override { calls.push_back(std::string("Enable ") + name); }
    void DisableEffect(IScreenSpaceEffect*) override {}
    void DisableEffect(const char* name) override { calls.push_back(std::string("Disable ") + name); }
    void DisableAllEffects() override {}
    void RenderAllEffects(int32_t, int32_t, int32_t, int32_t) override {}
    std::vector<std::string> calls;
};

// Swaps the global effect manager for the recorder and sends messages to one screen effect entity
// at index 2.
class ScreenEffectTest : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // The real manager is kept so that TearDown can put it back, and so that one test can run
        // against it.
        m_saved = g_pScreenSpaceEffects;
        g_pScreenSpaceEffects = &m_manager;
        // Entity messages are addressed by class ID as well as by entity index, so the ID is
        // looked up once for Send.
        m_classID = m_net.FindClass("CEnvScreenEffect")->m_ClassID;
    }
    void TearDown() override {
        g_pScreenSpaceEffects = m_saved;
        NetWorld::TearDown();
    }
    // The entity is created on the first call and reused after that, so a second Make changes the
    // type and duration of a live entity.
    void Make(int32_t type, float duration) {
        if (!ClientEntityList().GetClientNetworkable(2)) {
            ASSERT_NE(m_net.CreateEntity("CEnvScreenEffect", 2, 1, {}), nullptr);
        }
        ASSERT_TRUE(m_net.UpdateEntity(
            2, {ServerProp::Int("m_nType", type), ServerProp::Float("m_flDuration", duration)}));
        DataChangedQueue_Deliver();
    }
    // The first payload byte is the command: 0 starts the effect, 1 stops it. Earlier calls are
    // cleared, so the result holds only what this message caused. Delivery is expected to succeed
    // even when the entity ignores the message.
    std::vector<std::string> Send(std::vector<uint8_t> payload, int32_t classID = -1) {
        m_manager.calls.clear();
        EXPECT_TRUE(m_net.SendEntityMessage(2, classID < 0 ? m_classID : classID, payload.data(),
                                            static_cast<int32_t>(payload.size())));
        return m_manager.calls;
    }

    RecordingManager m_manager;
    IScreenSpaceEffectManager* m_saved = nullptr;
    int32_t m_classID = 0;
};

TEST_F(ScreenEffectTest, StartAndStopReachTheirEffects) {
    using V = std::vector<std::string>;
    Make(C_EnvScreenEffect::kTypeStun, 1.5f);
    EXPECT_EQ(Send({0}), (V{"Params episodic_stun keys duration=1.500000", "Enable episodic_stun"}));
    EXPECT_EQ(Send({1}), (V{"Disable episodic_stun"}));

    Make(C_EnvScreenEffect::kTypeIntro, 4.0f);
    EXPECT_EQ(Send({0}),
              (V{"Params episodic_intro keys duration=4.000000 fadeout=0", "Enable episodic_intro"}));
    // Stopping asks the intro to fade out; it stays enabled.
    EXPECT_EQ(Send({1}), (V{"Params episodic_intro keys duration=4.000000 fadeout=1"}));

    // Old hardware: the intro is left alone, the stun is not.
    m_engine->engineClient.dxLevel = 70;
    // The entity is still the intro from the last Make, and at this level neither command reaches
    // the manager, not even the fade-out parameters.
    EXPECT_EQ(Send({0}), V{});
    EXPECT_EQ(Send({1}), V{});
    Make(C_EnvScreenEffect::kTypeStun, 1.0f);
    EXPECT_EQ(Send({1}), (V{"Disable episodic_stun"}));
}

TEST_F(ScreenEffectTest, UnknownCommandsTypesShortMessagesAndOtherClassesDoNothing) {
    using V = std::vector<std::string>;
    Make(C_EnvScreenEffect::kTypeStun, 1.0f);
    EXPECT_EQ(Send({2}), V{});
    // An empty message has no command byte to read and must not be taken for command 0.
    EXPECT_EQ(Send({}), V{});
    EXPECT_EQ(Send({0}, m_classID + 1), V{});  // the entity base's message, not this class's
    // Type 7 matches neither effect, so commands that are otherwise valid find nothing to act on.
    Make(7, 1.0f);
    EXPECT_EQ(Send({0}), V{});
    EXPECT_EQ(Send({1}), V{});
}

TEST_F(ScreenEffectTest, WithoutTheEffectsRegisteredEachRequestWarns) {
    // Puts the real manager back, where neither effect is registered, so each request by name
    // fails its lookup and warns.
    g_pScreenSpaceEffects = m_saved;
    Make(C_EnvScreenEffect::kTypeIntro, 2.0f);
    qmtest::SpewCapture spew;
    Send({0});
    Send({1});
    Make(C_EnvScreenEffect::kTypeStun, 2.0f);
    Send({0});
    Send({1});
    // Starting makes two requests, parameters and enable. Stopping makes one: parameters for the
    // intro, disable for the stun. That is 2 + 1 = 3 warnings for each effect.
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "Could not find screen space effect episodic_intro\n"
              "Could not find screen space effect episodic_intro\n"
              "Could not find screen space effect episodic_intro\n"
              "Could not find screen space effect episodic_stun\n"
              "Could not find screen space effect episodic_stun\n"
              "Could not find screen space effect episodic_stun\n");
}

// ============================================================================
// Smoke fog
// ============================================================================

class SmokeFogTest : public ::testing::Test {
protected:
    void SetUp() override {
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        // The material has to be registered before the overlay's Init, which looks it up and takes
        // a reference.
        m_fog = m_engine.materialSystem.AddMaterial("particle/screenspace_fog");
        SmokeFogOverlay_Init();
    }
    void TearDown() override {
        // The forced alpha and the alpha are globals, so both go back to 0 or the next test would
        // start with fog. Shutdown comes before the material system pointer is cleared because it
        // releases the material.
        SmokeFogOverlay_SetForcedAlpha(0.0f);
        SmokeFogOverlay_Shutdown();
        SmokeFogOverlay_Alpha() = 0.0f;
        materials = g_pMaterialSystem = nullptr;
    }
    host::FakeMesh& Mesh() { return m_engine.materialSystem.Mesh(); }

    host::FakeEngine m_engine;
    host::FakeMaterial* m_fog = nullptr;
};

// Of these alphas only 0 skips the draw. 1.5 is clamped to 1 and drawn as 255, while -2 is clamped
// to 0 and still drawn, as an invisible quad.
TEST_F(SmokeFogTest, TheQuadCoversTheScreenInGreyAtItsClampedAlpha) {
    EXPECT_EQ(m_fog->References(), 1);
    EXPECT_EQ(m_engine.materialSystem.LookupGroups().back(), "ClientEffect textures");
    const struct {
        float alpha;
        int draws;
        uint8_t drawnAlpha;
    } cases[] = {{0.0f, 0, 0}, {1.5f, 1, 255}, {0.5f, 1, MeshColorByte(0.5f)}, {-2.0f, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        // Dropping the draws of the previous case makes DrawAt(0) the quad of this one.
        Mesh().ClearDraws();
        SmokeFogOverlay_Alpha() = c.alpha;
        SmokeFogOverlay_Draw();
        ASSERT_EQ(Mesh().DrawCount(), c.draws);
        if (!c.draws) continue;
        const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
        EXPECT_EQ(draw.material, m_fog);
        EXPECT_EQ(draw.indexes.size(), 6u);  // one quad
        ASSERT_EQ(draw.vertices.size(), 4u);
        // The corners run around the edge of the unit square, not in rows; this order is what
        // makes the four vertices a proper quad.
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i) {
            const host::FakeMeshVertex& v = draw.vertices[static_cast<size_t>(i)];
            EXPECT_EQ(v.position[0], corners[i][0]);
            EXPECT_EQ(v.position[1], corners[i][1]);
            EXPECT_EQ(v.position[2], 10.0f);
            EXPECT_EQ(v.Red(), MeshColorByte(0.3f));
            EXPECT_EQ(v.Green(), MeshColorByte(0.3f));
            EXPECT_EQ(v.Blue(), MeshColorByte(0.3f));
            EXPECT_EQ(v.Alpha(), c.drawnAlpha);
            EXPECT_EQ(v.texCoord[0][0], 0.0f);
            EXPECT_EQ(v.texCoord[0][1], 0.0f);
        }
    }
}

TEST_F(SmokeFogTest, TheMatricesAreTheOverlaysOnlyWhileItDraws) {
    Matrix4x4 projection;
    // The caller's projection gets two values that differ from the identity, so a restore that
    // merely loaded the identity would be caught.
    Matrix4x4_SetIdentity(projection);
    projection[0][0] = 2.0f;
    projection[2][3] = -1.0f;
    m_engine.materialSystem.MatrixMode(MATERIAL_PROJECTION);
    m_engine.materialSystem.LoadMatrix(projection);
    // The view mode is current when the overlay draws, so the overlay has to select the projection
    // stack itself.
    m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);

    SmokeFogOverlay_Alpha() = 1.0f;
    SmokeFogOverlay_Draw();
    ASSERT_EQ(Mesh().DrawCount(), 1);
    // Drawn with the 0..1 orthographic projection: x 0..1 maps to -1..1.
    const Matrix4x4& drawn = Mesh().DrawAt(0).projection;
    EXPECT_FLOAT_EQ(drawn[0][0], 2.0f);
    // With scale 2 and offset -1, x = 0 gives -1 and x = 1 gives 1. This element tells the two
    // matrices apart: the caller's has 0 here, while both have 2 in the first.
    EXPECT_FLOAT_EQ(drawn[0][3], -1.0f);
    // Everything the view had comes back.
    EXPECT_EQ(m_engine.materialSystem.MatrixDepth(), 0);
    // Depth 0 alone could hide a pop too many, so underflows are checked as well: every push has
    // its pop and none came without a push.
    EXPECT_EQ(m_engine.materialSystem.MatrixUnderflows(), 0);
    const Matrix4x4& after = m_engine.materialSystem.Matrices().Top(host::MatrixStack::kProjection);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(after[r][c], projection[r][c]) << r << "," << c;
}

TEST_F(SmokeFogTest, ForcedAlphaNamesAndTheMaterialsLife) {
    // The overdraw test forces an alpha over a clear screen.
    SmokeFogOverlay_SetForcedAlpha(20.0f / 255.0f);
    // The ordinary alpha is still 0, which by itself would skip the draw, so the quad comes from
    // the forced value. 20/255 converts back to exactly 20.
    SmokeFogOverlay_Draw();
    ASSERT_EQ(Mesh().DrawCount(), 1);
    EXPECT_EQ(Mesh().DrawAt(0).vertices[0].Alpha(), 20);
    SmokeFogOverlay_SetForcedAlpha(0.0f);

    // The older names are the same overlay.
    SmokeOverlay_SetStrength(0.25f);
    // 0.25, 0.5 and their sum are exact in binary, so plain equality is enough to show that both
    // sets of names share one value.
    EXPECT_EQ(SmokeFogOverlay_Alpha(), 0.25f);
    SmokeFogOverlay_Alpha() += 0.5f;
    EXPECT_EQ(SmokeOverlay_GetStrength(), 0.75f);
    SmokeOverlay_Start();  // drops and retakes the material, alpha back to 0
    EXPECT_EQ(m_fog->References(), 1);
    EXPECT_EQ(SmokeFogOverlay_Alpha(), 0.0f);

    SmokeOverlay_Stop();
    EXPECT_EQ(m_fog->References(), 0);
    Mesh().ClearDraws();
    // Full alpha rules out the zero-alpha skip, so it is the missing material that prevents the
    // draw.
    SmokeFogOverlay_Alpha() = 1.0f;
    SmokeFogOverlay_Draw();
    EXPECT_EQ(Mesh().DrawCount(), 0);

    // The level's precache holds the fog material too.
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    // The overlay gave up its reference above, so this one belongs to the precache alone and must
    // go when the level shuts down.
    EXPECT_EQ(m_fog->References(), 1);
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    EXPECT_EQ(m_fog->References(), 0);
}

}  // namespace
