// The map's service entities: the point-camera list, the ragdoll limit, the
// shadow settings handed to the shadow manager, and the proxy-toggle test
// entity with its console check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/c_pointcamera.h"
#include "entities/c_proxytoggle.h"
#include "entities/c_ragdollmanager.h"
#include "entities/c_shadowcontrol.h"
#include "entities/ragdollretirement.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/convar.h"
#include "render/clientshadowmgr.h"
#include "support/testsupport.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// Binds a fake engine and feeds entities through the network layer. Tests that depend on an
// entity's reaction to its data must call DataChangedQueue_Deliver themselves, since creating or
// updating an entity only queues that notice.
class ServiceEntities : public ::testing::Test {
protected:
    void SetUp() override { qmtest::BindEngineInterfaces(engine); }
    void TearDown() override {
        // Releases whatever a test left at indexes 1 to 7 and drains the queue while the engine is
        // still bound. Cameras and the proxy-toggle instance are held in global state, so a
        // leftover would show up in the next test.
        for (int32_t i = 1; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        qmtest::UnbindEngineInterfaces();
    }
    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

// Copies the linked list into a vector in list order, so that one comparison checks both which
// cameras are listed and their sequence. The pointers are borrowed and go stale once their entity
// is released.
std::vector<C_PointCamera*> Cameras() {
    std::vector<C_PointCamera*> out;
    for (C_PointCamera* c = GetPointCameraList(); c; c = c->NextCamera()) out.push_back(c);
    return out;
}

// The cameras get fields of view of 61, 62 and 63, so made[1] must read 62. They are then released
// from the middle, the head and finally as the only entry, which covers each way of unlinking from
// the list.
TEST_F(ServiceEntities, CamerasAreListedNewestFirstAndLeaveTheListInPlace) {
    ASSERT_TRUE(Cameras().empty());
    std::vector<C_PointCamera*> made;
    for (int32_t i = 1; i <= 3; ++i)
        made.push_back(dynamic_cast<C_PointCamera*>(net.CreateEntity(
            "CPointCamera", i, 1, {ServerProp::Float("m_FOV", 60.0f + static_cast<float>(i))})));
    DataChangedQueue_Deliver();
    EXPECT_EQ(Cameras(), (std::vector<C_PointCamera*>{made[2], made[1], made[0]}));
    // Only the field of view was sent, so these zeros are the camera's own starting values and not
    // something received.
    EXPECT_EQ(made[0]->m_bActive, 0);
    EXPECT_EQ(made[0]->m_bFogEnable, 0);
    EXPECT_EQ(made[1]->m_FOV, 62.0f);
    EXPECT_FALSE(made[1]->WantsToDraw());

    ASSERT_TRUE(net.ReleaseEntity(2));  // the middle one
    EXPECT_EQ(Cameras(), (std::vector<C_PointCamera*>{made[2], made[0]}));
    ASSERT_TRUE(net.ReleaseEntity(3));
    EXPECT_EQ(Cameras(), (std::vector<C_PointCamera*>{made[0]}));
    ASSERT_TRUE(net.ReleaseEntity(1));
    EXPECT_TRUE(Cameras().empty());
}

TEST_F(ServiceEntities, CameraFieldsArriveAsTheServerSendsThem) {
    auto* camera = dynamic_cast<C_PointCamera*>(
        net.CreateEntity("CPointCamera", 1, 1,
                         {ServerProp::Int("m_bFogEnable", 1), ServerProp::Int("m_FogColor", 0x40302010),
                          ServerProp::Float("m_flFogStart", 100.0f), ServerProp::Float("m_flFogEnd", 900.0f),
                          ServerProp::Int("m_bActive", 1), ServerProp::Int("m_bUseScreenAspectRatio", 1),
                          ServerProp::Float("m_Resolution", 256.0f)}));
    ASSERT_NE(camera, nullptr);
    // A count of 0 means each sent property found a receive entry of its name. Without this check
    // a misspelt name would only show as a field left at its default.
    EXPECT_EQ(net.LastStats().unmatched, 0);
    // The colour arrives as one integer and is read back as bytes, lowest first: 0x40302010 gives
    // 0x10 at index 0 and 0x40 at index 3.
    EXPECT_EQ(camera->m_FogColor[0], 0x10);
    EXPECT_EQ(camera->m_FogColor[3], 0x40);
    EXPECT_EQ(camera->m_flFogEnd, 900.0f);
    EXPECT_EQ(camera->m_bActive, 1);
    EXPECT_EQ(camera->m_bUseScreenAspectRatio, 1);
    EXPECT_EQ(camera->m_Resolution, 256.0f);
}

TEST_F(ServiceEntities, RagdollManagerSetsTheLimitUntilTheListResets) {
    // The console variable and the ragdoll list are both global, so the test first sets a known
    // limit of 8 and resets the list before any manager entity exists.
    g_ragdoll_maxcount.SetString("8");
    s_RagdollLRU.LevelInitBeforeEntities();
    ASSERT_NE(net.CreateEntity("CRagdollManager", 1, 1, {ServerProp::Int("m_iMaxRagdollCount", -1)}),
              nullptr);
    DataChangedQueue_Deliver();
    // A server limit of -1 means no override: the stored value stays -1, and the effective limit
    // is read from the console variable each time, so changing that to 5 takes effect at once.
    EXPECT_EQ(s_RagdollLRU.MaxRagdollCount(), -1);
    EXPECT_EQ(s_RagdollLRU.EffectiveMaxRagdollCount(), 8);
    g_ragdoll_maxcount.SetString("5");
    EXPECT_EQ(s_RagdollLRU.EffectiveMaxRagdollCount(), 5) << "the console variable stays in charge";

    // With a server limit of 3 the console variable's 5 no longer counts. The level reset below
    // puts the stored limit back to -1, and the effective limit returns to 5, although the manager
    // entity still exists.
    ASSERT_TRUE(net.UpdateEntity(1, {ServerProp::Int("m_iMaxRagdollCount", 3)}));
    DataChangedQueue_Deliver();
    EXPECT_EQ(s_RagdollLRU.EffectiveMaxRagdollCount(), 3);
    s_RagdollLRU.LevelInitBeforeEntities();
    EXPECT_EQ(s_RagdollLRU.MaxRagdollCount(), -1);
    EXPECT_EQ(s_RagdollLRU.EffectiveMaxRagdollCount(), 5);
    // The variable outlives the test, so it is put back to 8.
    g_ragdoll_maxcount.SetString("8");
}

// Records the settings the shadow control hands over, in order.
class SettingsRecorder final : public CGameSystemDefaults<IClientShadowMgr> {
public:
    bool RunsPerFrame() override { return false; }
    void PreRender() override {}
    void Update(float) override {}
    void FinishRender() override {}
    ShadowHandle CreateCasterShadow(uint32_t, int32_t) override { return SHADOW_HANDLE_INVALID; }
    void DestroyShadowRecord(ShadowHandle) override {}
    ShadowHandle CreateFlashlightShadow(const FlashlightState_t&) override { return SHADOW_HANDLE_INVALID; }
    void SetFlashlightState(ShadowHandle, const FlashlightState_t&) override {}
    void DestroyFlashlightShadow(ShadowHandle) override {}
    void RefreshShadow(ShadowHandle, bool) override {}
    void QueueRenderableShadow(IClientRenderable*, bool) override {}
    void QueueShadow(ShadowHandle, bool) override {}
    void AttachShadowToReceiver(ShadowHandle, IClientRenderable*, int32_t) override {}
    void DetachAllShadowsFromReceiver(IClientRenderable*, int32_t) override {}
    void ComputeShadowTextures(const ViewSetup&, int32_t, const uint16_t*) override {}
    void DrawShadowAtlas(int32_t, int32_t) override {}
    // std::to_string prints floats with six decimals, so 0.5 is recorded as 0.500000. The expected
    // strings in the test rely on that form.
    void SetCastDirection(const Vector& d) override {
        calls.push_back("direction " + std::to_string(d.x) + " " + std::to_string(d.y) + " " +
                        std::to_string(d.z));
    }
    Vector GetCastDirection() const override { return Vector(); }
    void SetShadowTint(uint8_t r, uint8_t g, uint8_t b) override {
        // The bytes are widened to int by std::to_string and so recorded as decimal numbers, not
        // characters: 0x10 becomes 16.
        calls.push_back("tint " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    }
    void SetCastDistance(float distance) override { calls.push_back("distance " + std::to_string(distance)); }
    void SetBlobCutoffArea(float) override {}
    void SetShadowFalloff(ShadowHandle, uint8_t) override {}
    void MarkShadowTextureDirty(ShadowHandle) override {}
    void AdvanceAtlasFrame() override {}
    void AssignFlashlightTarget(ShadowHandle, uint32_t) override {}
    void SetFlashlightWorldLit(ShadowHandle, bool) override {}
    void SuppressShadowTextures(bool) override {}
    void SetShadowFade(ShadowHandle, uint8_t) override {}
    void SetShadowsDisabled(bool disabled) override {
        calls.push_back(disabled ? "disabled 1" : "disabled 0");
    }
    std::vector<std::string> calls;
};

TEST_F(ServiceEntities, ShadowControlPassesAllFiveValuesInOrderOnEveryUpdate) {
    SettingsRecorder recorder;
    // The shadow control reaches the manager through this global. The recorder is a local of the
    // test, so the old pointer is saved here and put back at the end, before the recorder goes out
    // of scope.
    IClientShadowMgr* saved = g_pClientShadowMgr;
    g_pClientShadowMgr = &recorder;
    const host::ServerPropList settings = {
        ServerProp::Vec("m_shadowDirection", 0.5f, 0.0f, -1.0f), ServerProp::Int("m_shadowColor", 0x00302010),
        ServerProp::Float("m_flShadowMaxDist", 75.0f), ServerProp::Int("m_bDisableShadows", 1)};
    auto* control = dynamic_cast<C_ShadowControl*>(net.CreateEntity("CShadowControl", 1, 1, settings));
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->WantsToDraw());
    DataChangedQueue_Deliver();
    // The packed colour 0x00302010 is split lowest byte first into red 0x10, green 0x20 and blue
    // 0x30, that is 16, 32 and 48.
    const std::vector<std::string> expected = {"direction 0.500000 0.000000 -1.000000", "tint 16 32 48",
                                               "distance 75.000000", "disabled 1"};
    EXPECT_EQ(recorder.calls, expected);

    // The same values are sent again after clearing the record. All four calls must come once
    // more, which shows that the entity does not compare against what it passed before.
    recorder.calls.clear();
    ASSERT_TRUE(net.UpdateEntity(1, settings));  // nothing changed
    DataChangedQueue_Deliver();
    EXPECT_EQ(recorder.calls, expected);
    g_pClientShadowMgr = saved;
}

TEST_F(ServiceEntities, ShadowControlSettingsReachTheShadowManager) {
    // This time the real manager stands behind the global, so the values are read back through its
    // getters instead of from recorded calls.
    CClientShadowMgr* manager = ClientShadowMgr();
    IClientShadowMgr* saved = g_pClientShadowMgr;
    g_pClientShadowMgr = manager;
    ASSERT_NE(net.CreateEntity(
                  "CShadowControl", 1, 1,
                  {ServerProp::Vec("m_shadowDirection", 0.0f, 0.0f, -1.0f),
                   ServerProp::Int("m_shadowColor", 0x00302010),
                   ServerProp::Float("m_flShadowMaxDist", 120.0f), ServerProp::Int("m_bDisableShadows", 1)}),
              nullptr);
    DataChangedQueue_Deliver();
    uint8_t tint[3] = {};
    manager->GetShadowTint(tint);
    EXPECT_EQ(tint[0], 0x10);
    EXPECT_EQ(tint[2], 0x30);
    EXPECT_EQ(manager->CastDistance(), 120.0f);
    EXPECT_TRUE(manager->AreShadowsDisabled());
    EXPECT_EQ(manager->GetCastDirection().z, -1.0f);
    // Only the switch is sent, so the entity's other settings keep their earlier values and are
    // passed along with it on delivery.
    ASSERT_TRUE(net.UpdateEntity(1, {ServerProp::Int("m_bDisableShadows", 0)}));
    DataChangedQueue_Deliver();
    EXPECT_FALSE(manager->AreShadowsDisabled());
    // The manager lives beyond this test. Shadows are switched on directly, so later tests get
    // them even if the expectation above failed.
    manager->SetShadowsDisabled(false);
    g_pClientShadowMgr = saved;
}

// ---- proxy toggle ---------------------------------------------------------

TEST_F(ServiceEntities, ProxyToggleValueArrivesThroughItsNestedTable) {
    // Instance() answers with the current toggle entity: null before one is created, the entity
    // while it exists, and null again right after its release. No delivery is needed for any of
    // these, nor for the value to arrive.
    EXPECT_EQ(C_Test_ProxyToggle_Networkable::Instance(), nullptr);
    auto* entity = dynamic_cast<C_Test_ProxyToggle_Networkable*>(
        net.CreateEntity("CTest_ProxyToggle_Networkable", 1, 1,
                         {ServerProp::Table("blah", {ServerProp::Int("m_WithProxy", 5)})}));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(net.LastStats().unmatched, 0);
    EXPECT_EQ(entity->m_WithProxy, 5);
    EXPECT_EQ(C_Test_ProxyToggle_Networkable::Instance(), entity);
    ASSERT_TRUE(net.ReleaseEntity(1));
    EXPECT_EQ(C_Test_ProxyToggle_Networkable::Instance(), nullptr);
}

TEST_F(ServiceEntities, EnsureValueReportsItsFailuresAndTheProgramGoesOn) {
    // Arguments follow the argv form: the command's own name comes first and is counted, so a
    // count of 1 means that no value was given.
    const char* noArgs[] = {"Test_ProxyToggle_EnsureValue"};
    const char* five[] = {"Test_ProxyToggle_EnsureValue", "5"};
    const char* six[] = {"Test_ProxyToggle_EnsureValue", "6"};
    qmtest::SpewCapture spew;

    // The failures are taken in the order the checks are made: first no value, then a value but no
    // entity, and after creation an entity holding 5 where 6 is wanted. Each one returns false and
    // adds one warning, so the combined text also proves their order.
    EXPECT_FALSE(Test_ProxyToggle_EnsureValue(1, noArgs));
    EXPECT_FALSE(Test_ProxyToggle_EnsureValue(2, five));
    ASSERT_NE(net.CreateEntity("CTest_ProxyToggle_Networkable", 1, 1,
                               {ServerProp::Table("blah", {ServerProp::Int("m_WithProxy", 5)})}),
              nullptr);
    EXPECT_FALSE(Test_ProxyToggle_EnsureValue(2, six));
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "Test_ProxyToggle_EnsureValue: requires value parameter.\n"
              "Test_ProxyToggle_EnsureValue: object doesn't exist on the client.\n"
              "Test_ProxyToggle_EnsureValue: value (5) doesn't match wanted value (6).\n");

    // The earlier warnings are dropped, so the zero line count below speaks for the successful
    // call alone.
    spew.Clear();
    EXPECT_TRUE(Test_ProxyToggle_EnsureValue(2, five));
    EXPECT_EQ(spew.Lines().size(), 0u) << "the instance's value: nothing happens";
}

}  // namespace
