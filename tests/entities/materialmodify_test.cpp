// Material-modify controls as the server networks them and the two proxies
// that carry them out: variables set from text, frame ranges played, float
// lerps, restarts by semaphore, and the server's bad names and numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine/materialproxy.h"
#include "entities/c_materialmodifycontrol.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/fakematerialsystem.h"
#include "host/netlayer.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "render/materialmodifyproxies.h"
#include "support/testsupport.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// A proxy comes from a factory behind an interface, so it is given back through its own Release
// and not with delete.
struct ProxyDeleter {
    void operator()(IMaterialProxy* proxy) const { proxy->Release(); }
};
using ProxyPtr = std::unique_ptr<IMaterialProxy, ProxyDeleter>;

// The factory is asked for the proxy's name joined with the interface version. It returns an
// untyped pointer, so the cast relies on the name belonging to a material proxy. A null result
// gives an empty pointer, for which the deleter is not called.
ProxyPtr CreateProxy(const char* name) {
    const std::string full = std::string(name) + IMATERIAL_PROXY_INTERFACE_VERSION;
    return ProxyPtr(static_cast<IMaterialProxy*>(CreateInterface(full.c_str(), nullptr)));
}

// The model entity the controls are attached to: its texture-animation
// start and the wraps it hears are the test's.
class ModelEntity : public C_BaseEntity {
public:
    // The time from which a whole-texture animation is counted; the test without wrap moves it to
    // 4.
    float GetNetworkSpawnTime() const override { return startTime; }
    void OnTextureAnimationLooped() override { ++wraps; }
    // Proxies take an untyped pointer, so the conversion to the renderable interface must happen
    // first. Under multiple inheritance the entity's own address may differ from that of its
    // interface part.
    void* Bound() { return static_cast<IClientRenderable*>(this); }
    float startTime = 0.0f;
    int32_t wraps = 0;
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class MaterialModifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(engine);
        // The material system is a global pointer. It is kept here and put back in TearDown, after
        // the proxies are gone.
        m_savedMaterials = g_pMaterialSystem;
        g_pMaterialSystem = &engine.materialSystem;
        // Equal to the step between binds in the animation tests. At 4 frames/s one step is 0.25 *
        // 4 = 1 animation frame.
        engine.globals.frametime = 0.25f;
        m_material = engine.materialSystem.AddMaterial("models/bug/faceandhair");
        m_other = engine.materialSystem.AddMaterial("models/bug/legs");
        m_texture = engine.materialSystem.AddTexture("bug/flip");
        m_texture->SetAnimationFrames(8);
        m_material->AddVar("$tex")->SetTextureValue(m_texture);
        m_frame = m_material->AddVar("$frame");
        // A starting value of -1 is not a frame of the texture, so a bind that fails to write
        // shows up in the frame checks. The same value in $warp serves the lerp tests.
        m_frame->SetIntValue(-1);
        m_warp = m_material->AddVar("$warp");
        m_warp->SetFloatValue(-1.0f);
        m_color = m_material->AddVar("$color");

        m_model = std::make_unique<ModelEntity>();
        // Puts the model entity in the client list, which gives it the handle that WithParent
        // later sends as the move parent.
        ClientEntityList().AddNetworkableEntity(m_model.get(), 1);
        m_model->index = 1;

        m_modify = CreateProxy("MaterialModify");
        ASSERT_TRUE(m_modify->Init(m_material, nullptr));
    }
    void TearDown() override {
        // Covers the indices 2 to 7 that tests leave occupied; tests that go higher release their
        // controls as they go. The controls are released before the model entity they are attached
        // to, and the queue is delivered while both proxies and the model still exist.
        for (int32_t i = 2; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        m_modify.reset();
        m_animated.reset();
        m_model.reset();
        g_pMaterialSystem = m_savedMaterials;
        debug_materialmodifycontrol_client.SetIntValue(0);
        qmtest::UnbindEngineInterfaces();
    }

    // The flip-book proxy on $tex and $frame at 4 frames/s.
    void MakeAnimated(bool noWrap) {
        // The settings are given as text, as a material's proxy block would hold them. They are
        // destroyed right after Init, so the proxy must have taken what it needs by then.
        KeyValues* kv = new KeyValues("MaterialModifyAnimated");
        kv->SetString("animatedTextureVar", "$tex");
        kv->SetString("animatedTextureFrameNumVar", "$frame");
        kv->SetString("animatedTextureFrameRate", "4");
        kv->SetString("animationNoWrap", noWrap ? "1" : "0");
        m_animated = CreateProxy("MaterialModifyAnimated");
        ASSERT_TRUE(m_animated->Init(m_material, kv));
        kv->Destroy();
    }

    // A control at `index` attached to the model entity, delivered.
    // (The server names the model entity as the control's move parent.)
    C_MaterialModifyControl* Control(int32_t index, const host::ServerPropList& props) {
        auto* control = dynamic_cast<C_MaterialModifyControl*>(
            net.CreateEntity("CMaterialModifyControl", index, 1, WithParent(props)));
        DataChangedQueue_Deliver();
        // Null also means that the control did not end up under the model entity. A test that
        // asserts a non-null result has therefore checked the attachment as well, which matters
        // because the proxies start from the bound entity.
        if (control && control->GetHierarchyParent() != m_model.get()) return nullptr;
        return control;
    }
    // The move parent is sent again with each update, so the attachment is the same before and
    // after.
    void Update(int32_t index, const host::ServerPropList& props) {
        ASSERT_TRUE(net.UpdateEntity(index, WithParent(props)));
        DataChangedQueue_Deliver();
    }
    // Takes the list by value, so the caller's properties are left unchanged and the parent is
    // appended to a copy. The handle is packed from entry index and serial number into the form
    // used on the network.
    host::ServerPropList WithParent(host::ServerPropList props) const {
        const EHandle handle = m_model->GetOwnHandle();
        props.push_back(ServerProp::Table(
            "baseclass",
            {ServerProp::Int("moveparent", static_cast<int32_t>(host::NetworkHandle(
                                               handle.GetEntryIndex(), handle.GetSerialNumber())))}));
        return props;
    }
    // The frame shown by a bind of the animated proxy at `time`.
    int32_t AnimatedFrameAt(float time) {
        // The clock is set before the bind because the proxy works out the frame from the current
        // time. Calls within a test go forward in time.
        engine.globals.curtime = time;
        m_animated->OnBind(m_model->Bound());
        return m_frame->GetIntValue();
    }
    void ModifyAt(float time) {
        engine.globals.curtime = time;
        m_modify->OnBind(m_model->Bound());
    }

    // Builds the properties for frame animation. A start and end of -1 select the whole texture,
    // in which case the rate sent here is not the one used.
    static host::ServerPropList Frames(int32_t start, int32_t end, bool wrap, float rate) {
        return {ServerProp::Int("m_iFrameStart", start), ServerProp::Int("m_iFrameEnd", end),
                ServerProp::Int("m_bWrap", wrap ? 1 : 0), ServerProp::Float("m_flFramerate", rate),
                ServerProp::Int("m_nModifyMode", kMaterialModifyAnimateFrames)};
    }

    host::FakeEngine engine;
    // Declared after the engine, so it is destroyed before it. It fills the same entity list to
    // which SetUp adds the model.
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    IMaterialSystem* m_savedMaterials = nullptr;
    host::FakeMaterial* m_material = nullptr;
    host::FakeMaterial* m_other = nullptr;
    host::FakeTexture* m_texture = nullptr;
    host::FakeMaterialVar* m_frame = nullptr;
    host::FakeMaterialVar* m_warp = nullptr;
    host::FakeMaterialVar* m_color = nullptr;
    std::unique_ptr<ModelEntity> m_model;
    ProxyPtr m_modify;
    ProxyPtr m_animated;
};

// ---- the control ----------------------------------------------------------

TEST_F(MaterialModifyTest, ControlFindsItsMaterialOnCreationAndIsNeverDrawn) {
    C_MaterialModifyControl* control =
        Control(2, {ServerProp::String("m_szMaterialName", "models/bug/legs")});
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetMaterial(), m_other);
    // A new control counts as having unread commands, so its first bind starts the animation
    // without any change of the semaphore.
    EXPECT_TRUE(control->HasNewAnimationCommands());
    EXPECT_FALSE(control->WantsToDraw());
    ASSERT_FALSE(engine.materialSystem.LookupGroups().empty());
    EXPECT_EQ(engine.materialSystem.LookupGroups().back(), "Other textures");

    // A name the system lacks gives its error material, with a complaint.
    const int complaints = engine.materialSystem.Complaints();
    C_MaterialModifyControl* missing = Control(3, {ServerProp::String("m_szMaterialName", "models/none")});
    // A failed lookup gives the error material and not null; null is what a refused name gives, as
    // the next test shows.
    EXPECT_EQ(missing->GetMaterial(), engine.materialSystem.ErrorMaterial());
    EXPECT_EQ(engine.materialSystem.Complaints(), complaints + 1);
}

TEST_F(MaterialModifyTest, NamesOutsideTheMaterialTreeOrUnterminatedAreRefused) {
    // These cover parent steps at the front and in the middle, a leading slash or backslash, and a
    // drive prefix.
    const char* const refused[] = {"../cfg/autoexec", "models/../../x", "/etc/passwd", "\\share\\x", "c:/x"};
    int32_t index = 2;
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        const size_t lookups = engine.materialSystem.LookupGroups().size();
        C_MaterialModifyControl* control = Control(index++, {ServerProp::String("m_szMaterialName", name),
                                                             ServerProp::String("m_szMaterialVar", name)});
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetMaterial(), nullptr);
        // Comparing the number of lookups shows that the name is turned away before the material
        // system is asked, not merely that the lookup failed.
        EXPECT_EQ(engine.materialSystem.LookupGroups().size(), lookups) << "never looked up";
        EXPECT_EQ(control->GetMaterialVariableName(), nullptr);
    }
    C_MaterialModifyControl* control = Control(index, {ServerProp::String("m_szMaterialVar", "$color")});
    EXPECT_STREQ(control->GetMaterialVariableName(), "$color");
    // Fills both arrays to the last byte, leaving no terminator. The name must then read as null
    // and the value as empty text, without running past the end of the array.
    std::memset(control->m_szMaterialVar, 'a', sizeof control->m_szMaterialVar);
    std::memset(control->m_szMaterialVarValue, '1', sizeof control->m_szMaterialVarValue);
    EXPECT_EQ(control->GetMaterialVariableName(), nullptr);
    EXPECT_STREQ(control->GetMaterialVariableValue(), "");
}

// ---- mode 1: a variable from text ---------------------------------------

TEST_F(MaterialModifyTest, SetVariableTakesTheKindOfItsText) {
    // Brackets make a vector, a whole number an integer, a decimal point a float, and anything
    // else in the table a string.
    const struct {
        const char* value;
        MaterialVarType_t type;
        const char* text;
    } cases[] = {
        {"[1 0.5 0]", MATERIAL_VAR_TYPE_VECTOR, "[1 0.5 0]"},
        {"7", MATERIAL_VAR_TYPE_INT, "7"},
        {"0.25", MATERIAL_VAR_TYPE_FLOAT, "0.25"},
        {"bug/skin2", MATERIAL_VAR_TYPE_STRING, "bug/skin2"},
    };
    C_MaterialModifyControl* control =
        Control(2, {ServerProp::String("m_szMaterialName", "models/bug/faceandhair"),
                    ServerProp::String("m_szMaterialVar", "$color"), ServerProp::Int("m_nModifyMode", 1)});
    ASSERT_NE(control, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Only the value is sent again. Material, variable and mode stay as set at creation, and
        // the same variable changes its type from row to row.
        Update(2, {ServerProp::String("m_szMaterialVarValue", c.value)});
        ModifyAt(1.0f);
        EXPECT_EQ(m_color->GetType(), c.type);
        EXPECT_STREQ(m_color->GetStringValue(), c.text);
    }
}

TEST_F(MaterialModifyTest, SetVariableLeavesThingsAloneWhenItCannotApply) {
    m_color->SetFloatValue(3.0f);
    // The count of writes is compared as well as the value, so writing the same 3 again would also
    // be noticed.
    const int32_t writes = m_color->Writes();
    const struct {
        const char* what;
        const char* material;
        const char* var;
        const char* value;
    } cases[] = {
        {"empty value", "models/bug/faceandhair", "$color", ""},
        {"another material", "models/bug/legs", "$color", "9"},
        {"material not found", "models/none", "$color", "9"},
        {"variable the material lacks", "models/bug/faceandhair", "$nothere", "9"},
    };
    int32_t index = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Control(index++, {ServerProp::String("m_szMaterialName", c.material),
                                    ServerProp::String("m_szMaterialVar", c.var),
                                    ServerProp::String("m_szMaterialVarValue", c.value),
                                    ServerProp::Int("m_nModifyMode", 1)}),
                  nullptr);
        ModifyAt(1.0f);
        EXPECT_EQ(m_color->Writes(), writes);
        EXPECT_EQ(m_color->GetFloatValue(), 3.0f);
        EXPECT_EQ(m_material->Var("$nothere"), nullptr) << "looked up without creation";
        // The index was already advanced, hence the minus one. Without the release this control
        // would stay attached to the model and be there for the next row's bind.
        net.ReleaseEntity(index - 1);
    }
}

// ---- frame animation ----------------------------------------------------

TEST_F(MaterialModifyTest, AFrameRangeCyclesThroughItsFramesAndReportsEachWrap) {
    MakeAnimated(false);
    ASSERT_NE(Control(2, Frames(2, 5, true, 4.0f)), nullptr);
    // Frames 2 to 5 make four frames, or one second at 4 frames/s. At 9.0 the count is 4, which
    // wraps to 0 and shows frame 2 again. The wraps fall at 9.0 and 10.0, giving the two reports.
    // Steps of 0.25 are exact in binary, so no frame boundary is blurred by rounding.
    const int32_t expected[] = {2, 3, 4, 5, 2, 3, 4, 5, 2};
    for (int32_t k = 0; k < 9; ++k) EXPECT_EQ(AnimatedFrameAt(8.0f + 0.25f * k), expected[k]) << k;
    EXPECT_EQ(m_model->wraps, 2);
}

TEST_F(MaterialModifyTest, AFinishedNonWrappingRangeRestsOnItsLastFrame) {
    MakeAnimated(false);
    ASSERT_NE(Control(2, Frames(2, 5, false, 4.0f)), nullptr);
    // The last frame is reached at 8.75 and passed at 9.0, where the one report is made. The later
    // binds hold frame 5 and stay silent.
    const int32_t expected[] = {2, 3, 4, 5, 5, 5, 5};
    for (int32_t k = 0; k < 7; ++k) EXPECT_EQ(AnimatedFrameAt(8.0f + 0.25f * k), expected[k]) << k;
    EXPECT_EQ(m_model->wraps, 1) << "only the first pass over the end is news";
}

TEST_F(MaterialModifyTest, AWholeTextureWithoutWrapStopsOnItsLastFrame) {
    MakeAnimated(true);
    // The start differs from zero to show that time is counted from the entity's start: at 5.75
    // the frame is (5.75 - 4) * 4 = 7.
    m_model->startTime = 4.0f;
    ASSERT_NE(Control(2, Frames(-1, -1, true, 99.0f)), nullptr);
    // The whole texture plays at the proxy's rate from the entity's start,
    // and the proxy's no-wrap key wins over the control's wrap.
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(AnimatedFrameAt(4.0f + 0.25f * k), k) << k;
    // Here the count is 2 * 4 = 8, one past the last frame, so the animation holds 7.
    EXPECT_EQ(AnimatedFrameAt(6.0f), 7);
    EXPECT_EQ(AnimatedFrameAt(6.25f), 7);
    EXPECT_EQ(AnimatedFrameAt(7.5f), 7);
    EXPECT_EQ(m_model->wraps, 1);
}

TEST_F(MaterialModifyTest, EmptyRangesAndWildRatesStayDefined) {
    MakeAnimated(false);
    // The first four rows leave no frame to play: 5 to 4, for example, has a length of 4 - 5 + 1 =
    // 0, which cannot serve as a divisor. The full integer span has 2^32 frames, more than 32 bits
    // hold. For odd rates the exact frame is left open and only the range is required.
    const struct {
        const char* what;
        int32_t start, end, textureFrames;
        float rate;
        int32_t low, high;  // the frames allowed
    } cases[] = {
        {"end before start", 5, 2, 8, 4.0f, 5, 5},
        {"end just before start", 5, 4, 8, 4.0f, 5, 5},
        {"texture without frames", 3, -1, 0, 4.0f, 3, 3},
        {"texture with negative frames", 0, -1, -5, 4.0f, 0, 0},
        {"span past 32 bits", INT32_MIN, INT32_MAX, 8, 4.0f, INT32_MIN, INT32_MAX},
        {"NaN rate", 2, 5, 8, kNaN, 2, 5},
        {"infinite rate", 2, 5, 8, kInf, 2, 5},
        {"negative infinite rate", 2, 5, 8, -kInf, 2, 5},
        {"huge rate", 2, 5, 8, 3.0e38f, 2, 5},
        {"negative rate", 2, 5, 8, -4.0f, 2, 5},
    };
    int32_t index = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the control is created and bound, since a range with an end of -1 depends on
        // the texture's frame count.
        m_texture->SetAnimationFrames(c.textureFrames);
        ASSERT_NE(Control(index++, Frames(c.start, c.end, true, c.rate)), nullptr);
        for (int32_t k = 0; k < 5; ++k) {
            const int32_t frame = AnimatedFrameAt(8.0f + 0.25f * k);
            EXPECT_GE(frame, c.low);
            EXPECT_LE(frame, c.high);
        }
        if (c.low == c.high) {
            EXPECT_EQ(m_frame->GetIntValue(), c.start) << "shows its start and stops";
        }
        net.ReleaseEntity(index - 1);
    }
}

// The plain proxy handles other modes; frame ranges are left to the animated proxy, which is not
// created here. The write count shows that $frame was not touched even with its old value.
TEST_F(MaterialModifyTest, ModeTwoThroughThePlainProxyDoesNothing) {
    ASSERT_NE(Control(2, Frames(2, 5, true, 4.0f)), nullptr);
    const int32_t writes = m_frame->Writes();
    ModifyAt(8.0f);
    ModifyAt(8.25f);
    EXPECT_EQ(m_frame->Writes(), writes);
}

TEST_F(MaterialModifyTest, OnlyAChangedSemaphoreRestartsTheAnimation) {
    MakeAnimated(false);
    ASSERT_NE(Control(2, Frames(2, 5, false, 4.0f)), nullptr);
    EXPECT_EQ(AnimatedFrameAt(8.0f), 2);
    EXPECT_EQ(AnimatedFrameAt(8.5f), 4);

    // Toggled twice on the server: the update carries the same value.
    Update(2, {ServerProp::Int("m_bNewAnimCommandsSemaphore", 0)});
    EXPECT_EQ(AnimatedFrameAt(8.75f), 5);

    // A real change from 0 to 1. The next bind, at 20.0, becomes the new start, and sending 1
    // again leaves that start in place: at 20.5 the count is 2, frame 4.
    Update(2, {ServerProp::Int("m_bNewAnimCommandsSemaphore", 1)});
    EXPECT_EQ(AnimatedFrameAt(20.0f), 2) << "restarted from now";
    EXPECT_EQ(AnimatedFrameAt(20.25f), 3);
    Update(2, {ServerProp::Int("m_bNewAnimCommandsSemaphore", 1)});
    EXPECT_EQ(AnimatedFrameAt(20.5f), 4);
}

// ---- mode 3: float lerp -------------------------------------------------

TEST_F(MaterialModifyTest, FloatLerpRunsBetweenTruncatedEndsOverItsTime) {
    // The ends lose their fractions, 0.9 to 0 and 10.7 to 10. The control names no material, yet
    // $warp of the bound material is written.
    ASSERT_NE(Control(2, {ServerProp::String("m_szMaterialVar", "$warp"),
                          ServerProp::Float("m_flFloatLerpStartValue", 0.9f),
                          ServerProp::Float("m_flFloatLerpEndValue", 10.7f),
                          ServerProp::Float("m_flFloatLerpTransitionTime", 2.0f),
                          ServerProp::Int("m_nModifyMode", kMaterialModifyFloatLerp)}),
              nullptr);
    const struct {
        float time, value;
    } steps[] = {{3.0f, 0.0f}, {3.5f, 2.5f}, {4.0f, 5.0f}, {5.0f, 10.0f}, {9.0f, 10.0f}};
    for (const auto& s : steps) {
        ModifyAt(s.time);
        EXPECT_EQ(m_warp->GetType(), MATERIAL_VAR_TYPE_FLOAT);
        EXPECT_FLOAT_EQ(m_warp->GetFloatValue(), s.value) << s.time;
    }
}

TEST_F(MaterialModifyTest, FloatLerpHoldsServerNumbersToDefinedValues) {
    const struct {
        const char* what;
        float start, end, time;
        // Without a usable transition time the end value applies at once, while an infinite one
        // never leaves the start. Ends beyond the integer range are held to its limits: halfway
        // between them is 0, and a quarter of the way is -2^31 + 2^30 = -1073741824.
        float value;  // at one second after the start
    } cases[] = {
        {"no transition time", 2.0f, 6.0f, 0.0f, 6.0f},
        {"negative transition time", 2.0f, 6.0f, -1.0f, 6.0f},
        {"NaN transition time", 2.0f, 6.0f, kNaN, 6.0f},
        {"infinite transition time", 2.0f, 6.0f, kInf, 2.0f},
        {"NaN ends", kNaN, kNaN, 2.0f, 0.0f},
        {"ends past the integer range", -1.0e30f, 1.0e30f, 2.0f, 0.0f},
        {"infinite ends", -kInf, kInf, 4.0f, -1073741824.0f},
    };
    int32_t index = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Control(index++, {ServerProp::String("m_szMaterialVar", "$warp"),
                                    ServerProp::Float("m_flFloatLerpStartValue", c.start),
                                    ServerProp::Float("m_flFloatLerpEndValue", c.end),
                                    ServerProp::Float("m_flFloatLerpTransitionTime", c.time),
                                    ServerProp::Int("m_nModifyMode", kMaterialModifyFloatLerp)}),
                  nullptr);
        // The first bind only sets the starting time; the value is read after the second, one
        // second later.
        ModifyAt(10.0f);
        ModifyAt(11.0f);
        EXPECT_TRUE(std::isfinite(m_warp->GetFloatValue()));
        // The tolerance grows with the value because floats near 2^30 are many units apart, while
        // the small constant covers an expected 0.
        EXPECT_NEAR(m_warp->GetFloatValue(), c.value, std::fabs(c.value) * 1e-6f + 1e-3f);
        net.ReleaseEntity(index - 1);
    }
}

TEST_F(MaterialModifyTest, FloatLerpDebugLineForFaceWarps) {
    ASSERT_NE(Control(2, {ServerProp::String("m_szMaterialVar", "$warp"),
                          ServerProp::Float("m_flFloatLerpEndValue", 3.0f),
                          ServerProp::Int("m_nModifyMode", kMaterialModifyFloatLerp)}),
              nullptr);
    qmtest::SpewCapture spew;
    ModifyAt(1.0f);
    // With the console variable at 0 the bind must stay silent, which also shows that the later
    // text comes from the second bind.
    EXPECT_EQ(spew.Count(SpewType::DevMessage), 0);
    debug_materialmodifycontrol_client.SetIntValue(1);
    ModifyAt(1.0f);
    const std::string text = spew.Text(SpewType::DevMessage);
    // Finding the text at position 0 checks the beginning of the message only, so the rest may
    // vary. The value printed is the end value 3, although both binds happen at the same time and
    // no transition time was sent.
    EXPECT_EQ(text.rfind("CMaterialFloatLerpProxy::OnBind \"models/bug/faceandhair\" 3=3.000000 ", 0), 0u)
        << text;
}

}  // namespace
