// The smallest world a bullet impact runs in: the particle fixture's engine
// with the trace world, partition, static props, surface properties, model
// table, sounds and decals bound; a world entity with a wall of concrete;
// entities that keep the decals and impulses they are given.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/fx_impact.h"
#include "effects/particlefixture.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/decalscript.h"
#include "host/fakephysics.h"
#include "host/fakesound.h"
#include "render/decalemitter.h"
#include "support/filesandbox.h"

namespace impacttest {

// An entity of the list that keeps what an impact does to it. Its decal
// clips the ray against its own boxes as the engine would.
class Hittable : public C_BaseEntity {
public:
    explicit Hittable(int32_t slot) {
        // -1: a client-only entity, not in the list.
        index = slot;
        if (slot >= 0) ClientEntityList().AddNetworkableEntity(this, slot);
    }
    ~Hittable() override { DravixSetObject(nullptr); }
    void PlaceDecal(const Vector& rayStart, const Vector& rayEnd, const Vector&, int32_t, int32_t decalIndex,
                    bool doTrace, TraceResult& trace, int32_t) override {
        decals.push_back(decalIndex);
        if (!doTrace) return;
        RaySweep ray;
        ray.Init(rayStart, rayEnd);
        g_pEngineTrace->ClipRayToEntity(ray, kImpactTraceMask, this, &trace);
    }
    const char* PickDamageDecal(int32_t damageType, int32_t material) override {
        return decalName ? decalName : C_BaseEntity::PickDamageDecal(damageType, material);
    }
    void ShowImpactAtTrace(const TraceResult& trace, int32_t damageType, const char* effect) override {
        impacts.push_back(damageType);
        lastImpact = trace;
        lastImpactEffect = effect;
    }
    IHandleEntity* Handle() { return static_cast<IClientUnknown*>(this); }

    const char* decalName = nullptr;
    std::vector<int32_t> decals;
    std::vector<int32_t> impacts;
    TraceResult lastImpact;
    const char* lastImpactEffect = "unset";
};

class ImpactTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        g_pEngineTrace = &m_engine.trace;
        g_pSpatialPartition = &m_engine.partition;
        g_pStaticPropMgr = &m_engine.staticProps;
        g_pPhysicsSurfaceProps = &m_engine.physicsSurfaceProps;
        g_pModelInfo = &m_engine.modelInfo;
        g_pEngineEffects = &m_engine.engineEffects;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        m_engine.trace.AttachEntityList(&ClientEntityList());
        C_BasePlayer::SetLocalPlayer(&m_viewer);

        concrete = AddSurface("concrete", 'C', "Concrete.BulletImpact");
        silent = AddSurface("silent", 'C', nullptr);

        // The wall at x = 100..110, world-owned, of concrete.
        m_wall = m_engine.trace.AddWorldBox(Vector(100, -50, -50), Vector(110, 50, 50), 1);
        m_engine.trace.SetSurface(m_wall, static_cast<int16_t>(concrete));

        m_sandbox.Write(CDecalEmitterSystem::kScriptFile, host::DecalScriptText());
        Decals().Shutdown();
        Decals().LoadDecalsFromScript(CDecalEmitterSystem::kScriptFile);
        Decals().LevelInitBeforeEntities();
    }
    void TearDown() override {
        Decals().Shutdown();
        C_BasePlayer::SetLocalPlayer(nullptr);
        m_engine.trace.AttachEntityList(nullptr);
        for (host::FakePhysicsObject* object : m_objects) delete object;
        g_pEngineTrace = nullptr;
        g_pSpatialPartition = nullptr;
        g_pStaticPropMgr = nullptr;
        g_pPhysicsSurfaceProps = nullptr;
        g_pModelInfo = nullptr;
        g_pEngineEffects = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        ParticleTest::TearDown();
    }

    static CDecalEmitterSystem& Decals() { return *static_cast<CDecalEmitterSystem*>(decalsystem()); }

    // A surface of the game material with a bullet-impact sound script (none
    // for null); its index.
    int32_t AddSurface(const char* name, char material, const char* sound) {
        PhysSurfaceRecord record{};
        record.gameMaterial = static_cast<uint16_t>(material);
        if (sound) {
            record.bulletImpact = m_engine.physicsSurfaceProps.AddString(sound);
            host::SoundScriptEntry entry;
            entry.name = sound;
            entry.waves = {std::string("impacts/") + name + ".wav"};
            m_engine.soundEmitter.AddScript(entry);
        }
        return m_engine.physicsSurfaceProps.AddSurface(name, record);
    }

    // A ragdoll-like entity: a physics object, a box the shot can clip, and
    // an element of partition list 8.
    void MakeRagdoll(Hittable& entity, const Vector& mins, const Vector& maxs, bool withPhysics = true) {
        if (withPhysics) {
            m_objects.push_back(new host::FakePhysicsObject(nullptr, 0, (mins + maxs) * 0.5f, QAngle(), nullptr, false));
            entity.DravixSetObject(m_objects.back());
        }
        m_engine.trace.AddEntityBox(entity.Handle(), mins, maxs, 1);
        m_engine.partition.CreateHandle(entity.Handle(), 8, mins, maxs);
    }

    int32_t DecalIndexOf(const char* list) { return Decals().ChooseDecalIndex(list); }

    int32_t concrete = 0;
    int32_t silent = 0;
    host::TraceWorld::BoxId m_wall{};
    qmtest::FileSandbox m_sandbox{"qm_impact_"};
    C_BasePlayer m_viewer;
    std::vector<host::FakePhysicsObject*> m_objects;
};

}  // namespace impacttest
