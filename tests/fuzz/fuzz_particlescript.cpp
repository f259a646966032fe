// Feeds random option text to the particle script's animation-event handler:
// the input is split at newlines into events, each line's first byte picks
// the create event, the destroy event or another one and the rest is its
// options. The script stands on a model with an "eyes" attachment and knows
// two sprite materials, one with a "$spritesize". Whatever the text holds
// (long words, no words, paths outside the game, bytes of any value), the
// words stay within their buffers, no step holds more particles than the
// budget, every sprite sits on an attachment the model has, and all of it
// goes with the entity.
#include <cstddef>
#include <cstdint>
#include <string>

#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "effects/c_envparticlescript.h"
#include "effects/particlemgr.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/fakematerialsystem.h"
#include "host/netlayer.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/studiobuilder.h"

namespace {

void Quiet(SpewType, int, const char*) {}

struct ScriptWorld {
    ScriptWorld() {
        studiotest::BuiltModel built = studiotest::BonesTenModel().Build();
        model = engine.modelInfo.Studio().Register("bones10.mdl", std::move(built.bytes), std::move(built.blocks));
        engine.materialSystem.AddMaterial("sprites/glow01");
        engine.materialSystem.AddMaterial("sprites/sized")->AddVar("$spritesize")->SetFloatValue(24.0f);
    }
    host::FakeEngine engine;
    int32_t model = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static ScriptWorld s_World;
    static host::ClientNetworkLayer s_Net(ClientClassList_Head(), &ClientEntityList());
    host::FakeEngine& engine = s_World.engine;
    g_pGlobals = &engine.globals;
    g_pModelInfo = &engine.modelInfo;
    g_pMDLCache = &engine.modelCache;
    g_pEngineRandom = &engine.random;
    materials = g_pMaterialSystem = &engine.materialSystem;
    engine.globals.curtime = 1.0f;
    engine.globals.frametime = 0.05f;
    C_BaseAnimating::SetBoneAccess(true, true);
    ParticleMgr()->Init(kMaxTotalParticles, &engine.materialSystem);

    auto* script = dynamic_cast<C_EnvParticleScript*>(s_Net.CreateEntity(
        "CEnvParticleScript", 1, 1,
        {host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_nModelIndex", s_World.model)}),
         host::ServerProp::Float("m_flSequenceScale", size > 0 ? static_cast<float>(data[0]) / 64.0f : 1.0f)}));
    if (!script) __builtin_trap();
    DataChangedQueue_Deliver();

    static const int32_t kEvents[] = {C_EnvParticleScript::kEventCreateParticle,
                                      C_EnvParticleScript::kEventDestroyParticles, 5004, 0};
    size_t at = 0;
    int32_t events = 0;
    while (at < size && events < 64) {
        size_t end = at;
        while (end < size && data[end] != '\n') ++end;
        if (end > at) {
            const int32_t event = kEvents[data[at] % 4];
            // The options as the model holds them: text up to a NUL.
            const std::string options(reinterpret_cast<const char*>(data + at + 1), end - at - 1);
            script->HandleAnimEvent(Vector(), QAngle(), event, options.c_str());
            ++events;
            if ((events & 7) == 0) {
                ParticleMgr()->Simulate(engine.globals.frametime);
                if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
                script->GetBinding().DrawModel(1);
            }
        }
        at = end + 1;
    }
    ParticleMgr()->Simulate(engine.globals.frametime);
    Particle* particles[kMaxTotalParticles];
    const int32_t count = script->GetBinding().GetParticles(kMaxTotalParticles, particles);
    for (int32_t i = 0; i < count; ++i) {
        const auto* p = static_cast<ScriptParticle*>(particles[i]);
        // "eyes" is the model's only attachment; removal marks go at the step.
        if (p->m_nAttachment != 1) __builtin_trap();
        if (!(p->m_flSize == 100.0f || p->m_flSize == 24.0f)) __builtin_trap();
    }

    s_Net.ReleaseEntity(1);
    DataChangedQueue_Deliver();
    ParticleMgr()->Term();
    C_BaseAnimating::SetBoneAccess(false, false);
    fuzzworld::Forget(engine);
    materials = g_pMaterialSystem = nullptr;
    g_pEngineRandom = nullptr;
    g_pMDLCache = nullptr;
    g_pModelInfo = nullptr;
    g_pGlobals = nullptr;
    return 0;
}
