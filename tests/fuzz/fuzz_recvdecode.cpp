// Property lists built from the fuzzer's bytes go through the host's decoder
// into a networked test class or a team: names mostly from their receive
// tables, values, element counts, vector lengths and string sizes anything
// the bytes say.
//
// Fuzz builds make no host library, so the two host-side files the decoding
// needs are compiled in here.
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());

    static const NetReceiveTable* s_TeamTable = net.FindClass("CTeam")->m_pRecvTable;

    qmtest::BufferSource src(data, size);
    const uint8_t kind = src.Byte();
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

class StoreCache final : public IMDLCache {
public:
    explicit StoreCache(host::ModelStore& store) : m_store(store) {}
    void BeginLock() override { ++depth; }
    void EndLock() override { --depth; }
    const uint32_t* GetSerialAddress() override { return m_store.SerialAddress(); }
    int depth = 0;

private:
    host::ModelStore& m_store;
};

struct AnimatingWorld {
    AnimatingWorld() {
        studiotest::BuiltModel built = studiotest::BonesTenModel().Build();
        model = models.Studio().Register("bones10.mdl", std::move(built.bytes), std::move(built.blocks));
        models.Edit(model)->keyValueText = studiotest::CablesKeyValues();
        studiotest::BuiltModel layers = studiotest::LayeredEventsModel().Build();
        layeredModel =
            models.Studio().Register("layers.mdl", std::move(layers.bytes), std::move(layers.blocks));
    }
    host::ModelTable models;
    StoreCache cache{models.Studio()};
    EngineGlobals globals{};
    int32_t model = 0;
    int32_t layeredModel = 0;
};

// What the layers must look like whatever the server sent.
void CheckLayers(C_BaseAnimatingOverlay& e, StoreCache& cache, uint32_t mask) {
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
    if (cache.depth != 0) __builtin_trap();
    Vector mins, maxs;
    e.GetRenderBounds(mins, maxs);
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(mins[axis]) || !std::isfinite(maxs[axis]) || mins[axis] > maxs[axis])
            __builtin_trap();
    if (e.GetLayerCount() > C_BaseAnimatingOverlay::kMaxOverlays ||
        e.m_iv_AnimOverlay.Count() != e.GetLayerCount())
        __builtin_trap();
}

int FuzzAnimating(host::ClientNetworkLayer& net, qmtest::BufferSource& src, bool layered) {
    static AnimatingWorld s_World;
    static const NetReceiveTable* s_PlainTable = net.FindClass("CBaseAnimating")->m_pRecvTable;
    static const NetReceiveTable* s_LayeredTable = net.FindClass("CBaseAnimatingOverlay")->m_pRecvTable;
    const NetReceiveTable* s_Table = layered ? s_LayeredTable : s_PlainTable;
    const char* className = layered ? "CBaseAnimatingOverlay" : "CBaseAnimating";
    const int32_t modelIndex = layered ? s_World.layeredModel : s_World.model;
    g_pModelInfo = &s_World.models;
    g_pMDLCache = &s_World.cache;
    g_pGlobals = &s_World.globals;
    s_World.globals.curtime = 1.0f;
    s_World.globals.frametime = 0.015f;
    C_BaseAnimating::SetBoneAccess(true, true);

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
        e->SetupBones(nullptr, -1, mask, s_World.globals.curtime);
        constexpr int32_t kSlots = MAXSTUDIOBONES + 1;
        static Matrix3x4 out[kSlots];
        std::memset(out, 0xA5, sizeof out);
        const int32_t capacity = src.Byte() % kSlots;
        e->SetupBones(out, capacity, mask, s_World.globals.curtime);
        // Nothing is written past the capacity.
        const unsigned char* tail = reinterpret_cast<const unsigned char*>(out + capacity);
        for (size_t b = 0; b < sizeof(Matrix3x4) * static_cast<size_t>(kSlots - capacity); ++b)
            if (tail[b] != 0xA5) __builtin_trap();
        Vector origin;
        QAngle angles;
        e->GetAttachmentTransform(static_cast<int32_t>(src.U32()), origin, angles);
        e->GetBoneTransform(static_cast<int32_t>(src.U32()), origin, angles);
        if (e->HitboxSetInUse().IsValid() && e->m_nHitboxSet != 0) __builtin_trap();
        if (layered) CheckLayers(*static_cast<C_BaseAnimatingOverlay*>(e), s_World.cache, src.U32());
    }

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    C_BaseAnimating::SetBoneAccess(false, false);
    return 0;
}

}  // namespace
