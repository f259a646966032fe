// What runs every bind and every frame allocates nothing once its lists have
// grown: material-proxy binds (the shadow proxies, and result and function
// proxies reading float inputs), the shadow manager's pre-render and its
// shadow-texture pass. Counted through the module allocator, which every
// allocation of this program goes through.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/enginerender.h"
#include "frame/interface.h"
#include "host/fakematerialsystem.h"
#include "lattice/keyvalues.h"
#include "plinth/memalloc.h"
#include "render/materialproxybase.h"
#include "render/shadowproxies.h"
#include "shadowworld.h"

namespace {

// Meant to be read twice, with the difference as the result. As a total it does not go down on a
// free, so a block that is allocated and freed within the same bind still shows.
int64_t TotalAllocs() { return g_pMemAlloc->GetTotalStats().totalAllocs; }

// KeyValues are given up through Destroy, not with delete, so the smart pointer needs its own
// deleter.
struct KeyValuesDeleter {
    void operator()(KeyValues* kv) const { kv->Destroy(); }
};
using KeyValuesPtr = std::unique_ptr<KeyValues, KeyValuesDeleter>;

// Stands in for the shadow manager and knows one shadow, handle 3. Any other handle returns false
// and leaves info as it was, so the test can take both the found and the not found path of the
// model shadow proxy.
class AtlasSource final : public IShadowProxySource {
public:
    ITexture* GetShadowAtlasTexture() override { return m_atlas; }
    bool GetShadowInfo(ClientShadowHandle_t handle, ShadowInfo_t& info) override {
        if (handle != 3) return false;
        // Seen again at the end of the test as $falloffdistance, which shows that the value went
        // all the way through the bind.
        info.m_MaxDist = 40.0f;
        info.m_TexOrigin[0] = 0.25f;
        info.m_TexSize[0] = 0.125f;
        return true;
    }
    // Borrowed; the texture has to outlive the time this source is installed.
    ITexture* m_atlas = nullptr;
};

// Adds the operands (or the first one alone) into the result.
class SumFunctionProxy final : public CFunctionProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override {
        // The base class goes first, and if it fails the scale is not read. The 1.0 stands when
        // the keys hold no "scale", as with vectorPath below.
        return CFunctionProxy::Init(material, keyValues) && m_Scale.Init(material, keyValues, "scale", 1.0f);
    }
    void OnBind(void*) override {
        MaterialVarType_t kind = MATERIAL_VAR_TYPE_UNDEFINED;
        int32_t size = 0;
        ComputeResultKind(kind, size);
        float values[kMaterialProxyMaxComponents] = {};
        // The component count is capped at the size of the local array, which lives on the stack
        // so that the bind needs no heap.
        m_pSrc1->GetVecValue(values, size < kMaterialProxyMaxComponents ? size : kMaterialProxyMaxComponents);
        float sum = values[0];
        // The second operand is optional: vectorPath names no srcVar2 and takes this line's other
        // way.
        if (m_pSrc2) sum += m_pSrc2->GetFloatValue();
        SetFloatResult(sum * m_Scale.GetFloat());
    }

private:
    CMaterialFloatInput m_Scale;
};

class ComponentResultProxy final : public CResultProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override {
        return CResultProxy::Init(material, keyValues) && m_Input.Init(material, keyValues, "input", 0.0f);
    }
    void OnBind(void*) override { SetFloatResult(m_Input.GetFloat() + 1.0f); }

private:
    CMaterialFloatInput m_Input;
};

TEST(SteadyFrameAllocations, ProxyBindsAllocateNothing) {
    host::FakeTexture atlas{host::RenderTargetParams{"_rt_Shadows"}};
    AtlasSource source;
    source.m_atlas = &atlas;
    ShadowProxies_SetSource(&source);

    host::FakeMaterial shadow("decals/rendershadow", false);
    // Variables are added before the proxies' Init, which gets the material to find them in.
    shadow.AddVar("$basetexture");
    host::FakeMaterial modelShadow("decals/rendermodelshadow", false);
    for (const char* name : {"$basetexture", "$basetextureoffset", "$basetexturescale",
                             "$basetexturetransform", "$falloffoffset", "$falloffdistance", "$falloffamount"})
        modelShadow.AddVar(name);
    host::FakeMaterial numbers("test/numbers", false);
    const float three[3] = {1.0f, 2.0f, 3.0f};
    numbers.AddVar("$v3")->SetVecValue(three, 3);
    numbers.AddVar("$f")->SetFloatValue(0.5f);
    numbers.AddVar("$out")->SetVecValue(three, 3);
    numbers.AddVar("$undef");

    // Made by registered name, as a material would get its proxy. The caller holds the object and
    // gives it back with Release at the end.
    auto* shadowProxy = static_cast<IMaterialProxy*>(CreateInterface("Shadow_IMaterialProxy003", nullptr));
    auto* modelProxy =
        static_cast<IMaterialProxy*>(CreateInterface("ShadowModel_IMaterialProxy003", nullptr));
    ASSERT_NE(shadowProxy, nullptr);
    ASSERT_NE(modelProxy, nullptr);
    ASSERT_TRUE(shadowProxy->Init(&shadow, nullptr));
    ASSERT_TRUE(modelProxy->Init(&modelShadow, nullptr));

    KeyValuesPtr sumKeys(new KeyValues("proxy"));
    sumKeys->SetString("resultVar", "$out[1]");
    sumKeys->SetString("srcVar1", "$v3");
    sumKeys->SetString("srcVar2", "$f");
    // With these keys a bind takes the first component of $v3, adds $f and scales by the third: (1
    // + 0.5) x 3 = 4.5, written to the second component of $out.
    sumKeys->SetString("scale", "$v3[2]");
    SumFunctionProxy sum;
    ASSERT_TRUE(sum.Init(&numbers, sumKeys.get()));

    KeyValuesPtr undefinedKeys(new KeyValues("proxy"));
    undefinedKeys->SetString("resultVar", "$undef");
    undefinedKeys->SetString("srcVar1", "$v3");
    SumFunctionProxy vectorPath;
    ASSERT_TRUE(vectorPath.Init(&numbers, undefinedKeys.get()));

    KeyValuesPtr resultKeys(new KeyValues("proxy"));
    resultKeys->SetString("resultVar", "$out");
    resultKeys->SetString("input", "$v3[0]");
    ComponentResultProxy result;
    ASSERT_TRUE(result.Init(&numbers, resultKeys.get()));

    auto bindAll = [&] {
        shadowProxy->OnBind(nullptr);
        // The bind argument carries the shadow handle itself, cast to a pointer and not pointing
        // at anything. 3 is known to the source and 9 is refused.
        modelProxy->OnBind(reinterpret_cast<void*>(static_cast<uintptr_t>(3)));
        modelProxy->OnBind(reinterpret_cast<void*>(static_cast<uintptr_t>(9)));
        sum.OnBind(nullptr);
        vectorPath.OnBind(nullptr);
        result.OnBind(nullptr);
    };
    // One pass outside the count, so that anything set up on first use is already there.
    bindAll();
    const int64_t before = TotalAllocs();
    for (int i = 0; i < 200; ++i) bindAll();
    EXPECT_EQ(TotalAllocs() - before, 0);

    // The binds did their work: the allocation count is not zero for want
    // of anything happening.
    EXPECT_EQ(modelShadow.Var("$basetexture")->GetTextureValue(), &atlas);
    EXPECT_FLOAT_EQ(modelShadow.Var("$falloffdistance")->GetFloatValue(), 40.0f);
    // Two proxies, sum and result, write to $out in each pass; 201 passes with the first one make
    // at least 402 writes.
    EXPECT_GT(numbers.Var("$out")->Writes(), 400);

    // The source and its texture are locals, so the global has to let go of them before the test
    // returns.
    ShadowProxies_SetSource(nullptr);
    shadowProxy->Release();
    modelProxy->Release();
}

using SteadyFrameShadows = qmtest::ShadowWorldTest;

TEST_F(SteadyFrameShadows, PreRenderAndShadowTexturesAllocateNothing) {
    // Casters that move every frame (re-projected and re-filed at each
    // pre-render) and are redrawn every frame, more of them than the list
    // starts with room for, plus one past the redraw limit.
    std::vector<qmtest::AtlasCaster*> movers;
    // A grid nine wide with 40 units between casters: number 10 sits at (60, 60). Every fifth is a
    // brush, which leaves 64 studio casters, twice the 32 that can be redrawn in a frame.
    for (int32_t i = 0; i < 80; ++i) {
        const Vector origin(20.0f + (i % 9) * 40.0f, 20.0f + (i / 9) * 40.0f, 0.0f);
        movers.push_back(&MakeCaster(origin, i % 5 == 0 ? brush : studio, 0x0E));
    }
    // Every leaf counts as visible, so no caster is left out for being out of sight.
    const std::vector<uint16_t> visible = AllLeaves();
    int32_t frame = 0;
    auto runFrame = [&] {
        ++frame;
        for (qmtest::AtlasCaster* caster : movers) {
            // One unit back on odd frames and one forward on even ones: the caster moves each
            // frame, as re-projection needs, but does not drift away from its place in the grid.
            caster->origin.x += (frame % 2 == 0) ? 1.0f : -1.0f;
            shadows->QueueRenderableShadow(caster, false);
        }
        // The order matters: the moved casters are queued first, pre-render then re-projects them,
        // and only after that are their pictures drawn for the new atlas frame.
        shadows->PreRender();
        shadows->AdvanceAtlasFrame();
        shadows->ComputeShadowTextures(view, static_cast<int32_t>(visible.size()), visible.data());
    };
    // These frames let the lists grow to their working size before anything is counted.
    for (int i = 0; i < 5; ++i) runFrame();
    const int32_t drawsBefore = engine->modelRender.ShadowDrawCount();
    const int32_t projectionsBefore =
        engine->shadowMgr.Find(shadows->Record(movers[1]->slot).engineShadow)->projections;
    // Taken after the lookups above, so only the frames themselves are counted.
    const int64_t before = TotalAllocs();
    for (int i = 0; i < 20; ++i) runFrame();
    EXPECT_EQ(TotalAllocs() - before, 0);
    // Each frame re-projected the movers and redrew their pictures, up to
    // the limit of 32 studio pictures.
    EXPECT_EQ(engine->shadowMgr.Find(shadows->Record(movers[1]->slot).engineShadow)->projections,
              projectionsBefore + 20);
    // With 64 studio casters wanting a picture, each frame fills the limit: 20 x 32 = 640 draws.
    EXPECT_EQ(engine->modelRender.ShadowDrawCount() - drawsBefore, 20 * 32);
}

}  // namespace
