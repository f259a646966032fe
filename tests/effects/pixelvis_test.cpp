// Pixel visibility against the host's scripted occlusion counts: sets and
// handles across frames and views, the smoothed answer in both modes, the
// proxy quad, and the line-of-sight fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/pixelvis.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "render/viewsetup.h"
#include "render/viewvectors.h"
#include "support/testsupport.h"

namespace {

constexpr int32_t kMainView = 0;
constexpr int32_t kReflectionView = 3;

class PixelVisTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineTrace = &m_engine.trace;
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        m_engine.materialSystem.AddMaterial("engine/occlusionproxy");
        m_engine.materialSystem.AddMaterial("engine/occlusionproxy_countdraw");
        m_engine.globals.framecount = 1;
        m_engine.globals.frametime = 0.025f;
        LookAlongX(kMainView);
        System().LevelInitBeforeEntities();
        m_params.position = Vector(100.0f, 0.0f, 0.0f);
        m_params.proxySize = 10.0f;
        m_params.proxyAspect = 1.0f;
        m_params.setUp = 1;
    }
    void TearDown() override {
        System().LevelShutdownAfterEntities();
        for (ConVar* v : {&r_dopixelvisibility, &r_pixelvisibility_partial, &r_drawpixelvisibility})
            v->SetString(v->GetDefault());
        View_ResetRecords();
        materials = g_pMaterialSystem = nullptr;
        g_pEngineTrace = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    static CPixelVisibilitySystem& System() { return PixelVisibilitySystem(); }

    // The eye at the origin looking along +x with a 90-degree, 4:3 view.
    void LookAlongX(int32_t viewId) {
        ViewSetup view;
        view.width = 1024;
        view.height = 768;
        view.fov = 90.0f;
        m_engine.renderView.Push3DView(view, 0, false, nullptr, nullptr);
        View_SetupCurrentView(view.origin, view.angles, viewId);
    }
    // One frame of a glow that asks in the main view: the question, the
    // end of the view, the sweep.
    float AskFrame(PixelVisQueryParams& params, PixelVisHandle& handle) {
        const float answer = PixelVis_VisibleFraction(params, &handle);
        EndFrame();
        return answer;
    }
    void EndFrame() {
        PixelVis_EndView();
        PixelVis_SweepUnused();
        ++m_engine.globals.framecount;
    }
    // Every count of both of the glow's main-view queries from now on.
    void Script(PixelVisHandle handle, int32_t visible, int32_t possible) {
        const PixelVisQuery* query = System().QueryOf(handle, kMainView);
        ASSERT_NE(query, nullptr);
        m_engine.materialSystem.ScriptOcclusionPixels(query->visibleQuery, visible);
        m_engine.materialSystem.ScriptOcclusionPixels(query->possibleQuery, possible);
    }
    int Logged(const std::string& line) const {
        return static_cast<int>(std::count(m_engine.frameLog.begin(), m_engine.frameLog.end(), line));
    }

    host::FakeEngine m_engine;
    PixelVisQueryParams m_params;
};

TEST_F(PixelVisTest, AGlowAskedEveryFrameKeepsItsSetItsHandleAndOneQueryPerView) {
    PixelVisHandle handle = 0;
    PixelVisHandle first = 0;
    for (int frame = 0; frame < 5; ++frame) {
        LookAlongX(kReflectionView);
        PixelVis_VisibleFraction(m_params, &handle);
        PixelVis_EndView();
        LookAlongX(kMainView);
        PixelVis_VisibleFraction(m_params, &handle);
        EndFrame();
        if (frame == 0) first = handle;
        EXPECT_EQ(handle, first);
    }
    EXPECT_NE(first, 0);
    EXPECT_EQ(System().SetCount(), 1);
    EXPECT_EQ(System().ActiveSetCount(), 1);
    EXPECT_EQ(System().QueryCount(), 2);
    EXPECT_EQ(System().FreeQueryCount(), 0);
    ASSERT_NE(System().QueryOf(handle, kMainView), nullptr);
    ASSERT_NE(System().QueryOf(handle, kReflectionView), nullptr);
    EXPECT_NE(System().QueryOf(handle, kMainView), System().QueryOf(handle, kReflectionView));
}

TEST_F(PixelVisTest, SkippingOneFrameKeepsTheQueryAndSkippingTwoStartsAgain) {
    PixelVisHandle handle = 0;
    AskFrame(m_params, handle);
    Script(handle, 100, 100);
    AskFrame(m_params, handle);
    const PixelVisHandle kept = handle;

    EndFrame();  // one frame without a question
    const float resumed = AskFrame(m_params, handle);
    EXPECT_EQ(handle, kept);
    EXPECT_FLOAT_EQ(resumed, 0.4f);  // two steps of 0.2 toward full

    EndFrame();
    EndFrame();  // two frames without: the set is recycled
    EXPECT_EQ(System().ActiveSetCount(), 0);
    EXPECT_EQ(System().FreeSetCount(), 1);
    const float restarted = PixelVis_VisibleFraction(m_params, &handle);
    EXPECT_NE(handle, kept);
    EXPECT_EQ(handle & 0xFFFF, kept & 0xFFFF) << "the free set is reused";
    EXPECT_EQ(static_cast<uint32_t>(handle) >> 16, (static_cast<uint32_t>(kept) >> 16) + 1u);
    EXPECT_FLOAT_EQ(restarted, 0.0f);
}

TEST_F(PixelVisTest, AStaleSerialNeverReadsAnotherGlowsAnswer) {
    PixelVisHandle gone = 0;
    AskFrame(m_params, gone);
    EndFrame();
    EndFrame();  // its set is free again

    PixelVisQueryParams other = m_params;
    other.position = Vector(200.0f, 0.0f, 0.0f);
    PixelVisHandle otherHandle = 0;
    AskFrame(other, otherHandle);
    Script(otherHandle, 100, 100);
    float otherAnswer = 0.0f;
    for (int i = 0; i < 3; ++i) otherAnswer = AskFrame(other, otherHandle);
    ASSERT_GT(otherAnswer, 0.0f);
    ASSERT_EQ(otherHandle & 0xFFFF, gone & 0xFFFF) << "the other glow took the recycled set";

    const PixelVisHandle stale = gone;
    EXPECT_FLOAT_EQ(PixelVis_VisibleFraction(m_params, &gone), 0.0f);
    EXPECT_NE(gone, stale);
    EXPECT_NE(gone, otherHandle);
    EXPECT_EQ(System().ActiveSetCount(), 2);
}

TEST_F(PixelVisTest, FadeTimeZeroReachesFullAfterAnEighthOfASecond) {
    PixelVisHandle handle = 0;
    EXPECT_FLOAT_EQ(AskFrame(m_params, handle), 0.0f) << "nothing issued yet";
    Script(handle, 100, 100);
    // 0.025 s frames: five steps of 0.2.
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    for (float want : expected) EXPECT_NEAR(AskFrame(m_params, handle), want, 1e-5f);
    EXPECT_EQ(AskFrame(m_params, handle), 1.0f);
}

TEST_F(PixelVisTest, PartialModeTargetsTheShareOfPossiblePixels) {
    struct Case {
        int32_t visible, possible;
        float answer;
    };
    // A whole second per frame: the fade reaches any target in one step.
    m_engine.globals.frametime = 1.0f;
    const Case cases[] = {{96, 100, 1.0f}, {95, 100, 1.0f}, {94, 100, 0.94f}, {0, 100, 0.0f},
                          {50, 0, 0.0f},   {-5, 100, 0.5f}};
    for (const Case& c : cases) {
        PixelVisHandle handle = 0;
        m_params.position.y += 1.0f;  // a new glow each case
        AskFrame(m_params, handle);
        Script(handle, 50, 100);
        AskFrame(m_params, handle);  // at 0.5 first, to show a reset from there
        Script(handle, c.visible, c.possible);
        EXPECT_NEAR(AskFrame(m_params, handle), c.answer, 1e-5f) << c.visible << "/" << c.possible;
    }
}

TEST_F(PixelVisTest, AllOrNothingModeFadesInAtHalfSpeedAndOutAtFullSpeed) {
    r_pixelvisibility_partial.SetIntValue(0);
    m_params.fadeTime = 1.0f;  // one unit per second
    m_engine.globals.frametime = 0.25f;
    PixelVisHandle handle = 0;
    AskFrame(m_params, handle);
    Script(handle, 7, 0);  // the count alone matters
    EXPECT_FLOAT_EQ(AskFrame(m_params, handle), 0.125f);
    EXPECT_FLOAT_EQ(AskFrame(m_params, handle), 0.25f);
    Script(handle, 0, 0);
    EXPECT_FLOAT_EQ(AskFrame(m_params, handle), 0.0f);
    EXPECT_EQ(Logged("DepthRange 0 0.01"), 0) << "no possible-pixels pass";

    // A count of a query not issued in the previous frame (here: issued
    // again in this one, as a second pass of the same view is) drops the
    // answer at once.
    Script(handle, 9, 0);
    AskFrame(m_params, handle);
    ASSERT_GT(PixelVis_VisibleFraction(m_params, &handle), 0.0f);
    PixelVis_EndView();
    EXPECT_FLOAT_EQ(PixelVis_VisibleFraction(m_params, &handle), 0.0f);
}

TEST_F(PixelVisTest, APendingCountKeepsTheOldAnswerAndIsNotRedrawn) {
    PixelVisHandle handle = 0;
    AskFrame(m_params, handle);
    Script(handle, 100, 100);
    AskFrame(m_params, handle);
    ASSERT_NEAR(AskFrame(m_params, handle), 0.4f, 1e-5f);

    const PixelVisQuery* query = System().QueryOf(handle, kMainView);
    const std::string drawVisible = "BeginOcclusionQuery " + std::to_string(query->visibleQuery);
    const std::string drawPossible = "BeginOcclusionQuery " + std::to_string(query->possibleQuery);
    m_engine.materialSystem.ScriptOcclusionPixels(query->possibleQuery, -1);
    m_engine.materialSystem.ScriptOcclusionPixels(query->possibleQuery, 100);
    m_engine.materialSystem.ScriptOcclusionPixels(query->visibleQuery, -1);
    m_engine.materialSystem.ScriptOcclusionPixels(query->visibleQuery, 100);
    const int visibleDraws = Logged(drawVisible);
    const int possibleDraws = Logged(drawPossible);
    const int meshDraws = m_engine.materialSystem.Mesh().DrawCount();

    EXPECT_NEAR(AskFrame(m_params, handle), 0.4f, 1e-5f);
    EXPECT_FALSE(query->flags & PixelVisQuery::kPending) << "cleared by the issue";
    EXPECT_EQ(Logged(drawVisible), visibleDraws);
    EXPECT_EQ(Logged(drawPossible), possibleDraws);
    EXPECT_EQ(m_engine.materialSystem.Mesh().DrawCount(), meshDraws);
    EXPECT_EQ(query->frameIssued, m_engine.globals.framecount - 1) << "issued all the same";

    EXPECT_NEAR(AskFrame(m_params, handle), 0.6f, 1e-5f) << "the count arrived";
    EXPECT_EQ(Logged(drawVisible), visibleDraws + 1);
}

TEST_F(PixelVisTest, AProxyHalfOffTheLeftEdgeAnswersAtMostHalf) {
    // On the left edge of a 90-degree view: as far to the side as ahead.
    m_params.position = Vector(100.0f, 100.0f, 0.0f);
    PixelVisHandle handle = 0;
    AskFrame(m_params, handle);
    Script(handle, 100, 100);
    m_engine.globals.frametime = 1.0f;
    const float answer = AskFrame(m_params, handle);
    EXPECT_LE(answer, 0.5f);
    EXPECT_GT(answer, 0.45f);

    // A glow behind the eye draws nothing and answers 0.
    PixelVisQueryParams behind = m_params;
    behind.position = Vector(-100.0f, 0.0f, 0.0f);
    PixelVisHandle behindHandle = 0;
    AskFrame(behind, behindHandle);
    Script(behindHandle, 100, 100);
    EXPECT_FLOAT_EQ(AskFrame(behind, behindHandle), 0.0f);
}

TEST_F(PixelVisTest, EachProxyIsATwelveVertexTriangleListDrawnAtTheEndOfItsView) {
    PixelVisHandle handle = 0;
    host::FakeMesh& mesh = m_engine.materialSystem.Mesh();
    PixelVis_VisibleFraction(m_params, &handle);
    EXPECT_EQ(mesh.DrawCount(), 0) << "asking draws nothing";
    PixelVis_EndView();

    // The possible-pixels pass at the front of the depth range, then the
    // visible-pixels pass.
    ASSERT_EQ(mesh.DrawCount(), 2);
    const auto at = [&](const std::string& line) {
        return std::find(m_engine.frameLog.begin(), m_engine.frameLog.end(), line) - m_engine.frameLog.begin();
    };
    const PixelVisQuery* query = System().QueryOf(handle, kMainView);
    EXPECT_LT(at("DepthRange 0 0.01"), at("BeginOcclusionQuery " + std::to_string(query->possibleQuery)));
    EXPECT_LT(at("BeginOcclusionQuery " + std::to_string(query->possibleQuery)), at("DepthRange 0 1"));
    EXPECT_LT(at("DepthRange 0 1"), at("BeginOcclusionQuery " + std::to_string(query->visibleQuery)));

    // One proxy size in front of the glow, corners 10 x 0.7071 from the
    // centre along the view's up and right (right is -y here).
    const float w = 10.0f * 0.70710677f;
    const Vector o(90.0f, 0.0f, 0.0f);
    const Vector corners[4] = {
        Vector(90.0f, w, w), Vector(90.0f, -w, w), Vector(90.0f, -w, -w), Vector(90.0f, w, -w)};
    for (int32_t d = 0; d < 2; ++d) {
        const host::FakeMeshDraw& draw = mesh.DrawAt(d);
        EXPECT_EQ(draw.kind, MATERIAL_TRIANGLES);
        ASSERT_EQ(draw.indexes.size(), 12u);
        EXPECT_EQ(draw.material, m_engine.materialSystem.Material("engine/occlusionproxy"));
        for (int32_t t = 0; t < 4; ++t) {
            const Vector expected[3] = {o, corners[t], corners[(t + 1) % 4]};
            for (int32_t v = 0; v < 3; ++v) {
                const float* p = draw.vertices[draw.indexes[static_cast<size_t>(t * 3 + v)]].position;
                EXPECT_NEAR(p[0], expected[v].x, 1e-3f) << "triangle " << t << " vertex " << v;
                EXPECT_NEAR(p[1], expected[v].y, 1e-3f) << "triangle " << t << " vertex " << v;
                EXPECT_NEAR(p[2], expected[v].z, 1e-3f) << "triangle " << t << " vertex " << v;
            }
        }
    }

    // Shown on request: the count-draw material and no possible-pixels pass.
    r_drawpixelvisibility.SetIntValue(1);
    mesh.ClearDraws();
    PixelVis_VisibleFraction(m_params, &handle);
    PixelVis_EndView();
    ASSERT_EQ(mesh.DrawCount(), 1);
    EXPECT_EQ(mesh.DrawAt(0).material, m_engine.materialSystem.Material("engine/occlusionproxy_countdraw"));
}

TEST_F(PixelVisTest, WithoutQueriesEveryAnswerIsTheLineOfSight) {
    struct Case {
        const char* doPixelVis;
        int32_t dxLevel;
    };
    for (const Case& c : {Case{"0", 90}, Case{"1", 70}}) {
        System().LevelShutdownAfterEntities();
        r_dopixelvisibility.SetString(c.doPixelVis);
        m_engine.engineClient.dxLevel = c.dxLevel;
        System().LevelInitBeforeEntities();
        EXPECT_FALSE(PixelVis_IsAvailable());

        PixelVisHandle handle = 0;
        EXPECT_EQ(AskFrame(m_params, handle), 1.0f) << c.doPixelVis << " " << c.dxLevel;
        const host::TraceWorld::BoxId wall =
            m_engine.trace.AddWorldBox(Vector(50.0f, -20.0f, -20.0f), Vector(60.0f, 20.0f, 20.0f), 1);
        EXPECT_EQ(AskFrame(m_params, handle), 0.0f);
        m_engine.trace.RemoveBox(wall);
        EXPECT_EQ(handle, 0) << "no set was made";
        EXPECT_EQ(System().QueryCount(), 0);
    }
    EXPECT_EQ(m_engine.materialSystem.Mesh().DrawCount(), 0);
}

TEST_F(PixelVisTest, TheTraceStopsShortOfTheGlowAndScalesByNothingWithoutAPlayer) {
    // A wall just behind the glow's surface does not hide it.
    m_engine.trace.AddWorldBox(Vector(98.0f, -20.0f, -20.0f), Vector(101.0f, 20.0f, 20.0f), 1);
    EXPECT_FLOAT_EQ(PixelVis_TraceDistance(m_params.position, true), 100.0f);
    EXPECT_FLOAT_EQ(PixelVis_TraceDistance(m_params.position, false), 100.0f);
    PixelVisQueryParams near = m_params;
    near.position = Vector(99.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(PixelVis_TraceDistance(near.position, true), 99.0f);
    near.position = Vector(103.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(PixelVis_TraceDistance(near.position, true), -1.0f);
    // A null handle asks the trace alone.
    EXPECT_EQ(PixelVis_VisibleFraction(near, nullptr), 0.0f);
    EXPECT_EQ(PixelVis_VisibleFraction(m_params, nullptr), 1.0f);
}

TEST_F(PixelVisTest, LevelEndFreesEveryQueryObjectAndANegativeViewAsksNothing) {
    LookAlongX(-1);
    PixelVisHandle handle = 0;
    EXPECT_EQ(PixelVis_VisibleFraction(m_params, &handle), 0.0f);
    EXPECT_EQ(handle, 0);

    LookAlongX(kMainView);
    AskFrame(m_params, handle);
    const PixelVisQuery* query = System().QueryOf(handle, kMainView);
    const OcclusionQueryHandle_t visible = query->visibleQuery;
    const OcclusionQueryHandle_t possible = query->possibleQuery;
    ASSERT_TRUE(m_engine.materialSystem.OcclusionQueryLive(visible));
    System().LevelShutdownAfterEntities();
    EXPECT_FALSE(m_engine.materialSystem.OcclusionQueryLive(visible));
    EXPECT_FALSE(m_engine.materialSystem.OcclusionQueryLive(possible));
    EXPECT_EQ(System().SetCount(), 0);
    EXPECT_EQ(System().QueryCount(), 0);

    // The old handle points past the rebuilt pool: a new set.
    System().LevelInitBeforeEntities();
    PixelVis_VisibleFraction(m_params, &handle);
    EXPECT_EQ(System().SetCount(), 1);
    EXPECT_NE(System().QueryOf(handle, kMainView), nullptr);
}

// Every glow that asks takes a set, and the sets' queries share one pool of
// 16-bit indexes: glows past the bound count as hidden, with one warning a
// level, and a draw goes on with the sets there are.
TEST_F(PixelVisTest, GlowsPastTheSetBoundCountAsHiddenWithOneWarningALevel) {
    constexpr int32_t kSent = 70000;
    constexpr int32_t kSets = CPixelVisibilitySystem::kMaxSets;
    static_assert(kSets == 16384 && CPixelVisibilitySystem::kMaxQueries == 49152);
    const std::string warning =
        "CPixelVisibilitySystem: 16384 glow sets already; further glows count as hidden this level\n";
    std::vector<PixelVisHandle> handles(kSent, 0);
    qmtest::SpewCapture spew;
    auto flood = [&] {
        std::fill(handles.begin(), handles.end(), 0);
        int32_t refused = 0;
        for (PixelVisHandle& handle : handles) {
            // A new set answers 0 until its first count: only the handle tells.
            PixelVis_VisibleFraction(m_params, &handle);
            if (handle == 0) ++refused;
        }
        return refused;
    };
    EXPECT_EQ(flood(), kSent - kSets);
    EXPECT_EQ(System().SetCount(), kSets);
    EXPECT_EQ(System().QueryCount(), kSets);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);

    // The draw issues both proxies of every set, and a refused glow stays
    // hidden without a second warning.
    EndFrame();
    EXPECT_EQ(m_engine.materialSystem.Mesh().DrawCount(), 2 * kSets);
    EXPECT_EQ(PixelVis_VisibleFraction(m_params, &handles.back()), 0.0f);
    EXPECT_EQ(handles.back(), 0);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);

    // The next level warns again.
    System().LevelShutdownAfterEntities();
    System().LevelInitBeforeEntities();
    spew.Clear();
    EXPECT_EQ(flood(), kSent - kSets);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);
}

TEST_F(PixelVisTest, QueriesPastTheirBoundCountAsHiddenWithOneWarningALevel) {
    // Every set asked in four views: the fourth view's queries run out. The
    // host runs out of query objects first; a query without one answers 0.
    constexpr int32_t kSets = CPixelVisibilitySystem::kMaxSets;
    const std::string warning =
        "CPixelVisibilitySystem: 49152 visibility queries already; further glows count as hidden this level\n";
    std::vector<PixelVisHandle> handles(kSets, 0);
    qmtest::SpewCapture spew;
    for (int32_t view : {kMainView, 1, kReflectionView, 4}) {
        LookAlongX(view);
        for (PixelVisHandle& handle : handles) PixelVis_VisibleFraction(m_params, &handle);
    }
    EXPECT_EQ(System().QueryCount(), CPixelVisibilitySystem::kMaxQueries);
    EXPECT_EQ(System().QueryOf(handles.back(), 4), nullptr);
    EXPECT_NE(System().QueryOf(handles.back(), kReflectionView), nullptr);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);

    // The next level warns again.
    System().LevelShutdownAfterEntities();
    System().LevelInitBeforeEntities();
    ASSERT_TRUE(PixelVis_IsAvailable());
    spew.Clear();
    std::fill(handles.begin(), handles.end(), 0);
    for (int32_t view : {kMainView, 1, kReflectionView, 4}) {
        LookAlongX(view);
        for (PixelVisHandle& handle : handles) PixelVis_VisibleFraction(m_params, &handle);
    }
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);
    LookAlongX(kMainView);
}

}  // namespace
