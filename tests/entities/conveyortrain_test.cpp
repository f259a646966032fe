// The conveyor's texture scroll through its material proxy, and where the
// track train tells the engine its sound comes from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/enginesound.h"
#include "engine/materialproxy.h"
#include "entities/c_funcconveyor.h"
#include "entities/c_functracktrain.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/fakematerialsystem.h"
#include "host/netlayer.h"
#include "host/soundlistener.h"
#include "lattice/keyvalues.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// A proxy is given back through its own Release() and not by delete, so the smart pointer needs
// this deleter.
struct ProxyDeleter {
    void operator()(IMaterialProxy* proxy) const { proxy->Release(); }
};
using ProxyPtr = std::unique_ptr<IMaterialProxy, ProxyDeleter>;

// The interface name is the proxy's name with the version string appended. The caller owns the
// result, and the fixture checks it for null before using it.
ProxyPtr CreateProxy(const char* name) {
    const std::string full = std::string(name) + IMATERIAL_PROXY_INTERFACE_VERSION;
    return ProxyPtr(static_cast<IMaterialProxy*>(CreateInterface(full.c_str(), nullptr)));
}

class ConveyorTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(engine);
        // Held as a raw pointer because KeyValues is freed through Destroy(), which TearDown
        // calls.
        m_keys = new KeyValues("ConveyorScroll");
        m_keys->SetString("textureScrollVar", "$scroll");
        const float zero[3] = {0, 0, 0};
        m_scroll = m_material.AddVar("$scroll");
        // The variable gets its three-component vector type before the proxy sees it. Its type
        // decides how the offset is written, as a vector here or as a matrix in
        // AMatrixVariableGetsATranslation.
        m_scroll->SetVecValue(zero, 3);
        m_proxy = CreateProxy("ConveyorScroll");
        ASSERT_NE(m_proxy, nullptr);
        ASSERT_TRUE(m_proxy->Init(&m_material, m_keys));
    }
    void TearDown() override {
        // The proxy is still alive at this point and is released only with the fixture's members,
        // so its release must not need these keys.
        m_keys->Destroy();
        qmtest::UnbindEngineInterfaces();
    }

    // The offset after a bind at `time` seconds on a belt of `speed`.
    void BindAt(float speed, float time) {
        m_conveyor.m_flConveyorSpeed = speed;
        engine.globals.curtime = time;
        // The proxy is handed the renderable base of the entity, whose address can differ from the
        // entity's own, so the cast has to stay.
        m_proxy->OnBind(static_cast<IClientRenderable*>(&m_conveyor));
    }

    host::FakeEngine engine;
    host::FakeMaterial m_material{"models/belt", false};
    host::FakeMaterialVar* m_scroll = nullptr;
    KeyValues* m_keys = nullptr;
    // Declared after the material, so it is released before the material and its variable are
    // destroyed.
    ProxyPtr m_proxy;
    C_FuncConveyor m_conveyor;
};

// The offset is the fraction of -speed * time / 128. For 128 at 0.25 s that is -0.25, which wraps
// to 0.75; for -64 at 3 s it is 1.5, which wraps to 0.5.
TEST_F(ConveyorTest, BeltSpeedScrollsTheTextureOneWidthPer128Units) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float speed, time, u;
    } cases[] = {
        {0.0f, 7.3f, 0.0f},                                // a still belt stays at (0, 0)
        {128.0f, 0.25f, 0.75f},                            // toward -u: a quarter width back wraps to 0.75
        {128.0f, 1.0f, 0.0f},                              // one full width per second
        {128.0f, 2.5f, 0.5f},    {-128.0f, 0.25f, 0.25f},  // backwards, toward +u
        {-128.0f, 1.0f, 0.0f},   {-64.0f, 3.0f, 0.5f},     // half a width per second
        {256.0f, 0.125f, 0.75f}, {1.0e30f, 1.0e6f, 0.0f},  // far beyond any integer: still a fraction
        {nan, 1.0f, 0.0f},                                 // offsets that are not numbers scroll nothing
        {inf, 1.0f, 0.0f},
    };
    // In the largest row the product, 1e36, still fits a float, but a float of that size has no
    // fractional part, so its offset is 0. Converting it to an integer on the way would overflow.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " at " + std::to_string(c.time));
        BindAt(c.speed, c.time);
        // Only u moves, but the variable must stay a vector of three components with the other two
        // at zero.
        ASSERT_EQ(m_scroll->GetType(), MATERIAL_VAR_TYPE_VECTOR);
        EXPECT_EQ(m_scroll->VectorSize(), 3);
        EXPECT_NEAR(m_scroll->Component(0), c.u, 1e-5f);
        EXPECT_EQ(m_scroll->Component(1), 0.0f);
        EXPECT_EQ(m_scroll->Component(2), 0.0f);
        // The range is half open: a full width is stored as 0 and not as 1, and a backward offset
        // never stays negative.
        EXPECT_GE(m_scroll->Component(0), 0.0f);
        EXPECT_LT(m_scroll->Component(0), 1.0f);
    }
}

TEST_F(ConveyorTest, AMatrixVariableGetsATranslation) {
    Matrix4x4 identity;
    Matrix4x4_SetIdentity(identity);
    // This changes the variable's type after Init has run, so the proxy has to look at the type
    // when it binds and not remember it from Init.
    m_scroll->SetMatrixValue(identity);
    BindAt(128.0f, 0.25f);
    ASSERT_EQ(m_scroll->GetType(), MATERIAL_VAR_TYPE_MATRIX);
    const Matrix4x4& m = m_scroll->Matrix();
    // The offset goes into the last column of the first row, the x translation. The other elements
    // checked keep their identity values, so the texture is moved but not scaled.
    EXPECT_NEAR(m[0][3], 0.75f, 1e-5f);
    EXPECT_EQ(m[1][3], 0.0f);
    EXPECT_EQ(m[2][3], 0.0f);
    EXPECT_EQ(m[0][0], 1.0f);
    EXPECT_EQ(m[3][3], 1.0f);
}

TEST_F(ConveyorTest, OnlyConveyorsScroll) {
    C_BaseEntity other;
    // Writes are counted because comparing values would miss a write that stores the same offset
    // again.
    const int32_t writes = m_scroll->Writes();
    m_proxy->OnBind(static_cast<IClientRenderable*>(&other));
    m_proxy->OnBind(nullptr);
    EXPECT_EQ(m_scroll->Writes(), writes);
}

TEST_F(ConveyorTest, InitNeedsTheKeyAndAnExistingVariable) {
    // The three failures differ: keys without the entry, no keys at all, and an entry naming a
    // variable the material lacks.
    KeyValues* none = new KeyValues("ConveyorScroll");
    KeyValues* missing = new KeyValues("ConveyorScroll");
    missing->SetString("textureScrollVar", "$nothere");
    ProxyPtr proxy = CreateProxy("ConveyorScroll");
    EXPECT_FALSE(proxy->Init(&m_material, none));
    EXPECT_FALSE(proxy->Init(&m_material, nullptr));
    EXPECT_FALSE(proxy->Init(&m_material, missing));
    EXPECT_EQ(m_material.Var("$nothere"), nullptr) << "looked up, not created";
    // A failed Init must also be quiet, leaving no complaint recorded on the material.
    EXPECT_TRUE(m_material.Complaints().empty());
    none->Destroy();
    missing->Destroy();
}

// ---- track train --------------------------------------------------------

class TrackTrainTest : public ::testing::Test {
protected:
    void SetUp() override { qmtest::BindEngineInterfaces(engine); }
    void TearDown() override {
        // The train goes first, while the engine is still bound, and the queue is delivered before
        // the unbind so that no pending change is handled without an engine. After the size test
        // the entity is already gone and this call finds nothing to release.
        net.ReleaseEntity(7);
        DataChangedQueue_Deliver();
        qmtest::UnbindEngineInterfaces();
    }
    // A train of the given box at `origin`, created by the network.
    C_FuncTrackTrain* MakeTrain(const Vector& mins, const Vector& maxs, const Vector& origin,
                                float yaw = 0.0f) {
        // A brush model of that box, as the server's trains have.
        const int32_t model = engine.modelInfo.AddBrushSubmodel(mins, maxs);
        // A null result means the network layer made no entity or one of another class, so each
        // test checks the pointer first.
        auto* train = dynamic_cast<C_FuncTrackTrain*>(net.CreateEntity(
            "CFuncTrackTrain", 7, 1,
            {ServerProp::Table(
                "baseclass",
                {ServerProp::Int("m_nModelIndex", model),
                 ServerProp::Vec("m_vecOrigin", origin.x, origin.y, origin.z),
                 ServerProp::Vec("m_angRotation", 0, yaw, 0),
                 ServerProp::Table("m_Collision", {ServerProp::Vec("m_vecMins", mins.x, mins.y, mins.z),
                                                   ServerProp::Vec("m_vecMaxs", maxs.x, maxs.y, maxs.z),
                                                   ServerProp::Int("m_nSolidType", 1)})})}));
        // Delivered before returning, so that the train has handled its creation by the time a
        // test reads its axis, radius and length.
        DataChangedQueue_Deliver();
        return train;
    }
    host::FakeEngine engine;
    // Entities enter the shared client entity list and not one owned by the fixture, which is why
    // index 7 has to be released at the end.
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

// The length is the longest side, and the radius is half the diagonal of the other two. For 200 x
// 40 x 60 that is 0.5 * sqrt(1600 + 3600), about 36.06. For 100 x 100 x 10 the tie goes to y,
// leaving 100 and 10, about 50.25.
TEST_F(TrackTrainTest, CreationTakesTheLongAxisRadiusAndLength) {
    const struct {
        Vector size;
        int32_t axis;
        float radius, length;
    } cases[] = {
        {Vector(200, 40, 60), 0, 0.5f * std::sqrt(40.0f * 40.0f + 60.0f * 60.0f), 200.0f},
        {Vector(40, 200, 60), 1, 0.5f * std::sqrt(40.0f * 40.0f + 60.0f * 60.0f), 200.0f},
        {Vector(40, 60, 200), 2, 0.5f * std::sqrt(40.0f * 40.0f + 60.0f * 60.0f), 200.0f},
        // Ties go to the later axis.
        {Vector(100, 100, 10), 1, 0.5f * std::sqrt(100.0f * 100.0f + 10.0f * 10.0f), 100.0f},
        {Vector(50, 50, 50), 2, 0.5f * std::sqrt(50.0f * 50.0f + 50.0f * 50.0f), 50.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        C_FuncTrackTrain* train = MakeTrain(c.size * -0.5f, c.size * 0.5f, Vector());
        ASSERT_NE(train, nullptr);
        EXPECT_EQ(train->m_nLongAxis, c.axis);
        EXPECT_NEAR(train->m_flRadius, c.radius, 1e-3f);
        EXPECT_EQ(train->m_flLineLength, c.length);
        // Every case creates its train at index 7, so the previous one has to be gone, and its
        // queued changes delivered, before the next is made.
        net.ReleaseEntity(7);
        DataChangedQueue_Deliver();
    }
    // This checks the arithmetic alone, with no train involved: it is the radius the next test
    // expects as 36.056.
    EXPECT_NEAR(0.5f * std::sqrt(40.0f * 40.0f + 60.0f * 60.0f), 36.06f, 0.01f);
}

TEST_F(TrackTrainTest, AListenerHearsTheNearestPointOfTheAxisHeldToItsEnds) {
    // A 200-unit train along x, turned to run along y, centred at (0, 500, 0).
    C_FuncTrackTrain* train =
        MakeTrain(Vector(-100, -20, -30), Vector(100, 20, 30), Vector(0, 500, 0), 90.0f);
    ASSERT_NE(train, nullptr);
    // The yaw of 90 degrees lays the axis along y, from 500 - 100 = 400 to 500 + 100 = 600. The
    // listener's y is held to that range: 560 stays, 900 becomes 600 and -100 becomes 400. Its x
    // and z have no effect on the answer.
    const struct {
        Vector listener, heard;
    } cases[] = {
        {Vector(300, 500, 0), Vector(0, 500, 0)},   // beside the middle
        {Vector(-50, 560, 20), Vector(0, 560, 0)},  // beside a point off the middle
        {Vector(0, 900, 0), Vector(0, 600, 0)},     // beyond one end
        {Vector(40, -100, 0), Vector(0, 400, 0)},   // beyond the other
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listener.y);
        const host::SpatialAnswer answer = host::AskSpatialInfo(*train, c.listener);
        ASSERT_TRUE(answer.given);
        EXPECT_NEAR(answer.origin.x, c.heard.x, 1e-3f);
        EXPECT_NEAR(answer.origin.y, c.heard.y, 1e-3f);
        EXPECT_NEAR(answer.origin.z, c.heard.z, 1e-3f);
        EXPECT_NEAR(answer.radius, 36.056f, 1e-3f);
        EXPECT_EQ(answer.angles.y, 90.0f) << "the collision box's angles";
    }
}

TEST_F(TrackTrainTest, ADormantTrainGivesNoSpatialInformation) {
    C_FuncTrackTrain* train = MakeTrain(Vector(-100, -20, -30), Vector(100, 20, 30), Vector());
    ASSERT_NE(train, nullptr);
    // The train was fully created first, so it has an axis and a radius to give, and being dormant
    // is the only reason for the refusal.
    train->SetDormantState(true);
    const host::SpatialAnswer answer = host::AskSpatialInfo(*train, Vector(300, 0, 0));
    EXPECT_FALSE(answer.given);
    // Returning false is not enough: the caller's radius must still hold the marker value it had
    // before the question.
    EXPECT_EQ(answer.radius, -12345.0f) << "nothing written";
}

}  // namespace
