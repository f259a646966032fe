/*
 * Simulates a rope as a chain of nodes between two entities and queues it for drawing. A rope
 * comes from the network or from Create, and both end in InitMaterialsAndNodes, which binds the
 * nodes and asks for a think every frame. ClientThink refreshes the end points, starts the physics
 * once the start point is known, and steps it unless the rope is at rest. During a step the
 * physics calls back into the delegate: NodeForce adds gravity, wind and pushes, and Constrain
 * handles the world and the locked ends. DrawModel passes the rope to the rope manager.
 */
#include "effects/c_ropekeyframe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "animation/c_baseanimating.h"
#include "effects/dispatcheffect.h"
#include "effects/ropes.h"
#include "effects/wind.h"
#include "engine/clientinterfaces.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "engine/materialsystem.h"
#include "entities/bullets.h"
#include "entities/c_baseplayer.h"
#include "entities/effectdata.h"
#include "frame/enginerandomdraw.h"
#include "math/doublelength.h"
#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/recvprops.h"
#include "frame/tracefilters.h"
#include "hud/debugoverlayline.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/viewvectors.h"
#include "trellis/trellis.h"

// Any value but 0 adds a random force to each node and keeps ropes from coming to rest.
ConVar rope_shake("rope_shake", "0", 0);
// 0 turns collision off, 1 leaves it to ropes with ROPE_COLLIDE, and 2 forces it on ropes without
// the flag too.
ConVar rope_collide("rope_collide", "1", 0, "Collide rope with the world");
ConVar rope_wind_dist("rope_wind_dist", "1000", 0,
                      "Don't use CPU applying small wind gusts to ropes when they're past this distance.");

namespace {

// Ends of a doubly linked list threaded through the ropes themselves. The constructor and
// destructor maintain it; the list owns nothing.
C_RopeKeyframe* g_pFirstRope = nullptr;
C_RopeKeyframe* g_pLastRope = nullptr;
int32_t g_nLiveRopes = 0;

constexpr const char* kMaterialGroup = "Other textures";
constexpr float kRopeGravity = -1500.0f;  // units/s^2 along z
constexpr float kWindScale = 10.0f;   // map wind to force
constexpr float kGustStrength = 50.0f;
constexpr float kShakeForce = 15000.0f;  // each axis, either way
constexpr float kImpulseForceScale = 20.0f;
constexpr float kImpulseDecay = 0.95f;  // per node force query
// Largest impulse a message or a shake may leave on a rope, units/s. A shake
// gives each node at most its magnitude, tens to a few hundred; at this size
// the push (x kImpulseForceScale) is over a hundred times gravity, far past
// anything that still looks like a rope, yet a node moves at most a few
// hundred units per step. A finite but enormous push would otherwise throw
// the nodes to infinity and every sum over them to NaN.
constexpr float kMaxImpulse = 10000.0f;
constexpr float kRestMoveSquared = 0.03f;  // a node moving less than √0.03 is still
constexpr int32_t kRestTests = 10;         // still tests after a lock change before resting
constexpr float kEndMoveTolerance = 0.1f;  // units on any axis
constexpr float kHangSeconds = 5.0f;
constexpr float kCollideHalfSize = 2.0f;     // the node's swept box
constexpr float kCollidePlaneOffset = 2.2f;  // in front of the hit plane
constexpr int32_t kCollideTries = 10;
constexpr uint32_t kCollideMask = 0x400B;
constexpr float kCollideBounce = 0.3f;  // of the step taken back on a hit
// Share of the attachment's direction mixed into the first and second link from the end.
constexpr float kDirectionLockWeights[2] = {0.1f, 0.03f};
constexpr float kMinLockLength = 0.0001f;

// The floor of 2 matters because the spring length divides by the node count less one.
int32_t ClampSegments(int32_t segments) { return std::clamp(segments, 2, ROPE_MAX_SEGMENTS); }

// The impulse at most kMaxImpulse long, its direction kept.
Vector ClampImpulse(const Vector& impulse) {
    // Measured in double because squaring large floats could overflow to infinity and spoil the
    // scale.
    const double length = Vector_LengthInDouble(impulse);
    // A NaN length also leaves here unchanged, so callers test for finite values first. A push of
    // 40000 along z is scaled by 0.25 to 10000.
    if (!(length > kMaxImpulse)) return impulse;
    const double scale = kMaxImpulse / length;
    return Vector(static_cast<float>(impulse.x * scale), static_cast<float>(impulse.y * scale),
                  static_cast<float>(impulse.z * scale));
}

// Length and slack are received one by one: each stores its value, then
// the spring length follows both.
void RecvProxy_RopeLength(const NetReceiveProxyData* data, void* object, void* out) {
    *static_cast<int32_t*>(out) = data->m_Value.m_Int;
    static_cast<C_RopeKeyframe*>(static_cast<C_BaseEntity*>(object))->UpdateSpringLength();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define ROPE_FIELD(field) static_cast<int32_t>(offsetof(C_RopeKeyframe, field))

// The rope carries the few entity fields it needs itself, so the table has
// no base-class property.
// clang-format off
BEGIN_NET_RECV_TABLE(DT_RopeKeyframe)
    NetProp_Int("m_iRopeMaterialModelIndex", ROPE_FIELD(m_iRopeMaterialModelIndex), 4),
    NetProp_Int("m_hStartPoint", ROPE_FIELD(m_hStartPoint), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_hEndPoint", ROPE_FIELD(m_hEndPoint), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_iStartAttachment", ROPE_FIELD(m_iStartAttachment), 2),
    NetProp_Int("m_iEndAttachment", ROPE_FIELD(m_iEndAttachment), 2),
    NetProp_Int("m_fLockedPoints", ROPE_FIELD(m_fLockedPoints), 4),
    NetProp_Int("m_Slack", ROPE_FIELD(m_Slack), 4, 0, RecvProxy_RopeLength),
    NetProp_Int("m_RopeLength", ROPE_FIELD(m_RopeLength), 4, 0, RecvProxy_RopeLength),
    NetProp_Int("m_RopeFlags", ROPE_FIELD(m_RopeFlags), 4),
    NetProp_Float("m_TextureScale", ROPE_FIELD(m_TextureScale)),
    NetProp_Int("m_nSegments", ROPE_FIELD(m_nSegments), 4),
    NetProp_Int("m_Subdiv", ROPE_FIELD(m_Subdiv), 1),
    NetProp_Float("m_Width", ROPE_FIELD(m_Width)),
    NetProp_Float("m_flScrollSpeed", ROPE_FIELD(m_flScrollSpeed)),
    NetProp_Vector("m_vecOrigin", ROPE_FIELD(m_vecNetworkOrigin)),
    NetProp_Int("moveparent", ROPE_FIELD(m_hNetworkMoveParent), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_iParentAttachment", ROPE_FIELD(m_iParentAttachment), 1),
END_NET_RECV_TABLE()
// clang-format on

#undef ROPE_FIELD
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_RopeKeyframeClass("CRopeKeyframe", &C_RopeKeyframe::CreateNetworked, nullptr,
                                      &DT_RopeKeyframe::g_RecvTable);
    CClientEffectRegistration g_ShakeRopesEffect("ShakeRopes", &ShakeRopesCallback);
}  // namespace

// ---- Life and the global list ---------------------------------------------

C_RopeKeyframe::C_RopeKeyframe() {
    // Appends at the tail, so walking from FirstRope visits ropes in order of construction.
    m_pPrev = g_pLastRope;
    if (g_pLastRope)
        g_pLastRope->m_pNext = this;
    else
        g_pFirstRope = this;
    g_pLastRope = this;
    ++g_nLiveRopes;
    // White until ComputeLightValues has run.
    for (Vector& light : m_LightValues) light = Vector(1.0f, 1.0f, 1.0f);
}

// Unlinks in constant time from either end or the middle. A loop that may destroy ropes must fetch
// NextRope before it does so.
C_RopeKeyframe::~C_RopeKeyframe() {
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        g_pFirstRope = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    else
        g_pLastRope = m_pPrev;
    --g_nLiveRopes;
}

int32_t C_RopeKeyframe::LiveCount() { return g_nLiveRopes; }
C_RopeKeyframe* C_RopeKeyframe::FirstRope() { return g_pFirstRope; }
C_RopeKeyframe* C_RopeKeyframe::NextRope(const C_RopeKeyframe* rope) {
    return rope ? rope->m_pNext : nullptr;
}

IClientNetworkable* C_RopeKeyframe::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_RopeKeyframe>(entityIndex, serial);
}

NetClassEntry* C_RopeKeyframe::GetNetClassEntry() { return &g_RopeKeyframeClass; }

// Each entity given becomes a locked end; a null one stays free. Without a start entity the
// physics does not begin, since StartRopePhysics needs that end, while a missing end entity lets
// the rope start bunched at the start point. Returns null if the entity cannot be set up. The rope
// moves only if ROPE_SIMULATE is in the flags.
C_RopeKeyframe* C_RopeKeyframe::Create(C_BaseEntity* startEntity, C_BaseEntity* endEntity,
                                       int32_t startAttachment, int32_t endAttachment, float width,
                                       const char* materialName, int32_t segments, int32_t ropeFlags) {
    auto* rope = new C_RopeKeyframe;
    if (!rope->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY)) {
        rope->NetworkRelease();
        return nullptr;
    }
    if (startEntity) {
        rope->m_hStartPoint = startEntity->GetOwnHandle();
        rope->m_fLockedPoints |= ROPE_LOCK_START_POINT;
    }
    if (endEntity) {
        rope->m_hEndPoint = endEntity->GetOwnHandle();
        rope->m_fLockedPoints |= ROPE_LOCK_END_POINT;
    }
    rope->m_Width = width;
    rope->m_iStartAttachment = static_cast<int16_t>(startAttachment);
    rope->m_iEndAttachment = static_cast<int16_t>(endAttachment);
    rope->m_RopeFlags = ropeFlags;
    // Has to be set before InitMaterialsAndNodes, which sizes the node chain from it.
    rope->m_nSegments = ClampSegments(segments);
    rope->InitMaterialsAndNodes(materialName ? materialName : "");
    return rope;
}

C_RopeKeyframe* C_RopeKeyframe::CreateFromKeyValues(C_BaseAnimating* entity, KeyValues* values) {
    if (!entity || !values) return nullptr;
    const int32_t segments = values->GetInt("NumSegments", 0);
    const char* material = values->GetString("Material", "");
    const float width = values->GetFloat("Width", 0.5f);
    const int32_t startAttachment = entity->FindAttachment(values->GetString("StartAttachment", ""));
    const int32_t endAttachment = entity->FindAttachment(values->GetString("EndAttachment", ""));
    // Both ends hang on the same entity, at two of its attachments. The flags go in as 0 and are
    // filled in below, before a think or a draw can start the physics.
    C_RopeKeyframe* rope =
        Create(entity, entity, startAttachment, endAttachment, width, material, segments, 0);
    if (!rope) return nullptr;
    if (values->GetInt("Gravity", 1) == 0) rope->m_RopeFlags |= ROPE_NO_GRAVITY;
    // Assigned directly without updating the spring; StartRopePhysics works out the spring length
    // from it later.
    rope->m_RopeLength = values->GetInt("Length", 0);
    rope->m_TextureScale = values->GetFloat("TextureScale", rope->m_TextureScale);
    rope->m_Slack = 0;
    rope->m_RopeFlags |= ROPE_SIMULATE;
    return rope;
}

void C_RopeKeyframe::ReleaseRope() { NetworkRelease(); }

// ---- Network ---------------------------------------------------------------

void C_RopeKeyframe::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    // Makes IsResting answer no, so changed values get at least one simulation step. ClientThink
    // clears it after that step.
    m_bNewDataThisFrame = true;
    if (updateType != DATA_UPDATE_CREATED) return;

    // Stands in when the model has no name. If the lookup then yields the error material, the rope
    // keeps a null material.
    char name[256] = "asdf";
    const model_t* model = g_pModelInfo ? g_pModelInfo->GetModel(m_iRopeMaterialModelIndex) : nullptr;
    const char* modelName = model ? g_pModelInfo->GetModelName(model) : nullptr;
    if (modelName) {
        V_CopyN(name, modelName, static_cast<int32_t>(sizeof(name)));
        // The extension has to go because InitMaterialsAndNodes appends to the name:
        // "cable/rope.kmt" becomes "cable/rope", and its back material "cable/rope_back".
        if (char* extension = std::strstr(name, ".kmt")) *extension = '\0';
    }
    InitMaterialsAndNodes(name);
}

void C_RopeKeyframe::HandleEntityMessage(int32_t classID, CBitStreamReader& reader) {
    NetClassEntry* own = GetNetClassEntry();
    // Messages meant for another class go to the base with the reader still untouched.
    if (!own || classID != own->m_ClassID) {
        C_BaseEntity::HandleEntityMessage(classID, reader);
        return;
    }
    const float x = reader.ReadFloat();
    const float y = reader.ReadFloat();
    const float z = reader.ReadFloat();
    // A short message or a non-finite push from the server would poison
    // every node it reaches.
    if (reader.overflowed || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    // Replaces the current impulse, whereas ShakeRope adds to it.
    m_vImpulse = ClampImpulse(Vector(x, y, z));
}

void C_RopeKeyframe::UpdateSpringLength() {
    const int32_t nodes = NodeCount();
    // Before the node count is known (the first decode) only the values are
    // kept; the physics start sets the length again.
    if (nodes < 2) return;
    // Summed in 64 bits, as two large received 32-bit values could overflow.
    const int64_t total = static_cast<int64_t>(m_RopeLength) + m_Slack - 100;
    // Integer division drops the fraction: length 250 and slack 30 make 180, and over the 7 links
    // of 8 nodes that gives 25, not 25.7.
    m_RopePhysics.SetSpringLength(static_cast<float>(total / (nodes - 1)));
}

void C_RopeKeyframe::InitMaterialsAndNodes(const char* materialName) {
    m_pMaterial = nullptr;
    m_pBackMaterial = nullptr;
    m_TextureHeight = 1.0f;
    if (materials) {
        IMaterial* material = materials->FindMaterial(materialName, kMaterialGroup, true);
        // An error material counts as none, which leaves the pointer null and the texture height
        // at 1.
        if (material && !material->IsErrorMaterial()) m_pMaterial = material;
        if (m_pMaterial) m_TextureHeight = static_cast<float>(m_pMaterial->GetMappingHeight());
        char backName[300];
        std::snprintf(backName, sizeof(backName), "%s_back", materialName);
        IMaterial* back = materials->FindMaterial(backName, kMaterialGroup, false);
        if (back && !back->IsErrorMaterial()) m_pBackMaterial = back;
    }
    m_RopePhysics.BindNodes(ClampSegments(m_nSegments));
    // A provisional box, 20 units on a side, until UpdateBBox measures the nodes.
    m_Collision.SetCollisionBox(Vector(-10.0f, -10.0f, -10.0f), Vector(10.0f, 10.0f, 10.0f));
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

// ---- End points ---------------------------------------------------------------

bool C_RopeKeyframe::CalculateEndPointAttachment(C_BaseEntity* entity, int32_t attachment, Vector& position,
                                                 QAngle& angles) {
    PROFILE_SCOPE("C_RopeKeyframe::CalculateEndPointAttachment", "Ropes");
    if (!entity) return false;
    // The centre is the default, so an attachment number below 1 yields the entity's centre and
    // still counts as valid.
    position = entity->GetWorldCenter();
    angles = entity->GetWorldRotation();
    // On a player the rope hangs from the rendered weapon, and the stored attachment number is
    // ignored. With no weapon the end is invalid, though the position already holds the player's
    // centre.
    if ((m_RopeFlags & ROPE_PLAYER_WPN_ATTACH) && entity->IsPlayerEntity()) {
        C_BaseAnimating* weapon = static_cast<C_BasePlayer*>(entity)->GetRenderedWeapon();
        if (!weapon) return false;
        return weapon->GetAttachmentPose(weapon->FindAttachment("buff_attach"), position, angles);
    }
    if (attachment >= 1) return entity->GetAttachmentPose(attachment, position, angles);
    return true;
}

// Works out both ends together and caches them until ClientThink marks them dirty, so the repeated
// calls from the constraint passes cost little and see the same places throughout a step. Position
// and angles are written even when the result is false, so callers must look at the return value
// before relying on them.
bool C_RopeKeyframe::GetEndPointPos(int32_t end, Vector& position, QAngle& angles) {
    if (end < 0 || end > 1) return false;
    if (m_bEndPointAttachmentsDirty) {
        C_BaseEntity* start = static_cast<C_BaseEntity*>(m_hStartPoint.Get());
        C_BaseEntity* finish = static_cast<C_BaseEntity*>(m_hEndPoint.Get());
        m_bEndPointValid[0] =
            CalculateEndPointAttachment(start, m_iStartAttachment, m_vCachedEndPointAttachmentPos[0],
                                        m_vCachedEndPointAttachmentAngle[0]);
        m_bEndPointValid[1] = CalculateEndPointAttachment(
            finish, m_iEndAttachment, m_vCachedEndPointAttachmentPos[1], m_vCachedEndPointAttachmentAngle[1]);
        m_bEndPointAttachmentsDirty = false;
    }
    position = m_vCachedEndPointAttachmentPos[end];
    angles = m_vCachedEndPointAttachmentAngle[end];
    return m_bEndPointValid[end];
}

// Lets other things attach to the rope: 1 is its first node and 2 its last. The angles point
// outward, from the neighbouring node to the end, and fewer than two nodes give no direction.
bool C_RopeKeyframe::GetAttachmentPose(int32_t number, Vector& origin, QAngle& angles) {
    const int32_t n = NodeCount();
    if (n < 2 || (number != 1 && number != 2)) return false;
    const int32_t at = number == 1 ? 0 : n - 1;
    const int32_t from = number == 1 ? 1 : n - 2;
    origin = NodeAt(at).m_vSmoothPos;
    Vector_ToAngles(NodeAt(at).m_vSmoothPos - NodeAt(from).m_vSmoothPos, angles);
    return true;
}

// ---- Physics start and rest ------------------------------------------------------

bool C_RopeKeyframe::StartRopePhysics() {
    // Called from both ClientThink and DrawModel, so whichever comes first does the setup and
    // later calls return at once. A failure leaves the flag unset and is tried again on the next
    // call.
    if (!(m_RopeFlags & ROPE_SIMULATE)) return false;
    if (m_bPhysicsInitted) return true;
    Vector start, end;
    QAngle angles;
    if (!GetEndPointPos(0, start, angles)) return false;
    if (!GetEndPointPos(1, end, angles)) end = start;

    m_RopePhysics.Configure(0.0f, &m_PhysicsDelegate);
    UpdateSpringLength();
    m_RopePhysics.ResetClock();
    const int32_t n = NodeCount();
    for (int32_t i = 0; i < n; ++i) {
        CSimplePhysics::Node& node = NodeAt(i);
        // Spreads the nodes evenly on the straight line: five nodes sit at 0, 0.25, 0.5, 0.75 and
        // 1.
        const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        node.m_vPos = start + (end - start) * t;
        // Equal current and previous positions mean the node starts without motion.
        node.m_vPrevPos = node.m_vPos;
        node.m_vSmoothPos = node.m_vPos;
    }
    // Runs five seconds of simulation at once so that the rope first appears already sagging. It
    // has to come before the lighting and the box, which are taken from the settled nodes.
    if (m_RopeFlags & ROPE_INITIAL_HANG) RunRopeSimulation(kHangSeconds);

    ComputeLightValues();
    UpdateBBox();
    m_flTimeToNextGust = RandomFloat(1.0f, 3.0f);
    m_bPhysicsInitted = true;
    return true;
}

// Compares a locked end with the place seen at the previous call and then stores the new one, so
// each call changes state. A free end does not count as moved.
bool C_RopeKeyframe::DidLockedEndMove(int32_t end) {
    const int32_t lockBit = end == 0 ? ROPE_LOCK_START_POINT : ROPE_LOCK_END_POINT;
    if (!(m_fLockedPoints & lockBit)) return false;
    Vector position;
    QAngle angles;
    const bool valid = GetEndPointPos(end, position, angles);
    const bool wasValid = m_bPrevEndPointPosValid[end];
    const Vector before = m_vPrevEndPointPos[end];
    m_bPrevEndPointPosValid[end] = valid;
    m_vPrevEndPointPos[end] = position;
    // An end that could not be found twice running counts as moved, which keeps the rope awake
    // until it can be.
    if (!valid && !wasValid) return true;
    return std::fabs(position.x - before.x) > kEndMoveTolerance ||
           std::fabs(position.y - before.y) > kEndMoveTolerance ||
           std::fabs(position.z - before.z) > kEndMoveTolerance;
}

// Decides whether this frame's step can be skipped. It also updates m_bApplyWind, the last seen
// ends and impulse, and the countdown, so it should run once per think. The early returns come
// before the wind test, so a rope woken by new data or a moving end steps without wind that frame.
bool C_RopeKeyframe::IsResting() {
    m_bApplyWind = false;
    if (m_fLockedPoints != m_fPrevLockedPoints) {
        m_fPrevLockedPoints = m_fLockedPoints;
        m_iForcePointMoveCounter = kRestTests;
        return false;
    }
    // Both ends are looked at, so each keeps its last seen place.
    const bool startMoved = DidLockedEndMove(0);
    const bool endMoved = DidLockedEndMove(1);
    if (m_bNewDataThisFrame || startMoved || endMoved) return false;

    const int32_t n = NodeCount();
    // A rope lying on things gets no wind: with 10 nodes, 4 touching still allow it and 5 do not.
    if (!(m_RopeFlags & ROPE_NO_WIND) && n >= 2 && m_nLinksTouchingSomething < n / 2) {
        const float distance = Segment_Distance(View_MainOrigin(), NodeAt(0).m_vPos, NodeAt(n - 1).m_vPos);
        m_bApplyWind = distance < rope_wind_dist.GetFloat();
    }
    // Every force query shrinks the impulse, so a pushed rope stays awake until the value stops
    // changing between tests.
    if (m_vImpulse != m_vPrevImpulse) {
        m_vPrevImpulse = m_vImpulse;
        return false;
    }
    // After a lock change the rope must pass ten of these tests, since a newly freed or pinned
    // rope may barely move at first.
    if (m_iForcePointMoveCounter > 0) --m_iForcePointMoveCounter;
    for (int32_t i = 0; i < n; ++i) {
        const Vector step = NodeAt(i).m_vPos - NodeAt(i).m_vPrevPos;
        // A node that moved 0.2 units gives 0.04 and keeps the rope awake; 0.1 gives 0.01 and does
        // not.
        if (step.x * step.x + step.y * step.y + step.z * step.z > kRestMoveSquared) return false;
    }
    return m_iForcePointMoveCounter <= 0 && !m_bApplyWind && rope_shake.GetInt() == 0;
}

// ---- Think and simulation -----------------------------------------------------------

void C_RopeKeyframe::ClientThink() {
    // Must come first, as both StartRopePhysics and IsResting read the end points and would
    // otherwise use last frame's.
    m_bEndPointAttachmentsDirty = true;
    // The order counts: IsResting reads node positions that StartRopePhysics has to lay out first.
    if (!r_drawropes.GetInt() || !StartRopePhysics() || IsResting()) return;
    const float dt = engineglobals::FrameTime();
    RunRopeSimulation(dt);
    Rope_Counters().simulatedNodes += NodeCount();
    m_bNewDataThisFrame = false;
    AdvanceGust(dt);
    UpdateBBox();
}

// Picks a new gust every 3 to 4 seconds. A gust lives 2 to 3 seconds, so it is over before the
// next one begins.
void C_RopeKeyframe::AdvanceGust(float frameTime) {
    m_flCurrentGustTimer += frameTime;
    m_flTimeToNextGust -= frameTime;
    if (m_flTimeToNextGust > 0.0f) return;
    Vector gust = PlatformRandomVector(-1.0f, 1.0f);
    Vector_NormalizeInline(gust);
    // The random factor also varies the strength, from nothing up to kGustStrength.
    m_vWindDir = gust * kGustStrength * RandomFloat(-1.0f, 1.0f);
    m_flCurrentGustTimer = 0.0f;
    m_flCurrentGustLifetime = RandomFloat(2.0f, 3.0f);
    m_flTimeToNextGust = RandomFloat(3.0f, 4.0f);
}

void C_RopeKeyframe::RunRopeSimulation(float frameTime) {
    const auto start = std::chrono::steady_clock::now();
    // Cleared before the step because CollideWithWorld sets bits in it while Step runs; afterwards
    // it covers the whole step.
    m_LinksTouchingSomething = 0;
    m_RopePhysics.Step(frameTime);
    m_nLinksTouchingSomething = 0;
    // Each round clears the lowest set bit, so the loop runs once per touching node: binary 1011
    // takes three rounds.
    for (uint32_t bits = m_LinksTouchingSomething; bits; bits &= bits - 1) ++m_nLinksTouchingSomething;
    Rope_Counters().simulationSeconds += SecondsSince(start);
}

void C_RopeKeyframe::CPhysicsDelegate::NodeForce(CSimplePhysics::Node*, int32_t index, Vector* force) {
    C_RopeKeyframe& rope = *m_pKeyframe;
    *force = (rope.m_RopeFlags & ROPE_NO_GRAVITY) ? Vector() : Vector(0.0f, 0.0f, kRopeGravity);
    // Nodes that touch the world are sheltered. For the others the map's wind takes precedence,
    // and the rope's own gust applies only where that wind is zero.
    if (!rope.NodeTouchedWorld(index) && rope.m_bApplyWind) {
        Vector wind;
        GetEnvWind(engineglobals::Now(), wind);
        if (wind.x != 0.0f || wind.y != 0.0f || wind.z != 0.0f) {
            *force = *force + wind * kWindScale;
        } else if (rope.m_flCurrentGustTimer < rope.m_flCurrentGustLifetime) {
            // Grows smoothly from 0 at the start of the gust through 1 halfway to nearly 2 at its
            // end.
            const float f =
                1.0f - std::cos(3.14159265f * rope.m_flCurrentGustTimer / rope.m_flCurrentGustLifetime);
            *force = *force + rope.m_vWindDir * f;
        }
    }
    if (rope_shake.GetInt()) *force = *force + PlatformRandomVector(-kShakeForce, kShakeForce);
    *force = *force + rope.m_vImpulse * kImpulseForceScale;
    // The impulse is shared by the rope but decays at each node's query, so later nodes feel a
    // weaker push: ten queries leave about 60 percent. An impulse of 100 upward starts as a force
    // of 2000 against a gravity of 1500.
    rope.m_vImpulse = rope.m_vImpulse * kImpulseDecay;
}

// Sweeps a small box from each node's previous place to its new one and moves the node until the
// path is clear. Only the world is tested, not other entities.
void C_RopeKeyframe::CPhysicsDelegate::CollideWithWorld(CSimplePhysics::Node* nodes, int32_t count) {
    const auto start = std::chrono::steady_clock::now();
    CTraceFilterWorldOnly filter;
    const Vector mins(-kCollideHalfSize, -kCollideHalfSize, -kCollideHalfSize);
    const Vector maxs(kCollideHalfSize, kCollideHalfSize, kCollideHalfSize);
    for (int32_t i = 0; i < count; ++i) {
        CSimplePhysics::Node& node = nodes[i];
        int32_t attempt = 0;
        for (; attempt < kCollideTries; ++attempt) {
            RaySweep ray;
            ray.InitBox(node.m_vPrevPos, node.m_vPos, mins, maxs);
            TraceResult trace;
            if (g_pEngineTrace) g_pEngineTrace->TraceRay(ray, kCollideMask, &filter, &trace);
            if (r_visualizetraces.GetInt())
                Draw_DebugOverlayLine(trace.startpos, trace.endpos, 255, 255, 0, true, -1.0f);
            if (trace.fraction == 1.0f && !trace.allsolid && !trace.startsolid) break;
            // One bit per node in a 32-bit mask, so node indexes must stay below 32.
            m_pKeyframe->m_LinksTouchingSomething |= 1u << i;
            // Blocked from the very start or inside something solid, the hit plane is of no use,
            // so the node returns to its previous place.
            if (trace.fraction == 0.0f || trace.allsolid || trace.startsolid) {
                node.m_vPos = node.m_vPrevPos;
                break;
            }
            // Takes back part of the step, then moves the node along the normal to the set
            // distance. Falling from z = 8 to -2 onto a floor at 0, it goes back to 1 and is
            // lifted to 2.2; the next sweep, from 8 to 2.2, is clear and ends the loop.
            node.m_vPos = node.m_vPos - (node.m_vPos - node.m_vPrevPos) * kCollideBounce;
            const float inFront = DotProduct(node.m_vPos, trace.planeNormal) - trace.planeDist;
            node.m_vPos = node.m_vPos + trace.planeNormal * (kCollidePlaneOffset - inFront);
        }
        // Still blocked after the last try, as may happen in a tight corner, the node gives up its
        // move.
        if (attempt == kCollideTries) node.m_vPos = node.m_vPrevPos;
    }
    Rope_Counters().collisionSeconds += SecondsSince(start);
}

void C_RopeKeyframe::CPhysicsDelegate::LockEnd(CSimplePhysics::Node* nodes, int32_t count, int32_t end) {
    C_RopeKeyframe& rope = *m_pKeyframe;
    Vector position;
    QAngle angles;
    rope.GetEndPointPos(end, position, angles);
    const int32_t first = end == 0 ? 0 : count - 1;
    const int32_t step = end == 0 ? 1 : -1;
    nodes[first].m_vPos = position;
    const int32_t directionBit = end == 0 ? ROPE_LOCK_START_DIRECTION : ROPE_LOCK_END_DIRECTION;
    // Bending touches the two nodes next to the end, so a chain of three or fewer is left alone.
    if (!(rope.m_fLockedPoints & directionBit) || count <= 3) return;
    Vector forward;
    QAngle_ToForward(angles, forward);
    for (int32_t k = 1; k <= 2 && k <= count - 2; ++k) {
        // For the second link this is the node just moved, so the bend carries on along the rope.
        const Vector& previous = nodes[first + step * (k - 1)].m_vPos;
        Vector& current = nodes[first + step * k].m_vPos;
        Vector d = current - previous;
        const float length = Vector_Length(d);
        // A link this short has no usable direction, and dividing by its length could give
        // infinity.
        if (length <= kMinLockLength) continue;
        d = d * (1.0f / length);
        // Turns the link a little toward the attachment's forward direction. Normalizing and
        // multiplying by the old length keeps the link from stretching or shrinking.
        Vector bent = d + (forward - d) * kDirectionLockWeights[k - 1];
        Vector_NormalizeInline(bent);
        current = previous + bent * length;
    }
}

void C_RopeKeyframe::CPhysicsDelegate::Constrain(CSimplePhysics::Node* nodes, int32_t count) {
    C_RopeKeyframe& rope = *m_pKeyframe;
    const int32_t collide = rope_collide.GetInt();
    // Collision runs before the locks so that a locked end finishes exactly on its attachment,
    // even where the world would have pushed it away.
    if (((rope.m_RopeFlags & ROPE_COLLIDE) && collide != 0) || collide == 2) CollideWithWorld(nodes, count);
    if (count < 1) return;
    if (rope.m_fLockedPoints & ROPE_LOCK_START_POINT) LockEnd(nodes, count, 0);
    if (rope.m_fLockedPoints & ROPE_LOCK_END_POINT) LockEnd(nodes, count, 1);
}

void C_RopeKeyframe::ShakeRope(const Vector& centre, float radius, float magnitude) {
    if (m_nSegments < 1) return;
    const int32_t n = std::min(m_nSegments, NodeCount());
    for (int32_t i = 0; i < n; ++i) {
        // Falls from 1 at the centre to 0 at the radius: with radius 200 and magnitude 40, a node
        // 50 units away adds 0.75 x 40 = 30. With a radius of 0 the result is negative infinity or
        // NaN, which the tests below throw out.
        const float s = 1.0f - Vector_Length(NodeAt(i).m_vPos - centre) / radius;
        if (s < 0.0f) continue;
        // Shakes add up, and their magnitude comes from the effect's sender:
        // a non-finite push is dropped and the sum kept within bounds.
        const float push = s * magnitude;
        if (!std::isfinite(push)) continue;
        // Pushes upward on the one impulse the rope's nodes share, so more nodes in range mean a
        // stronger shake. The changed impulse also wakes a resting rope at its next test.
        m_vImpulse.z += push;
        m_vImpulse = ClampImpulse(m_vImpulse);
    }
}

void ShakeRopesCallback(const CEffectData& data) {
    for (C_RopeKeyframe* rope = C_RopeKeyframe::FirstRope(); rope; rope = C_RopeKeyframe::NextRope(rope))
        rope->ShakeRope(data.m_vOrigin, data.m_flRadius, data.m_flMagnitude);
}

void C_RopeKeyframe::UpdateBBox() {
    const int32_t n = NodeCount();
    if (n < 1) return;
    Vector mins, maxs;
    // Starts from an inverted, empty box so that the first node sets both corners.
    Bounds_Clear(mins, maxs);
    for (int32_t i = 0; i < n; ++i) Bounds_AddPoint(NodeAt(i).m_vPos, mins, maxs);
    const Vector& origin = GetWorldPosition();
    // The collision box is kept relative to the entity's position, while the nodes are in world
    // space.
    m_Collision.SetCollisionBox(mins - origin, maxs - origin);
}

// ---- Drawing ------------------------------------------------------------------------

void C_RopeKeyframe::ComputeLightValues() {
    const int32_t n = NodeCount();
    for (int32_t i = 0; i < n; ++i) {
        Vector lighting(1.0f, 1.0f, 1.0f);
        Vector sides[6];
        if (g_pEngineClient)
            g_pEngineClient->ComputeLightingSides(NodeAt(i).m_vSmoothPos, nullptr, true, lighting, sides);
        if (rope_averagelight.GetInt()) {
            m_LightValues[i] = lighting;
            continue;
        }
        // Keeps the hue of the averaged light but takes its strength from the brightest side, so a
        // rope lit from one direction is not dulled by its dark sides.
        float brightest = 0.0f;
        for (const Vector& side : sides) brightest = std::max(brightest, Vector_Length(side));
        Vector value = lighting;
        Vector_NormalizeInline(value);
        value = value * brightest;
        // Scales by the largest channel instead of clipping each one, which keeps the hue: (2, 1,
        // 0.5) becomes (1, 0.5, 0.25).
        const float largest = std::max({value.x, value.y, value.z});
        if (largest > 1.0f) value = value * (1.0f / largest);
        m_LightValues[i] = value;
    }
}

bool C_RopeKeyframe::WantsToDraw() {
    return r_ropetranslucent.GetInt() != 0 && (m_RopeFlags & ROPE_SIMULATE);
}

int32_t C_RopeKeyframe::DrawModel(int32_t) {
    PROFILE_SCOPE("C_RopeKeyframe::DrawModel", "Ropes");
    // A rope may be drawn before its first think, so the physics is started here if need be.
    if (!StartRopePhysics() || !m_bDrawReady) return 0;
    // Works out the spring length again at each draw, so a changed length or slack takes effect
    // without a network update.
    if (m_RopeFlags & ROPE_RESIZE) UpdateSpringLength();
    auto* start = static_cast<C_BaseEntity*>(m_hStartPoint.Get());
    auto* end = static_cast<C_BaseEntity*>(m_hEndPoint.Get());
    // Both ends out of the client's view: nothing to hang between.
    if (start && end && start->m_bDormant && end->m_bDormant && start->GetModelSlot() != 0 &&
        end->GetModelSlot() != 0)
        return 0;
    // Nothing is drawn here; the rope is handed to the manager's render cache, and the 1 reports
    // it as drawn.
    RopeManager()->AddToRenderCache(this);
    return 1;
}
