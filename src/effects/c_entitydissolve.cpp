/*
 * Dissolves the entity this one is parented to: its model darkens and fades, sparks and glows come
 * off its hit boxes, and the two electrical types also throw arcs at nearby surfaces. Three
 * fraction functions turn the time since the networked start time into progress, and the rest of
 * the code takes its phase from them. ClientThink tints the parent, can float its ragdoll through
 * a motion controller that calls back into Simulate, and ends the effect. DrawModel emits
 * particles and arcs from the parent's bone matrices, and reads the core-explode flag that
 * ClientThink sets.
 */
#include "effects/c_entitydissolve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "animation/bonecache.h"
#include "animation/c_baseanimating.h"
#include "animation/c_clientragdoll.h"
#include "effects/effectsclient.h"
#include "effects/fx_sparks.h"
#include "effects/fx_tesla.h"
#include "effects/particlemgr.h"
#include "engine/globals.h"
#include "engine/spatialpartition.h"
#include "entities/bullets.h"
#include "entities/networkedfactory.h"
#include "entities/physics.h"
#include "frame/clienteffectprecache.h"
#include "frame/clientthinklist.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/gamemovement.h"
#include "frame/recvprops.h"
#include "frame/tracefilters.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "render/beams.h"
#include "render/viewvectors.h"
#include "trellis/trellis.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Byte offsets for the receive table; the class is not standard layout, so the compiler would warn
// about offsetof here.
#define DISSOLVE_FIELD(field) static_cast<int32_t>(offsetof(C_EntityDissolve, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_EntityDissolve)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_FloatCopy("m_flStartTime", DISSOLVE_FIELD(m_flStartTime), 4),
    NetProp_Float("m_flFadeOutStart", DISSOLVE_FIELD(m_flFadeOutStart)),
    NetProp_Float("m_flFadeOutLength", DISSOLVE_FIELD(m_flFadeOutLength)),
    NetProp_Float("m_flFadeOutModelStart", DISSOLVE_FIELD(m_flFadeOutModelStart)),
    NetProp_Float("m_flFadeOutModelLength", DISSOLVE_FIELD(m_flFadeOutModelLength)),
    NetProp_Float("m_flFadeInStart", DISSOLVE_FIELD(m_flFadeInStart)),
    NetProp_Float("m_flFadeInLength", DISSOLVE_FIELD(m_flFadeInLength)),
    NetProp_Int("m_nDissolveType", DISSOLVE_FIELD(m_nDissolveType), 4),
    NetProp_Vector("m_vDissolverOrigin", DISSOLVE_FIELD(m_vDissolverOrigin)),
    NetProp_Int("m_nMagnitude", DISSOLVE_FIELD(m_nMagnitude), 4),
END_NET_RECV_TABLE()
// clang-format on

#undef DISSOLVE_FIELD
#pragma GCC diagnostic pop

    // EngineRandomFloat and EngineRandomInt draw from the engine's stream,
    // both ends included; ::RandomFloat is the platform's own stream.

    CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectBuild) CLIENTEFFECT_MATERIAL("effects/tesla_glow_noz")
        CLIENTEFFECT_MATERIAL("effects/spark") CLIENTEFFECT_MATERIAL("effects/combinemuzzle2")
            CLIENTEFFECT_REGISTER_END()

                namespace {

    NetClassEntry g_EntityDissolveClass("CEntityDissolve", &C_EntityDissolve::CreateNetworked, nullptr,
                                        &DT_EntityDissolve::g_RecvTable);

    constexpr const char* kGlowMaterial = "effects/combinemuzzle2";
    constexpr const char* kArcModel = "sprites/lgtning.kmt";
    // The partition lists a dissolving entity leaves once it is done.
    constexpr int32_t kDissolvePartitionLists = 0x8C;
    // What an arc lands on: solid, window, grate, monster, debris and hitbox.
    constexpr uint32_t kArcTraceMask = 0x46004003u;
    constexpr float kArcReach = 192.0f;  // units from the bone
    constexpr int32_t kArcTries = 4;
    // A hit box's particle rectangle is never narrower than this, units.
    constexpr float kMinHitboxExtent = 5.0f;
    // The module's code for accelerations given in world space.
    constexpr int32_t kSimulateGlobalAcceleration = 3;
    // The render mode that lets the colour's alpha through.
    constexpr uint8_t kRenderTransColor = 1;

    float TickInterval() { return g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f; }

    // Particle materials found once per manager generation: a handle kept past
    // the manager's Term would name a freed sub-texture.
    struct CachedMaterial {
        const char* name;
        PMaterialHandle handle = nullptr;
        uint32_t generation = 0;

        // Looks the material up again when the manager's generation has moved on. A lookup that
        // gave null is also repeated on the next call, so a material that was not found is not
        // remembered as missing.
        PMaterialHandle Get() {
            if (!handle || generation != ParticleMgr()->MaterialGeneration()) {
                handle = ParticleMgr()->FindParticleMaterial(name);
                generation = ParticleMgr()->MaterialGeneration();
            }
            return handle;
        }
    };
    CachedMaterial g_SparkMaterial{kSparkMaterial};
    CachedMaterial g_GlowMaterial{kGlowMaterial};

    // Columns 0 to 2 of a bone matrix are its axes; column 3 is its position, which BuildArc reads
    // as the start of an arc.
    Vector BoneAxis(const Matrix3x4& bone, int32_t axis) {
        Vector v;
        Matrix3x4_GetColumn(bone, axis, v);
        return v;
    }

    Vector Unit(Vector v) {
        Vector_NormalizeInline(v);
        return v;
    }

    // `axis` made perpendicular to the unit `w`, unit length.
    Vector PerpendicularTo(const Vector& axis, const Vector& w) {
        // Takes away the part of the axis that lies along w, then restores unit length. With axis
        // (1, 0, 0) and w (0.6, 0.8, 0) the dot product is 0.6, the remainder is (0.64, -0.48, 0)
        // and the result (0.8, -0.6, 0). An axis parallel to w would leave nothing to normalise,
        // so callers must not pass one.
        return Unit(axis - w * DotProduct(axis, w));
    }
    // Null means either no parent or a parent that does not animate. parentOut is written in both
    // cases, so it may hold a parent even when the result is null.
    C_BaseAnimating* AnimatingParent(C_BaseEntity * entity, C_BaseEntity** parentOut = nullptr) {
        C_BaseEntity* parent = entity->GetHierarchyParent();
        if (parentOut) *parentOut = parent;
        return parent ? parent->AsAnimating() : nullptr;
    }

}  // namespace

// ============================================================================
// Creation and life
// ============================================================================

C_EntityDissolve::C_EntityDissolve() = default;

// The emitter reference goes with the member.
C_EntityDissolve::~C_EntityDissolve() = default;

IClientNetworkable* C_EntityDissolve::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_EntityDissolve>(entityIndex, serial);
}

NetClassEntry* C_EntityDissolve::GetNetClassEntry() { return &g_EntityDissolveClass; }

void C_EntityDissolve::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) {
        // The first arc is due as soon as the dissolve starts; BuildArcs moves this time on from
        // there.
        m_flNextArcTime = m_flStartTime;
        ScheduleClientThink(CLIENT_THINK_ALWAYS);
    }
}

// The effect is drawn over the parent's body, so it borrows the parent's bounds. Without a parent
// the bounds shrink to a single point.
void C_EntityDissolve::GetDrawBounds(Vector& mins, Vector& maxs) {
    if (C_BaseEntity* parent = GetHierarchyParent()) {
        parent->GetDrawBounds(mins, maxs);
        return;
    }
    mins = GetWorldPosition();
    maxs = mins;
}

// The controller was created with this object as its callback, so it has to go before the entity
// does. If the physics environment is already gone there is nothing to destroy it with, and only
// the pointer is cleared.
void C_EntityDissolve::CleanUpOnRemoval() {
    if (m_pController) {
        if (IPhysicsEnvironment* environment = ClientPhysics().environment)
            environment->DestroyMotionController(m_pController);
        m_pController = nullptr;
    }
    C_BaseEntity::CleanUpOnRemoval();
}

// ============================================================================
// Phases
// ============================================================================

float C_EntityDissolve::FadeInFraction() const {
    const float t = engineglobals::Now() - m_flStartTime;
    // Tested first, so the fade-in counts as complete once the fade-out has begun, even where the
    // two windows overlap.
    if (t > m_flFadeOutStart) return 1.0f;
    if (t < m_flFadeInStart) return 0.0f;
    // A length of 0 leaves this window empty, so it never divides by 0.
    if (t > m_flFadeInStart && t < m_flFadeInStart + m_flFadeInLength)
        return (t - m_flFadeInStart) / m_flFadeInLength;
    return 1.0f;
}

float C_EntityDissolve::FadeOutFraction() const {
    // Stays at 1 until the fade-out starts, then falls in a straight line to 0. With a start of 2
    // and a length of 2, t = 3 gives 0.5. A length of 0 returns 0 before the division is reached,
    // because d is above 0 by then.
    const float t = engineglobals::Now() - m_flStartTime;
    if (t < m_flFadeInStart || t <= m_flFadeOutStart) return 1.0f;
    const float d = t - m_flFadeOutStart;
    if (d > m_flFadeOutLength) return 0.0f;
    return 1.0f - d / m_flFadeOutLength;
}

float C_EntityDissolve::ModelFadeOutFraction() const {
    // The same line as FadeOutFraction but over the model's own window, so the body can vanish
    // earlier or later than the particles.
    const float t = engineglobals::Now() - m_flStartTime;
    if (t <= m_flFadeOutModelStart) return 1.0f;
    const float d = t - m_flFadeOutModelStart;
    if (d > m_flFadeOutModelLength) return 0.0f;
    return 1.0f - d / m_flFadeOutModelLength;
}

// ============================================================================
// Think and float
// ============================================================================

void C_EntityDissolve::ClientThink() {
    C_BaseEntity* parent = nullptr;
    C_BaseAnimating* animating = AnimatingParent(this, &parent);
    // Without an animating parent nothing below runs, including the code that ends the effect.
    if (!animating) return;

    // Tried on every think until a controller exists, since the parent may turn into a ragdoll
    // some time after the dissolve starts.
    if (!m_pController && m_nDissolveType == kDissolveRagdollFloat && animating->IsShowingRagdoll()) {
        IPhysicsObject* objects[kMaxFloatObjects];
        const int32_t count = animating->DravixListObjects(objects, kMaxFloatObjects);
        IPhysicsEnvironment* environment = ClientPhysics().environment;
        if (count > 0 && environment) {
            // Passing this object makes Simulate the callback for each physics object attached
            // below.
            m_pController = environment->CreateMotionController(this);
            if (m_pController)
                for (int32_t i = 0; i < count; ++i) m_pController->AttachObject(objects[i]);
        }
    }

    // The model turns black while the dissolve fades in, then fades away.
    parent->SetRenderStyle(kRenderTransColor);
    // A fade-in of 0.25 gives 0.75 * 255 = 191.25, cut to 191; at full fade-in the shade is 0,
    // which is black.
    const uint8_t shade = ByteTruncNaNToZero((1.0f - FadeInFraction()) * 255.0f);
    const uint8_t alpha = ByteTruncNaNToZero(ModelFadeOutFraction() * 255.0f);
    parent->SetRenderTint(shade, shade, shade, alpha);

    // A latch: nothing here clears it again. With a model fade that starts at 2 s and lasts 1 s,
    // it sets about 2.8 s into the dissolve.
    if (ModelFadeOutFraction() <= 0.2f) m_bCoreExplode = true;

    // The particle fade-out decides when the effect is over, not the model's fade. An entity that
    // stays linked to the server comes through here again on later thinks.
    if (FadeOutFraction() > 0.0f) return;
    if (g_pSpatialPartition && m_Collision.GetPartitionHandle() != PARTITION_INVALID_HANDLE)
        g_pSpatialPartition->Remove(kDissolvePartitionLists, m_Collision.GetPartitionHandle());
    TakeOutOfLeafSystem();
    if (m_bLinkedToServerEnt) return;
    // The ragdoll goes on its own next think; this entity goes now, so
    // nothing of it may be touched after the release.
    if (auto* ragdoll = dynamic_cast<C_ClientRagdoll*>(parent)) ragdoll->m_bReleaseRagdoll = true;
    NetworkRelease();
}

// Lifts the object at slightly more than gravity and holds back its speed. With sv_gravity at 600
// the lift is 612, a net rise of 12 units per second squared.
int32_t C_EntityDissolve::Simulate(IPhysicsMotionController*, IPhysicsObject* object, float deltaTime,
                                   Vector& linear, Vector& angular) {
    angular = Vector(0.0f, 0.0f, 0.0f);
    linear = Vector(0.0f, 0.0f, 1.02f * sv_gravity.GetFloat());
    Vector velocity;
    if (object) object->GetVelocity(&velocity, nullptr);
    // Adds this step's lift first, so the limit is checked against the speed the object is about
    // to have.
    velocity = velocity + linear * deltaTime;
    // Leaves velocity as a unit direction; from here on only speed holds the length.
    const float speed = Vector_NormalizeInline(velocity);
    // A step of no length gives no speed to hold back, and dividing by it
    // would hand the module infinities.
    if (speed > kDissolveFloatSpeed && deltaTime > 0.0f)
        linear = linear + velocity * std::max((kDissolveFloatSpeed - speed) / deltaTime, -40.0f / deltaTime);
    // The lift is a world-space vector, so it points up however the limb is turned.
    return kSimulateGlobalAcceleration;
}

// ============================================================================
// Drawing: sparks and glows off the hit boxes
// ============================================================================

int32_t C_EntityDissolve::DrawModel(int32_t) {
    // Each draw adds new particles, so drawing while no time passes would pile them up without any
    // growing older.
    if (engineglobals::FrameTime() == 0.0f || !m_bDrawReady) return 0;
    C_BaseAnimating* animating = AnimatingParent(this);
    if (!animating) return 0;
    const uint8_t* bones[MAXSTUDIOBONES];
    if (!animating->GetHitboxBoneMatrices(bones)) return 0;
    CStudioHeader* hdr = animating->GetStudioHeader();
    if (!hdr) return 0;
    const StudioHitboxSet set = animating->HitboxSetInUse();
    if (!set.IsValid()) return 0;
    // The bone array holds MAXSTUDIOBONES entries, so the count handed on must not exceed that,
    // whatever the header says.
    const int32_t boneCount = std::min(hdr->BoneCount(), MAXSTUDIOBONES);

    // Created on the first draw that gets this far and then kept, so a dissolve that is never
    // drawn costs no emitter.
    if (!m_pEmitter) m_pEmitter = CSimpleEmitter::Create("C_EntityDissolve");
    if (!m_pEmitter) return 0;
    m_pEmitter->SetSortOrigin(GetWorldPosition());

    // Joins both fades into one strength: it climbs to 1 over the fade-in, stays there, and drops
    // back to 0 over the fade-out.
    float fraction = FadeInFraction();
    if (fraction >= 1.0f) fraction = FadeOutFraction();
    // Arcs appear while the strength is rising or falling, not during the full-strength stretch
    // between the two fades.
    if (fraction < 0.99f &&
        (m_nDissolveType == kDissolveElectrical || m_nDissolveType == kDissolveElectricalLight))
        BuildArcs(set, bones, boneCount);

    EmitHitboxParticles(set, bones, boneCount, fraction);
    return 1;
}

bool C_EntityDissolve::EmitHitboxParticles(const StudioHitboxSet& set, const uint8_t* const* bones,
                                           int32_t boneCount, float fraction) {
    // Slides the particles along the view direction by strength: 8 units away from the viewer at
    // 1, none at 0.75, and 24 units towards the viewer at 0.
    const Vector skew = View_CurrentForward() * (8.0f - (1.0f - fraction) * 32.0f);
    // A fade-out of no length would divide by 0: its sparks are full size.
    float sparkScale = 1.0f;
    // Measured from the start of the dissolve, not of the fade-out. With a length of 2 s the scale
    // is 0.75 until 1.5 s and reaches 1 at 2 s.
    if (m_flFadeOutLength > 0.0f)
        sparkScale = std::clamp((engineglobals::Now() - m_flStartTime) / m_flFadeOutLength, 0.75f, 1.0f);
    const PMaterialHandle sparkMaterial = g_SparkMaterial.Get();
    const PMaterialHandle glowMaterial = g_GlowMaterial.Get();
    const bool coreBurst = m_nDissolveType == kDissolveCore && m_bCoreExplode;
    const float magnitude = static_cast<float>(m_nMagnitude);

    for (int32_t h = 0; h < set.NumHitboxes(); ++h) {
        const StudioHitbox box = set.Hitbox(h);
        Matrix3x4 bone;
        // One box without a bone is passed over; the others still emit.
        if (!HitboxBone(box, bones, boneCount, bone)) continue;

        // The rectangle across the box as the view sees it: the bone axis
        // nearest the view direction is the depth; the other two, turned
        // square to the view, span the box's silhouette.
        const Vector boxMin = box.Min();
        const Vector boxMax = box.Max();
        Vector centre;
        Matrix3x4_TransformPoint((boxMin + boxMax) * 0.5f, bone, centre);
        const Vector w = Unit(View_CurrentOrigin() - centre);
        const Vector axes[3] = {BoneAxis(bone, 0), BoneAxis(bone, 1), BoneAxis(bone, 2)};
        // Absolute values, because an axis pointing away from the viewer marks the depth just as
        // well as one pointing towards it.
        const float along[3] = {std::fabs(DotProduct(w, axes[0])), std::fabs(DotProduct(w, axes[1])),
                                std::fabs(DotProduct(w, axes[2]))};
        // For along = (0, 0.6, 0.8) k becomes 2, leaving axes 0 and 1 to span the silhouette.
        // Taking the largest as depth also keeps the other two well away from w, as
        // PerpendicularTo needs: of three square axes, one that is not the largest can reach about
        // 0.71 at most.
        int32_t k = 0;
        if (along[2] > std::max(along[0], along[1]))
            k = 2;
        else if (along[1] >= along[0])
            k = 1;
        static constexpr int32_t kOthers[3][2] = {{1, 2}, {2, 0}, {0, 1}};
        const int32_t i0 = kOthers[k][0];
        const int32_t i1 = kOthers[k][1];
        const Vector size = boxMax - boxMin;
        const Vector n1 = PerpendicularTo(axes[i0], w);
        const Vector n2 = PerpendicularTo(axes[i1], w);
        // The width seen along n1 is the box's own side plus the part of its depth that shows when
        // it is turned. A side of 10 at 0.8 and a depth of 20 at 0.6 give 8 + 12 = 20.
        const float e1 =
            size[i0] * std::fabs(DotProduct(axes[i0], n1)) + size[k] * std::fabs(DotProduct(axes[k], n1));
        const float e2 =
            size[i1] * std::fabs(DotProduct(axes[i1], n2)) + size[k] * std::fabs(DotProduct(axes[k], n2));
        // Together with the halving in position(), an extent of 20 becomes 15 and offsets of up to
        // 7.5 either way. The smallest extent, 5, gives 1.875.
        const float r1 = std::max(e1, kMinHitboxExtent) * 0.75f;
        const float r2 = std::max(e2, kMinHitboxExtent) * 0.75f;
        // Picks a point on the view-facing rectangle, using two numbers from the engine's stream
        // on each call.
        const auto position = [&]() {
            const float x1 = EngineRandomFloat(-r1 * 0.5f, r1 * 0.5f);
            const float x2 = EngineRandomFloat(-r2 * 0.5f, r2 * 0.5f);
            return centre + skew + n1 * x1 + n2 * x2;
        };
        // Velocity straight away from the dissolver's origin, with the networked magnitude as its
        // speed.
        const auto burst = [&](const Vector& at) { return Unit(at - m_vDissolverOrigin) * magnitude; };

        int32_t sparks = 2;
        // Cut to a whole number: a strength of 1 gives three glows, 0.5 gives one, and anything
        // below a third gives none, which also changes the look of the sparks below.
        int32_t glows = std::min<int32_t>(ByteTruncNaNToZero(3.0f * fraction), 3);
        if (coreBurst) {
            sparks = 20;
            glows = 15;
        }

        for (int32_t i = 0; i < sparks; ++i) {
            const Vector at = position();
            // Keeps about one spark in three. The position is drawn beforehand, so a dropped spark
            // still uses up its random numbers.
            if (EngineRandomInt(0, 2) != 0) continue;
            SimpleParticle* p = m_pEmitter->AddBasicParticle(sparkMaterial, at);
            // A refused particle ends the pass for the remaining boxes too. DrawModel does not
            // look at the result.
            if (!p) return false;
            if (coreBurst) {
                p->m_vecVelocity = burst(at);
            } else {
                p->m_vecVelocity.x = EngineRandomFloat(-4.0f, 4.0f);
                p->m_vecVelocity.y = EngineRandomFloat(-4.0f, 4.0f);
                p->m_vecVelocity.z = EngineRandomFloat(16.0f, 64.0f);
            }
            // Only a core burst can send a spark level or downwards, since the ordinary upward
            // speed is at least 16. Those sparks start small.
            p->m_uchStartSize = p->m_vecVelocity.z > 0.0f
                                    ? ByteTruncNaNToZero(EngineRandomFloat(4.0f, 6.0f) * sparkScale)
                                    : ByteTruncNaNToZero(2.0f * sparkScale);
            p->m_flDieTime = EngineRandomFloat(0.3f, 0.5f);
            if (glows > 0) {
                p->m_flRollDelta = EngineRandomFloat(-8.0f, 8.0f);
            } else {
                // Once the glows have died out, the sparks live twice as long, 0.6 to 1 s, but
                // start small: 2 * 0.75 = 1.5 is cut to 1 at the lowest scale.
                p->m_flDieTime *= 2.0f;
                p->m_uchStartSize = ByteTruncNaNToZero(2.0f * sparkScale);
                if (coreBurst) {
                    p->m_flDieTime *= 2.0f;
                    p->m_flRollDelta = EngineRandomFloat(-1.0f, 1.0f);
                } else {
                    p->m_flRollDelta = EngineRandomFloat(-4.0f, 4.0f);
                }
            }
            p->m_flLifetime = 0.0f;
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
            p->m_uchStartAlpha = 255;
            p->m_uchEndAlpha = 0;
            p->m_uchEndSize = 0;
            p->m_iFlags = 0;
        }

        // Unlike the sparks, no glow is dropped at random.
        for (int32_t i = 0; i < glows; ++i) {
            const Vector at = position();
            SimpleParticle* p = m_pEmitter->AddBasicParticle(glowMaterial, at);
            if (!p) return false;
            if (coreBurst) {
                p->m_vecVelocity = burst(at);
            } else {
                p->m_vecVelocity.x = EngineRandomFloat(-4.0f, 4.0f);
                p->m_vecVelocity.y = EngineRandomFloat(-4.0f, 4.0f);
                p->m_vecVelocity.z = EngineRandomFloat(-64.0f, 128.0f);
            }
            p->m_uchStartSize = ByteTruncNaNToZero(EngineRandomFloat(8.0f, 12.0f) * sparkScale);
            // An ordinary glow lasts a tenth of a second, so the shine depends on new ones
            // arriving with each draw and fades soon after they stop.
            p->m_flDieTime = coreBurst ? 0.5f : 0.1f;
            p->m_flLifetime = 0.0f;
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
            p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
            p->m_uchStartAlpha = 255;
            p->m_uchEndAlpha = 0;
            p->m_uchEndSize = 0;
            p->m_iFlags = 0;
        }
    }
    return true;
}

// ============================================================================
// Arcs
// ============================================================================

void C_EntityDissolve::BuildArcs(const StudioHitboxSet& set, const uint8_t* const* bones, int32_t boneCount) {
    const float now = engineglobals::Now();
    // The timer sets the pace of the arcs, so it does not follow the frame rate unless frames are
    // longer than the delay.
    if (m_flNextArcTime > now) return;

    // Arcs come slowly at first and faster as the fade-out nears. A
    // fade-out that starts at once has nothing left to count down.
    float x = 0.0f;
    if (m_flFadeOutStart > 0.0f) {
        // Clamped at both ends, so x stays within 0 to 1 before the dissolve starts and after the
        // fade-out has begun.
        const float remaining =
            std::min(std::max(m_flStartTime + m_flFadeOutStart - now, 0.0f), m_flFadeOutStart);
        x = remaining / m_flFadeOutStart;
    }
    // A smooth curve from 1 down to 0 that is flat at both ends: x = 0.5 gives 0.5, while x = 0.25
    // gives about 0.16.
    const float s = 3.0f * x * x - 2.0f * x * x * x;
    const float tick2 = 2.0f * TickInterval();
    // The electrical type goes from 0.4 s between arcs down to two ticks, the light one from 1 s
    // down to 0.3 s. At s = 0.5 with a tick of 0.015 s the delays are 0.215 s and 0.65 s.
    const float delay = m_nDissolveType == kDissolveElectrical ? tick2 + s * (0.4f - tick2) : 0.3f + 0.7f * s;
    // Set before the hit boxes are looked at, so a set with no boxes also waits out the delay.
    m_flNextArcTime = now + delay;

    // One random turn shared by the whole volley, which keeps the yaw offsets 120 degrees apart.
    const float yaw0 = ::RandomFloat(0.0f, 360.0f);
    const int32_t count = set.NumHitboxes();
    // No hit box to start from: there is no range to draw one out of.
    if (count < 1) return;
    static constexpr float kOffsets[3] = {0.0f, 120.0f, 240.0f};
    for (int32_t i = 0; i < 3; ++i) {
        // Both ends of the draw are included, hence count - 1. The same box may come up more than
        // once in a volley.
        const StudioHitbox box = set.Hitbox(EngineRandomInt(0, count - 1));
        Matrix3x4 bone;
        if (!HitboxBone(box, bones, boneCount, bone)) continue;
        // The third arc goes in a random direction and ignores its yaw; the first two add theirs
        // to the bone's own angles.
        BuildArc(bone, i == 2, AngleMod16(kOffsets[i] + yaw0));
    }
}

// Traces from the bone until something is hit, up to four times, then draws a beam to wherever the
// last trace ended. An arc that finds no surface is still drawn and ends in open air.
void C_EntityDissolve::BuildArc(const Matrix3x4& bone, bool randomDirection, float yaw) {
    Vector start;
    Matrix3x4_GetColumn(bone, 3, start);
    QAngle angles;
    Matrix3x4_ToAngles(bone, angles);

    // Leaves the dissolving parent out of the traces, as an arc starting inside the body would
    // otherwise land on it.
    CTraceFilterSimple filter(GetHierarchyParent(), 0);
    TraceResult trace;
    for (int32_t attempt = 0; attempt < kArcTries; ++attempt) {
        Vector direction;
        if (randomDirection) {
            // Maps 0 to 32767 onto -1 to 1. The vector is not normalised, so towards a corner the
            // trace can run to about 1.73 times kArcReach, some 332 units.
            direction.x = static_cast<float>(Random_Int0To32767()) * (1.0f / 32767.0f) * 2.0f - 1.0f;
            direction.y = static_cast<float>(Random_Int0To32767()) * (1.0f / 32767.0f) * 2.0f - 1.0f;
            direction.z = static_cast<float>(Random_Int0To32767()) * (1.0f / 32767.0f) * 2.0f - 1.0f;
        } else {
            QAngle aim = angles;
            aim.y += yaw;
            QAngle_ToForward(aim, direction);
            // The yaw is the same on each try, so only this new height lets a retry find a
            // different surface.
            direction.z = ::RandomFloat(-1.0f, 1.0f);
        }
        Trace_LineFiltered(start, start + direction * kArcReach, kArcTraceMask, &filter, &trace);
        // The first hit is kept; after four misses the fraction stays at 1, which the landing
        // check below relies on.
        if (trace.fraction < 1.0f) break;
    }

    // The landing effect needs a real surface and a point the viewer can see; the beam below needs
    // neither.
    if (trace.fraction < 1.0f && !FX_IsPointOccluded(trace.endpos, nullptr)) FX_TeslaArcLanding(trace.endpos);

    if (!g_pViewRenderBeams) return;
    BeamDesc desc;
    desc.m_nType = BeamTesla;
    // With no entities given, both ends are the fixed positions below, so a finished arc does not
    // follow the bone.
    desc.m_pStartEnt = nullptr;
    desc.m_pEndEnt = nullptr;
    desc.m_vecStart = start;
    desc.m_vecEnd = trace.endpos;
    desc.m_pszModelName = kArcModel;
    desc.m_nModelIndex = -1;
    desc.m_nHaloIndex = -1;
    desc.m_flHaloScale = 0.0f;
    desc.m_flLife = EngineRandomFloat(0.25f, 1.0f);
    // The arc tapers from this random width at the bone to 1 where it lands.
    desc.m_flWidth = EngineRandomFloat(8.0f, 14.0f);
    desc.m_flEndWidth = 1.0f;
    desc.m_flFadeLength = 0.5f;
    desc.m_flAmplitude = 24.0f;
    desc.m_flBrightness = 255.0f;
    desc.m_flSpeed = 150.0f;
    desc.m_nStartFrame = 0;
    desc.m_flFrameRate = 30.0f;
    desc.m_flRed = desc.m_flGreen = desc.m_flBlue = 255.0f;
    desc.m_bRenderable = true;
    desc.m_nSegments = 18;
    desc.m_nFlags = 0;
    g_pViewRenderBeams->CreateBeamEntityPoint(desc);
}
