// Client effects by name from outside: random effect records dispatched to
// every registered effect over a small impact world (walls of each surface
// material, a sky, static props, a ragdoll in the partition, a pool of
// water, the decal script and the level's shared emitters), then a few
// simulated frames; a flooding input dispatches each record many times over
// before its frame.
// Effects registered later join without changes here. Nothing may crash,
// leak or read out of bounds, and the particle budget and the cap on
// effects must hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/dispatcheffect.h"
#include "effects/effectslist.h"
#include "effects/particlemgr.h"
#include "effects/particlesingletons.h"
#include "effects/tempents.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/effectdata.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "game/weapons/weapon_physcannon.h"
#include "host/decalscript.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/impactworld.h"
#include "host/traceworld.h"
#include "plinth/dbg.h"
#include "render/decalemitter.h"
#include "render/glowoverlay.h"
#include "tests/fuzz/effectsfuzzworld.h"
#include "tests/fuzz/floodinput.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/fuzz/scratchfolder.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}


// Something a shot can push: a physics object, a box and a partition element.
class Target : public C_BaseEntity {
public:
    explicit Target(int32_t slot) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
    ~Target() override { DravixSetObject(nullptr); }
    void ShowImpactAtTrace(const TraceResult&, int32_t, const char*) override { ++impacts; }
    int32_t impacts = 0;
};

// A physics jaw whose tip (attachment 1) sits wherever the input puts it,
// and a player to carry it: the jaw's impact then runs past its checks.
class TippedJaw : public C_WeaponPhysCannon {
public:
    explicit TippedJaw(int32_t slot) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
    bool GetAttachmentMatrix(int32_t attachment, Matrix3x4& matrix) override {
        if (attachment != 1) return false;
        QAngle_ToMatrix3x4WithOrigin(QAngle(), tip, matrix);
        return true;
    }
    Vector tip;
};

class Carrier : public C_BasePlayer {
public:
    explicit Carrier(int32_t slot) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
};

struct World {
    World() {
        impacts = fuzzworld::BindEffectsEngine(engine);
        g_pDebugOverlay = &engine.debugOverlay;
        ParticleMgr()->Init(kMaxTotalParticles, &engine.materialSystem);
        EZParticleInit().LevelInitBeforeEntities();
        C_BasePlayer::SetLocalPlayer(&viewer);

        const std::string root = fuzzworld::ScratchFolder("effectdispatch").string();
        engine.fileSystem.SetRoot(root);
        g_pFileSystem = &engine.fileSystem;
        host::WriteDecalScript(root);
        auto* decals = static_cast<CDecalEmitterSystem*>(decalsystem());
        decals->LoadDecalsFromScript(CDecalEmitterSystem::kScriptFile);
        decals->LevelInitBeforeEntities();

        ragdollObject = new host::FakePhysicsObject(nullptr, 0, Vector(50, 0, 0), QAngle(), nullptr, false);
        ragdoll.DravixSetObject(ragdollObject);
        const Vector mins(45, -5, -5), maxs(55, 5, 5);
        engine.trace.AddEntityBox(static_cast<IClientUnknown*>(&ragdoll), mins, maxs, 1);
        engine.partition.CreateHandle(static_cast<IClientUnknown*>(&ragdoll), 8, mins, maxs);

        // A pool away from the walls, for the splashes and underwater
        // explosions: its surface at z = 0.
        engine.trace.AddVolume(Vector(-3000, -500, -1000), Vector(-2000, 500, 0),
                               host::TraceWorld::kContentsWater);

        for (CClientEffectRegistration* r = CClientEffectRegistration::s_pHead; r; r = r->m_pNext)
            names.push_back(r->m_pEffectName);
    }
    host::FakeEngine engine;
    host::ImpactWorld impacts;
    C_BasePlayer viewer;
    // The entity list releases (deletes) its entities at exit.
    Target& world = *new Target(0);
    Target& ragdoll = *new Target(5);
    Target& other = *new Target(6);
    TippedJaw& jaw = *new TippedJaw(7);
    Carrier& carrier = *new Carrier(3);
    host::FakePhysicsObject* ragdollObject = nullptr;
    std::vector<const char*> names;
};

float RandomFloatBits(qmtest::BufferSource& src) {
    // Mostly sane values, now and then any bit pattern (NaN, infinities,
    // huge): every record value comes from the server unchecked.
    if (src.Byte() & 1) {
        const uint32_t bits = src.U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    return static_cast<float>(static_cast<int8_t>(src.Byte()));
}

Vector RandomVector(qmtest::BufferSource& src, const World& w) {
    switch (src.Byte() % 6) {
        case 0: {  // at a wall
            const int32_t m = src.Byte() % host::ImpactWorld::kMaterials;
            return w.impacts.WallPoint(m);
        }
        case 1:
            return Vector(0, 0, 1);
        case 2:  // in the pool, down to 1020 deep
            return Vector(-2500, 0, -4.0f * static_cast<float>(src.Byte()));
        case 3:  // on or just above its surface
            return Vector(-2500, static_cast<float>(static_cast<int8_t>(src.Byte())),
                          0.25f * static_cast<float>(src.Byte()));
        default:
            return Vector(RandomFloatBits(src), RandomFloatBits(src), RandomFloatBits(src));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static World* s_World = new World();  // lives for the process, as the module does
    World& w = *s_World;
    if (w.names.empty()) return 0;

    fuzzflood::FloodInput flood(data, size);
    qmtest::BufferSource src(flood.Data(), flood.Size());
    for (int shot = 0; shot < 4 && !src.Exhausted() && flood.SendsLeft(); ++shot) {
        CEffectData effect;
        effect.m_vOrigin = RandomVector(src, w);
        effect.m_vStart = RandomVector(src, w);
        effect.m_vNormal = RandomVector(src, w);
        effect.m_vAngles = QAngle(RandomFloatBits(src), RandomFloatBits(src), RandomFloatBits(src));
        effect.m_fFlags = static_cast<int32_t>(src.U32());
        switch (src.Byte() % 5) {
            case 0:
                effect.m_hEntity = w.world.GetOwnHandle();
                break;
            case 1:
                effect.m_hEntity = w.other.GetOwnHandle();
                break;
            case 2:
                effect.m_hEntity = EHandle::FromInt(src.U32());
                break;
            case 3: {
                // The jaw, carried by nobody, by another player or by the
                // local player.
                effect.m_hEntity = w.jaw.GetOwnHandle();
                w.jaw.tip = RandomVector(src, w);
                const uint8_t who = src.Byte();
                w.jaw.AssignOwner((who & 1) ? &w.carrier : nullptr);
                C_BasePlayer::SetLocalPlayer((who & 2) ? static_cast<C_BasePlayer*>(&w.carrier) : &w.viewer);
                break;
            }
            default:
                break;
        }
        effect.m_flScale = RandomFloatBits(src);
        effect.m_flMagnitude = RandomFloatBits(src);
        effect.m_flRadius = RandomFloatBits(src);
        effect.m_nAttachmentIndex = static_cast<int32_t>(src.U32());
        effect.m_nSurfaceProp = static_cast<int16_t>((src.Byte() & 1) ? w.impacts.surfaces[src.Byte() % 7]
                                                                      : static_cast<int16_t>(src.U32()));
        effect.m_nMaterial = static_cast<int32_t>(src.U32());
        effect.m_nDamageType = static_cast<int32_t>(src.U32());
        effect.m_nHitBox = (src.Byte() & 1) ? src.Byte() % 4 : static_cast<int32_t>(src.U32());
        effect.m_nColor = src.Byte();
        effect.m_iEffectName = static_cast<int32_t>(src.U32());
        w.engine.globals.maxClients = (src.Byte() & 1) ? 1 : 8;
        const char* name = w.names[src.Byte() % w.names.size()];
        const int32_t repeats = flood.Next();
        for (int32_t r = 0; r < repeats; ++r) DispatchEffect(name, effect);
        if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
        if (ParticleMgr()->EffectCount() > kMaxParticleEffects) __builtin_trap();
        ParticleMgr()->Simulate(0.05f);
        C_BasePlayer::SetLocalPlayer(&w.viewer);
    }
    for (int frame = 0; frame < 3; ++frame) ParticleMgr()->Simulate(0.1f);
    // Next input starts from the level's shared emitters alone.
    EZParticleInit().LevelShutdownBeforeEntities();
    ParticleMgr()->RemoveAllEffects();
    ClientSideEffects().RemoveAllEffects();
    // Impact flashes go on a drawing pass this harness never runs: the
    // level's end deletes them.
    GlowOverlaySystem().LevelShutdownAfterEntities();
    EZParticleInit().LevelInitBeforeEntities();
    // Shells, sprites and broken pieces would otherwise pile up to the
    // manager's limit, each input drawing and thinking for all earlier ones.
    TempEnts().Clear();
    if (TempEnts().ActiveCount() != 0) __builtin_trap();
    fuzzworld::Forget(w.engine);
    return 0;
}
