// Drives the game's movement with arbitrary players and commands in the
// host's movement box world: the first bytes pick the class id, life stage,
// effect bits, stamina, flight, load, surface normal (non-finite ones
// included), move type and where the player starts; each following group of
// eight bytes is one command's buttons, moves and view. After every command
// the player's surface normal and, for finite starts, its origin and
// velocity must be finite, and the move type one the dispatch knows.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "effects/effectslist.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/movehelper.h"
#include "frame/usercmd.h"
#include "game/movement.h"
#include "game/player/qm_player.h"
#include "host/fakeengine.h"
#include "host/gamemoveworld.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Quiet(SpewType, int, const char*) {}

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Bytes in order; past the end every read is 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int16_t Short() {
        const uint16_t lo = Byte();
        return static_cast<int16_t>(lo | static_cast<uint16_t>(Byte()) << 8);
    }
    float Float() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(Byte()) << (8 * i);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    size_t Left() const { return m_at < m_size ? m_size - m_at : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class FuzzPlayer final : public c_qm_player {
public:
    void EmitFootstep(const Vector&, const PhysSurfaceMoveRecord*, float, bool) override {}
};

struct World {
    World() {
        SpewOutput_Set(Quiet);
        g_pGlobals = &engine.globals;
        g_pEngineTrace = &engine.trace;
        engine.globals.frametime = 1.0f / 64.0f;
        engine.globals.interval_per_tick = 1.0f / 64.0f;
        engine.globals.maxClients = 1;
        engine.trace.AttachEntityList(&ClientEntityList());
        world = std::make_unique<host::GameMoveWorld>(engine);
        g_pMoveHelper = &world->Helper();
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(worldEntity), 0);
        worldEntity->index = 0;
    }
    host::FakeEngine engine;
    C_MultiplayRules rules;
    std::unique_ptr<host::GameMoveWorld> world;
    // Heap-made: the entity list releases it at exit.
    C_BaseEntity* worldEntity = new C_BaseEntity;
    qm::movement movement;
};

World& TheWorld() {
    static World* s_World = new World;  // lives for the run: the fuzzer never exits normally
    return *s_World;
}

const Vector kStarts[] = {host::GameMoveWorld::kOpen,
                          host::GameMoveWorld::kWallFoot + Vector(-30, 0, 0),
                          host::GameMoveWorld::kUnderCeiling + Vector(0, 0, 120),
                          host::GameMoveWorld::kOverhang,
                          host::GameMoveWorld::kWater,
                          host::GameMoveWorld::kSlime,
                          host::GameMoveWorld::kBouncy,
                          Vector(host::GameMoveWorld::kWallX - 60,
                                 host::GameMoveWorld::WallLane(host::GameMoveWorld::Wall::kFlag4), 0)};
const uint8_t kMoveTypes[] = {0, 1, 2, 4, 5, 8, 9, 10, 3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    w.engine.globals.curtime = 10.0f;
    Reader in(data, size);

    auto player = std::make_unique<FuzzPlayer>();
    player->index = 1;
    ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(player.get()), 1);
    CUserCmd command;
    player->SetCurrentCommand(&command);
    player->m_current_class = static_cast<int8_t>(in.Byte());
    player->m_status = in.Byte() % 12;
    player->m_status2 = in.Byte();
    player->m_stamina = static_cast<float>(in.Byte() % 32);
    player->m_fly = in.Byte() & 1;
    const uint8_t load = in.Byte();
    player->m_carry = load & 3;
    player->m_barricade_mass = (load >> 2) & 3;
    player->m_iTeamNum = (load >> 4) % 5;
    player->m_iHealth = (load & 0x80) ? 0 : 100;
    player->m_iObserverMode = (load >> 5) & 3 ? 0 : 5;
    player->update_caste_hull();
    player->m_vecViewOffset = player->hull().standing_view;
    player->m_Local.m_flStepSize = 18.0f;
    player->m_Local.m_bAllowAutoMovement = true;
    player->m_flGravity = 1.0f;
    const Vector normal(in.Float(), in.Float(), in.Float());
    player->m_wall_normal = normal;
    player->SetMovementKind(kMoveTypes[in.Byte() % sizeof kMoveTypes], 0);

    PlayerMoveState move;
    move.playerHandle = player->GetOwnHandle();
    move.origin = kStarts[in.Byte() % (sizeof kStarts / sizeof kStarts[0])];
    player->SetWorldPosition(move.origin);

    int32_t commands = 0;
    while (in.Left() >= 8 && commands < 200) {
        const uint8_t b = in.Byte();
        // Jump, crouch, the four move keys, speed and stick.
        int32_t buttons = 0;
        const int32_t bits[] = {0x2, 0x4, 0x8, 0x10, 0x200, 0x400, 0x20000, 0x2000000};
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) buttons |= bits[i];
        move.buttons = buttons;
        move.forwardMove = static_cast<float>(in.Short() % 1200);
        move.sideMove = static_cast<float>(in.Short() % 1200);
        move.viewAngles = QAngle(static_cast<float>(static_cast<int8_t>(in.Byte())) * 0.7f,
                                 static_cast<float>(in.Short() % 360), 0.0f);
        ++command.number;
        w.movement.MovePlayer(player.get(), &move);
        player->SetWorldPosition(move.origin);
        w.engine.globals.curtime += 1.0f / 64.0f;
        ++commands;

        Check(Finite(player->m_wall_normal));
        Check(Finite(move.origin) && Finite(move.velocity));
        const uint8_t type = player->m_MoveType;
        Check(type <= 10);
    }
    player->SetCurrentCommand(nullptr);
    ClientEntityList().RemoveEntityByHandle(player->GetOwnHandle());
    // Footsteps in water queue ripples that only a drawn frame would age
    // away: kept, each input would end holding more than it found and the
    // fuzzer would scan the heap for a leak after it.
    ClientSideEffects().RemoveAllEffects();
    Check(ClientSideEffects().Count() == 0);
    // The kept engine logs every ray the movement traces, some hundred an
    // input: forgotten, and checked to be, or a run grows out of memory.
    fuzzworld::Forget(w.engine);
    return 0;
}
