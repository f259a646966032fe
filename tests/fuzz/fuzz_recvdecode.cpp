// Property lists built from the fuzzer's bytes go through the host's decoder
// into a networked test class, a team, a ladder, an animated entity or a
// beam: names mostly from their receive tables, values, element counts,
// vector lengths and string sizes anything the bytes say.
//
// Fuzz builds make no host library, so the two host-side files the decoding
// needs are compiled in here.
#include "host/fakeengine.h"
#include "host/netlayer.cpp"
#include "tests/host/netentity.cpp"

#include <cstring>

#include "entities/c_funcladder.h"
#include "frame/c_team.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "plinth/dbg.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

}  // namespace

namespace {
// Animated entities (at the end of the file); bit 3 of the kind picks the
// class with animation layers.
int FuzzAnimating(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool layered);
// Beams (after the animated entities); bit 4 of the kind.
int FuzzBeam(host::ClientNetworkLayer& net, qmtest::BufferSource& src);
// Driveable vehicles and jeeps (at the end); bit 5 of the kind.
int FuzzVehicle(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool jeep);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());

    static const NetReceiveTable* s_TeamTable = net.FindClass("CTeam")->m_pRecvTable;

    qmtest::BufferSource src(data, size);
    const uint8_t kind = src.Byte();
    if (kind & 32) return FuzzVehicle(net, src, (kind & 64) != 0);
    if (kind & 16) return FuzzBeam(net, src);
    if (kind & 4) return FuzzAnimating(net, src, (kind & 8) != 0);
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

// ---------------------------------------------------------------------------
// Animated entities: "CBaseAnimating" over a ten-bone model from the host's
// model store takes random property values, then builds its bones with and
// without an output array of a random capacity. "CBaseAnimatingOverlay" over
// the layered model with events also takes random layer vectors (counts and
// fields), and then blends them in its bone build, runs the layer event pass
// and widens its render bounds.

#include <cmath>

#include "animation/c_baseanimating.h"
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
