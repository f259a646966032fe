// A small world for the melee and acid weapons: a local player at the
// origin looking along +x, more players and plain entities placed as boxes
// in the partition and the trace world, a world entity that owns the placed
// walls, weapon scripts in a sandbox, a view model whose sequences have
// known lengths, and the sounds the scripts name, each with its own wave.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "game/weapons/weapon_info.h"
#include "host/fakeengine.h"
#include "host/jawviewmodel.h"
#include "host/netlayer.h"
#include "support/filesandbox.h"
#include "tests/entities/enginebinding.h"

namespace weapontest {

// Impacts shown, on any entity of the world.
inline int g_Impacts = 0;

// A plain entity: a box that counts the impacts shown on it.
class Target : public C_BaseEntity {
public:
    const char* GetClassTypeName() const override { return "weapon_test_target"; }
    bool IsAiCharacter() const override { return character; }
    void ShowImpactAtTrace(const TraceResult&, int32_t damageType, const char*) override {
        ++impacts;
        ++g_Impacts;
        lastDamageType = damageType;
    }
    bool character = false;
    int impacts = 0;
    int32_t lastDamageType = 0;
};

constexpr int32_t kLocalIndex = 1;
constexpr int32_t kWeaponIndex = 20;
constexpr int32_t kFirstTargetIndex = 30;
constexpr const char* kViewModel = "models/v_jaw.mdl";

class WeaponWorld : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.frametime = 0.1f;
        m_engine.globals.maxClients = 8;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        g_pEngineTrace = &m_engine.trace;
        g_pDebugOverlay = &m_engine.debugOverlay;
        m_engine.trace.AttachEntityList(&ClientEntityList());
        m_sandbox.files.SetPathIdFolder("GAME", "game");
        host::AddJawViewModel(m_engine.modelInfo, kViewModel);
        m_net = std::make_unique<host::ClientNetworkLayer>(ClientClassList_Head(), &ClientEntityList(),
                                                           &m_engine.globals);
        m_world = new Target;
        EXPECT_TRUE(m_world->InitNetworked(0, 1));
        m_local = Player(kLocalIndex, 2, Vector(0, 0, 0));
        C_BasePlayer::SetLocalPlayer(m_local);
        for (const char* name :
             {"Jaw.Swing", "Jaw.Hit", "Jaw.Miss", "Acid.Shoot", "Acid.Charge", "Acid.Hold"}) {
            host::SoundScriptEntry entry;
            entry.name = name;
            entry.waves = {std::string(name) + ".wav"};
            m_engine.soundEmitter.AddScript(entry);
        }
        m_engine.soundEmitter.SetStrict(true);
        g_Impacts = 0;
    }
    void TearDown() override {
        m_engine.trace.AttachEntityList(nullptr);
        C_BasePlayer::SetLocalPlayer(nullptr);
        for (Target* target : m_targets) target->NetworkRelease();
        m_world->NetworkRelease();
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        WeaponScripts_Clear();
        g_pEngineTrace = nullptr;
        g_pDebugOverlay = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // A solid box of half size `half` at `origin`, in the lists a swing
    // looks through.
    void Place(C_BaseEntity* entity, const Vector& origin, float half) {
        entity->SetParentRelativePosition(origin);
        const Vector extent(half, half, half);
        entity->CollisionProp()->SetCollisionBox(extent * -1.0f, extent);
        entity->CollisionProp()->SetSolidKind(2);
        entity->CollisionProp()->SetSolidBits(0);
        entity->UpdatePartitionLists();
        const Vector at = entity->GetWorldPosition();
        m_engine.partition.ElementMoved(entity->CollisionProp()->GetPartitionHandle(), at - extent,
                                        at + extent);
    }
    c_qm_player* Player(int32_t index, int32_t team, const Vector& origin) {
        auto* p = dynamic_cast<c_qm_player*>(
            static_cast<C_BaseEntity*>(m_net->CreateEntity("qm_player", index, 1, {})));
        DataChangedQueue_Deliver();
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        p->SetTeamIndex(team);
        Place(p, origin, 8.0f);
        return p;
    }
    Target* MakeTarget(const Vector& origin, float half = 0.5f) {
        auto* target = new Target;
        EXPECT_TRUE(target->InitNetworked(kFirstTargetIndex + static_cast<int32_t>(m_targets.size()), 1));
        m_targets.push_back(target);
        Place(target, origin, half);
        return target;
    }
    // A point `distance` from the eye, `degrees` to the left of the aim.
    Vector Ahead(float distance, float degrees) {
        const float radians = degrees / 57.29578f;
        return Eye() + Vector(distance * std::cos(radians), distance * std::sin(radians), 0.0f);
    }
    Vector Eye() { return m_local->GetViewPoint(); }

    void Script(const char* className, const std::string& body) {
        m_sandbox.Write(std::string("game/scripts/") + className + ".txt",
                        std::string("WeaponData\n{\n\"viewmodel\" \"") + kViewModel + "\"\n" + body + "}\n");
    }
    // The weapon's script record, for a case to change a number.
    static qm::weapon::info& Record(C_BaseCombatWeapon* weapon) {
        return *dynamic_cast<qm::weapon::info*>(GetWeaponInfoByHandle(weapon->GetWeaponInfoHandle()));
    }
    // The waves played since `from`, in order.
    std::vector<std::string> Waves(size_t from = 0) const {
        std::vector<std::string> waves;
        const auto& emitted = m_engine.engineSound.Emitted();
        for (size_t i = from; i < emitted.size(); ++i) waves.push_back(emitted[i].sample);
        return waves;
    }
    size_t SoundMark() const { return m_engine.engineSound.Emitted().size(); }
    float Now() const { return m_engine.globals.curtime; }
    void Advance(float seconds) { m_engine.globals.curtime += seconds; }

    host::FakeEngine m_engine;
    qmtest::FileSandbox m_sandbox{"qm_jawweapon_"};
    std::unique_ptr<host::ClientNetworkLayer> m_net;
    Target* m_world = nullptr;
    c_qm_player* m_local = nullptr;
    std::vector<Target*> m_targets;
};

}  // namespace weapontest
