// Property lists built from the fuzzer's bytes go through the host's decoder
// into a networked test class, a team, a ladder, an animated entity, a beam,
// a sprite, a bone follower, a lighting landmark, or the game's rules proxy,
// teams, avatars, players and weapon base, or the view's map entities, or the
// game's props, buildings, queens, player resource, corpses and breakables,
// or its spots, capture points and pheromones, or its secretions, spore
// sources, sprays and explosions:
// names mostly from their receive tables, values,
// element counts, vector lengths and string sizes anything the bytes say. The
// game's player then thinks and computes its views, and, as the local
// player, has one scene drawn from its fog, sky box and view-model fields.
//
// Fuzz builds make no host library, so the two host-side files the decoding
// needs are compiled in here.
#include "host/fakeengine.h"
#include "host/netlayer.cpp"
#include "tests/host/netentity.cpp"

#include <cstring>
#include <functional>
#include <iterator>

#include "entities/c_funcladder.h"
#include "frame/c_team.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "frame/rendertargets.h"
#include "entities/collisionproperty.h"
#include "host/engineeffects.h"
#include "host/fakematerialsystem.h"
#include "host/traceworld.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

// ---------------------------------------------------------------------------
// Kept worlds: the engine fakes each kind of input keeps for the whole run.
// Their records (looked-up names, variables made for missing names, traced
// rays, decals and lights) would otherwise grow with every input, and an
// input that ends holding more memory than it found makes the fuzzer scan
// the heap for leaks. Each is forgotten after every input, once the input's
// entities are gone, and checked.

// Each kept fake's forget, in the order the fakes were first kept.
std::vector<std::function<void()>>& Kept() {
    static std::vector<std::function<void()>> s_Kept;
    return s_Kept;
}

void Keep(host::FakeEngine& engine) {
    Kept().push_back([&engine] { fuzzworld::Forget(engine); });
}
template <class Fake>
void Keep(Fake& fake) {
    Kept().push_back([&fake] { fuzzworld::Forget(fake); });
}

// For a function's statics: `static const bool s_Kept = KeepWorlds(a, b);`.
template <class... World>
bool KeepWorlds(World&... worlds) {
    (Keep(worlds), ...);
    return true;
}

void ForgetKeptWorlds() {
    for (const std::function<void()>& forget : Kept()) forget();
    // Entities moved by an input wait in the partition's dirty list for a
    // query that never comes; they are gone now, so the list ends as a
    // level's does.
    DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
    if (DirtySpatialPartitionEntityList().Count() != 0) __builtin_trap();
}

}  // namespace

namespace {
// Animated entities (at the end of the file); bit 3 of the kind picks the
// class with animation layers.
int FuzzAnimating(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool layered);
// Beams (after the animated entities); bit 4 of the kind.
int FuzzBeam(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
// Driveable vehicles and jeeps (at the end); bit 5 of the kind.
int FuzzVehicle(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool jeep);
// Sprites, bone followers and lighting landmarks (at the end): bits 7 and 6
// of the kind (without the vehicle's, beam's and animated entity's bits);
// bit 0 picks a follower or landmark, bit 1 then the landmark.
int FuzzSprite(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
int FuzzFollower(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool landmark);
// The game's rules proxy, teams and avatars (at the end); bit 7 of the kind
// without bit 6, with its two low bits 3 for the game's player (bit 3 then
// puts the game's rules in place).
int FuzzGame(host::ClientNetworkLayer& net, qmtest::BufferSource& src, int which);
int FuzzQmPlayer(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool gameRules);
// The game's weapon base (at the end); bit 7 of the kind with bit 3 and two
// low bits other than 3.
int FuzzGameWeapon(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
// Effect records and engine-made temp entities (at the end): bits 6 and 3
// of the kind alone among the bits above 1; bit 0 picks the temp entities.
int FuzzEffectData(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
int FuzzTempEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
// The view's map entities (at the end): bit 6 alone among the bits above 1.
int FuzzViewEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
// Light glows, suns, dynamic lights and spotlight ends (at the end): the
// view entities' kinds whose class byte is 240 or above.
int FuzzLights(host::ClientNetworkLayer& net, qmtest::BufferSource& src, int which);
int FuzzRopes(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool tesla);
// Particle entities (at the end): the effect records' bits with both low
// bits set; by the top bit of the next byte, the ember volumes, quadratic
// beams, dust clouds and dust puffs instead.
int FuzzParticleEntity(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
// The game's props, buildings, queens, player resource, corpses and
// breakables (at the end): bit 3 alone among the bits above 1.
int FuzzMapEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
// The game's spots, capture points and pheromones (at the end): the view
// entities' bits with both low bits set.
int FuzzMapPlaces(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
// Gauss bursts (at the end): the effect records' bits with bit 1 alone of
// the low two.
int FuzzGaussExplosion(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
// Kind 74 (at the end): by the next byte, gauss bursts, water bullets or
// test tracelines, or (its top sixteen values) the weather, or (the sixteen
// below) the game's particle effects.
int FuzzGaussBulletOrTraceline(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
// The game's secretions, spore sources, sprays and explosions (at the end).
int FuzzGameParticles(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t which);
// The map wind or a weather volume (at the end).
int FuzzWeather(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool wind);
// Movie explosions, creeping fires and smoke grenades (at the end): particle
// entities whose next byte has bits 6 and 5 set and bit 7 clear.
int FuzzFireAndSmokeEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t sub);
}  // namespace

namespace {
int RunInput(host::ClientNetworkLayer& net, const uint8_t* data, size_t size);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    const int result = RunInput(net, data, size);
    ForgetKeptWorlds();
    return result;
}

namespace {

int RunInput(host::ClientNetworkLayer& net, const uint8_t* data, size_t size) {
    static const NetReceiveTable* s_TeamTable = net.FindClass("CTeam")->m_pRecvTable;

    qmtest::BufferSource src(data, size);
    const uint8_t kind = src.Byte();
    if (kind & 32) return FuzzVehicle(net, src, (kind & 64) != 0);
    if (kind & 16) return FuzzBeam(net, src);
    if (kind & 4) return FuzzAnimating(net, src, (kind & 8) != 0);
    if ((kind & 192) == 192)
        return (kind & 1) ? FuzzFollower(net, src, (kind & 2) != 0) : FuzzSprite(net, src);
    if (kind & 128) {
        if ((kind & 3) == 3) return FuzzQmPlayer(net, src, (kind & 8) != 0);
        return (kind & 8) ? FuzzGameWeapon(net, src) : FuzzGame(net, src, kind & 3);
    }
    if ((kind & 0xFC) == 72 && (kind & 3) == 3) return FuzzParticleEntity(net, src);
    if (kind == 74) return FuzzGaussBulletOrTraceline(net, src);
    if ((kind & 0xFC) == 72) return (kind & 1) ? FuzzTempEntities(net, src) : FuzzEffectData(net, src);
    if (kind == 67) return FuzzMapPlaces(net, src);
    if ((kind & 0xFC) == 64) return FuzzViewEntities(net, src);
    if ((kind & 0xFC) == 8) return FuzzMapEntities(net, src);
    const bool team = kind & 1;
    // Bit 1 picks the ladder classes: a ladder (bit 0 clear) or a dismount point.
    const bool ladderClass = kind & 2;
    const int32_t index = src.Byte() % 8;
    const int32_t serial = static_cast<int32_t>(src.U32() % 1024);
    const NetReceiveTable* table = team ? s_TeamTable : qmtest::NetTestEntityTable();
    const char* className = team ? "CTeam" : "CNetTest";
    if (ladderClass) {
        static const NetReceiveTable* s_LadderTable = net.FindClass("CFuncLadder")->m_pRecvTable;
        static const NetReceiveTable* s_DismountTable = net.FindClass("CInfoLadderDismount")->m_pRecvTable;
        table = team ? s_DismountTable : s_LadderTable;
        className = team ? "CInfoLadderDismount" : "CFuncLadder";
    }
    if (!net.CreateEntity(className, index, serial, qmtest::RandomProps(src, table, 0))) __builtin_trap();
    for (int u = 0; u < 8 && !src.Exhausted(); ++u)
        net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));

    if (ladderClass) {
        auto* e = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
        if (!e || std::strcmp(e->GetClassTypeName(), team ? "C_InfoLadderDismount" : "C_FuncLadder") != 0)
            __builtin_trap();
        if (!team) {
            auto* ladder = static_cast<C_FuncLadder*>(e);
            unsigned char fake = 0xFF;
            std::memcpy(&fake, &ladder->m_bFakeLadder, 1);
            if (fake > 1 || ladder->m_Dismounts.Count() != 0) __builtin_trap();
        }
    } else if (team) {
        auto* t = static_cast<C_Team*>(ClientEntityList().GetClientNetworkable(index));
        if (!t || t->GetPlayerCount() > C_Team::kMaxPlayers ||
            t->m_szTeamname[C_Team::kTeamNameBuffer - 1] != '\0')
            __builtin_trap();
    } else {
        auto* e = static_cast<qmtest::C_NetTestEntity*>(ClientEntityList().GetClientNetworkable(index));
        if (!e || e->m_Fields.m_iGuard != 0x5A5A5A5A || e->m_Fields.m_Values.Count() > 16 ||
            e->m_Fields.m_PairList.Count() > 4 ||
            e->m_Fields.m_szName[sizeof e->m_Fields.m_szName - 1] != '\0')
            __builtin_trap();
    }

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Animated entities: "CBaseAnimating" over a ten-bone model from the host's
// model store takes random property values, then builds its bones with and
// without an output array of a random capacity. "CBaseAnimatingOverlay" over
// the layered model with events also takes random layer vectors (counts and
// fields), and then blends them in its bone build, runs the layer event pass
// and widens its render bounds. A plain one may then be eaten away by a
// "CEntityDissolve" of random timings and kind, thinking and drawing for a
// few frames: its colour bytes and particle counts must come out of any
// timings without a float conversion out of range.

#include <cmath>

#include "animation/c_baseanimating.h"
#include "effects/c_entitydissolve.h"
#include "effects/particlemgr.h"
#include "frame/clientthinklist.h"
#include "host/fakematerialsystem.h"
#include "lattice/libconnect.h"
#include "animation/c_baseanimatingoverlay.h"
#include "animation/studio_pose.h"
#include "engine/datacache.h"
#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/modeltable.h"
#include "tests/host/studiobuilder.h"

namespace {

struct AnimatingWorld {
    AnimatingWorld() {
        cache.AttachSerial(models.Studio().SerialAddress());
        studiotest::BuiltModel built = studiotest::BonesTenModel().Build();
        model = models.Studio().Register("bones10.mdl", std::move(built.bytes), std::move(built.blocks));
        models.Edit(model)->keyValueText = studiotest::CablesKeyValues();
        studiotest::BuiltModel layers = studiotest::LayeredEventsModel().Build();
        layeredModel =
            models.Studio().Register("layers.mdl", std::move(layers.bytes), std::move(layers.blocks));
    }
    host::ModelTable models;
    host::FakeMDLCache cache;
    EngineGlobals globals{};
    int32_t model = 0;
    int32_t layeredModel = 0;
};

// What the layers must look like whatever the server sent.
void CheckLayers(C_BaseAnimatingOverlay& e, host::FakeMDLCache& cache, uint32_t mask) {
    CStudioHeader* hdr = e.GetStudioHeader();
    if (hdr && hdr->IsValid() && hdr->BoneCount() <= MAXSTUDIOBONES) {
        static Vector pos[MAXSTUDIOBONES];
        static Quaternion q[MAXSTUDIOBONES];
        Studio_DefaultPose(hdr, pos, q);
        const float poses[C_BaseAnimating::kPoseParameters] = {};
        e.BlendLayers(hdr, pos, q, poses, 1.0f, static_cast<int32_t>(mask));
        // Every order outside the table was switched off.
        for (int32_t i = 0; i < e.GetLayerCount(); ++i) {
            const int32_t order = e.GetLayer(i)->m_nOrder;
            if (order < 0 || order > C_AnimationLayer::kOrderOff) __builtin_trap();
        }
    }
    e.RunAnimationEvents(hdr);
    if (cache.Depth() != 0 || cache.Unbalanced() != 0) __builtin_trap();
    Vector mins, maxs;
    e.GetRenderBounds(mins, maxs);
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(mins[axis]) || !std::isfinite(maxs[axis]) || mins[axis] > maxs[axis])
            __builtin_trap();
    if (e.GetLayerCount() > C_BaseAnimatingOverlay::kMaxOverlays ||
        e.m_iv_AnimOverlay.Count() != e.GetLayerCount())
        __builtin_trap();
}

AnimatingWorld& TheAnimatingWorld() {
    static AnimatingWorld s_World;
    return s_World;
}

// Points the module at the shared world's models, cache and clock, one
// second in, with bone access open.
void BindAnimatingWorld(AnimatingWorld& world) {
    g_pModelInfo = &world.models;
    g_pMDLCache = &world.cache;
    g_pGlobals = &world.globals;
    world.globals.curtime = 1.0f;
    world.globals.frametime = 0.015f;
    C_BaseAnimating::SetBoneAccess(true, true);
}

void FuzzDissolve(host::ClientNetworkLayer& net, qmtest::BufferSource& src, C_BaseAnimating* parent,
                  AnimatingWorld& world) {
    static const NetReceiveTable* s_Table = net.FindClass("CEntityDissolve")->m_pRecvTable;
    static host::FakeMaterialSystem s_Materials;
    static const bool s_Kept = KeepWorlds(s_Materials);
    (void)s_Kept;
    static const bool s_Made =
        (s_Materials.AddMaterial("effects/spark"), s_Materials.AddMaterial("effects/combinemuzzle2"), true);
    (void)s_Made;
    materials = g_pMaterialSystem = &s_Materials;
    ParticleMgr()->Init(kMaxTotalParticles, &s_Materials);

    const int32_t index = (parent->GetEntityIndex() + 1) % 8;
    auto* d = dynamic_cast<C_EntityDissolve*>(
        net.CreateEntity("CEntityDissolve", index, 1, qmtest::RandomProps(src, s_Table, 0)));
    if (!d) __builtin_trap();
    DataChangedQueue_Deliver();
    d->SetNetworkMoveParent(parent);
    for (int frame = 0; frame < 4 && !src.Exhausted(); ++frame) {
        world.globals.curtime += static_cast<float>(src.Byte()) * 0.05f;
        ClientThinkList()->PerformThinks();
        // A networked dissolve waits for the server to remove it.
        if (ClientEntityList().GetClientNetworkable(index) != d) __builtin_trap();
        const int32_t drew = d->DrawModel(1);
        if (drew != 0 && drew != 1) __builtin_trap();
    }
    net.ReleaseEntity(index);
    DataChangedQueue_Deliver();
    ParticleMgr()->Term();
    materials = g_pMaterialSystem = nullptr;
}

int FuzzAnimating(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool layered) {
    AnimatingWorld& world = TheAnimatingWorld();
    static const NetReceiveTable* s_PlainTable = net.FindClass("CBaseAnimating")->m_pRecvTable;
    static const NetReceiveTable* s_LayeredTable = net.FindClass("CBaseAnimatingOverlay")->m_pRecvTable;
    const NetReceiveTable* s_Table = layered ? s_LayeredTable : s_PlainTable;
    const char* className = layered ? "CBaseAnimatingOverlay" : "CBaseAnimating";
    const int32_t modelIndex = layered ? world.layeredModel : world.model;
    BindAnimatingWorld(world);

    const int32_t index = src.Byte() % 8;
    host::ServerPropList props = qmtest::RandomProps(src, s_Table, 0);
    // Mostly the real model, so that the values meet a header.
    if (src.Byte() & 1)
        props.push_back(
            host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_nModelIndex", modelIndex)}));
    auto* e = static_cast<C_BaseAnimating*>(net.CreateEntity(className, index, 1, props));
    if (!e) __builtin_trap();
    for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, s_Table, 0));
        DataChangedQueue_Deliver();

        C_BaseAnimating::BumpBoneSetupCounter();
        const int32_t mask = static_cast<int32_t>(src.U32());
        e->SetupBones(nullptr, -1, mask, world.globals.curtime);
        constexpr int32_t kSlots = MAXSTUDIOBONES + 1;
        static Matrix3x4 out[kSlots];
        std::memset(out, 0xA5, sizeof out);
        const int32_t capacity = src.Byte() % kSlots;
        e->SetupBones(out, capacity, mask, world.globals.curtime);
        // Nothing is written past the capacity.
        const unsigned char* tail = reinterpret_cast<const unsigned char*>(out + capacity);
        for (size_t b = 0; b < sizeof(Matrix3x4) * static_cast<size_t>(kSlots - capacity); ++b)
            if (tail[b] != 0xA5) __builtin_trap();
        Vector origin;
        QAngle angles;
        e->GetAttachmentTransform(static_cast<int32_t>(src.U32()), origin, angles);
        e->GetBoneTransform(static_cast<int32_t>(src.U32()), origin, angles);
        if (e->HitboxSetInUse().IsValid() && e->m_nHitboxSet != 0) __builtin_trap();
        if (layered) CheckLayers(*static_cast<C_BaseAnimatingOverlay*>(e), world.cache, src.U32());
    }
    if (!layered && !src.Exhausted() && (src.Byte() & 1)) FuzzDissolve(net, src, e, world);

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    C_BaseAnimating::SetBoneAccess(false, false);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Beams: "CBeam" takes random updates, most of them also carrying a type, an
// end count anywhere in the 32-bit range, attachment slots and a parent that
// point at real entities (the beam itself, an animated partner with
// attachments, nothing, or any handle at all) and a sprite model. After each
// update its ends, collision box and render bounds must stay finite (its
// coordinates on the wire are), the end count inside 1..10 whatever the
// server sent, and attaching must keep to the ten slots. It is then drawn
// through the beam shapes into the host's material system.

#include "entities/c_beam.h"
#include "host/fakematerialsystem.h"
#include "lattice/libconnect.h"
#include "render/beams.h"
#include "render/spritematerialbinding.h"

namespace {

constexpr int32_t kBeamSerial = 1;
constexpr int32_t kPartnerIndex = 8;

// A sprite with a material for the beam and its halo to draw with.
struct BeamDrawWorld {
    explicit BeamDrawWorld(AnimatingWorld& world) {
        host::FakeMaterial* material = materialSystem.AddMaterial("sprites/laserbeam");
        material->AddVar("$frame");
        material->AddVar("$spriteRenderMode");
        material->AddVar("$hdrcolorscale");
        sprite.m_material = material;
        sprite.m_frameCount = 4;
        spriteModel = world.models.AddSprite("sprites/laserbeam.spr", Vector(-4, -4, -4), Vector(4, 4, 4));
        world.models.Edit(spriteModel)->spriteData = &sprite;
    }
    host::FakeMaterialSystem materialSystem;
    CSpriteMaterialBinding sprite;
    int32_t spriteModel = 0;
};

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

int32_t BeamHandle(qmtest::BufferSource& src, int32_t beamIndex) {
    switch (src.Byte() % 4) {
        case 0:
            return static_cast<int32_t>(host::kNoNetworkHandle);
        case 1:
            return static_cast<int32_t>(host::NetworkHandle(beamIndex, kBeamSerial));
        case 2:
            return static_cast<int32_t>(host::NetworkHandle(kPartnerIndex, kBeamSerial));
        default:
            return static_cast<int32_t>(src.U32());
    }
}

// What the server describes a beam with, aimed at the entities that exist.
host::ServerPropList BeamProps(qmtest::BufferSource& src, int32_t beamIndex, const BeamDrawWorld& draw,
                               const AnimatingWorld& world) {
    using host::ServerProp;
    host::ServerPropList props;
    props.push_back(ServerProp::Int("m_nBeamType", src.Byte() % 8));
    const uint8_t ends = src.Byte();
    props.push_back(ServerProp::Int("m_nNumBeamEnts", ends & 0x80 ? static_cast<int32_t>(src.U32())
                                                                  : static_cast<int32_t>(ends % 14) - 1));
    std::vector<ServerProp> handles;
    std::vector<ServerProp> attachments;
    const int32_t count = src.Byte() % 12;  // one past the ten slots at most
    for (int32_t i = 0; i < count; ++i) {
        handles.push_back(ServerProp::Int("m_hAttachEntity[0]", BeamHandle(src, beamIndex)));
        const uint8_t a = src.Byte();
        attachments.push_back(
            ServerProp::Int("m_nAttachIndex[0]", a & 0x80 ? static_cast<int32_t>(src.U32()) : a % 4));
    }
    props.push_back(ServerProp::Array("m_hAttachEntity", handles));
    props.push_back(ServerProp::Array("m_nAttachIndex", attachments));
    if (src.Byte() & 1) props.push_back(ServerProp::Int("moveparent", BeamHandle(src, beamIndex)));
    const int32_t models[4] = {draw.spriteModel, world.model, 0, static_cast<int32_t>(src.U32())};
    props.push_back(ServerProp::Int("m_nModelIndex", models[src.Byte() % 4]));
    props.push_back(ServerProp::Int("m_nHaloIndex", models[src.Byte() % 4]));
    return props;
}

void CheckBeam(C_Beam& beam, C_BaseEntity* partner, qmtest::BufferSource& src) {
    if (beam.NumBeamEnts() < 1 || beam.NumBeamEnts() > kMaxBeamEnts) __builtin_trap();
    const Vector start = beam.StartPoint();
    const Vector end = beam.EndPoint();
    if (!Finite(start) || !Finite(end)) __builtin_trap();
    const Vector center = beam.GetWorldCenter();
    if (!Finite(center)) __builtin_trap();

    beam.RelinkBeam();
    const Vector& boxMins = beam.CollisionProp()->GetBoxMins();
    const Vector& boxMaxs = beam.CollisionProp()->GetBoxMaxs();
    if (!Finite(boxMins) || !Finite(boxMaxs)) __builtin_trap();

    Vector mins, maxs;
    beam.ComputeRenderBounds(mins, maxs);
    if (!Finite(mins) || !Finite(maxs)) __builtin_trap();
    for (int axis = 0; axis < 3; ++axis)
        if (mins[axis] > maxs[axis]) __builtin_trap();

    // Attaching: the end goes to slot n unless the chain is full, and is
    // remembered either way.
    const uint8_t attach = src.Byte();
    C_BaseEntity* const choices[3] = {nullptr, partner, &beam};
    if (attach & 1) beam.AttachStartEntity(choices[(attach >> 1) % 2]);
    if (attach & 8) {
        C_BaseEntity* e = choices[(attach >> 4) % 3];
        const EHandle handle = e ? e->GetOwnHandle() : EHandle();
        const int32_t n = beam.NumBeamEnts();
        beam.AttachEndEntity(e);
        if (beam.m_hEndEntity != handle || (n < kMaxBeamEnts && beam.m_hAttachEntity[n] != handle))
            __builtin_trap();
    }
    if (beam.NumBeamEnts() < 1 || beam.NumBeamEnts() > kMaxBeamEnts) __builtin_trap();

    beam.DrawModel(0);
}

int FuzzBeam(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    AnimatingWorld& world = TheAnimatingWorld();
    static BeamDrawWorld s_Draw(world);
    static const bool s_Kept = KeepWorlds(s_Draw.materialSystem);
    (void)s_Kept;
    static const NetReceiveTable* s_BeamTable = net.FindClass("CBeam")->m_pRecvTable;
    BindAnimatingWorld(world);
    materials = &s_Draw.materialSystem;

    // The partner: an animated entity with attachments, standing still.
    C_BaseEntity* partner = static_cast<C_BaseEntity*>(net.CreateEntity(
        "CBaseAnimating", kPartnerIndex, kBeamSerial,
        {host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_nModelIndex", world.model)})}));
    if (!partner) __builtin_trap();

    const int32_t index = src.Byte() % 8;
    host::ServerPropList props = qmtest::RandomProps(src, s_BeamTable, 0);
    if (src.Byte() & 1) {
        host::ServerPropList aimed = BeamProps(src, index, s_Draw, world);
        props.insert(props.end(), aimed.begin(), aimed.end());
    }
    auto* beam = dynamic_cast<C_Beam*>(
        static_cast<C_BaseEntity*>(net.CreateEntity("CBeam", index, kBeamSerial, props)));
    if (!beam) __builtin_trap();
    DataChangedQueue_Deliver();
    CheckBeam(*beam, partner, src);
    for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
        props = qmtest::RandomProps(src, s_BeamTable, 0);
        if (src.Byte() & 1) {
            host::ServerPropList aimed = BeamProps(src, index, s_Draw, world);
            props.insert(props.end(), aimed.begin(), aimed.end());
        }
        net.UpdateEntity(index, props);
        DataChangedQueue_Deliver();
        CheckBeam(*beam, partner, src);
        s_Draw.materialSystem.Mesh().ClearDraws();
    }

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    s_Draw.materialSystem.Mesh().ClearDraws();
    materials = nullptr;
    C_BaseAnimating::SetBoneAccess(false, false);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Driveable vehicles: "CPropVehicleDriveable" (or "CPropJeep") takes random
// updates of every property, on the animated test model half of the time,
// then computes its driver's view, clamps a random command, draws its HUD
// and steps a frame. Whatever the server sent, the warning icons' blink
// counters stay within their cycle and nothing faults.

#include "entities/c_propjeep.h"
#include "frame/usercmd.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"

namespace {

// A texture icon of that size; without a surface it positions and draws
// nothing, which is all the vehicle's arithmetic needs.
bool AddVehicleIcon(const char* name, int32_t wide, int32_t tall) {
    CHudIconTexture icon;
    icon.SetName(name);
    icon.renderWithFont = false;
    icon.right = wide;
    icon.bottom = tall;
    return g_HudManager.AddSearchableIcon(&icon) != nullptr;
}

int FuzzVehicle(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool jeep) {
    AnimatingWorld& world = TheAnimatingWorld();
    const char* className = jeep ? "CPropJeep" : "CPropVehicleDriveable";
    static const NetReceiveTable* s_VehicleTable = net.FindClass("CPropVehicleDriveable")->m_pRecvTable;
    static const NetReceiveTable* s_JeepTable = net.FindClass("CPropJeep")->m_pRecvTable;
    static const bool s_Icons = AddVehicleIcon("gunhair", 32, 16) && AddVehicleIcon("dmg_bio", 20, 40);
    (void)s_Icons;
    const NetReceiveTable* table = jeep ? s_JeepTable : s_VehicleTable;
    BindAnimatingWorld(world);

    const int32_t index = src.Byte() % 8;
    host::ServerPropList props = qmtest::RandomProps(src, table, 0);
    if (src.Byte() & 1)
        props.push_back(host::ServerProp::Table(
            "baseclass", {host::ServerProp::Int("m_nModelIndex", world.model)}));
    auto* e = static_cast<C_PropVehicleDriveable*>(net.CreateEntity(className, index, 1, props));
    if (!e) __builtin_trap();
    for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
        DataChangedQueue_Deliver();
        world.globals.curtime += 0.015f;
        C_BaseAnimating::BumpBoneSetupCounter();

        Vector origin;
        QAngle angles;
        e->ComputeDriverView(0, &origin, &angles);
        CUserCmd command;
        auto anyFloat = [&src] {
            const uint32_t bits = src.U32();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        };
        command.view_angles.x = anyFloat();
        command.view_angles.y = anyFloat();
        command.view_angles.z = anyFloat();
        command.mouse_dx = static_cast<int16_t>(src.U32());
        e->ClampDriverCommand(nullptr, &command);
        e->DrawVehicleHud();
        e->StepFrame();
        for (const C_PropVehicleDriveable::BlinkState* blink : {&e->m_WeaponsBlink, &e->m_VehicleBlink})
            if (blink->counter < 0 || blink->counter >= 20) __builtin_trap();
    }
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    C_BaseAnimating::SetBoneAccess(false, false);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sprites: "CSprite" takes random updates, most of them also aimed: a sprite
// model (or another model, or any index), an attachment on itself, an
// animated partner or any handle, any render mode and effect, and scales,
// frames and frame rates anywhere in the float range, NaN included. After
// each update one frame is drawn with the sprite in front of the eye: its
// client think, bounds and quad. The bounds and the ramps must not fault
// whatever the server sent, and a sprite draws at most one quad.

#include <limits>

#include "effects/pixelvis.h"
#include "host/leafworld.h"
#include "host/traceworld.h"
#include "render/c_sprite.h"
#include "render/viewvectors.h"

namespace {

float AnyFloat(qmtest::BufferSource& src) {
    const float special[6] = {0.0f, -1.0f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()};
    const uint8_t pick = src.Byte();
    if (pick < 6) return special[pick];
    const uint32_t bits = src.U32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

host::ServerPropList SpriteProps(qmtest::BufferSource& src, int32_t index, const BeamDrawWorld& draw,
                                 const AnimatingWorld& world) {
    using host::ServerProp;
    host::ServerPropList props;
    const int32_t models[4] = {draw.spriteModel, world.model, 0, static_cast<int32_t>(src.U32())};
    const int32_t modes[5] = {0, 3, 5, 9, static_cast<int32_t>(src.Byte())};
    std::vector<ServerProp> base;
    base.push_back(ServerProp::Int("m_nModelIndex", models[src.Byte() % 4]));
    base.push_back(ServerProp::Int("m_nRenderMode", modes[src.Byte() % 5]));
    base.push_back(ServerProp::Int("m_nRenderFX", src.Byte() & 1 ? 14 : src.Byte()));
    props.push_back(ServerProp::Table("baseclass", base));
    props.push_back(ServerProp::Int("m_hAttachedToEntity", BeamHandle(src, index)));
    props.push_back(ServerProp::Int("m_nAttachment", static_cast<int32_t>(src.U32())));
    props.push_back(ServerProp::Float("m_flSpriteScale", AnyFloat(src)));
    props.push_back(ServerProp::Float("m_flScaleTime", AnyFloat(src)));
    props.push_back(ServerProp::Float("m_flFrame", AnyFloat(src)));
    props.push_back(ServerProp::Float("m_flSpriteFramerate", AnyFloat(src)));
    props.push_back(ServerProp::Float("m_flBrightnessTime", AnyFloat(src)));
    props.push_back(ServerProp::Int("m_nBrightness", static_cast<int32_t>(src.U32())));
    props.push_back(ServerProp::Int("m_bWorldSpaceScale", src.Byte()));
    return props;
}

void DrawSpriteFrame(C_Sprite& sprite, BeamDrawWorld& draw, qmtest::BufferSource& src) {
    sprite.RunClientThink();
    Vector mins, maxs;
    sprite.GetDrawBounds(mins, maxs);
    sprite.GetWorldBounds(&mins, &maxs);
    (void)sprite.GetRenderPosition();
    if (src.Byte() & 1) sprite.AnimateThink();
    const int32_t before = draw.materialSystem.Mesh().DrawCount();
    const int32_t drawn = sprite.DrawModel(0);
    const int32_t quads = draw.materialSystem.Mesh().DrawCount() - before;
    if (drawn < 0 || drawn > 1 || quads != drawn) __builtin_trap();
    draw.materialSystem.Mesh().ClearDraws();
}

int FuzzSprite(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    AnimatingWorld& world = TheAnimatingWorld();
    static BeamDrawWorld s_Draw(world);
    static host::TraceWorld s_Trace;
    static host::FakeRenderView s_RenderView;
    static const bool s_Kept = KeepWorlds(s_Draw.materialSystem, s_Trace, s_RenderView);
    (void)s_Kept;
    static const NetReceiveTable* s_SpriteTable = net.FindClass("CSprite")->m_pRecvTable;
    g_pModelInfo = &world.models;
    g_pMDLCache = &world.cache;
    g_pGlobals = &world.globals;
    g_pEngineTrace = &s_Trace;
    g_pRenderView = &s_RenderView;
    materials = &s_Draw.materialSystem;
    world.globals.curtime = 1.0f;
    world.globals.frametime = 0.015f;
    C_BaseAnimating::SetBoneAccess(true, true);
    // Glows are seen by line of sight: no level has made query sets.
    r_dopixelvisibility.SetIntValue(0);
    PixelVisibilitySystem().LevelInitBeforeEntities();
    // The eye 100 units in front of the sprite's origin, looking at it.
    View_SetupCurrentView(Vector(-100.0f, 0.0f, 0.0f), QAngle(), 0);

    C_BaseEntity* partner = static_cast<C_BaseEntity*>(net.CreateEntity(
        "CBaseAnimating", kPartnerIndex, kBeamSerial,
        {host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_nModelIndex", world.model)})}));
    if (!partner) __builtin_trap();

    const int32_t index = src.Byte() % 8;
    host::ServerPropList props = qmtest::RandomProps(src, s_SpriteTable, 0);
    if (src.Byte() & 1) {
        host::ServerPropList aimed = SpriteProps(src, index, s_Draw, world);
        props.insert(props.end(), aimed.begin(), aimed.end());
    }
    auto* sprite = dynamic_cast<C_Sprite*>(
        static_cast<C_BaseEntity*>(net.CreateEntity("CSprite", index, kBeamSerial, props)));
    if (!sprite) __builtin_trap();
    DataChangedQueue_Deliver();
    if (sprite->LeafHandleRef() == INVALID_CLIENT_RENDER_HANDLE) sprite->InsertIntoLeafSystem();
    DrawSpriteFrame(*sprite, s_Draw, src);
    for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
        props = qmtest::RandomProps(src, s_SpriteTable, 0);
        if (src.Byte() & 1) {
            host::ServerPropList aimed = SpriteProps(src, index, s_Draw, world);
            props.insert(props.end(), aimed.begin(), aimed.end());
        }
        net.UpdateEntity(index, props);
        DataChangedQueue_Deliver();
        world.globals.curtime += 0.015f;
        DrawSpriteFrame(*sprite, s_Draw, src);
    }

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    PixelVisibilitySystem().LevelShutdownAfterEntities();
    View_ResetRecords();
    g_pEngineTrace = nullptr;
    g_pRenderView = nullptr;
    materials = nullptr;
    C_BaseAnimating::SetBoneAccess(false, false);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The game's classes: the rules proxy writing into a rules object, a team
// counting its upgrade buildings in a think, and an avatar. Server floats of
// any bits reach the round timers at clock readings of any bits.

#include <memory>

#include "frame/clientthinklist.h"
#include "game/player/c_qm_team.h"
#include "game/player/icon.h"
#include "game/world/c_game_rules.h"
#include "game/world/structure.h"

namespace {

float FloatBits(qmtest::BufferSource& src) {
    const uint32_t bits = src.U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int FuzzGame(host::ClientNetworkLayer& net, qmtest::BufferSource& src, int which) {
    static EngineGlobals s_Clock{};
    EngineGlobals* const previousClock = g_pGlobals;
    g_pGlobals = &s_Clock;
    s_Clock.curtime = FloatBits(src);

    static const char* const kClasses[] = {"game_rules_proxy", "qm_team", "icon", "qm_team"};
    const char* className = kClasses[which & 3];
    const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
    const int32_t index = src.Byte() % 8;
    const int32_t serial = static_cast<int32_t>(src.U32() % 1024);

    // The rules the proxy writes into; a byte may leave them out.
    std::unique_ptr<c_game_rules> rules((src.Byte() & 1) ? new c_game_rules : nullptr);
    // Upgrade buildings for every team list, some still growing.
    c_upgrade upgrades[4];
    for (c_upgrade& upgrade : upgrades) {
        upgrade.m_nRenderFX = src.Byte();
        g_team_upgrades[src.Byte() % kTeamUpgradeLists].Append(&upgrade);
    }

    if (!net.CreateEntity(className, index, serial, qmtest::RandomProps(src, table, 0))) __builtin_trap();
    for (int u = 0; u < 8 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
        s_Clock.curtime = FloatBits(src);
        ClientThinkList()->PerformThinks();
        if (rules) {
            const int32_t elapsed = rules->round_elapsed_seconds();
            const int32_t left = rules->pre_round_seconds_left();
            if (rules->m_round_start < 0.0f && elapsed != -1) __builtin_trap();
            if (rules->m_pre_round_start < 0.0f && left != -1) __builtin_trap();
            if (rules->is_game_over() != (rules->m_game_over > 0)) __builtin_trap();
            if (rules->has_round_start() != rules->is_round_started()) __builtin_trap();
            rules->should_collide(static_cast<int32_t>(src.U32()), static_cast<int32_t>(src.U32()));
        }
    }

    auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
    if (!entity) __builtin_trap();
    if ((which & 3) == 2) {
        const icon* avatar = static_cast<const icon*>(entity);
        if (avatar->m_tavri_id[icon::kTavriIdBuffer - 1] != '\0') __builtin_trap();
    } else if ((which & 1) == 1) {
        const c_qm_team* team = static_cast<const c_qm_team*>(entity);
        const int32_t level = team->get_upgrade_level();
        if (level < 0 || level > 4) __builtin_trap();
        if (team->GetPlayerCount() > C_Team::kMaxPlayers) __builtin_trap();
    }

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    for (auto& list : g_team_upgrades) list.RemoveAll();
    rules.reset();
    g_pGlobals = previousClock;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The game's player: "qm_player" takes random updates of both its tables
// (any class id, status, effect, carry and icon values), next to a second
// player it may watch. After each update it thinks, computes each observer
// view on and off the local player, adds its view twist and answers the
// render queries; whatever arrived, the twist never goes negative, the hull
// class follows the class id at the think, its avatar handle resolves to an
// avatar or to nothing, and nothing faults. With the game's rules in place
// the hull is theirs and an avatar sits at one of the slots a handle may
// name.

#include "game/player/qm_player.h"
#include "game/world/viewrender.h"
#include "lattice/libconnect.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

namespace {

// The scene passes of the view renderer, for one frame drawn from the local
// player's fog, 3-D sky box and view-model fields as they arrived.
class FuzzSceneView : public CViewRender {
public:
    using CViewRender::Draw3dSkybox;
    using CViewRender::DrawScene;
    using CViewRender::DrawViewModelPass;
};

void RenderSceneOnce(host::FakeEngine& engine) {
    static FuzzSceneView s_View;
    g_pRenderView = &engine.renderView;
    materials = &engine.materialSystem;
    g_pMaterialSystemHardwareConfig = &engine.hardwareConfig;
    g_pStaticPropMgr = &engine.staticProps;
    ViewSetup setup;
    setup.width = 640;
    setup.height = 480;
    setup.fov = 90.0f;
    setup.fovViewmodel = 54.0f;
    setup.zNear = 7.0f;
    setup.zFar = 4096.0f;
    int32_t clear = VIEW_CLEAR_DEPTH;
    bool skyVisible = false;
    const bool drew = s_View.Draw3dSkybox(setup, clear, skyVisible);
    s_View.DrawScene(drew, skyVisible, setup, clear, VIEW_MAIN, true, 0);
    s_View.DrawViewModelPass(setup, true);
    // Every pass gave back the views, matrices and clip it took.
    if (engine.renderView.ViewDepth() != 0 || engine.materialSystem.MatrixDepth() != 0 ||
        engine.materialSystem.State().heightClipMode != 0)
        __builtin_trap();
    engine.frameLog.clear();
    // The engine here is a static that goes before the module's own at exit:
    // the targets the passes fetched are handed back while it lives.
    RenderTargets_Release();
    g_pStaticPropMgr = nullptr;
    g_pMaterialSystemHardwareConfig = nullptr;
    materials = nullptr;
    g_pRenderView = nullptr;
}

// A few frames of the player's screen effects from whatever state arrived,
// time running on by the frame time: every pass gives back the matrices it
// took and the effect amounts stay in their ranges.
void DrawScreenEffectsFrames(host::FakeEngine& engine, c_qm_player* player) {
    static qm::view::render s_Render;
    static const bool s_Overlays = [&engine] {
        for (const char* name : {"overlay/qm_dilate", "overlay/qm_sobel", "overlay/qm_sepia", "overlay/qm_blur",
                                 "overlay/qm_sharpen", "overlay/qm_gaussian_blur", "overlay/qm_lens",
                                 "overlay/qm_color", "overlay/qm_circle"}) {
            host::FakeMaterial* overlay = engine.materialSystem.AddMaterial(name);
            for (const char* var : {"$USINGPIXELSHADER", "$filtersize", "$alpha", "$multiplycolor"})
                overlay->AddVar(var);
        }
        engine.materialSystem.AddMaterial("effect/frontbuffer")->AddVar("$basetexture");
        engine.materialSystem.AddMaterial("sprites/vision_a");
        return true;
    }();
    (void)s_Overlays;
    materials = g_pMaterialSystem = &engine.materialSystem;
    g_pRenderView = &engine.renderView;
    const float start = engine.globals.curtime;
    for (int32_t frame = 0; frame < 4; ++frame) {
        engine.globals.curtime = start + static_cast<float>(frame) * engine.globals.frametime;
        player->draw_screen_effects(&s_Render);
        if (engine.materialSystem.MatrixDepth() != 0) __builtin_trap();
        if (!(player->m_speed_blur >= 0.0f && player->m_speed_blur <= 1.0f) ||
            !(player->m_boost_sharpen >= 0.0f && player->m_boost_sharpen <= 2.0f))
            __builtin_trap();
    }
    engine.globals.curtime = start;
    engine.frameLog.clear();
    engine.materialSystem.Mesh().ClearDraws();
    // The engine is a static that goes before the renderer at exit.
    s_Render.m_trail_target.Release();
    s_Render.m_flash_target.Release();
    RenderTargets_Release();
    g_pRenderView = nullptr;
    materials = g_pMaterialSystem = nullptr;
}

// The server's animation events for the two players (at the end).
int FuzzPlayerAnimEvents(host::ClientNetworkLayer& net, qmtest::BufferSource& src, host::FakeEngine& engine,
                         c_qm_player* player, c_qm_player* watched);

int FuzzQmPlayer(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool gameRules) {
    static host::FakeEngine s_Engine;
    static const bool s_Kept = KeepWorlds(s_Engine);
    (void)s_Kept;
    static const NetReceiveTable* s_Table = net.FindClass("qm_player")->m_pRecvTable;
    g_pGlobals = &s_Engine.globals;
    g_pEngineClient = &s_Engine.engineClient;
    g_pEngineTrace = &s_Engine.trace;
    s_Engine.trace.AttachEntityList(&ClientEntityList());
    s_Engine.globals.curtime = 5.0f;
    s_Engine.globals.frametime = static_cast<float>(src.Byte()) / 64.0f;
    s_Engine.engineClient.SetSpectatorTV((src.Byte() & 1) != 0);

    constexpr int32_t kWatched = 9;
    auto* watched = dynamic_cast<c_qm_player*>(static_cast<C_BaseEntity*>(
        net.CreateEntity("qm_player", kWatched, 1, qmtest::RandomProps(src, s_Table, 0))));
    const int32_t index = 1 + src.Byte() % 8;
    auto* player = dynamic_cast<c_qm_player*>(static_cast<C_BaseEntity*>(
        net.CreateEntity("qm_player", index, 1, qmtest::RandomProps(src, s_Table, 0))));
    if (!player || !watched) __builtin_trap();
    std::unique_ptr<c_game_rules> rules(gameRules ? new c_game_rules : nullptr);
    if (gameRules) net.CreateEntity("icon", 10 + src.Byte() % 4, 1, {});
    if (src.Byte() & 1) C_BasePlayer::SetLocalPlayer(player);
    // Spawn and each change of class build the hull; until then it is none.
    bool hullBuilt = false;
    if (src.Byte() & 1) {
        player->SpawnLocal();
        hullBuilt = true;
    }
    View_SetMainView(Vector(), QAngle(static_cast<float>(src.Byte()), static_cast<float>(src.Byte()), 0.0f));

    for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, s_Table, 0));
        DataChangedQueue_Deliver();
        if (src.Byte() & 1) player->m_hObserverTarget = watched->GetOwnHandle();
        if (player->hull_class() != player->m_current_class) hullBuilt = true;
        player->RunClientThink();
        if (player->hull_class() != player->m_current_class) __builtin_trap();
        // Every caste, known or not, stands on its feet and lies flat crouched.
        if (hullBuilt && (!(player->hull().standing_maxs.z > 0.0f) || player->hull().standing_mins.z != 0.0f ||
                          player->hull().crouched_maxs.z != 0.0f))
            __builtin_trap();
        if (const icon* avatar = icon::resolve(player->m_icon))
            if (std::strcmp(avatar->GetTypeLabel(), "icon") != 0 || !gameRules) __builtin_trap();
        const int32_t look = player->get_look_target();
        if (look < 0 || look >= host::kMaxNetworkedEntities) __builtin_trap();

        for (int32_t mode = 0; mode <= 5; ++mode) {
            player->m_iObserverMode = mode;
            Vector origin;
            QAngle angles;
            float fov = 90.0f;
            player->ComputeObserverView(origin, angles, fov);
            player->ComputeChaseView(origin, angles, fov);
            player->ComputeInEyeView(origin, angles, fov);
            player->ComputeDeathView(origin, angles, fov);
            player->GetHullMins();
            player->GetHullMaxs();
        }
        QAngle view;
        player->apply_view_twist(view);
        const QAngle& twist = player->view_twist();
        if (twist.x < 0.0f || twist.y < 0.0f || twist.z < 0.0f) __builtin_trap();
        player->GetRenderPosition();
        player->GetRenderRotation();
        player->WantsToDraw();
        player->GetShadowKind();
        // Forced spending never leaves stamina below 0, whatever arrived.
        if (!player->use_stamina(static_cast<float>(src.Byte()), true) && player->m_stamina != 0.0f)
            __builtin_trap();
        qm::player::larva_time(player->m_current_class);
    }
    FuzzPlayerAnimEvents(net, src, s_Engine, player, watched);
    if (C_BasePlayer::LocalPlayer() == player) RenderSceneOnce(s_Engine);
    DrawScreenEffectsFrames(s_Engine, player);

    C_BasePlayer::SetLocalPlayer(nullptr);
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    g_pEngineTrace = nullptr;
    g_pEngineClient = nullptr;
    g_pGlobals = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bone followers and lighting landmarks: "CBoneFollower" takes random model
// and solid indexes (half the time close to a model with two solids) and
// draws its wireframe, which must happen exactly when both indexes name a
// solid. "CInfoLightingRelative" takes a random target handle (half the time
// a follower's) and answers the identity whenever the target does not
// resolve.

#include "animation/c_bonefollower.h"
#include "animation/c_infolightingrelative.h"
#include "engine/physics.h"
#include "host/fakephysics.h"
#include "lattice/convar.h"
#include "math/matrix.h"

extern ConVar vcollide_wireframe;

namespace {

struct FollowerWorld {
    FollowerWorld() {
        engine.modelInfo.SetWorld("qm_anthill", Vector(-512, -512, -512), Vector(512, 512, 512));
        withSolids = engine.modelInfo.AddStudio("models/mandible.mdl", Vector(-8, -8, -8), Vector(8, 8, 8));
        engine.modelInfo.Edit(withSolids)->collisionData = &data;
        engine.modelInfo.AddStudio("models/pebble.mdl", Vector(-1, -1, -1), Vector(1, 1, 1));
    }
    host::FakeEngine engine;
    CPhysCollide jaw{Vector(-1, -1, -1), Vector(1, 1, 1), 0};
    CPhysCollide tooth{Vector(0, 0, 0), Vector(2, 1, 1), 1};
    CPhysCollide* solids[2] = {&jaw, &tooth};
    PhysCollisionData data{2, 0, solids, ""};
    int32_t withSolids = 0;
};

int FuzzFollower(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool landmark) {
    // Kept for the whole run: the engine fakes outlive every entity.
    static FollowerWorld& s_World = *new FollowerWorld;
    static const bool s_Kept = KeepWorlds(s_World.engine);
    (void)s_Kept;
    static const NetReceiveTable* s_FollowerTable = net.FindClass("CBoneFollower")->m_pRecvTable;
    static const NetReceiveTable* s_LandmarkTable = net.FindClass("CInfoLightingRelative")->m_pRecvTable;
    g_pModelInfo = &s_World.engine.modelInfo;
    g_pEngineClient = &s_World.engine.engineClient;
    vcollide_wireframe.SetIntValue(1);

    const int32_t index = src.Byte() % 8;
    const int32_t other = (index + 1) % 8;
    C_BoneFollower* follower = nullptr;
    C_InfoLightingRelative* lamp = nullptr;
    if (landmark) {
        // A target the handle may name.
        if (!net.CreateEntity("CBoneFollower", other, 1, {})) __builtin_trap();
        host::ServerPropList props = qmtest::RandomProps(src, s_LandmarkTable, 0);
        if (src.Byte() & 1)
            props.push_back(host::ServerProp::Int("m_hLightingLandmark",
                                                  static_cast<int32_t>(host::NetworkHandle(other, 1))));
        lamp =
            static_cast<C_InfoLightingRelative*>(net.CreateEntity("CInfoLightingRelative", index, 1, props));
        if (!lamp) __builtin_trap();
    } else {
        host::ServerPropList props = qmtest::RandomProps(src, s_FollowerTable, 0);
        if (src.Byte() & 1) {
            props.push_back(host::ServerProp::Int("m_modelIndex", s_World.withSolids + src.Byte() % 3 - 1));
            props.push_back(host::ServerProp::Int("m_solidIndex", src.Byte() % 4 - 1));
        }
        follower = static_cast<C_BoneFollower*>(net.CreateEntity("CBoneFollower", index, 1, props));
        if (!follower) __builtin_trap();
    }

    const NetReceiveTable* table = landmark ? s_LandmarkTable : s_FollowerTable;
    for (int u = 0; u < 4; ++u) {
        if (u > 0) {
            if (src.Exhausted()) break;
            net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
        }
        DataChangedQueue_Deliver();
        if (follower) {
            s_World.engine.engineClient.ClearCollideDraws();
            if (!follower->WantsToDraw() || follower->DrawModel(1) != 1) __builtin_trap();
            const bool named = follower->m_modelIndex == s_World.withSolids && follower->m_solidIndex >= 0 &&
                               follower->m_solidIndex < 2;
            const auto& draws = s_World.engine.engineClient.CollideDraws();
            if (draws.size() != (named ? 1u : 0u)) __builtin_trap();
            if (named && draws[0].collide != s_World.solids[follower->m_solidIndex]) __builtin_trap();
        } else {
            Matrix3x4 offset;
            lamp->GetLightingOffset(offset);
            if (!ClientEntityList().BaseEntityFromHandle(lamp->m_hLightingLandmark)) {
                Matrix3x4 identity;
                Matrix3x4_SetIdentity(identity);
                if (std::memcmp(&offset, &identity, sizeof offset) != 0) __builtin_trap();
            }
        }
    }
    s_World.engine.engineClient.ClearCollideDraws();
    vcollide_wireframe.SetIntValue(0);
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The game's weapon base: "base_combat_weapon" takes random updates of its
// own small table (any owner handle, state and attack times) next to a game
// player it may name as its owner. After each update the weapon runs a
// command's attack handling with random buttons and answers whether it is
// drawn: a weapon never draws for its local owner, an attack never takes
// the owner's stamina below 0 when it arrived at 0 or more, and the bone
// access it opens is closed again. The caste weapons take the same, with
// their pre-frame handling and a think; the rush, the queen's spawn weapon
// and the sensor are also taken out and put away.

#include "game/weapons/c_base_combat_weapon.h"
#include "game/weapons/c_base_weapon_acid.h"
#include "game/weapons/c_base_weapon_jaw.h"
#include "game/weapons/weapon_ant_worker_sensor.h"
#include "game/weapons/weapon_heavy_rush.h"
#include "game/weapons/weapon_queen_spawn.h"
#include "game/weapons/weapon_physcannon.h"
#include "entities/physics.h"

namespace {

int ExerciseJawOrAcid(c_base_combat_weapon* weapon, qmtest::BufferSource& src);
int ExerciseCasteWeapon(c_base_combat_weapon* weapon, c_qm_player* owner, qmtest::BufferSource& src);
int ExercisePhysJaw(c_base_combat_weapon* weapon, C_BaseEntity* prop, host::FakeEngine& engine,
                    host::FakePhysicsEnvironment& env, qmtest::BufferSource& src);

int FuzzGameWeapon(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    static host::FakeEngine s_Engine;
    static const bool s_Kept = KeepWorlds(s_Engine);
    (void)s_Kept;
    // The weapon base and the classes built on it that the server sends.
    static const char* const kWeaponClasses[] = {"base_combat_weapon",
                                                 "CBaseWeaponJaw",
                                                 "CBaseWeaponJawParticle",
                                                 "CBaseWeaponAcid",
                                                 "CWeaponAntHeavyRush",
                                                 "CWeaponAntQueenSpawn",
                                                 "CWeaponTermiteQueenSpawn",
                                                 "CWeaponAntWorkerPoop",
                                                 "CWeaponTermiteSoldierSecretion",
                                                 "CWeaponTermiteWorkerVomit",
                                                 "CWeaponTermiteWorkerBurrow",
                                                 "CWeaponAntWorkerSensor",
                                                 "CWeaponTermiteSoldierGrab",
                                                 "CWeaponAntWorkerRepair",
                                                 "CWeaponAntSoldierAcid2",
                                                 "CWeaponTermiteQueenPhysJaw",
                                                 "CWeaponPhysCannon"};
    constexpr int32_t kWeaponClassCount = static_cast<int32_t>(std::size(kWeaponClasses));
    const char* weaponClass = kWeaponClasses[src.Byte() % kWeaponClassCount];
    const NetReceiveTable* s_WeaponTable = net.FindClass(weaponClass)->m_pRecvTable;
    static const NetReceiveTable* s_PlayerTable = net.FindClass("qm_player")->m_pRecvTable;
    EngineGlobals& s_Clock = s_Engine.globals;
    g_pGlobals = &s_Clock;
    g_pEngineClient = &s_Engine.engineClient;
    g_pEngineTrace = &s_Engine.trace;
    s_Engine.trace.AttachEntityList(&ClientEntityList());
    s_Clock.curtime = FloatBits(src);
    s_Clock.frametime = static_cast<float>(src.Byte()) / 64.0f;

    constexpr int32_t kOwner = 1;
    auto* owner = dynamic_cast<c_qm_player*>(static_cast<C_BaseEntity*>(
        net.CreateEntity("qm_player", kOwner, 1, qmtest::RandomProps(src, s_PlayerTable, 0))));
    if (!owner) __builtin_trap();
    if (src.Byte() & 1) C_BasePlayer::SetLocalPlayer(owner);
    const int32_t index = 2 + src.Byte() % 6;
    auto* weapon = dynamic_cast<c_base_combat_weapon*>(static_cast<C_BaseEntity*>(
        net.CreateEntity(weaponClass, index, 1, qmtest::RandomProps(src, s_WeaponTable, 0))));
    if (!weapon) __builtin_trap();
    DataChangedQueue_Deliver();
    // Something for a physics jaw to hold, in a physics environment of the
    // host's fake.
    static host::FakePhysicsEnvironment s_Physics;
    ClientPhysics().environment = &s_Physics;
    g_pPhysicsCollision = &s_Engine.physicsCollision;
    constexpr int32_t kProp = 8;
    auto* prop = static_cast<C_BaseEntity*>(net.CreateEntity("CBaseEntity", kProp, 1, {}));
    if (!prop) __builtin_trap();

    const int32_t depth = C_BaseAnimating::BoneAccessDepth();
    for (int u = 0; u < 6 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, s_WeaponTable, 0));
        DataChangedQueue_Deliver();
        s_Clock.curtime = FloatBits(src);
        owner->m_nButtons = static_cast<int32_t>(src.U32());
        owner->m_stamina = static_cast<float>(src.Byte());
        weapon->m_costs_stamina = (src.Byte() & 1) != 0;
        weapon->KeepIdealActivity();
        weapon->ThinkAfterFrame();
        weapon->RunClientThink();
        if (owner->m_stamina < 0.0f) __builtin_trap();
        if (C_BaseAnimating::BoneAccessDepth() != depth) __builtin_trap();
        if (weapon->WantsToDraw() && weapon->ResolveOwner() && weapon->ResolveOwner() == C_BasePlayer::LocalPlayer())
            __builtin_trap();
        weapon->FireInterval();
        weapon->play_sound("", 0.0f);
        weapon->stop_sound("");
        ExerciseJawOrAcid(weapon, src);
        ExerciseCasteWeapon(weapon, owner, src);
        ExercisePhysJaw(weapon, prop, s_Engine, s_Physics, src);
        if (C_BaseAnimating::BoneAccessDepth() != depth) __builtin_trap();
    }

    C_BasePlayer::SetLocalPlayer(nullptr);
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    if (s_Physics.ObjectCount() != 0 || s_Physics.MotionControllerCount() != 0) __builtin_trap();
    ClientPhysics().environment = nullptr;
    g_pPhysicsCollision = nullptr;
    g_pEngineTrace = nullptr;
    g_pEngineClient = nullptr;
    g_pGlobals = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Effect records: "DT_EffectData" decodes random properties (and mostly an
// "entindex" anywhere in the 32-bit range, now and then a listed entity's)
// into a record, whose three accessors must then agree: the index is -1
// exactly when no entity answers, else the slot of the one that does.
// Temp entities: "CBaseTempEntity" is made at random indexes and serials,
// through the network layer and its create function directly; the objects
// must stay off the entity list and the static list, survive the per-frame
// checks in full and all go at the clear.

#include "effects/c_basetempentity.h"
#include "effects/effectdatarecv.h"
#include "effects/particlemgr.h"
#include "effects/tempents.h"
#include "render/glowoverlay.h"
#include "entities/effectdata.h"

namespace {

int FuzzEffectData(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    const int32_t listed = src.Byte() % 8;
    if (!net.CreateEntity("CNetTest", listed, 1, {})) __builtin_trap();
    host::ServerPropList props = qmtest::RandomProps(src, &DT_EffectData::g_RecvTable, 0);
    const uint8_t pick = src.Byte();
    if (pick & 1)
        props.push_back(
            host::ServerProp::Int("entindex", (pick & 2) ? listed : static_cast<int32_t>(src.U32())));
    CEffectData data;
    host::DecodeStats stats;
    host::DecodeProps(&DT_EffectData::g_RecvTable, &data, -1, props, stats);

    C_BaseEntity* entity = data.ResolveEntity();
    IClientRenderable* renderable = data.ResolveRenderable();
    const int32_t index = data.ResolveEntityIndex();
    if (index < -1 || index >= NUM_ENT_ENTRIES) __builtin_trap();
    if ((index == -1) != (entity == nullptr)) __builtin_trap();
    // Asked of the entity's unknown: the listed test entity only poses as
    // an entity base, so its own members cannot be called through one.
    IClientUnknown* unknown = ClientEntityList().GetClientUnknownFromHandle(data.m_hEntity);
    if (entity && (!unknown || renderable != unknown->GetRenderPart())) __builtin_trap();
    if (data.m_hEntity.IsValid() && data.m_hEntity.GetEntryIndex() == listed && index != listed)
        __builtin_trap();
    if (!entity && renderable) __builtin_trap();

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    return 0;
}

int CountList(C_BaseTempEntity* head, bool dynamic) {
    int count = 0;
    for (C_BaseTempEntity* te = head; te; te = dynamic ? te->GetNextDynamic() : te->GetNext()) ++count;
    return count;
}

// The blood, spark, splash, bubble, fizz, funnel, attachment and impact
// events with random fields: each arrives and returns at once whatever its
// counts, amounts and indexes, within the particle budget and the local
// temp entities' pool.
void FuzzBloodAndSmallEvents(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    static const char* const kEvents[] = {"CTEBloodSprite",  "CTEBloodStream", "CTEMetalSparks",
                                          "CTEArmorRicochet", "CTEEnergySplash", "CTEBubbles",
                                          "CTEBubbleTrail",  "CTEFizz",        "CTELargeFunnel",
                                          "CTEKillPlayerAttachments", "CTEImpact"};
    for (int e = 0; e < 4 && !src.Exhausted(); ++e) {
        const char* name = kEvents[src.Byte() % (sizeof kEvents / sizeof kEvents[0])];
        if (!net.FireTempEntity(name, qmtest::RandomProps(src, net.FindClass(name)->m_pRecvTable, 0)))
            __builtin_trap();
        if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
        if (TempEnts().ActiveCount() > kMaxLocalTempEnts) __builtin_trap();
    }
    ParticleMgr()->RemoveAllEffects();
    TempEnts().Clear();
}

// Explosions, dynamic lights, glow sprites, gibs and shattering panes with
// random fields (NaN, infinities, huge counts and sizes among them): the
// budget holds, and the flashes go with the level's overlays.
int FuzzExplosionFamily(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    static const char* const kClasses[] = {"CTEExplosion", "CTEDynamicLight", "CTEGlowSprite", "CTEBreakModel",
                                           "CTEShatterSurface"};
    for (int e = 0; e < 4 && !src.Exhausted(); ++e) {
        const char* name = kClasses[src.Byte() % (sizeof kClasses / sizeof kClasses[0])];
        const NetClassEntry* entry = net.FindClass(name);
        if (!entry || !net.FireTempEntity(name, qmtest::RandomProps(src, entry->m_pRecvTable, 0))) __builtin_trap();
        if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
    }
    ParticleMgr()->RemoveAllEffects();
    GlowOverlaySystem().LevelShutdownAfterEntities();
    if (g_pTempEnts) g_pTempEnts->Clear();
    return 0;
}

int FuzzTempEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    if ((src.Byte() & 3) == 3) return FuzzExplosionFamily(net, src);
    static const int s_Statics = CountList(g_TempEntityList, false);
    const int made = src.Byte() % 16;
    int alive = 0;
    for (int i = 0; i < made; ++i) {
        const int32_t index = static_cast<int32_t>(src.U32());
        const int32_t serial = static_cast<int32_t>(src.U32());
        IClientNetworkable* te = (src.Byte() & 1)
                                     ? net.CreateEntity("CBaseTempEntity", index & 0xFFF, serial & 0x7FF, {})
                                     : CreateBaseTempEntity(index, serial);
        if (te) {
            ++alive;
            if (ClientEntityList().GetClientNetworkable(te->GetEntityIndex()) == te) __builtin_trap();
        }
        if (src.Byte() & 1) C_BaseTempEntity::PruneDynamicList();
        if (CountList(g_DynamicTempEntityList, true) != alive) __builtin_trap();
    }
    if (CountList(g_TempEntityList, false) != s_Statics) __builtin_trap();
    C_BaseTempEntity::ClearDynamicTempEnts();
    if (g_DynamicTempEntityList) __builtin_trap();
    FuzzBloodAndSmallEvents(net, src);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The view's map entities: colour-correction lookups and volumes, the
// tone-map and detail controllers, screen overlays and screen effects take
// random properties over several updates, with thinks between them at
// random times. Lookup names reach the colour-correction system only when
// safe and never half-loaded; the overlay shown is one of the materials
// that exist; the tone-map overrides follow the controller and lose their
// flags with it; the detail controller is current exactly while it lives.

#include "effects/c_envscreenoverlay.h"
#include "frame/clientthinklist.h"
#include "frame/stringtablehooks.h"
#include "host/fakecolorcorrection.h"
#include "host/fakematerialsystem.h"
#include "lattice/libconnect.h"
#include "render/c_envdetailcontroller.h"
#include "render/c_envtonemapcontroller.h"
#include "render/colorcorrection.h"
#include "render/viewpostprocess.h"
#include "render/viewrender.h"

namespace {

bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

int FuzzViewEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    static const char* const kClasses[] = {"CColorCorrection",      "CColorCorrectionVolume", "CEnvTonemapController",
                                           "CEnvDetailController", "CEnvScreenOverlay",      "CEnvScreenEffect"};
    static host::FakeMaterialSystem s_Materials;
    static const bool s_Kept = KeepWorlds(s_Materials);
    (void)s_Kept;
    static const bool s_Made = (s_Materials.AddMaterial("effects/overlay0"),
                                s_Materials.AddMaterial("effects/overlay1"), true);
    (void)s_Made;
    static EngineGlobals s_Globals{};
    host::FakeColorCorrection cc;
    g_pColorCorrectionSystem = colorcorrection = &cc;
    materials = g_pMaterialSystem = &s_Materials;
    g_pGlobals = &s_Globals;
    s_Globals.curtime = 1.0f;

    const uint8_t pick = src.Byte();
    if (pick >= 240) return FuzzLights(net, src, pick & 3);
    if (pick >= 236) return FuzzRopes(net, src, (pick & 1) != 0);
    const int which = pick % 6;
    const char* className = kClasses[which];
    const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
    const int32_t index = 1 + src.Byte() % 8;
    if (!net.CreateEntity(className, index, 1, qmtest::RandomProps(src, table, 0))) __builtin_trap();
    DataChangedQueue_Deliver();
    for (int u = 0; u < 8 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
        DataChangedQueue_Deliver();
        s_Globals.curtime += static_cast<float>(src.Byte()) * 0.05f;
        ClientThinkList()->PerformThinks();
    }

    auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
    if (!entity) __builtin_trap();
    if (which == 0) {
        auto* e = static_cast<C_ColorCorrection*>(entity);
        if (!Terminated(e->m_netLookupFilename, sizeof e->m_netLookupFilename)) __builtin_trap();
    } else if (which == 1) {
        auto* e = static_cast<C_ColorCorrectionVolume*>(entity);
        if (!Terminated(e->m_lookupFilename, sizeof e->m_lookupFilename)) __builtin_trap();
    } else if (which == 2) {
        auto* e = static_cast<C_EnvTonemapController*>(entity);
        if (g_ToneMapOverrides.m_bUseCustomBloomScale != e->m_bUseCustomBloomScale ||
            g_ToneMapOverrides.m_bUseCustomAutoExposureMin != e->m_bUseCustomAutoExposureMin)
            __builtin_trap();
    } else if (which == 3) {
        if (GetDetailController() != entity) __builtin_trap();
    } else if (which == 4) {
        auto* e = static_cast<C_EnvScreenOverlay*>(entity);
        for (const auto& name : e->m_iszOverlayNames)
            if (!Terminated(name, sizeof name)) __builtin_trap();
        IMaterial* shown = view->GetOverlayMaterial();
        if (shown && shown != s_Materials.Material("effects/overlay0") &&
            shown != s_Materials.Material("effects/overlay1"))
            __builtin_trap();
    }
    // Every lookup the server named got in only with a safe name, and was
    // loaded whole.
    if (cc.Misuses() != 0) __builtin_trap();
    for (ColorCorrectionHandle_t h = 0; h < cc.LookupCount(); ++h) {
        if (cc.Locked(h)) __builtin_trap();
        for (const std::string& file : cc.Loads(h))
            if (!StringTables_IsSafeResourceName(file.c_str())) __builtin_trap();
    }

    view->SetOverlayMaterial(nullptr);
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    if (g_ToneMapOverrides.m_bUseCustomAutoExposureMin || g_ToneMapOverrides.m_bUseCustomAutoExposureMax ||
        g_ToneMapOverrides.m_bUseCustomBloomScale)
        __builtin_trap();
    if (GetDetailController() != nullptr) __builtin_trap();
    g_pColorCorrectionSystem = colorcorrection = nullptr;
    materials = g_pMaterialSystem = nullptr;
    g_pGlobals = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Particle entities: "CBaseParticleEntity" takes random properties over
// several updates. It must stay an unlisted effect that sorts at its own
// origin, and go cleanly, by its think or by the release.

#include "effects/c_baseparticleentity.h"
#include "effects/particlemgr.h"

namespace {

int FuzzWeatherEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t sub);
// Trails, spore clouds, entity trails and particle scripts (at the end).
int FuzzTrailEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t sub);

// Fire smoke, burning entities and plasma (at the end).
int FuzzFireEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t sub);

// Steam jets, sparklers and sprite trails (at the end).
int FuzzJetsSparksAndSpriteTrails(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t sub);

int FuzzParticleEntity(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    const uint8_t sub = src.Byte();
    if (sub & 0x80) return FuzzWeatherEntities(net, src, sub);
    if ((sub & 0x60) == 0x20) return FuzzFireEntities(net, src, sub);
    if ((sub & 0x60) == 0x40) return FuzzTrailEntities(net, src, sub);
    if ((sub & 0x70) == 0x60) return FuzzFireAndSmokeEntities(net, src, sub);
    if ((sub & 0x70) == 0x70) return FuzzJetsSparksAndSpriteTrails(net, src, sub);
    static const NetReceiveTable* s_Table = net.FindClass("CBaseParticleEntity")->m_pRecvTable;
    const int32_t effects = ParticleMgr()->EffectCount();
    const int32_t index = 1 + src.Byte() % 8;
    if (!net.CreateEntity("CBaseParticleEntity", index, 1, qmtest::RandomProps(src, s_Table, 0))) __builtin_trap();
    DataChangedQueue_Deliver();
    for (int u = 0; u < 8 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, s_Table, 0));
        DataChangedQueue_Deliver();
    }
    auto* entity = dynamic_cast<C_BaseParticleEntity*>(ClientEntityList().GetClientNetworkable(index));
    if (!entity) __builtin_trap();
    IParticleEffect* effect = entity;
    if (&effect->GetSortOrigin() != &entity->GetWorldPosition()) __builtin_trap();
    if (entity->GetBinding().GetMgr() != nullptr || ParticleMgr()->EffectCount() != effects) __builtin_trap();
    if (entity->WantsToDraw()) __builtin_trap();
    if (src.Byte() & 1) {
        entity->RunClientThink();
        if (ClientEntityList().GetClientNetworkable(index)) __builtin_trap();
    }
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    if (ParticleMgr()->EffectCount() != effects) __builtin_trap();
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The game's map entities: up to four of the props, growing objects,
// buildings, upgrades, creatures, queens, the player resource, corpses and
// breakables take random updates; each frame at a clock of any bits they
// think, run their root bone's effects and draw. Whatever arrived, a grow
// never mirrors or over-sizes the model, the team lists hold only live
// entities of their team's list, a player resource answers not busted
// outside 0..80, and once everything is released the lists and the minimap
// are empty.

#include "game/ui/mapoverview.h"
#include "game/world/player_resource.h"
#include "game/world/queen.h"
#include "game/world/ragdoll.h"

namespace {

bool Listed(const C_BaseEntity* entity) {
    for (const auto& list : g_team_upgrades)
        for (const c_upgrade* upgrade : list)
            if (upgrade == entity) return true;
    for (const auto& list : g_team_queens)
        for (const c_queen* queen : list)
            if (queen == entity) return true;
    return false;
}

int FuzzMapEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    static const char* const kClasses[] = {"animating", "grow",   "structure",       "upgrade",
                                           "static_npc", "queen", "player_resource", "ragdoll",
                                           "CBreakableNetwork"};
    static EngineGlobals s_Clock{};
    EngineGlobals* const previousClock = g_pGlobals;
    g_pGlobals = &s_Clock;
    s_Clock.curtime = FloatBits(src);
    s_Clock.frametime = FloatBits(src);
    std::unique_ptr<c_game_rules> rules((src.Byte() & 1) ? new c_game_rules : nullptr);
    if (rules) rules->m_game_mode = src.Byte() & 1;

    const int count = 1 + src.Byte() % 4;
    for (int e = 0; e < count; ++e) {
        const char* className = kClasses[src.Byte() % 9];
        const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
        const int32_t index = src.Byte() % 8;
        if (ClientEntityList().GetClientNetworkable(index)) net.ReleaseEntity(index);
        net.CreateEntity(className, index, static_cast<int32_t>(src.U32() % 1024),
                         qmtest::RandomProps(src, table, 0));
    }
    for (int frame = 0; frame < 8 && !src.Exhausted(); ++frame) {
        const int32_t index = src.Byte() % 8;
        if (IClientNetworkable* n = ClientEntityList().GetClientNetworkable(index))
            net.UpdateEntity(index, qmtest::RandomProps(src, n->GetNetClassEntry()->m_pRecvTable, 0));
        DataChangedQueue_Deliver();
        s_Clock.curtime = FloatBits(src);
        ClientThinkList()->PerformThinks();
        for (int32_t i = 0; i < 8; ++i) {
            auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(i));
            if (!entity) continue;
            if (auto* prop = dynamic_cast<c_animating*>(entity)) {
                Matrix3x4 root = {};
                root[0][0] = root[1][1] = root[2][2] = 1.0f;
                prop->ApplyRootBoneEffects(root);
                // The engine's own effects (15 to 17) and a width scale
                // change the matrix too; without them a grow leaves a
                // fraction of the identity.
                const bool ownOnly = (prop->m_nRenderFX < 15 || prop->m_nRenderFX > 17) &&
                                     prop->m_flModelWidthScale == 1.0f;
                if (ownOnly && !(root[0][0] >= 0.0f && root[0][0] <= 1.0f)) __builtin_trap();
                prop->DrawModel(1);
            }
            if (auto* resource = dynamic_cast<c_player_resource*>(entity)) {
                const int32_t player = static_cast<int32_t>(src.U32());
                const int32_t team = static_cast<int32_t>(src.U32());
                const bool outside = player < 0 || player > 80;
                if (outside && (resource->get_busted(player) != 0 || resource->is_busted(player, team)))
                    __builtin_trap();
                if (team == 1 && resource->is_busted_by(player, team)) __builtin_trap();
            }
        }
        // Every listed upgrade and queen is alive in the entity list.
        for (const auto& list : g_team_upgrades)
            for (const c_upgrade* upgrade : list)
                if (ClientEntityList().GetClientNetworkable(upgrade->GetEntityIndex()) !=
                    static_cast<const IClientNetworkable*>(upgrade))
                    __builtin_trap();
        for (const auto& list : g_team_queens)
            for (const c_queen* queen : list)
                if (ClientEntityList().GetClientNetworkable(queen->GetEntityIndex()) !=
                    static_cast<const IClientNetworkable*>(queen))
                    __builtin_trap();
    }

    DataChangedQueue_Deliver();
    for (int32_t i = 0; i < 8; ++i) {
        auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(i));
        if (entity && Listed(entity) && !dynamic_cast<c_upgrade*>(entity) && !dynamic_cast<c_queen*>(entity))
            __builtin_trap();
    }
    ClientEntityList().ReleaseAllEntities();
    for (const auto& list : g_team_upgrades)
        if (list.Count() != 0) __builtin_trap();
    for (const auto& list : g_team_queens)
        if (list.Count() != 0) __builtin_trap();
    if (CMapOverview* overview = Get_MapOverview(); overview && overview->ObjectCount() != 0) __builtin_trap();
    rules.reset();
    g_pGlobals = previousClock;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The game's map places: a few spots, capture points and pheromones at once,
// updated at random, with a frame of thinks and the burrow spots drawn over
// a sprite model after each update. However the server numbers them, no
// list or map may keep an entity that is gone, and a capture point's sprite
// never reaches a material the server named outside the game's folders.

#include "game/world/capture_point.h"
#include "game/world/pheromone.h"
#include "game/world/spots.h"
#include "render/spritematerialbinding.h"

namespace {

// Whether every list and map entry names a live entity of its own class.
bool MapPlacesListedAlive() {
    auto alive = [](C_BaseEntity* e, const char* label) {
        if (!e || std::strcmp(e->GetTypeLabel(), label) != 0) return false;
        const int32_t index = e->GetEntityIndex();
        return index >= 0 && ClientEntityList().GetClientNetworkable(index) == e;
    };
    for (resource_spot* e : g_resource_spots)
        if (!alive(e, "resource_spot")) return false;
    for (upgrade_spot* e : g_upgrade_spots)
        if (!alive(e, "upgrade_spot")) return false;
    for (burrow_spot* e : g_burrow_spots)
        if (!alive(e, "burrow_spot")) return false;
    for (uint16_t i = g_capture_points.LeftmostNode(); g_capture_points.IsValidIndex(i);
         i = g_capture_points.SuccessorOf(i))
        if (!alive(g_capture_points[i], "capture_point_queen")) return false;
    return true;
}

int FuzzMapPlaces(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    static const char* const kClasses[] = {"resource_spot", "upgrade_spot",  "burrow_spot",   "capture_point_queen",
                                           "capture_point", "pheromone",     "pheromone_beam"};
    constexpr int32_t kClassCount = 7;
    static host::FakeMaterialSystem s_Materials;
    static host::ModelTable s_Models;
    static const bool s_Kept = KeepWorlds(s_Materials, s_Models);
    (void)s_Kept;
    static CSpriteMaterialBinding s_Sprite;
    static int32_t s_SpriteModel = 0;
    static const bool s_Made = [] {
        for (const char* name : burrow_spot::kMaterialNames) s_Materials.AddMaterial(name);
        s_Sprite.m_material = s_Materials.AddMaterial("sprites/burrow_hole");
        s_Sprite.m_top = s_Sprite.m_right = 16.0f;
        s_Sprite.m_bottom = s_Sprite.m_left = -16.0f;
        s_SpriteModel = s_Models.AddSprite("sprites/burrow_hole.spr", Vector(-16, -16, -16), Vector(16, 16, 16));
        s_Models.Edit(s_SpriteModel)->spriteData = &s_Sprite;
        return true;
    }();
    (void)s_Made;
    static EngineGlobals s_Globals{};
    materials = g_pMaterialSystem = &s_Materials;
    IVModelInfoClient* const previousModels = g_pModelInfo;
    g_pModelInfo = &s_Models;
    g_pGlobals = &s_Globals;
    s_Globals.curtime = FloatBits(src);
    // The burrow timer reads the round's time.
    std::unique_ptr<c_game_rules> rules((src.Byte() & 1) ? new c_game_rules : nullptr);
    if (rules) rules->m_round_start = FloatBits(src);

    // Up to four entities of any of the classes, in slots 1 to 4, so that
    // beams, markers and points can name each other by handle.
    const int32_t count = 1 + src.Byte() % 4;
    for (int32_t i = 0; i < count; ++i) {
        const char* className = kClasses[src.Byte() % kClassCount];
        const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
        if (!net.CreateEntity(className, 1 + i, 1, qmtest::RandomProps(src, table, 0))) __builtin_trap();
    }
    for (int u = 0; u < 12 && !src.Exhausted(); ++u) {
        const int32_t index = 1 + src.Byte() % count;
        auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
        if (!entity) {
            // A dropped slot is filled again, perhaps by another class.
            const char* className = kClasses[src.Byte() % kClassCount];
            const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
            if (!net.CreateEntity(className, index, 1 + src.Byte() % 4, qmtest::RandomProps(src, table, 0)))
                __builtin_trap();
            entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
        }
        const uint8_t what = src.Byte();
        if (what < 16) {
            // The server drops the entity; the slot stays empty.
            net.ReleaseEntity(index);
        } else {
            net.UpdateEntity(index, qmtest::RandomProps(src, entity->GetNetClassEntry()->m_pRecvTable, 0));
            if (what & 1) entity->SetModelIndex(s_SpriteModel);
        }
        DataChangedQueue_Deliver();
        s_Globals.curtime += static_cast<float>(src.Byte()) * 0.1f;
        ClientThinkList()->PerformThinks();
        if (!MapPlacesListedAlive()) __builtin_trap();

        for (int32_t k = 1; k <= count; ++k) {
            auto* e = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(k));
            if (!e) continue;
            if (std::strcmp(e->GetTypeLabel(), "burrow_spot") == 0) {
                auto* spot = static_cast<burrow_spot*>(e);
                if (spot->m_LeafHandle == 0xFFFF && (src.Byte() & 1)) spot->InsertIntoLeafSystem();
                const int32_t drawn = spot->DrawModel(1);
                if (drawn != 0 && drawn != 1) __builtin_trap();
            } else if (std::strcmp(e->GetTypeLabel(), "capture_point_queen") == 0) {
                auto* point = static_cast<capture_point_queen*>(e);
                if (!Terminated(point->m_capture_point_material, sizeof point->m_capture_point_material))
                    __builtin_trap();
                qm::control::sprite* sprite = point->get_sprite();
                if (sprite && (!sprite->get_material() || sprite->get_alpha() != capture_point_queen::kSpriteAlpha))
                    __builtin_trap();
                // The sprite keeps the material it was made with (later names
                // are not looked at again), so it is that name that must be safe.
                if (sprite && !StringTables_IsSafeResourceName(sprite->get_material()->GetName())) __builtin_trap();
            } else if (std::strcmp(e->GetTypeLabel(), "pheromone_client") == 0) {
                static_cast<pheromone_client*>(e)->beam();
            }
        }
    }

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    if (g_resource_spots.Count() != 0 || g_upgrade_spots.Count() != 0 || g_burrow_spots.Count() != 0 ||
        g_capture_points.Count() != 0)
        __builtin_trap();
    rules.reset();
    g_pModelInfo = previousModels;
    materials = g_pMaterialSystem = nullptr;
    g_pGlobals = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Gauss bursts: "CTEGaussExplosion" events with random origins, directions
// and types (NaN, infinities, huge values among them) burst at once; the
// budget must hold and the bursts go with the manager's effects.

namespace {

int FuzzGaussExplosion(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    static const NetReceiveTable* s_Table = net.FindClass("CTEGaussExplosion")->m_pRecvTable;
    for (int e = 0; e < 4 && !src.Exhausted(); ++e) {
        if (!net.FireTempEntity("CTEGaussExplosion", qmtest::RandomProps(src, s_Table, 0))) __builtin_trap();
        if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
    }
    ParticleMgr()->RemoveAllEffects();
    return 0;
}

// The handling a jaw or an acid runs only when called: a swing in either
// mode, the grab's frame, and the acid's charge steps and release, over
// whatever the tables just received.
int ExerciseCasteWeapon(c_base_combat_weapon* weapon, c_qm_player* owner, qmtest::BufferSource& src) {
    const uint8_t mode = src.Byte();
    const bool ownsIt = weapon->player_owner() == owner;
    if (auto* rush = dynamic_cast<C_WeaponAntHeavyRush*>(weapon)) {
        owner->m_status2 = static_cast<int32_t>(mode);
        rush->m_rush = (mode & 0x10) ? 1 : 0;
        rush->PutAway(nullptr);
        // The double speed ends with the rush, for the owner alone.
        if (ownsIt && (mode & 0x2) && (rush->m_rush != 0 || (owner->m_status2 & 0x2) != 0)) __builtin_trap();
        if (rush->m_rush != 0 && !(mode & 0x10)) __builtin_trap();
    } else if (auto* spawn = dynamic_cast<C_WeaponAntQueenSpawn*>(weapon)) {
        owner->m_Local.m_iHideHUD = static_cast<int32_t>(src.U32());
        if (mode & 1) {
            spawn->TakeOut();
            if (ownsIt && (owner->m_Local.m_iHideHUD & 0x800) != 0) __builtin_trap();
        } else {
            spawn->PutAway(nullptr);
            if (ownsIt && (owner->m_Local.m_iHideHUD & 0x800) == 0) __builtin_trap();
        }
    } else if (auto* sensor = dynamic_cast<C_WeaponAntWorkerSensor*>(weapon)) {
        if (mode & 1) {
            sensor->PutAway(nullptr);
            if (sensor->m_active != 0 || sensor->m_next_sense != 0.0f) __builtin_trap();
        }
    }
    return 0;
}

// The physics jaw over a prop of one to forty parts: whatever the server
// sent, a step of the physics runs the hold, put-away is refused only while
// active, and letting go leaves no motion controller and every part's mass
// as it was.
int ExercisePhysJaw(c_base_combat_weapon* weapon, C_BaseEntity* prop, host::FakeEngine& engine,
                    host::FakePhysicsEnvironment& env, qmtest::BufferSource& src) {
    auto* jaw = dynamic_cast<C_WeaponPhysCannon*>(weapon);
    if (!jaw) return 0;
    const uint8_t mode = src.Byte();
    if (!prop->GetPhysicsObject() && (mode & 0x10)) {
        const Vector half(4.0f, 4.0f, 4.0f);
        PhysObjectParams params{};
        params.mass = 1.0f + static_cast<float>(src.Byte());
        params.gameData = prop;
        params.enableCollisions = true;
        prop->DravixSetObject(env.CreateObject(engine.physicsCollision.BBoxToCollide(half * -1.0f, half), 0,
                                               jaw->GetWorldPosition(), QAngle(), &params));
    }
    if (mode & 1) jaw->m_hAttachedObject = prop->GetOwnHandle();
    jaw->m_grabController.m_angleAlignment = (mode & 0x20) ? FloatBits(src) : 0.0f;
    ++engine.globals.framecount;
    jaw->KeepIdealActivity();
    env.Simulate(static_cast<float>(src.Byte()) / 256.0f);
    if (mode & 2) {
        const bool active = jaw->m_bActive;
        const bool away = jaw->PutAway(nullptr);
        if (active && away) __builtin_trap();
        if (away && jaw->m_grabController.attached_entity()) __builtin_trap();
    }
    if (mode & 4) {
        IPhysicsObject* object = prop->GetPhysicsObject();
        const float mass = object ? object->GetMass() : 0.0f;
        const bool held = jaw->m_grabController.attached_entity() == prop;
        jaw->OnDropped(Vector());
        if (jaw->m_grabController.attached_entity() || env.MotionControllerCount() != 0) __builtin_trap();
        if (held && jaw->m_hAttachedObject.RefersTo(prop) && prop->GetPhysicsObject()) __builtin_trap();
        if (!held && object && prop->GetPhysicsObject() == object && object->GetMass() != mass) __builtin_trap();
    }
    if (mode & 8) jaw->TakeOut();
    jaw->close_jaw();
    return 0;
}

int ExerciseJawOrAcid(c_base_combat_weapon* weapon, qmtest::BufferSource& src) {
    if (auto* jaw = dynamic_cast<C_BaseWeaponJaw*>(weapon)) {
        const uint8_t mode = src.Byte();
        jaw->m_grab_mode = (mode & 1) != 0;
        jaw->m_grab_held = (mode & 2) != 0;
        jaw->melee_attack((mode & 4) != 0);
        if (jaw->m_grab_mode) jaw->ThinkAfterFrame();
        if (mode & 8) jaw->PutAway(nullptr);
        if (jaw->m_grab_mode && (mode & 8) && jaw->m_grab_held) __builtin_trap();
    } else if (auto* acid = dynamic_cast<C_BaseWeaponAcid*>(weapon)) {
        const uint8_t mode = src.Byte();
        for (int32_t step = 0; step < (mode & 3); ++step) acid->charge_step((mode & 4) != 0);
        if (mode & 8) acid->release_acid();
        if ((mode & 8) && (acid->m_charge_timeout != 0.0f || acid->m_hold_timeout != 0.0f)) __builtin_trap();
        if (mode & 16) {
            acid->PutAway(nullptr);
            if (acid->m_charge_begin != 0.0f || acid->m_charge_timeout != 0.0f || acid->m_hold_timeout != 0.0f)
                __builtin_trap();
        }
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Water bullets and test tracelines: a "CWaterBullet" moved about by random
// updates (NaN, infinities and teleports among the origins) must keep its
// bubble trail within the particle budget; a "CTestTraceline" with random
// fields must draw at most its line and two boxes.

#include "effects/c_testtraceline.h"
#include "frame/engineinterfaces.h"
#include "host/traceworld.h"

namespace {

int FuzzWaterBullet(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    static const NetReceiveTable* s_Table = net.FindClass("CWaterBullet")->m_pRecvTable;
    const int32_t index = 1 + src.Byte() % 8;
    if (!net.CreateEntity("CWaterBullet", index, 1, qmtest::RandomProps(src, s_Table, 0))) __builtin_trap();
    DataChangedQueue_Deliver();
    for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, s_Table, 0));
        DataChangedQueue_Deliver();
        if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
    }
    ClientEntityList().ReleaseAllEntities();
    ParticleMgr()->RemoveAllEffects();
    return 0;
}

int FuzzTestTraceline(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    static const NetReceiveTable* s_Table = net.FindClass("CTestTraceline")->m_pRecvTable;
    static host::FakeMaterialSystem s_Materials;
    static host::TraceWorld s_World;
    static const bool s_Kept = KeepWorlds(s_Materials, s_World);
    (void)s_Kept;
    static const bool s_Built = (s_World.AddWorldBox(Vector(-16, -16, -16), Vector(16, 16, 16), 1),
                                 s_World.AddWorldBox(Vector(200, -100, -100), Vector(220, 100, 100), 1), true);
    (void)s_Built;
    materials = &s_Materials;
    g_pEngineTrace = &s_World;
    const int32_t index = 1 + src.Byte() % 8;
    auto* line = static_cast<C_TestTraceline*>(
        static_cast<C_BaseEntity*>(net.CreateEntity("CTestTraceline", index, 1, qmtest::RandomProps(src, s_Table, 0))));
    if (!line) __builtin_trap();
    for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
        s_Materials.Mesh().ClearDraws();
        if (line->DrawModel(1) != 1) __builtin_trap();
        if (s_Materials.Mesh().DrawCount() > 3) __builtin_trap();
        net.UpdateEntity(index, qmtest::RandomProps(src, s_Table, 0));
        DataChangedQueue_Deliver();
    }
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    s_Materials.Mesh().ClearDraws();
    g_pEngineTrace = nullptr;
    materials = nullptr;
    return 0;
}

int FuzzGaussBulletOrTraceline(host::ClientNetworkLayer& net, qmtest::BufferSource& src) {
    const uint8_t which = src.Byte();
    // The top sixteen values: the weather volumes and the wind.
    if (which >= 0xF0) return FuzzWeather(net, src, (which & 1) != 0);
    if (which >= 0xE0) return FuzzGameParticles(net, src, which);
    switch (which % 3) {
        case 0:
            return FuzzGaussExplosion(net, src);
        case 1:
            return FuzzWaterBullet(net, src);
        default:
            return FuzzTestTraceline(net, src);
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Player animation events: "CTEPlayerAnimEvent" names one of the fuzzed
// players (or any handle) with any event number; the players, given the
// caste model, then animate a few frames. Numbers outside the event list
// must leave the action alone, and the state keeps its seven overlays and a
// fire sequence the model has.

#include "game/player/animation_state.h"
#include "game/player/player_anim_event.h"

namespace {

bool IsListedAnimEvent(int32_t event) { return event == 0 || event == 3 || (event >= 5 && event <= 10); }

int FuzzPlayerAnimEvents(host::ClientNetworkLayer& net, qmtest::BufferSource& src, host::FakeEngine& engine,
                         c_qm_player* player, c_qm_player* watched) {
    static const int32_t s_Model = [&engine] {
        studiotest::BuiltModel built = studiotest::CasteAnimModel("jaw").Build();
        return engine.modelInfo.Studio().Register("caste_anim.mdl", std::move(built.bytes),
                                                  std::move(built.blocks));
    }();
    IVModelInfoClient* previousModels = g_pModelInfo;
    IMDLCache* previousCache = g_pMDLCache;
    g_pModelInfo = &engine.modelInfo;
    g_pMDLCache = &engine.modelCache;
    c_qm_player* players[2] = {player, watched};
    for (c_qm_player* p : players)
        if (src.Byte() & 1) p->SetModelIndex(s_Model);

    for (int e = 0; e < 6 && !src.Exhausted(); ++e) {
        const uint8_t pick = src.Byte();
        c_qm_player* target = players[pick & 1];
        const int32_t handle = (pick & 2) ? static_cast<int32_t>(src.U32())
                                          : target->GetEntityIndex() | (1 << 11);
        const int32_t event = (pick & 4) ? static_cast<int32_t>(src.U32()) : src.Byte() % 12;
        int32_t flags[2] = {};
        for (int i = 0; i < 2; ++i) flags[i] = players[i]->animation() ? players[i]->animation()->action_flags() : 0;
        // Half the time whatever the table's properties decode to.
        static const NetReceiveTable* s_EventTable = net.FindClass("CTEPlayerAnimEvent")->m_pRecvTable;
        const host::ServerPropList props =
            (pick & 8) ? qmtest::RandomProps(src, s_EventTable, 0)
                       : host::ServerPropList{host::ServerProp::Int("m_hPlayer", handle),
                                              host::ServerProp::Int("m_iEvent", event)};
        if (!net.FireTempEntity("CTEPlayerAnimEvent", props)) __builtin_trap();
        if (!IsListedAnimEvent(C_TEPlayerAnimEvent::Instance()->m_iEvent))
            for (int i = 0; i < 2; ++i)
                if (players[i]->animation() && players[i]->animation()->action_flags() != flags[i]) __builtin_trap();

        for (int f = 0; f < 3; ++f) {
            engine.globals.curtime += 0.05f;
            for (c_qm_player* p : players) {
                p->RunClientSideAnimation();
                p->GetRenderRotation();
                qm::player::animation_state* state = p->animation();
                if (!state) continue;
                if (p->GetLayerCount() != qm::player::animation_state::kOverlayCount) __builtin_trap();
                const int32_t flagsNow = state->action_flags();
                if (flagsNow & (flagsNow - 1)) __builtin_trap();
                const int32_t fire = state->fire_layer().sequence;
                CStudioHeader* hdr = p->GetStudioHeader();
                if (fire != -1 && (!hdr || fire < 0 || fire >= hdr->SequenceCount())) __builtin_trap();
            }
        }
    }
    g_pModelInfo = previousModels;
    g_pMDLCache = previousCache;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lights: "CLightGlow", "CSun", "CDynamicLight" and "CSpotlightEnd" take
// random properties over a few frames, thinking between updates. The glow
// overlays must stay listed only while their owners live, and no light the
// entities write may hold a colour outside what its inputs allow.

#include <algorithm>

#include "effects/c_dynamiclight.h"
#include "effects/c_lightglow.h"
#include "effects/c_sun.h"
#include "host/engineeffects.h"
#include "render/glowoverlay.h"

namespace {

int32_t ListedOverlays() {
    int32_t n = 0;
    auto& list = GlowOverlaySystem().m_GlowOverlays;
    for (uint16_t i = list.Head(); i != list.InvalidIndex(); i = list.Next(i)) ++n;
    return n;
}

int FuzzLights(host::ClientNetworkLayer& net, qmtest::BufferSource& src, int which) {
    static const char* const kClasses[] = {"CLightGlow", "CSun", "CDynamicLight", "CSpotlightEnd"};
    static host::FakeMaterialSystem s_Materials;
    static const bool s_Kept = KeepWorlds(s_Materials);
    (void)s_Kept;
    static EngineGlobals s_Globals{};
    host::FakeEngineEffects effects;
    g_pEngineEffects = &effects;
    materials = g_pMaterialSystem = &s_Materials;
    g_pGlobals = &s_Globals;
    s_Globals.curtime = 1.0f;
    const int32_t listedBefore = ListedOverlays();

    const char* className = kClasses[which];
    const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
    const int32_t index = 1 + src.Byte() % 8;
    if (!net.CreateEntity(className, index, 1, qmtest::RandomProps(src, table, 0))) __builtin_trap();
    DataChangedQueue_Deliver();
    // A light may keep the colour of an earlier update until its next
    // think: it is held against the brightest colour the entity was sent.
    uint8_t brightest[3] = {0, 0, 0};
    const auto noteColor = [&]() {
        const auto* e = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
        if (!e) __builtin_trap();
        for (int c = 0; c < 3; ++c) brightest[c] = std::max(brightest[c], e->m_clrRender[c]);
    };
    noteColor();
    for (int u = 0; u < 8 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
        DataChangedQueue_Deliver();
        noteColor();
        s_Globals.curtime += static_cast<float>(src.Byte()) * 0.01f;
        ClientThinkList()->PerformThinks();
        effects.DropExpired(s_Globals.curtime);
        auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
        if (!entity) __builtin_trap();
        // The glow follows its place each frame. (The entity base's own
        // effect lights share the entity's key, so the lights' frame step
        // is left out.)
        if (which == 0) entity->StepFrame();
        // Neither the spot end nor a spotlight end's light is ever brighter
        // than the colour it was made from.
        const dlight_t* light = which == 2 ? effects.Find(-index) : which == 3 ? effects.Find(index) : nullptr;
        if (light && (light->r > brightest[0] || light->g > brightest[1] || light->b > brightest[2]))
            __builtin_trap();
    }
    if (which == 0 && ListedOverlays() <= listedBefore) __builtin_trap();

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    if (ListedOverlays() != listedBefore) __builtin_trap();
    g_pEngineEffects = nullptr;
    materials = g_pMaterialSystem = nullptr;
    g_pGlobals = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Weather: a wind entity or a weather volume takes random properties over a
// few updates and runs a few frames at clocks of any bits, thinking and
// drawing around a local player in a small trace world. The wind must end
// every think (whatever its gust times and start time) and publish a wind
// with no height; a volume must stay in the weather list while it lives,
// keep its drops under its cap and its splashes under twenty, and leave the
// list when released.

#include "effects/precipitation.h"
#include "effects/wind.h"
#include "entities/c_baseplayer.h"
#include "host/traceworld.h"
#include "render/viewvectors.h"

namespace {

class WeatherWalker : public C_BasePlayer {};

int FuzzWeather(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool wind) {
    static host::FakeMaterialSystem s_Materials;
    static host::FakeEngine* s_Engine = new host::FakeEngine;
    static host::TraceWorld s_Trace;
    static const bool s_Kept = KeepWorlds(s_Materials, *s_Engine, s_Trace);
    (void)s_Kept;
    static const bool s_Made = (s_Materials.AddMaterial("particle/rain"), s_Materials.AddMaterial("particle/snow"),
                                s_Trace.AddWorldBox(Vector(-300, -300, -64), Vector(300, 300, -32), 1),
                                s_Trace.SetSurfaceFlags(
                                    s_Trace.AddWorldBox(Vector(-2000, -2000, 400), Vector(0, 2000, 420), 1), 4),
                                s_Trace.AddVolume(Vector(-300, -300, -32), Vector(300, 300, 0), 0x20), true);
    (void)s_Made;
    static WeatherWalker s_Player;
    static EngineGlobals s_Globals{};
    materials = g_pMaterialSystem = &s_Materials;
    g_pGlobals = &s_Globals;
    g_pEngineTrace = &s_Trace;
    g_pEngineClient = &s_Engine->engineClient;
    s_Globals.curtime = FloatBits(src);
    s_Globals.frametime = FloatBits(src);
    s_Player.SetWorldPosition(Vector(static_cast<float>(static_cast<int8_t>(src.Byte())) * 8.0f, 0.0f, 0.0f));
    C_BasePlayer::SetLocalPlayer((src.Byte() & 1) ? &s_Player : nullptr);
    View_SetupCurrentView(Vector(0, 0, 64), QAngle(0, static_cast<float>(src.Byte()), 0), 0);
    const int32_t weatherBefore = g_Precipitations.Count();

    const char* className = wind ? "CEnvWind" : "CPrecipitation";
    const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
    const int32_t index = 1 + src.Byte() % 8;
    if (!net.CreateEntity(className, index, 1, qmtest::RandomProps(src, table, 0))) __builtin_trap();
    DataChangedQueue_Deliver();
    for (int frame = 0; frame < 6 && !src.Exhausted(); ++frame) {
        if (src.Byte() & 1) {
            net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
            DataChangedQueue_Deliver();
        }
        s_Globals.curtime = (src.Byte() & 1) ? FloatBits(src) : s_Globals.curtime + 0.05f;
        s_Globals.frametime = (src.Byte() & 1) ? FloatBits(src) : 0.05f;
        ClientThinkList()->PerformThinks();
        DrawWeather();
        if (wind) {
            if (g_EnvWindVector.z != 0.0f) __builtin_trap();
            continue;
        }
        auto* volume = dynamic_cast<CClient_Precipitation*>(ClientEntityList().GetClientNetworkable(index));
        if (!volume || !g_Precipitations.Contains(volume)) __builtin_trap();
        if (volume->LiveDrops() > CClient_Precipitation::kMaxLiveDrops) __builtin_trap();
        if (volume->Splashes().Count() > CClient_Precipitation::kMaxSplashes) __builtin_trap();
    }

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    if (g_Precipitations.Count() != weatherBefore) __builtin_trap();
    ResetEnvWind();
    C_BasePlayer::SetLocalPlayer(nullptr);
    g_pEngineClient = nullptr;
    g_pEngineTrace = nullptr;
    materials = g_pMaterialSystem = nullptr;
    g_pGlobals = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ember volumes, quadratic beams, dust clouds and dust puffs: one class,
// random properties over several updates, each followed by a few frames of
// thinks, per-frame hooks, particle steps and draws. Whatever the server
// sent (rates of any sign and size, NaN sizes and fade distances), no frame
// holds more particles than the budget, the beam's bounds hold its origin,
// and everything goes with its entity or with the level's end.

#include "effects/c_baseparticleentity.h"
#include "effects/c_embers.h"
#include "effects/c_func_dust.h"
#include "effects/c_quadraticbeam.h"
#include "effects/particlemgr.h"
#include "frame/clientthinklist.h"

namespace {

int FuzzWeatherEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t sub) {
    static const char* const kClasses[] = {"CEmbers",     "CEnvQuadraticBeam", "CFunc_Dust",
                                           "CTEDust",     "CSmokeStack",       "CFuncSmokeVolume"};
    static host::FakeEngine s_Engine;
    static const bool s_Kept = KeepWorlds(s_Engine);
    (void)s_Kept;
    static EngineGlobals s_Globals{};
    static const int32_t s_Brush = s_Engine.modelInfo.AddBrushSubmodel(Vector(-64, -64, 0), Vector(64, 64, 128));
    (void)s_Brush;
    g_pGlobals = &s_Globals;
    g_pEngineTrace = &s_Engine.trace;
    g_pModelInfo = &s_Engine.modelInfo;
    g_pEngineClient = &s_Engine.engineClient;
    s_Engine.trace.AttachEntityList(&ClientEntityList());
    s_Globals.curtime = FloatBits(src);
    s_Globals.frametime = static_cast<float>(src.Byte()) * 0.01f;

    const int which = sub % 6;
    const char* className = kClasses[which];
    // The smoke entities are simulated and drawn by a manager with materials.
    static const bool s_SmokeMaterials = (s_Engine.materialSystem.AddMaterial("particle/smoke"), true);
    (void)s_SmokeMaterials;
    if (which >= 4) {
        materials = g_pMaterialSystem = &s_Engine.materialSystem;
        ParticleMgr()->Init(kMaxTotalParticles, &s_Engine.materialSystem);
    }
    const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
    const int32_t index = 1 + src.Byte() % 8;
    const auto frames = [&](C_BaseEntity* entity) {
        for (int f = 0; f < 4; ++f) {
            ClientThinkList()->PerformThinks();
            if (entity) entity->Simulate();
            ParticleMgr()->Simulate(s_Globals.frametime);
            if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
            if (auto* beam = dynamic_cast<C_QuadraticBeam*>(entity)) {
                Vector mins, maxs;
                beam->GetDrawBounds(mins, maxs);
                if (!(mins.x <= 0.0f && maxs.x >= 0.0f) && !std::isnan(mins.x + maxs.x)) __builtin_trap();
                beam->DrawModel(1);
            }
            if (auto* particles = dynamic_cast<C_BaseParticleEntity*>(entity)) {
                particles->GetBinding().SetFlag(FLAGS_DRAWN_PREVFRAME, (f & 1) != 0);
                particles->GetBinding().DrawModel(1);
            }
            s_Globals.curtime += s_Globals.frametime;
        }
    };
    if (which == 3) {
        for (int e = 0; e < 4 && !src.Exhausted(); ++e) {
            if (!net.FireTempEntity(className, qmtest::RandomProps(src, table, 0))) __builtin_trap();
            frames(nullptr);
        }
    } else {
        if (!net.CreateEntity(className, index, 1, qmtest::RandomProps(src, table, 0))) __builtin_trap();
        DataChangedQueue_Deliver();
        auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
        if (!entity) __builtin_trap();
        frames(entity);
        for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
            net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
            DataChangedQueue_Deliver();
            frames(entity);
        }
    }
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    ParticleMgr()->RemoveAllEffects();
    s_Engine.trace.AttachEntityList(nullptr);
    g_pEngineClient = nullptr;
    if (which >= 4) materials = g_pMaterialSystem = nullptr;
    g_pModelInfo = nullptr;
    g_pEngineTrace = nullptr;
    g_pGlobals = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Smoke, rocket and fire trails, spore clouds, entity particle trails and
// particle scripts: one class with random properties over several updates,
// following (or not) an entity of the shared animated model, each update
// followed by a few frames of updates, particle steps and draws, and for the
// script a few animation events with option text from the input. Whatever
// the server sent (rates of any sign and size, NaN sizes, any material index
// or attachment), no frame holds more particles than the budget and
// everything goes with its entity or with the level's end.

#include "effects/c_entityparticletrail.h"
#include "effects/c_envparticlescript.h"
#include "effects/c_smoketrail.h"
#include "effects/c_sporeexplosion.h"

namespace {

int FuzzTrailEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t sub) {
    static const char* const kClasses[] = {"SmokeTrail", "RocketTrail",          "CFireTrail",        "SporeExplosion",
                                           "SporeTrail", "CEntityParticleTrail", "CEnvParticleScript"};
    static host::FakeMaterialSystem s_Materials;
    static const bool s_Kept = KeepWorlds(s_Materials);
    (void)s_Kept;
    static const bool s_Made = [] {
        for (const char* name : {"particle/particle_smokegrenade", "particle/particle_noisesphere", "particle/fire",
                                 "effects/muzzleflash1", "sprites/flamelet1", "sprites/glow01"})
            s_Materials.AddMaterial(name);
        return true;
    }();
    (void)s_Made;
    AnimatingWorld& world = TheAnimatingWorld();
    BindAnimatingWorld(world);
    materials = g_pMaterialSystem = &s_Materials;
    ParticleMgr()->Init(kMaxTotalParticles, &s_Materials);
    world.globals.curtime = FloatBits(src);
    world.globals.frametime = static_cast<float>(src.Byte()) * 0.01f;

    const char* className = kClasses[(sub & 0x1F) % 7];
    const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
    net.CreateEntity("CBaseAnimating", 1, 1,
                     {host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_nModelIndex", world.model)})});
    const int32_t index = 2 + src.Byte() % 6;
    host::ServerPropList props = qmtest::RandomProps(src, table, 0);
    if (std::strcmp(className, "CEnvParticleScript") == 0 && (src.Byte() & 1))
        props.push_back(host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_nModelIndex", world.model)}));
    if (!net.CreateEntity(className, index, 1, props)) __builtin_trap();
    DataChangedQueue_Deliver();
    auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
    auto* parent = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(1));
    if (!entity) __builtin_trap();
    if (parent && (src.Byte() & 1)) entity->SetNetworkMoveParent(parent);

    const auto frames = [&]() {
        for (int f = 0; f < 3; ++f) {
            if (auto* script = dynamic_cast<C_EnvParticleScript*>(entity)) {
                char options[96] = {};
                const size_t length = src.Byte() % sizeof(options);
                for (size_t i = 0; i < length && !src.Exhausted(); ++i) options[i] = static_cast<char>(src.Byte());
                static const int32_t kEvents[] = {C_EnvParticleScript::kEventCreateParticle,
                                                  C_EnvParticleScript::kEventDestroyParticles, 5004};
                script->HandleAnimEvent(Vector(), QAngle(), kEvents[src.Byte() % 3], options);
            }
            ParticleMgr()->Simulate(world.globals.frametime);
            if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
            for (int32_t i = 0; CParticleEffectBinding* binding = ParticleMgr()->EffectAt(i); ++i)
                binding->DrawModel(1);
            world.globals.curtime += world.globals.frametime;
        }
    };
    frames();
    for (int u = 0; u < 3 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
        DataChangedQueue_Deliver();
        frames();
    }
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    ParticleMgr()->RemoveAllEffects();
    ParticleMgr()->Term();
    materials = g_pMaterialSystem = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ropes and teslas: "CRopeKeyframe" or "CTesla" takes random properties and
// random entity messages over a few frames, thinking and drawing between
// them. A rope's nodes stay within its ten, the render cache within its
// limit, and both go cleanly with the release.

#include "effects/c_ropekeyframe.h"
#include "effects/c_tesla.h"
#include "effects/ropes.h"

namespace {

int FuzzRopes(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool tesla) {
    static host::FakeEngine s_Engine;
    static const bool s_Kept = KeepWorlds(s_Engine);
    (void)s_Kept;
    static EngineGlobals s_Globals{};
    static const bool s_Made = (s_Engine.materialSystem.AddMaterial("cable/rope"),
                                s_Engine.materialSystem.AddMaterial("cable/rope_back"),
                                s_Engine.modelInfo.AddSprite("cable/rope.kmt", Vector(-1, -1, -1), Vector(1, 1, 1)),
                                true);
    (void)s_Made;
    g_pGlobals = &s_Globals;
    g_pEngineTrace = &s_Engine.trace;
    g_pModelInfo = &s_Engine.modelInfo;
    g_pEngineClient = &s_Engine.engineClient;
    materials = g_pMaterialSystem = &s_Engine.materialSystem;
    s_Globals.curtime = 1.0f;
    s_Globals.frametime = static_cast<float>(src.Byte()) * 0.005f;

    const char* className = tesla ? "CTesla" : "CRopeKeyframe";
    NetClassEntry* entry = net.FindClass(className);
    const NetReceiveTable* table = entry->m_pRecvTable;
    const int32_t index = 1 + src.Byte() % 8;
    if (!net.CreateEntity(className, index, 1, qmtest::RandomProps(src, table, 0))) __builtin_trap();
    DataChangedQueue_Deliver();
    for (int u = 0; u < 6 && !src.Exhausted(); ++u) {
        if (src.Byte() & 1) {
            net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
            DataChangedQueue_Deliver();
        } else {
            uint8_t message[40];
            const int32_t bytes = src.Byte() % static_cast<int32_t>(sizeof(message) + 1);
            for (int32_t i = 0; i < bytes; ++i) message[i] = src.Byte();
            net.SendEntityMessage(index, entry->m_ClassID, message, bytes);
        }
        ClientThinkList()->PerformThinks();
        auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
        if (!entity) __builtin_trap();
        if (auto* rope = dynamic_cast<C_RopeKeyframe*>(entity)) {
            if (rope->NodeCount() < 2 || rope->NodeCount() > ROPE_MAX_SEGMENTS) __builtin_trap();
            RopeManager()->ClearRenderCache();
            rope->DrawModel(1);
            RopeManager()->DrawRenderCache();
        }
        if (auto* t = dynamic_cast<C_Tesla*>(entity))
            if (t->PendingCount() > C_Tesla::kMaxPendingBursts) __builtin_trap();
        s_Globals.curtime += s_Globals.frametime;
    }
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    RopeManager()->ClearRenderCache();
    if (C_RopeKeyframe::LiveCount() != 0) __builtin_trap();
    materials = g_pMaterialSystem = nullptr;
    g_pEngineClient = nullptr;
    g_pModelInfo = nullptr;
    g_pEngineTrace = nullptr;
    g_pGlobals = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Movie explosions, creeping fires and smoke grenades: one class with random
// properties (the grenade's stage proxy among them) over several updates in
// a small world with a floor, a wall and a few dynamic lights, each update
// followed by a few frames of thinks, particle steps and draws. Whatever the
// server sent (any stage in any order, NaN or reversed fade times, NaN ray
// directions), the fire keeps at most 128 points, the grenade's grid is
// empty or whole and its fade stays within 0..1, no frame holds more
// particles than the budget, and everything goes with its entity or with
// the level's end.

#include "effects/c_movieexplosion.h"
#include "effects/c_particlefire.h"
#include "effects/c_particlesmokegrenade.h"

namespace {

int FuzzFireAndSmokeEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t sub) {
    static const char* const kClasses[] = {"MovieExplosion", "CParticleFire", "ParticleSmokeGrenade"};
    static host::FakeEngine s_Engine;
    static const bool s_Kept = KeepWorlds(s_Engine);
    (void)s_Kept;
    static EngineGlobals s_Globals{};
    static const bool s_Made = [] {
        for (const char* name : {"particle/particle_sphere", "particle/particle_fire",
                                 "particle/particle_smokegrenade1", "particle/particle_smokegrenade",
                                 "particle/particle_noisesphere"})
            s_Engine.materialSystem.AddMaterial(name);
        s_Engine.trace.AddWorldBox(Vector(-2000, -2000, -500), Vector(2000, 2000, 0), 1);
        s_Engine.trace.AddWorldBox(Vector(100, -2000, 0), Vector(200, 2000, 400), 1);
        return true;
    }();
    (void)s_Made;
    g_pGlobals = &s_Globals;
    g_pEngineTrace = &s_Engine.trace;
    g_pEngineClient = &s_Engine.engineClient;
    g_pEngineEffects = &s_Engine.engineEffects;
    materials = g_pMaterialSystem = &s_Engine.materialSystem;
    ParticleMgr()->Init(kMaxTotalParticles, &s_Engine.materialSystem);
    for (int32_t i = 0, n = src.Byte() % 4; i < n; ++i) {
        dlight_t* light = s_Engine.engineEffects.CL_AllocDlight(i);
        if (!light) break;
        light->origin = Vector(FloatBits(src), FloatBits(src), FloatBits(src));
        light->radius = FloatBits(src);
        light->r = src.Byte();
        light->g = src.Byte();
        light->b = src.Byte();
        light->exponent = static_cast<int8_t>(src.Byte());
    }
    s_Engine.engineClient.light = Vector(FloatBits(src), 1.0f, 0.5f);
    s_Globals.curtime = FloatBits(src);
    s_Globals.frametime = static_cast<float>(src.Byte()) * 0.01f;

    const char* className = kClasses[(sub & 0x1F) % 3];
    const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
    const int32_t index = 1 + src.Byte() % 8;
    if (!net.CreateEntity(className, index, 1, qmtest::RandomProps(src, table, 0))) __builtin_trap();
    DataChangedQueue_Deliver();
    auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
    if (!entity) __builtin_trap();

    const auto frames = [&]() {
        for (int f = 0; f < 3; ++f) {
            ClientThinkList()->PerformThinks();
            ParticleMgr()->Simulate(s_Globals.frametime);
            if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
            for (int32_t i = 0; CParticleEffectBinding* binding = ParticleMgr()->EffectAt(i); ++i)
                binding->DrawModel(1);
            entity->FinishToolRecord(nullptr);
            if (auto* fire = dynamic_cast<C_ParticleFire*>(entity))
                if (fire->PointCount() < 0 || fire->PointCount() > C_ParticleFire::kMaxFirePoints) __builtin_trap();
            if (auto* grenade = dynamic_cast<C_ParticleSmokeGrenade*>(entity)) {
                if (grenade->Stage() > 2) __builtin_trap();
                if (grenade->CellCount() != 0 && grenade->CellCount() != C_ParticleSmokeGrenade::kNumCells)
                    __builtin_trap();
                if (!(grenade->FadeAlpha() >= 0.0f && grenade->FadeAlpha() <= 1.0f)) __builtin_trap();
                if (grenade->LightCount() > C_ParticleSmokeGrenade::kMaxDynamicLights) __builtin_trap();
            }
            s_Globals.curtime += s_Globals.frametime;
        }
    };
    frames();
    for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
        DataChangedQueue_Deliver();
        frames();
    }
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    ParticleMgr()->RemoveAllEffects();
    ParticleMgr()->Term();
    materials = g_pMaterialSystem = nullptr;
    g_pEngineEffects = nullptr;
    g_pEngineClient = nullptr;
    g_pEngineTrace = nullptr;
    g_pGlobals = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The game's particle effects: a secretion and a spore source take random
// properties and updates ("DT_secretion", "DT_spore"), with a local player
// near or far and a clock of any bits, and run a few frames of update,
// simulation and drawing, now and then beside the game's hand model
// ("DT_base_view_model"); random spray and explosion events
// ("DT_spray_system", "DT_explosion", with the particle base tables they
// embed) burst between the frames, some beside a wall. Whatever arrived, no
// frame holds more than the particle budget, a culled or tableless source
// draws nothing, and everything is gone once released.

#include "entities/c_baseplayer.h"
#include "game/world/c_explosion.h"
#include "game/world/secretion.h"
#include "game/world/spray_system.h"
#include "host/fakerandom.h"
#include "host/traceworld.h"

namespace {

int FuzzGameParticles(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t which) {
    static host::FakeMaterialSystem s_Materials;
    static host::FakeEngineRandom s_Random;
    static host::TraceWorld s_Trace;
    static const bool s_Kept = KeepWorlds(s_Materials, s_Trace);
    (void)s_Kept;
    static C_BasePlayer s_Local;
    static const bool s_Made = [] {
        for (const char* name : {"particle/spore", "particle/particle_noisesphere", "particle/particle_smokegrenade"})
            s_Materials.AddMaterial(name);
        // A wall beside the blasts' usual spot, so the probe finds something.
        s_Trace.AddWorldBox(Vector(16, -64, -64), Vector(48, 64, 64), 1);
        return true;
    }();
    (void)s_Made;
    AnimatingWorld& world = TheAnimatingWorld();
    BindAnimatingWorld(world);
    materials = g_pMaterialSystem = &s_Materials;
    g_pEngineRandom = &s_Random;
    g_pEngineTrace = &s_Trace;
    ParticleMgr()->Init(kMaxTotalParticles, &s_Materials);
    world.globals.curtime = FloatBits(src);
    world.globals.frametime = static_cast<float>(src.Byte()) * 0.01f;
    s_Local.SetWorldPosition(Vector(FloatBits(src), 0.0f, 0.0f));
    C_BasePlayer::SetLocalPlayer((which & 1) ? &s_Local : nullptr);

    static const NetReceiveTable* s_SecretionTable = net.FindClass("secretion")->m_pRecvTable;
    static const NetReceiveTable* s_SporeTable = net.FindClass("spore")->m_pRecvTable;
    static const NetReceiveTable* s_SprayTable = net.FindClass("spray_system")->m_pRecvTable;
    static const NetReceiveTable* s_ExplosionTable = net.FindClass("explosion")->m_pRecvTable;
    if (!net.CreateEntity("secretion", 1, 1, qmtest::RandomProps(src, s_SecretionTable, 0)) ||
        !net.CreateEntity("spore", 2, 1, qmtest::RandomProps(src, s_SporeTable, 0)))
        __builtin_trap();
    DataChangedQueue_Deliver();
    auto* secretion = static_cast<C_secretion*>(static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(1)));
    auto* spore = static_cast<C_spore*>(static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(2)));
    if (!secretion || !spore || std::strcmp(spore->GetTypeLabel(), "C_spore") != 0) __builtin_trap();
    // The game's hand model ("DT_base_view_model" over the base view model's
    // table) decodes beside them now and then.
    static const NetReceiveTable* s_ViewModelTable = net.FindClass("base_view_model")->m_pRecvTable;
    const bool withViewModel = (which & 2) != 0;
    if (withViewModel) {
        if (!net.CreateEntity("base_view_model", 3, 1, qmtest::RandomProps(src, s_ViewModelTable, 0)))
            __builtin_trap();
        DataChangedQueue_Deliver();
    }

    const auto frames = [&]() {
        for (int f = 0; f < 3 && !src.Exhausted(); ++f) {
            const uint8_t event = src.Byte();
            if (event & 1) net.FireTempEntity("spray_system", qmtest::RandomProps(src, s_SprayTable, 0));
            if (event & 2) net.FireTempEntity("explosion", qmtest::RandomProps(src, s_ExplosionTable, 0));
            if (event & 4) C_explosion::create_at(static_cast<int32_t>(src.U32()), Vector(0, 0, 0));
            ParticleMgr()->Simulate(world.globals.frametime);
            if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
            for (int32_t i = 0; CParticleEffectBinding* binding = ParticleMgr()->EffectAt(i); ++i) {
                s_Materials.Mesh().ClearDraws();
                binding->DrawModel(1);
                const bool silent = binding == &spore->GetBinding() && (spore->State().culled || spore->Kind() < 0);
                if (silent && s_Materials.Mesh().DrawCount() != 0) {
                    for (int32_t d = 0; d < s_Materials.Mesh().DrawCount(); ++d)
                        if (!s_Materials.Mesh().DrawAt(d).vertices.empty()) __builtin_trap();
                }
            }
            const C_explosion::record& r = C_explosion::last_record();
            if (std::isfinite(r.scale) && (r.scale < 1.0f || r.scale > 7.0f)) __builtin_trap();
            world.globals.curtime += world.globals.frametime;
        }
    };
    frames();
    for (int u = 0; u < 3 && !src.Exhausted(); ++u) {
        const uint8_t to = src.Byte();
        if (withViewModel && (to & 2))
            net.UpdateEntity(3, qmtest::RandomProps(src, s_ViewModelTable, 0));
        else if (to & 1)
            net.UpdateEntity(2, qmtest::RandomProps(src, s_SporeTable, 0));
        else
            net.UpdateEntity(1, qmtest::RandomProps(src, s_SecretionTable, 0));
        DataChangedQueue_Deliver();
        frames();
    }
    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    ParticleMgr()->RemoveAllEffects();
    if (ParticleMgr()->EffectCount() != 0) __builtin_trap();
    ParticleMgr()->Term();
    C_BasePlayer::SetLocalPlayer(nullptr);
    g_pEngineTrace = nullptr;
    g_pEngineRandom = nullptr;
    materials = g_pMaterialSystem = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fire smoke, entity flames and plasma: one class with random properties
// (the scale proxies among them) over several updates, an entity flame
// mostly burning an entity of the shared animated model, each update
// followed by a few frames of per-frame hooks, thinks, particle steps and
// sprite draws, with sprite models of random frame counts and a ceiling at
// a random height. Whatever the server sent (NaN scales and times, sizes of
// any sign, any model index or flag word), no frame holds more particles
// than the budget, a frame's scorch decals stay within their cap, and the
// fires go with their flame and everything with the level's end.

#include "effects/c_entityflame.h"
#include "effects/c_firesmoke.h"
#include "effects/c_plasma.h"
#include "host/engineeffects.h"
#include "host/traceworld.h"

namespace {

int FuzzFireEntities(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t sub) {
    static const char* const kClasses[] = {"CFireSmoke", "CEntityFlame", "CPlasma"};
    static host::FakeMaterialSystem s_Materials;
    static host::TraceWorld s_Trace;
    static host::FakeEngineEffects s_Effects;
    static const bool s_Kept = KeepWorlds(s_Materials, s_Trace, s_Effects);
    (void)s_Kept;
    AnimatingWorld& world = TheAnimatingWorld();
    static int32_t s_Sprites[3] = {};
    static const bool s_Made = [&world] {
        for (const char* name : {"particle/SmokeStack", "sprites/flamelet1", "sprites/flamelet2",
                                 "sprites/flamelet3", "sprites/flamelet4", "sprites/flamelet5"})
            s_Materials.AddMaterial(name);
        s_Sprites[0] = world.models.AddSprite("sprites/fire1.kmt", Vector(-8, -8, -8), Vector(8, 8, 8));
        s_Sprites[1] = world.models.AddSprite("sprites/flamefromabove.kmt", Vector(-8, -8, -8), Vector(8, 8, 8));
        s_Sprites[2] = world.models.AddSprite("sprites/plasma.kmt", Vector(-8, -8, -8), Vector(8, 8, 8));
        return true;
    }();
    (void)s_Made;
    BindAnimatingWorld(world);
    materials = g_pMaterialSystem = &s_Materials;
    g_pEngineTrace = &s_Trace;
    g_pEngineEffects = &s_Effects;
    ParticleMgr()->Init(kMaxTotalParticles, &s_Materials);
    world.globals.curtime = FloatBits(src);
    world.globals.frametime = static_cast<float>(src.Byte()) * 0.01f;
    for (const int32_t sprite : s_Sprites) world.models.Edit(sprite)->frameCount = src.Byte() % 5;
    const host::TraceWorld::BoxId ceiling =
        s_Trace.AddWorldBox(Vector(-64, -64, static_cast<float>(src.Byte())), Vector(64, 64, 300), 1);

    const char* className = kClasses[(sub & 0x1F) % 3];
    const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
    net.CreateEntity("CBaseAnimating", 1, 1,
                     {host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_nModelIndex", world.model)})});
    DataChangedQueue_Deliver();
    const int32_t index = 2 + src.Byte() % 6;
    host::ServerPropList props = qmtest::RandomProps(src, table, 0);
    if (std::strcmp(className, "CEntityFlame") == 0 && (src.Byte() & 3) != 0) {
        props.push_back(host::ServerProp::Int("m_hEntAttached", static_cast<int32_t>(host::NetworkHandle(1, 1))));
        props.push_back(host::ServerProp::Int("m_bUseHitboxes", src.Byte() & 1));
    }
    if (!net.CreateEntity(className, index, 1, props)) __builtin_trap();
    DataChangedQueue_Deliver();
    auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
    if (!entity) __builtin_trap();

    const auto frames = [&]() {
        for (int f = 0; f < 3; ++f) {
            const int32_t decals = static_cast<int32_t>(s_Effects.DecalShots().size());
            ClientThinkList()->PerformThinks();
            ClientEntityIterator it;
            while (C_BaseEntity* e = it.Next()) e->StepFrame();
            if (auto* flame = dynamic_cast<C_EntityFlame*>(entity)) {
                if (src.Byte() & 1) flame->RunClientThink();
            }
            if (auto* fire = dynamic_cast<C_FireSmoke*>(entity)) {
                for (C_FireSprite& sprite : fire->m_entFlames) sprite.DrawModel(1);
                for (C_FireFromAboveSprite& sprite : fire->m_entFlamesFromAbove) sprite.DrawModel(1);
            }
            if (static_cast<int32_t>(s_Effects.DecalShots().size()) - decals > C_Plasma::kMaxDecalsPerFrame)
                __builtin_trap();
            ParticleMgr()->Simulate(world.globals.frametime);
            if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
            world.globals.curtime += world.globals.frametime;
        }
    };
    frames();
    for (int u = 0; u < 3 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
        DataChangedQueue_Deliver();
        frames();
    }
    // A flame's fires go with it.
    net.ReleaseEntity(index);
    DataChangedQueue_Deliver();
    {
        ClientEntityIterator it;
        while (C_BaseEntity* e = it.Next())
            if (dynamic_cast<C_FireSmoke*>(e)) __builtin_trap();
    }
    ClientEntityList().ReleaseAllEntities();
    ParticleMgr()->RemoveAllEffects();
    ParticleMgr()->Term();
    s_Trace.RemoveBox(ceiling);
    g_pEngineEffects = nullptr;
    g_pEngineTrace = nullptr;
    materials = g_pMaterialSystem = nullptr;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Steam jets, sparklers and sprite trails: one class with random properties
// over several updates, each followed by a few frames of thinks, particle
// updates, steps and draws (seen and unseen in turn), moving the entity;
// then a "Sparkle" and a "BoltImpact" with random data. Whatever the server
// sent (rates, speeds, lengths and sizes of any bits, sky-box scales of any
// sign), no frame holds more particles than the budget, a trail's ring
// stays within its 64 points and draws at most one strip, and everything
// goes with its entity.

#include "effects/c_sparkler.h"
#include "effects/c_steamjet.h"
#include "effects/dispatcheffect.h"
#include "render/c_spritetrail.h"

namespace {

int FuzzJetsSparksAndSpriteTrails(host::ClientNetworkLayer& net, qmtest::BufferSource& src, uint8_t sub) {
    static const char* const kClasses[] = {"CSteamJet", "CSparkler", "CSpriteTrail"};
    static host::FakeEngine s_Engine;
    static const bool s_Kept = KeepWorlds(s_Engine);
    (void)s_Kept;
    static EngineGlobals s_Globals{};
    static CSpriteMaterialBinding s_Sprite;
    static const int32_t s_SpriteModel = [] {
        for (const char* name : {"particle/particle_smokegrenade", "sprites/heatwave", "effects/yellowflare"})
            s_Engine.materialSystem.AddMaterial(name);
        host::FakeMaterial* material = s_Engine.materialSystem.AddMaterial("sprites/trail");
        material->AddVar("$frame");
        material->AddVar("$spriteRenderMode");
        s_Sprite.m_material = material;
        s_Sprite.m_frameCount = 2;
        const int32_t model = s_Engine.modelInfo.AddSprite("sprites/trail.spr", Vector(-4, -4, -4), Vector(4, 4, 4));
        s_Engine.modelInfo.Edit(model)->spriteData = &s_Sprite;
        return model;
    }();
    g_pGlobals = &s_Globals;
    g_pEngineTrace = &s_Engine.trace;
    g_pModelInfo = &s_Engine.modelInfo;
    g_pEngineClient = &s_Engine.engineClient;
    g_pSpatialPartition = &s_Engine.partition;
    materials = g_pMaterialSystem = &s_Engine.materialSystem;
    ParticleMgr()->Init(kMaxTotalParticles, &s_Engine.materialSystem);
    View_SetupCurrentView(Vector(0.0f, 0.0f, 500.0f), QAngle(90.0f, 0.0f, 0.0f), 0);
    s_Globals.curtime = FloatBits(src);
    s_Globals.frametime = static_cast<float>(src.Byte()) * 0.01f;
    s_Globals.maxClients = src.Byte() % 4;

    const int which = sub % 3;
    const char* className = kClasses[which];
    const NetReceiveTable* table = net.FindClass(className)->m_pRecvTable;
    const int32_t index = 1 + src.Byte() % 8;
    const auto propsFor = [&]() {
        host::ServerPropList props = qmtest::RandomProps(src, table, 0);
        if (which == 2 && (src.Byte() & 1))
            props.push_back(host::ServerProp::Table(
                "baseclass", {host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_nModelIndex", s_SpriteModel)})}));
        return props;
    };
    const auto frames = [&](C_BaseEntity* entity) {
        for (int f = 0; f < 4; ++f) {
            ClientThinkList()->PerformThinks();
            entity->SetWorldPosition(Vector(static_cast<float>(src.Byte()) - 128.0f, static_cast<float>(f) * 3.0f, 0.0f));
            ParticleMgr()->Simulate(s_Globals.frametime);
            if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();
            if (auto* particles = dynamic_cast<C_BaseParticleEntity*>(entity)) {
                particles->GetBinding().SetFlag(FLAGS_DRAWN_PREVFRAME, (f & 1) != 0);
                particles->GetBinding().DrawModel(1);
            }
            if (auto* trail = dynamic_cast<C_SpriteTrail*>(entity)) {
                trail->RunClientThink();
                if (trail->m_nStepCount < 0 || trail->m_nStepCount > C_SpriteTrail::kMaxPoints) __builtin_trap();
                if (trail->LeafHandleRef() == INVALID_CLIENT_RENDER_HANDLE) trail->InsertIntoLeafSystem();
                const int32_t before = s_Engine.materialSystem.Mesh().DrawCount();
                const int32_t drawn = trail->DrawModel(1);
                if (drawn < 0 || drawn > 1 || s_Engine.materialSystem.Mesh().DrawCount() - before > 1) __builtin_trap();
                s_Engine.materialSystem.Mesh().ClearDraws();
            }
            s_Globals.curtime += s_Globals.frametime;
        }
    };
    if (!net.CreateEntity(className, index, 1, propsFor())) __builtin_trap();
    DataChangedQueue_Deliver();
    auto* entity = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
    if (!entity) __builtin_trap();
    frames(entity);
    for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
        net.UpdateEntity(index, propsFor());
        DataChangedQueue_Deliver();
        frames(entity);
    }

    CEffectData data;
    data.m_vOrigin = Vector(FloatBits(src), 0.0f, 0.0f);
    data.m_vNormal = Vector(FloatBits(src), FloatBits(src), 0.0f);
    data.m_flScale = FloatBits(src);
    DispatchEffect("Sparkle", data);
    DispatchEffect("BoltImpact", data);
    ParticleMgr()->Simulate(s_Globals.frametime);
    if (ParticleMgr()->LiveParticleCount() > kMaxTotalParticles) __builtin_trap();

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    ParticleMgr()->RemoveAllEffects();
    View_ResetRecords();
    materials = g_pMaterialSystem = nullptr;
    g_pSpatialPartition = nullptr;
    g_pEngineClient = nullptr;
    g_pModelInfo = nullptr;
    g_pEngineTrace = nullptr;
    g_pGlobals = nullptr;
    return 0;
}

}  // namespace
