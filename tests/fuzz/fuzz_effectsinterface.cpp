// The effects interface from outside: the server's sparks, metal sparks,
// energy splashes, ricochets, muzzle flashes and smoke with random values
// (NaN, infinities, huge and negative magnitudes among them) over a small
// impact world, then a few frames stepped and drawn, the flashes asking
// pixel visibility; a flooding input makes each call many times over before
// its frame. Nothing may crash, leak or read out of bounds, and the particle
// budget and the cap on effects must hold.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effects/effectsclient.h"
#include "effects/effectslist.h"
#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "effects/pixelvis.h"
#include "engine/clientinterfaces.h"
#include "entities/c_baseplayer.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/impactworld.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "render/viewsetup.h"
#include "render/viewvectors.h"
#include "tests/fuzz/effectsfuzzworld.h"
#include "tests/fuzz/floodinput.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}


struct World {
    World() {
        impacts = fuzzworld::BindEffectsEngine(engine);
        engine.globals.curtime = 1.0f;
        materials = g_pMaterialSystem = &engine.materialSystem;
        for (const char* name :
             {"effects/spark", "effects/yellowflare", "effects/yellowflare_noz",
              "particle/particle_noisesphere", "effects/combinemuzzle1_nocull",
              "effects/combinemuzzle2_nocull", "engine/occlusionproxy", "engine/occlusionproxy_countdraw"})
            engine.materialSystem.AddMaterial(name);
        ParticleMgr()->Init(kMaxTotalParticles, &engine.materialSystem);
        PixelVisibilitySystem().LevelInitBeforeEntities();
        C_BasePlayer::SetLocalPlayer(&viewer);

        // The eye at the origin looking along +x, toward the walls.
        ViewSetup view;
        view.width = 1024;
        view.height = 768;
        view.fov = 90.0f;
        engine.renderView.Push3DView(view, 0, false, nullptr, nullptr);
        View_SetMainView(view.origin, view.angles);
        View_SetupCurrentView(view.origin, view.angles, 0);
        engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        engine.materialSystem.LoadMatrix(View_CurrentWorldToView());
    }

    host::FakeEngine engine;
    host::ImpactWorld impacts;
    C_BasePlayer viewer;
};

float RandomFloatBits(qmtest::BufferSource& src) {
    // Mostly sane values, now and then any bit pattern (NaN, infinities,
    // huge): the server's values arrive unchecked.
    if (src.Byte() & 1) {
        const uint32_t bits = src.U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    return static_cast<float>(static_cast<int8_t>(src.Byte()));
}

Vector RandomVector(qmtest::BufferSource& src, const World& w) {
    switch (src.Byte() % 4) {
        case 0:
            return w.impacts.WallPoint(src.Byte() % host::ImpactWorld::kMaterials);
        case 1:
            return Vector(0, 0, 1);
        default:
            return Vector(RandomFloatBits(src), RandomFloatBits(src), RandomFloatBits(src));
    }
}

// Small magnitudes mostly, now and then any 32-bit value.
int32_t RandomMagnitude(qmtest::BufferSource& src) {
    if (src.Byte() & 1) return static_cast<int32_t>(src.U32());
    return static_cast<int8_t>(src.Byte());
}

void Frame(World& w, float dt) {
    w.engine.globals.curtime += dt;
    ParticleMgr()->Simulate(dt);
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i) b->DrawModel(1);
    g_pEffectsList->DrawEffects(dt);
    w.engine.materialSystem.Mesh().ClearDraws();
    PixelVis_EndView();
    PixelVis_SweepUnused();
    ++w.engine.globals.framecount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static World* s_World = new World();  // lives for the process, as the module does
    World& w = *s_World;
    IEffects& fx = *g_pEffects;

    fuzzflood::FloodInput flood(data, size);
    qmtest::BufferSource src(flood.Data(), flood.Size());
    for (int call = 0; call < 6 && !src.Exhausted() && flood.SendsLeft(); ++call) {
        const Vector at = RandomVector(src, w);
        const Vector dir = RandomVector(src, w);
        const int32_t repeats = flood.Next();
        switch (src.Byte() % 6) {
            case 0: {
                const int32_t magnitude = RandomMagnitude(src);
                const int32_t trail = RandomMagnitude(src);
                const Vector* direction = (src.Byte() & 1) ? &dir : nullptr;
                for (int32_t r = 0; r < repeats; ++r) fx.Sparks(at, magnitude, trail, direction);
                break;
            }
            case 1:
                for (int32_t r = 0; r < repeats; ++r) fx.MetalSparks(at, dir);
                break;
            case 2: {
                const bool explosive = (src.Byte() & 1) != 0;
                for (int32_t r = 0; r < repeats; ++r) fx.EnergySplash(at, dir, explosive);
                break;
            }
            case 3:
                for (int32_t r = 0; r < repeats; ++r) fx.Ricochet(at, dir);
                break;
            case 4: {
                const QAngle angles(RandomFloatBits(src), RandomFloatBits(src), RandomFloatBits(src));
                const float scale = RandomFloatBits(src);
                const int32_t type = static_cast<int8_t>(src.Byte()) % 6;
                for (int32_t r = 0; r < repeats; ++r) fx.MuzzleFlash(at, angles, scale, type);
                break;
            }
            default: {
                const int32_t model = RandomMagnitude(src);
                const float scale = RandomFloatBits(src);
                const float framerate = RandomFloatBits(src);
                for (int32_t r = 0; r < repeats; ++r) fx.Smoke(at, model, scale, framerate);
                break;
            }
        }
        if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
        if (ParticleMgr()->EffectCount() > kMaxParticleEffects) __builtin_trap();
        Frame(w, 0.05f);
    }
    for (int frame = 0; frame < 4; ++frame) Frame(w, 0.1f);
    // The next input starts from nothing.
    ParticleMgr()->RemoveAllEffects();
    ClientSideEffects().RemoveAllEffects();
    fuzzworld::Forget(w.engine);
    if (ParticleMgr()->LiveParticleCount() != 0 || ParticleMgr()->EffectAt(0)) __builtin_trap();
    return 0;
}
