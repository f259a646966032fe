// Sections: shared helpers; the beam record; entity points and visibility;
// the pool; creation (record and argument-list forms); the frame update;
// drawing; networked beam entities.
#include "render/beams.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "animation/bonecache.h"
#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "entities/c_baseentity.h"
#include "entities/c_beam.h"
#include "entities/c_baseviewmodel.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/commandline.h"
#include "plinth/dbg.h"
#include "render/clientleafsystem.h"
#include "render/spritematerialbinding.h"
#include "render/viewvectors.h"
#include "trellis/trellis.h"

// Keeps a pool of beam records and trail points, advances the active beams each frame and hands
// their geometry to the BeamShape functions. A creation call takes a record, fills it from a
// BeamDesc and links it into the active list; UpdateBeams advances it or returns it to the pool,
// and its DrawModel leads to DrawBeam. Networked beam entities bypass the pool: DrawBeamEntity
// builds a record on the stack, advances it and draws it in one call. InitBeamPool has to run
// before follow beams can leave trails, since it allocates and links the trail points.
ConVar r_DrawBeams("r_DrawBeams", "1", 0x4000, "0=Off, 1=Normal, 2=Wireframe");
// At 0, Beam_t::DrawModel skips beams that are attached to a view model; other beams still draw.
ConVar r_drawviewmodel("r_drawviewmodel", "1", 0x4000);

namespace {

// The one instance behind g_pViewRenderBeams. As a static object it is destroyed at exit, and its
// destructor then frees the records and the trail array.
CViewRenderBeams g_ViewRenderBeams;

// Trail points without "-particles", and the fewest it can ask for.
constexpr int32_t kDefaultTrailPoints = 2048;
constexpr int32_t kMinTrailPoints = 512;
// A trail array larger than this is treated as one that cannot be
// allocated: on the 32-bit target it would take most of the address space.
constexpr uint64_t kMaxTrailBytes = 256u * 1024u * 1024u;
// Returned records beyond this number are deleted instead of being kept for reuse.
constexpr int32_t kMaxFreeBeams = kBeamPoolSize;
// A follow beam drops a new trail point once its head is this far from the
// newest one, world units.
constexpr float kTrailPointSpacing = 32.0f;
// Beams shorter than this are not drawn, world units.
constexpr float kMinDrawnLength = 0.1f;
// Segments a length converts to never exceed this, whatever the length: far
// past every shape's own cap, and far from overflowing an int.
constexpr float kMaxComputedSegments = 65536.0f;
// Render modes the beams draw with.
constexpr int32_t kBeamRenderNormal = 0;
constexpr int32_t kBeamRenderGlow = 3;
constexpr int32_t kBeamRenderAdditive = 5;
// The view id of the water reflection view.
constexpr int32_t kViewIdReflection = 3;
// A laser fades out between these distances from the view, world units.
constexpr float kLaserFullDistance = 30.0f;
// This is the length of the fade, not the distance where it ends: DrawLaserBeam subtracts the full
// distance first, so a laser reaches zero at 30 + 64 = 94 units.
constexpr float kLaserFadeDistance = 64.0f;
// Halo visibility: a fresh answer is blended in over this many seconds.
constexpr float kHaloFadeTime = 0.0625f;
// Networked beam types (the entity's own numbering).
constexpr int32_t kEntityBeamEntPoint = 1;
constexpr int32_t kEntityBeamEnts = 2;
constexpr int32_t kEntityBeamSpline = 4;
constexpr int32_t kEntityBeamLaser = 5;
// Entity beam flags a networked beam passes on to its temporary record.
constexpr int32_t kEntityBeamFlagMask = 0x2F0;

// Segments for a beam of that length: more for noisy beams. NaN and
// negative lengths give the fewest; huge ones stop at the ceiling.
int32_t SegmentsForLength(float length, float amplitude) {
    // A length of 100 gives 100 * 0.075 + 3 = 10.5, so 10 segments, for a smooth beam, and 100 *
    // 0.25 + 3 = 28 for one with an amplitude of 0.5 or more.
    const float value = length * (amplitude >= 0.5f ? 0.25f : 0.075f) + 3.0f;
    // The test is negated so that NaN, which fails every comparison, also takes this exit and does
    // not reach the integer conversion.
    if (!(value >= 3.0f)) return 3;
    if (value >= kMaxComputedSegments) return static_cast<int32_t>(kMaxComputedSegments);
    return static_cast<int32_t>(value);
}

// The entity of a packed entity argument: bits 0..11 the index.
C_BaseEntity* EntityOfArgument(int32_t packed) { return ClientEntityList().BaseEntityAtIndex(packed & 0xFFF); }
// Bits 12..15 hold the attachment, so 0x3005 means entity 5, attachment 3. Higher bits are
// dropped.
int32_t AttachmentOfArgument(int32_t packed) { return (packed >> 12) & 0xF; }

const model_t* ModelOfIndex(int32_t index) { return g_pModelInfo ? g_pModelInfo->GetModel(index) : nullptr; }

// Frames of a sprite model; 1 for any other model.
int32_t ModelFrameCount(const model_t* model) {
    if (!model || !g_pModelInfo) return 1;
    auto* sprite = static_cast<CSpriteMaterialBinding*>(g_pModelInfo->GetModelSpriteData(model));
    return sprite ? sprite->m_frameCount : 1;
}

// Resolves a name to a model index where the index is still -1.
void ResolveModelName(int32_t& index, const char* name) {
    // An index other than -1 is taken as already chosen and wins over the name. The result is
    // written back into the caller's description, so a second use of it skips the lookup.
    if (index == -1 && name && g_pModelInfo) index = g_pModelInfo->GetModelIndex(name);
}

// The drawn frame: the animation position wrapped into the model's frames.
// A model of no frames, and positions that are not finite, draw frame 0.
float WrappedFrame(float position, int32_t frameCount) {
    if (frameCount <= 0 || !std::isfinite(position)) return 0.0f;
    // Truncating before the wrap keeps the result a whole frame: with 4 frames, position 13.7
    // becomes 13 and then frame 1.
    double frame = std::fmod(std::trunc(static_cast<double>(position)), static_cast<double>(frameCount));
    // fmod keeps the sign of its first operand, so a position running backwards needs one turn
    // added: -1.5 truncates to -1 and draws frame 3 of 4.
    if (frame < 0.0) frame += frameCount;
    return static_cast<float>(frame);
}

// Distance of a point from the line through `a` along the unit `dir`.
float DistanceFromLine(const Vector& point, const Vector& a, const Vector& dir) {
    Vector closest;
    // The line is passed as two points on it, so the length of dir has no bearing on the result as
    // long as it is not zero; DrawBeamAndHalo passes twice the unit vector.
    Line_ClosestPoint(point, a, a + dir, closest);
    return (point - closest).DistanceFrom(Vector());
}

}  // namespace

// Beam_t::DrawModel goes through this pointer and tests it for null first.
IViewRenderBeams* g_pViewRenderBeams = &g_ViewRenderBeams;

// The switch can raise the pool but not take it below the minimum: absent (-1) gives 2048, 100
// gives 512 and 5000 gives 5000.
int32_t Beam_TrailPointCountForSwitch(int32_t particles) {
    if (particles < 0) return kDefaultTrailPoints;
    if (particles <= kMinTrailPoints) return kMinTrailPoints;
    return particles;
}

// Grows with the halo's scale and the ratio of the two widths: scale 4, width 2 and end width 4
// give 4 / 4 * 2 + 1 = 3. Results are held to 1..8.
float Beam_HaloProxySize(float haloScale, float width, float endWidth) {
    // With end width 0 the quotient is infinite or 0 / 0: it takes a bound.
    return ClampNaNToLow(haloScale / endWidth * width + 1.0f, 1.0f, 8.0f);
}

// ---------------------------------------------------------------------------
// The beam record

Beam_t::Beam_t() { Reset(); }

// Clears what must not pass from one use of a pooled record to the next: the links to trail,
// render handle, halo query and entities, and the flags. Fields not listed here, such as widths,
// colours and the model index, keep their old values until the creation code writes them. The
// trail pointer is simply dropped, so its points have to go back to the pool beforehand.
void Beam_t::Reset() {
    m_Mins = Vector();
    m_Maxs = Vector();
    type = 0;
    flags = 0;
    trail = nullptr;
    m_hRenderHandle = INVALID_CLIENT_RENDER_HANDLE;
    m_bCalculatedNoise = false;
    m_queryHandleHalo = nullptr;
    m_flHDRColorScale = 1.0f;
    for (EHandle& handle : entity) handle = EHandle();
}

// A beam is not an entity, so every beam answers with the same shared empty handle.
const EHandle& Beam_t::GetOwnHandle() const {
    static const EHandle s_none;
    return s_none;
}

// Rings are centred on the middle of their two attachment points, other beams sit at the first.
// The position is recomputed on each call into a member, and the returned reference sees later
// changes.
const Vector& Beam_t::GetRenderPosition() {
    m_renderOrigin = attachment[0];
    if (type == BeamRing || type == BeamRingPoint) m_renderOrigin = attachment[0] + delta * 0.5f;
    return m_renderOrigin;
}

const QAngle& Beam_t::GetRenderRotation() {
    static const QAngle s_zero;
    return s_zero;
}

// Translation only: beam geometry is built from world positions, so there is no rotation to put
// in.
const Matrix3x4& Beam_t::GetDrawTransform() {
    const Vector& origin = GetRenderPosition();
    Matrix3x4_SetIdentity(m_transform);
    m_transform[0][3] = origin.x;
    m_transform[1][3] = origin.y;
    m_transform[2][3] = origin.z;
    return m_transform;
}

void Beam_t::GetDrawBounds(Vector& mins, Vector& maxs) {
    mins = m_Mins;
    maxs = m_Maxs;
}

void Beam_t::GetDrawBoundsInWorld(Vector& mins, Vector& maxs) {
    const Vector& origin = GetRenderPosition();
    // The stored bounds are relative to the render position, which is why UpdateBounds has to
    // measure from that same point.
    mins = m_Mins + origin;
    maxs = m_Maxs + origin;
}

// Recomputes the box that the leaf system sees. It depends on the attachment points and delta, so
// UpdateBeams calls it after AdvanceBeam has moved them.
void Beam_t::UpdateBounds() {
    switch (type) {
    case BeamDisk:
    case BeamCylinder: {
        // For these two shapes delta.z carries the radius, and the box is a cube of that half size
        // around the first attachment.
        const float radius = std::trunc(delta.z);
        m_Mins = Vector(-radius, -radius, -radius);
        m_Maxs = Vector(radius, radius, radius);
        break;
    }
    case BeamRing:
    case BeamRingPoint: {
        // delta spans the ring from side to side, so half its length is the radius: a delta of
        // (40, 0, 0) gives a cube reaching 20 units each way from the centre.
        const float radius = std::trunc(Vector_Length(delta) * 0.5f);
        m_Mins = Vector(-radius, -radius, -radius);
        m_Maxs = Vector(radius, radius, radius);
        break;
    }
    case BeamSpline: {
        m_Mins = Vector();
        m_Maxs = Vector();
        // attachmentCount is held to the size of the attachment array before it is used as a loop
        // bound.
        const int32_t count = attachmentCount < kMaxBeamPoints ? attachmentCount : kMaxBeamPoints;
        for (int32_t i = 0; i < count; ++i) {
            // Points are taken relative to the first attachment, which is a spline's render
            // position. The box starts empty at zero, so it always includes that first point.
            const Vector p = attachment[i] - attachment[0];
            for (int32_t axis = 0; axis < 3; ++axis) {
                if (p[axis] < m_Mins[axis]) m_Mins[axis] = p[axis];
                if (p[axis] > m_Maxs[axis]) m_Maxs[axis] = p[axis];
            }
        }
        break;
    }
    default:
        // The box spans from the start point to the end point: delta (10, -5, 0) gives mins (0,
        // -5, 0) and maxs (10, 0, 0).
        for (int32_t axis = 0; axis < 3; ++axis) {
            m_Mins[axis] = delta[axis] < 0.0f ? delta[axis] : 0.0f;
            m_Maxs[axis] = delta[axis] > 0.0f ? delta[axis] : 0.0f;
        }
        break;
    }
    // Trail points are stored in world space, so they are made relative to the render position
    // before they widen the box. Without this a follow beam's box would miss the trail left behind
    // it.
    const Vector origin = GetRenderPosition();
    for (const BeamTrailPoint* p = trail; p; p = p->next) {
        const Vector q = p->position - origin;
        for (int32_t axis = 0; axis < 3; ++axis) {
            if (q[axis] < m_Mins[axis]) m_Mins[axis] = q[axis];
            if (q[axis] > m_Maxs[axis]) m_Maxs[axis] = q[axis];
        }
    }
}

// Called when a registered beam is to be drawn; it passes the record on to DrawBeam. The return
// value is 0 whether or not something was drawn.
int32_t Beam_t::DrawModel(int32_t) {
    if (View_IsTakingScreenshot() || r_drawviewmodel.GetInt() == 0) {
        // A beam on a view model belongs to the first-person view, which
        // these frames leave out.
        for (const EHandle& handle : entity)
            if (dynamic_cast<C_BaseViewModel*>(ClientEntityList().BaseEntityFromHandle(handle))) return 0;
    }
    if (g_pViewRenderBeams) g_pViewRenderBeams->DrawBeam(this);
    return 0;
}

// ---------------------------------------------------------------------------
// Entity points and visibility

namespace {

// The point of hitbox `index` (from 1) nearest the main view origin.
bool HitboxPoint(C_BaseEntity* entity, int32_t index, Vector& out) {
    C_BaseAnimating* animating = entity->AsAnimating();
    // Hitbox numbers count from 1, so 0 and below name none. Each failure in this function returns
    // before out is written, and the caller then falls back to another point.
    if (!animating || index <= 0) return false;
    CStudioHeader* hdr = animating->GetStudioHeader();
    if (!hdr || !hdr->IsValid()) return false;
    const StudioHitboxSet set = animating->HitboxSetInUse();
    if (!set.IsValid() || set.NumHitboxes() < index) return false;
    CBoneCache* cache = animating->GetBoneCache(hdr);
    if (!cache) return false;
    const StudioHitbox box = set.Hitbox(index - 1);
    Matrix3x4 bone;
    if (!cache->CachedMatrix(box.Bone(), bone)) return false;
    Vector local;
    // The view origin is taken into the bone's space because the hitbox is axis-aligned there.
    // Clamping each axis to the box then gives the nearest point, which is the view origin itself
    // when the view is inside the box.
    Matrix3x4_InverseTransformPoint(View_MainOrigin(), bone, local);
    const Vector mins = box.Min();
    const Vector maxs = box.Max();
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (local[axis] < mins[axis]) local[axis] = mins[axis];
        if (local[axis] > maxs[axis]) local[axis] = maxs[axis];
    }
    Matrix3x4_TransformPoint(local, bone, out);
    return true;
}

}  // namespace

// Finds a point by hitbox or by model attachment, according to the flag, with index read
// accordingly. out is written on success only, so a caller can keep its earlier value on failure.
bool Beam_AttachmentOrigin(C_BaseEntity* entity, int32_t index, bool useHitboxes, Vector& out) {
    if (!entity) return false;
    if (useHitboxes) return HitboxPoint(entity, index, out);
    C_BaseAnimating* animating = entity->AsAnimating();
    if (!animating) return false;
    Vector origin;
    QAngle angles;
    if (!animating->GetAttachmentTransform(index, origin, angles)) return false;
    out = origin;
    return true;
}

// Fails only for a null entity: one without the requested attachment still gives its centre, for
// players, or its render position. RecomputeEndpoints therefore reads false as "the entity is
// gone".
bool ComputeEntityBeamPoint(C_BaseEntity* entity, int32_t index, bool useHitboxes, Vector& out) {
    if (!entity) return false;
    if (Beam_AttachmentOrigin(entity, index, useHitboxes, out)) return true;
    out = entity->IsPlayerEntity() ? entity->GetWorldCenter() : entity->GetRenderPosition();
    return true;
}

// Tests the axis-aligned box around both ends, not the line itself, so a long diagonal beam can
// pass although no part of it is in view. With pvsOnly the view culling test is skipped and the
// visible set alone decides.
bool IsBeamVisible(const Vector& a, const Vector& b, bool pvsOnly) {
    if (!g_pEngineClient) return false;
    Vector mins, maxs;
    for (int32_t axis = 0; axis < 3; ++axis) {
        mins[axis] = a[axis] < b[axis] ? a[axis] : b[axis];
        maxs[axis] = a[axis] < b[axis] ? b[axis] : a[axis];
        // A flat box is in no leaf test's favour: give it a unit of depth.
        if (mins[axis] == maxs[axis]) maxs[axis] += 1.0f;
    }
    if (!g_pEngineClient->IsBoxVisible(mins, maxs)) return false;
    if (pvsOnly) return true;
    // CullBox answers whether the box is to be left out, hence the negation.
    return !g_pEngineClient->CullBox(mins, maxs);
}

// ---------------------------------------------------------------------------
// The pool

CViewRenderBeams::CViewRenderBeams() = default;

CViewRenderBeams::~CViewRenderBeams() {
    // The records go first and the trail array after, as active records may still point into that
    // array.
    ClearAllBeams();
    ShutdownBeamPool();
}

// One stream serves every beam, so the noise depends on the order in which beams draw from it.
// AdvanceBeam reseeds it when the frame time is zero.
IUniformRandomStream& CViewRenderBeams::RandomStream() {
    static CUniformRandomStream s_stream;
    return s_stream;
}

// May be called again: it drops the old trail array before allocating one for the current switch
// value.
void CViewRenderBeams::InitBeamPool() {
    ShutdownBeamPool();
    const int32_t particles = CommandLine_Plinth() ? CommandLine_Plinth()->ParmValue("-particles", -1) : -1;
    const int32_t count = Beam_TrailPointCountForSwitch(particles);
    // The product is formed in 64 bits, so a huge switch value is refused here and cannot wrap
    // round to a small size on a 32-bit target.
    if (static_cast<uint64_t>(count) * sizeof(BeamTrailPoint) <= kMaxTrailBytes)
        m_pBeamTrails = new (std::nothrow) BeamTrailPoint[static_cast<size_t>(count)];
    if (m_pBeamTrails) {
        m_nNumBeamTrails = count;
    } else {
        // Follow beams then behave as with an exhausted pool: no new points.
        Warning("CViewRenderBeams: cannot allocate %d beam trail points; beams leave no trails\n", count);
    }
    // Links the new points into the free list. It also deletes records left from before, whose
    // trail pointers would refer to the array just released.
    ClearAllBeams();
}

// Frees the array and clears both list heads that point into it. Beams that still hold trail
// points must be dropped as well, which both callers see to.
void CViewRenderBeams::ShutdownBeamPool() {
    delete[] m_pBeamTrails;
    m_pBeamTrails = nullptr;
    m_nNumBeamTrails = 0;
    m_pFreeTrails = nullptr;
    m_pActiveTrails = nullptr;
}

void CViewRenderBeams::ClearAllBeams() {
    // Only at level start and end, after the leaf system has dropped its
    // renderables: nothing to unregister.
    while (m_pActiveBeams) {
        Beam_t* beam = m_pActiveBeams;
        // The head moves on before the delete, because the record holds the link to the next one.
        m_pActiveBeams = beam->next;
        delete beam;
    }
    while (m_pFreeBeams) {
        Beam_t* beam = m_pFreeBeams;
        m_pFreeBeams = beam->next;
        delete beam;
    }
    m_nActiveBeams = 0;
    // Lets the warning about a full beam list appear once more in the next level.
    m_bWarnedBeamsFull = false;
    m_nBeamFreeListLength = 0;
    m_pFreeTrails = nullptr;
    m_pActiveTrails = nullptr;
    if (m_pBeamTrails) {
        // Threads the whole array into one free list in index order. The array holds at least 512
        // points whenever it exists, so the last index is valid.
        for (int32_t i = 0; i + 1 < m_nNumBeamTrails; ++i) m_pBeamTrails[i].next = &m_pBeamTrails[i + 1];
        m_pBeamTrails[m_nNumBeamTrails - 1].next = nullptr;
        m_pFreeTrails = m_pBeamTrails;
    }
}

// Walks the list, so the cost grows with the number of free points.
int32_t CViewRenderBeams::FreeTrailPointCount() const {
    int32_t count = 0;
    for (const BeamTrailPoint* p = m_pFreeTrails; p; p = p->next) ++count;
    return count;
}

int32_t CViewRenderBeams::ActiveBeamCount() const {
    int32_t count = 0;
    for (const Beam_t* b = m_pActiveBeams; b; b = b->next) ++count;
    return count;
}

// Returns a record that is already on the active list, or null when the limit is reached or memory
// runs out. Callers must fill it in, as the next UpdateBeams will look at it whatever its state.
Beam_t* CViewRenderBeams::AllocBeam(bool renderable) {
    if (m_nActiveBeams >= kMaxActiveBeams) {
        if (!m_bWarnedBeamsFull) {
            Warning("CViewRenderBeams: %d beams already; no more are made this level\n", kMaxActiveBeams);
            m_bWarnedBeamsFull = true;
        }
        return nullptr;
    }
    // A record from the free list went through Reset when it was returned, so its flags, trail and
    // handles start out empty like those of a new one.
    Beam_t* beam = m_pFreeBeams;
    if (beam) {
        m_pFreeBeams = beam->next;
        --m_nBeamFreeListLength;
    } else {
        beam = new (std::nothrow) Beam_t;
        if (!beam) {
            DevMsg("ERROR: failed to alloc Beam_t!\n");
            return nullptr;
        }
    }
    // New beams go to the head, so the list runs from newest to oldest until KillBeamsOfEntity
    // relinks it.
    beam->next = m_pActiveBeams;
    m_pActiveBeams = beam;
    ++m_nActiveBeams;
    if (renderable)
        ClientLeafSystem()->RegisterRenderable(beam, RENDER_GROUP_TRANSLUCENT_ENTITY);
    else
        beam->m_hRenderHandle = INVALID_CLIENT_RENDER_HANDLE;
    return beam;
}

// Unlinks the points whose time has passed and pushes them on the free list. A point that dies at
// this very moment stays, since the test is strict.
void CViewRenderBeams::FreeExpiredTrailPoints(BeamTrailPoint** trail) {
    const float now = engineglobals::Now();
    // link is the address of the pointer that leads to the current point, so the first point and
    // later ones are removed in the same way.
    BeamTrailPoint** link = trail;
    while (*link) {
        BeamTrailPoint* p = *link;
        if (p->dieTime < now) {
            *link = p->next;
            // p->next is reused for the free list, so the trail's link has to be moved past p
            // first.
            p->next = m_pFreeTrails;
            m_pFreeTrails = p;
        } else {
            link = &p->next;
        }
    }
}

void CViewRenderBeams::ReturnBeamToPool(Beam_t* beam) {
    // Every caller has just taken it off the active list.
    --m_nActiveBeams;
    FreeExpiredTrailPoints(&beam->trail);
    // Points that have not expired yet (a beam released early, or one whose
    // last point dies in this very frame) would leave the pool for good once
    // the reset drops the list: they go back too.
    while (beam->trail) {
        BeamTrailPoint* p = beam->trail;
        beam->trail = p->next;
        p->next = m_pFreeTrails;
        m_pFreeTrails = p;
    }
    // The handle has to be given back before Reset, which overwrites it with the invalid one.
    if (beam->m_hRenderHandle != INVALID_CLIENT_RENDER_HANDLE)
        ClientLeafSystem()->UnregisterRenderable(beam->m_hRenderHandle);
    beam->Reset();
    if (m_nBeamFreeListLength < kMaxFreeBeams) {
        beam->next = m_pFreeBeams;
        m_pFreeBeams = beam;
        ++m_nBeamFreeListLength;
    } else {
        delete beam;
    }
}

// Searches the active list for the record and unlinks it. A null pointer or one that is not on the
// list is ignored, and the pool's counts stay as they were.
void CViewRenderBeams::ReleaseBeam(Beam_t* beam) {
    if (!beam) return;
    for (Beam_t** link = &m_pActiveBeams; *link; link = &(*link)->next) {
        if (*link == beam) {
            *link = beam->next;
            ReturnBeamToPool(beam);
            return;
        }
    }
}

// Handles beams whose start entity is this one; a beam that merely ends at it is left alone. Beams
// that stay are pushed one by one on a new list, so their order is reversed.
void CViewRenderBeams::KillBeamsOfEntity(C_BaseEntity* entity) {
    if (!entity) return;
    const EHandle handle = entity->GetOwnHandle();
    const float now = engineglobals::Now();
    Beam_t* kept = nullptr;
    Beam_t* beam = m_pActiveBeams;
    while (beam) {
        // Saved first because beam->next is overwritten below, by the kept list or by the free
        // list.
        Beam_t* following = beam->next;
        if (beam->entity[0] != handle) {
            beam->next = kept;
            kept = beam;
        } else {
            // With both flags off, later updates no longer look for the entities and the ends stay
            // where they were. A follow beam also stops dropping trail points, as DrawFollowTrail
            // does so only with a start entity.
            beam->flags &= ~(BeamFlags::StartEntity | BeamFlags::EndEntity);
            if (beam->type == BeamFollow) {
                // Its trail fades out on its own.
                beam->next = kept;
                kept = beam;
            } else {
                // Both times are set into the past, so ReturnBeamToPool finds every trail point
                // expired and takes them back in its first pass.
                beam->die = now - 0.1f;
                for (BeamTrailPoint* p = beam->trail; p; p = p->next) p->dieTime = now - 0.1f;
                ReturnBeamToPool(beam);
            }
        }
        beam = following;
    }
    // The old head stays in place during the loop, which is harmless to ReturnBeamToPool because
    // it does not read the active list.
    m_pActiveBeams = kept;
}

// ---------------------------------------------------------------------------
// Creation

void CViewRenderBeams::InitBeamFromInfo(Beam_t* beam, const BeamDesc& desc) {
    const model_t* model = ModelOfIndex(desc.m_nModelIndex);
    // With no model the record is left as it was, and the caller gets no sign of it.
    if (!model) return;
    const float now = engineglobals::Now();
    // A negative type means unspecified and becomes 0 here; the creation functions assign their
    // own type afterwards.
    beam->type = desc.m_nType < 0 ? 0 : desc.m_nType;
    beam->modelIndex = desc.m_nModelIndex;
    beam->haloIndex = desc.m_nHaloIndex;
    beam->haloScale = desc.m_flHaloScale;
    beam->frame = 0.0f;
    beam->frameRate = 0.0f;
    beam->frameCount = ModelFrameCount(model);
    // freq is a running time value that AdvanceBeam adds to each frame. Starting from the clock
    // times the speed gives beams made at different moments different phases.
    beam->freq = now * desc.m_flSpeed;
    beam->die = now + desc.m_flLife;
    beam->width = desc.m_flWidth;
    beam->endWidth = desc.m_flEndWidth;
    beam->fadeLength = desc.m_flFadeLength;
    beam->amplitude = desc.m_flAmplitude;
    beam->brightness = desc.m_flBrightness;
    beam->speed = desc.m_flSpeed;
    beam->life = desc.m_flLife;
    beam->flags = 0;
    beam->attachment[0] = desc.m_vecStart;
    beam->attachment[1] = desc.m_vecEnd;
    beam->attachmentCount = 2;
    beam->delta = desc.m_vecEnd - desc.m_vecStart;
    // -1 asks for a count worked out from length and amplitude. A count given by the caller is
    // kept until AdvanceBeam recomputes it for a beam that follows entities or a ring that changes
    // size.
    beam->segments = desc.m_nSegments == -1 ? SegmentsForLength(Vector_Length(beam->delta), beam->amplitude)
                                            : desc.m_nSegments;
}

// Common first step of the creation functions. It assigns flags and type through InitBeamFromInfo,
// so callers set their own values after it, then call SetupBeam.
Beam_t* CViewRenderBeams::CreateGenericBeam(BeamDesc& desc, bool renderable) {
    Beam_t* beam = AllocBeam(renderable);
    if (!beam) return nullptr;
    // Until the model is known good the beam is already dead: a refused one
    // stays on the list and the next update reclaims it.
    beam->die = engineglobals::Now();
    if (desc.m_nModelIndex < 0) return nullptr;
    InitBeamFromInfo(beam, desc);
    return beam;
}

// Flags are added to those already there. A caller that assigns beam->flags must therefore do so
// before this call, or bits from the description, such as Forever, would be lost.
void CViewRenderBeams::SetupBeam(Beam_t* beam, const BeamDesc& desc) {
    beam->frame = static_cast<float>(desc.m_nStartFrame);
    beam->frameRate = desc.m_flFrameRate;
    beam->r = desc.m_flRed;
    beam->g = desc.m_flGreen;
    beam->b = desc.m_flBlue;
    beam->flags |= desc.m_nFlags;
}

// Moves and recolours an existing beam. Flags can be added this way but not removed, and the
// segment count, width and life stay as they were.
void CViewRenderBeams::ApplyBeamInfo(Beam_t* beam, BeamDesc& desc) {
    if (!beam) return;
    beam->attachment[0] = desc.m_vecStart;
    beam->attachment[1] = desc.m_vecEnd;
    beam->delta = desc.m_vecEnd - desc.m_vecStart;
    SetupBeam(beam, desc);
}

namespace {

bool EntityHasModel(C_BaseEntity* entity) { return entity && entity->GetModel(); }

// An end without an entity gets an empty handle, which also clears what a reused record might hold
// in that slot.
void SetEnds(Beam_t* beam, const BeamDesc& desc) {
    beam->entity[0] = desc.m_pStartEnt ? desc.m_pStartEnt->GetOwnHandle() : EHandle();
    beam->attachmentIndex[0] = desc.m_nStartAttachment;
    beam->entity[1] = desc.m_pEndEnt ? desc.m_pEndEnt->GetOwnHandle() : EHandle();
    beam->attachmentIndex[1] = desc.m_nEndAttachment;
}

}  // namespace

// A beam with a life needs both entities to be present with models. A life of 0 skips that test,
// because a Forever beam may wait for entities that appear later (see RecomputeEndpoints). Model
// and halo names are not looked up here, so the description must carry the indices.
Beam_t* CViewRenderBeams::CreateBeamBetweenEntities(BeamDesc& desc) {
    if (desc.m_flLife != 0.0f && (!EntityHasModel(desc.m_pStartEnt) || !EntityHasModel(desc.m_pEndEnt)))
        return nullptr;
    // The flag goes into the description, not the beam, since beam->flags is assigned below and
    // SetupBeam then adds the description's bits.
    if (desc.m_flLife == 0.0f) desc.m_nFlags |= BeamFlags::Forever;
    Beam_t* beam = CreateGenericBeam(desc, desc.m_bRenderable);
    if (!beam) return nullptr;
    beam->type = desc.m_nType < 0 ? BeamPoints : desc.m_nType;
    beam->flags = BeamFlags::StartEntity | BeamFlags::EndEntity;
    SetEnds(beam, desc);
    SetupBeam(beam, desc);
    // A zero time step places the ends at the entities at once, so the beam does not spend its
    // first frame at the description's points.
    AdvanceBeam(beam, 0.0f);
    return beam;
}

// Each end is either an entity or the fixed point in the description. The type is always
// BeamPoints, whatever the description asks for.
Beam_t* CViewRenderBeams::CreateBeamEntityPoint(BeamDesc& desc) {
    // An absent entity is fine here, as that end then uses its fixed point; only an entity that is
    // present without a model refuses the beam.
    if (desc.m_flLife != 0.0f && ((desc.m_pStartEnt && !desc.m_pStartEnt->GetModel()) ||
                                  (desc.m_pEndEnt && !desc.m_pEndEnt->GetModel())))
        return nullptr;
    ResolveModelName(desc.m_nModelIndex, desc.m_pszModelName);
    ResolveModelName(desc.m_nHaloIndex, desc.m_pszHaloName);
    if (desc.m_flLife == 0.0f) desc.m_nFlags |= BeamFlags::Forever;
    Beam_t* beam = CreateGenericBeam(desc, desc.m_bRenderable);
    if (!beam) return nullptr;
    beam->type = BeamPoints;
    beam->flags = 0;
    // Only ends with an entity get the flag, so AdvanceBeam leaves the others at their fixed
    // points.
    if (desc.m_pStartEnt) beam->flags |= BeamFlags::StartEntity;
    if (desc.m_pEndEnt) beam->flags |= BeamFlags::EndEntity;
    SetEnds(beam, desc);
    SetupBeam(beam, desc);
    AdvanceBeam(beam, 0.0f);
    return beam;
}

Beam_t* CViewRenderBeams::CreateBeamBetweenPoints(BeamDesc& desc) {
    // Beams between points outside the visible set are not worth a record.
    if (desc.m_flLife != 0.0f && !IsBeamVisible(desc.m_vecStart, desc.m_vecEnd, true)) return nullptr;
    ResolveModelName(desc.m_nModelIndex, desc.m_pszModelName);
    ResolveModelName(desc.m_nHaloIndex, desc.m_pszHaloName);
    if (desc.m_flLife == 0.0f) desc.m_nFlags |= BeamFlags::Forever;
    Beam_t* beam = CreateGenericBeam(desc, desc.m_bRenderable);
    if (!beam) return nullptr;
    beam->type = desc.m_nType < 0 ? BeamPoints : desc.m_nType;
    // Neither entity flag is set here, so the ends stay at the description's points, already
    // stored by InitBeamFromInfo.
    beam->flags = 0;
    SetupBeam(beam, desc);
    return beam;
}

Beam_t* CViewRenderBeams::CreateRingBetweenEntities(BeamDesc& desc) {
    if (desc.m_flLife != 0.0f && (!EntityHasModel(desc.m_pStartEnt) || !EntityHasModel(desc.m_pEndEnt)))
        return nullptr;
    if (desc.m_flLife == 0.0f) desc.m_nFlags |= BeamFlags::Forever;
    Beam_t* beam = CreateGenericBeam(desc, desc.m_bRenderable);
    if (!beam) return nullptr;
    // The type is fixed; the ring later takes its centre from the midpoint between the two
    // entities.
    beam->type = BeamRing;
    beam->flags = BeamFlags::StartEntity | BeamFlags::EndEntity;
    SetEnds(beam, desc);
    SetupBeam(beam, desc);
    AdvanceBeam(beam, 0.0f);
    return beam;
}

// Both ends start at the centre, so delta is zero at first. AdvanceBeam spreads them apart from
// the stored centre and radii.
Beam_t* CViewRenderBeams::CreateRingAroundPoint(BeamDesc& desc) {
    desc.m_vecStart = desc.m_vecCenter;
    desc.m_vecEnd = desc.m_vecCenter;
    if (desc.m_flLife == 0.0f) desc.m_nFlags |= BeamFlags::Forever;
    Beam_t* beam = CreateGenericBeam(desc, desc.m_bRenderable);
    if (!beam) return nullptr;
    beam->type = BeamRingPoint;
    beam->flags = 0;
    beam->start_radius = desc.m_flStartRadius;
    beam->end_radius = desc.m_flEndRadius;
    // The centre is kept in the third slot because AdvanceBeam rewrites the first two from it as
    // the ring changes size.
    beam->attachment[2] = desc.m_vecCenter;
    SetupBeam(beam, desc);
    return beam;
}

// Nothing is tested for visibility here, unlike CreateBeamBetweenPoints: the two points need not
// span the box that the shape covers.
Beam_t* CViewRenderBeams::CreateCircleBetweenPoints(BeamDesc& desc) {
    if (desc.m_flLife == 0.0f) desc.m_nFlags |= BeamFlags::Forever;
    Beam_t* beam = CreateGenericBeam(desc, desc.m_bRenderable);
    if (!beam) return nullptr;
    beam->type = desc.m_nType < 0 ? BeamPoints : desc.m_nType;
    beam->flags = 0;
    SetupBeam(beam, desc);
    return beam;
}

// Overwrites the points, speed and frame settings in the caller's description. The start comes
// from the entity in AdvanceBeam, and the trail is built up while the beam is drawn.
Beam_t* CViewRenderBeams::CreateFollowBeam(BeamDesc& desc) {
    const Vector origin;
    desc.m_vecStart = origin;
    desc.m_vecEnd = origin;
    desc.m_flSpeed = 1.0f;
    desc.m_flFrameRate = 1.0f;
    desc.m_nStartFrame = 0;
    Beam_t* beam = CreateGenericBeam(desc, desc.m_bRenderable);
    if (!beam) return nullptr;
    beam->type = BeamFollow;
    beam->flags = BeamFlags::StartEntity;
    SetEnds(beam, desc);
    SetupBeam(beam, desc);
    AdvanceBeam(beam, 0.0f);
    return beam;
}

// ---- Argument-list forms --------------------------------------------------

namespace {

// Copies the arguments that the list forms share. Type, flags, ends and radii keep the
// description's defaults unless the caller sets them itself.
void FillCommon(BeamDesc& desc, int32_t modelIndex, int32_t haloIndex, float haloScale, float life, float width,
                float endWidth, float fadeLength, float amplitude, float brightness, float speed,
                int32_t startFrame, float frameRate, float r, float g, float b) {
    desc.m_nModelIndex = modelIndex;
    desc.m_nHaloIndex = haloIndex;
    desc.m_flHaloScale = haloScale;
    desc.m_flLife = life;
    desc.m_flWidth = width;
    desc.m_flEndWidth = endWidth;
    desc.m_flFadeLength = fadeLength;
    desc.m_flAmplitude = amplitude;
    desc.m_flBrightness = brightness;
    desc.m_flSpeed = speed;
    desc.m_nStartFrame = startFrame;
    desc.m_flFrameRate = frameRate;
    desc.m_flRed = r;
    desc.m_flGreen = g;
    desc.m_flBlue = b;
}

}  // namespace

Beam_t* CViewRenderBeams::CreateBeamBetweenEntities(int32_t startEnt, int32_t endEnt, int32_t modelIndex,
                                                    int32_t haloIndex, float haloScale, float life, float width,
                                                    float endWidth, float fadeLength, float amplitude,
                                                    float brightness, float speed, int32_t startFrame,
                                                    float frameRate, float r, float g, float b, int32_t type) {
    // The list forms build a description and pass it on, so the checks and the order of steps live
    // in one place, the description form.
    BeamDesc desc;
    desc.m_nType = type;
    desc.m_pStartEnt = EntityOfArgument(startEnt);
    desc.m_nStartAttachment = AttachmentOfArgument(startEnt);
    desc.m_pEndEnt = EntityOfArgument(endEnt);
    desc.m_nEndAttachment = AttachmentOfArgument(endEnt);
    FillCommon(desc, modelIndex, haloIndex, haloScale, life, width, endWidth, fadeLength, amplitude, brightness,
               speed, startFrame, frameRate, r, g, b);
    return CreateBeamBetweenEntities(desc);
}

Beam_t* CViewRenderBeams::CreateBeamEntityPoint(int32_t startEnt, const Vector* start, int32_t endEnt,
                                                const Vector* end, int32_t modelIndex, int32_t haloIndex,
                                                float haloScale, float life, float width, float endWidth,
                                                float fadeLength, float amplitude, float brightness,
                                                float speed, int32_t startFrame, float frameRate, float r,
                                                float g, float b) {
    BeamDesc desc;
    // Zero or a negative argument means that this end is a plain point; a null pointer then stands
    // for the world origin. A positive one is unpacked into entity and attachment.
    if (startEnt <= 0) {
        desc.m_vecStart = start ? *start : Vector();
    } else {
        desc.m_pStartEnt = EntityOfArgument(startEnt);
        desc.m_nStartAttachment = AttachmentOfArgument(startEnt);
        // A named entity that does not exist refuses the beam here, since the description form
        // would take the null as a plain point.
        if (!desc.m_pStartEnt) return nullptr;
    }
    if (endEnt <= 0) {
        desc.m_vecEnd = end ? *end : Vector();
    } else {
        desc.m_pEndEnt = EntityOfArgument(endEnt);
        desc.m_nEndAttachment = AttachmentOfArgument(endEnt);
        if (!desc.m_pEndEnt) return nullptr;
    }
    FillCommon(desc, modelIndex, haloIndex, haloScale, life, width, endWidth, fadeLength, amplitude, brightness,
               speed, startFrame, frameRate, r, g, b);
    return CreateBeamEntityPoint(desc);
}

Beam_t* CViewRenderBeams::CreateBeamBetweenPoints(const Vector& start, const Vector& end, int32_t modelIndex,
                                                  int32_t haloIndex, float haloScale, float life, float width,
                                                  float endWidth, float fadeLength, float amplitude,
                                                  float brightness, float speed, int32_t startFrame,
                                                  float frameRate, float r, float g, float b) {
    BeamDesc desc;
    desc.m_vecStart = start;
    desc.m_vecEnd = end;
    FillCommon(desc, modelIndex, haloIndex, haloScale, life, width, endWidth, fadeLength, amplitude, brightness,
               speed, startFrame, frameRate, r, g, b);
    return CreateBeamBetweenPoints(desc);
}

Beam_t* CViewRenderBeams::CreateRingBetweenEntities(int32_t startEnt, int32_t endEnt, int32_t modelIndex,
                                                    int32_t haloIndex, float haloScale, float life, float width,
                                                    float endWidth, float fadeLength, float amplitude,
                                                    float brightness, float speed, int32_t startFrame,
                                                    float frameRate, float r, float g, float b, int32_t flags) {
    BeamDesc desc;
    desc.m_pStartEnt = EntityOfArgument(startEnt);
    desc.m_nStartAttachment = AttachmentOfArgument(startEnt);
    desc.m_pEndEnt = EntityOfArgument(endEnt);
    desc.m_nEndAttachment = AttachmentOfArgument(endEnt);
    FillCommon(desc, modelIndex, haloIndex, haloScale, life, width, endWidth, fadeLength, amplitude, brightness,
               speed, startFrame, frameRate, r, g, b);
    // These flags are set before the description form runs, which may still add Forever to them.
    desc.m_nFlags = flags;
    return CreateRingBetweenEntities(desc);
}

Beam_t* CViewRenderBeams::CreateRingAroundPoint(const Vector& center, float startRadius, float endRadius,
                                                int32_t modelIndex, int32_t haloIndex, float haloScale,
                                                float life, float width, float endWidth, float fadeLength,
                                                float amplitude, float brightness, float speed,
                                                int32_t startFrame, float frameRate, float r, float g, float b,
                                                int32_t flags) {
    BeamDesc desc;
    desc.m_vecCenter = center;
    desc.m_flStartRadius = startRadius;
    desc.m_flEndRadius = endRadius;
    FillCommon(desc, modelIndex, haloIndex, haloScale, life, width, endWidth, fadeLength, amplitude, brightness,
               speed, startFrame, frameRate, r, g, b);
    desc.m_nFlags = flags;
    return CreateRingAroundPoint(desc);
}

Beam_t* CViewRenderBeams::CreateCircleBetweenPoints(int32_t type, const Vector& start, const Vector& end,
                                                    int32_t modelIndex, int32_t haloIndex, float haloScale,
                                                    float life, float width, float endWidth, float fadeLength,
                                                    float amplitude, float brightness, float speed,
                                                    int32_t startFrame, float frameRate, float r, float g,
                                                    float b) {
    BeamDesc desc;
    desc.m_nType = type;
    desc.m_vecStart = start;
    desc.m_vecEnd = end;
    FillCommon(desc, modelIndex, haloIndex, haloScale, life, width, endWidth, fadeLength, amplitude, brightness,
               speed, startFrame, frameRate, r, g, b);
    return CreateCircleBetweenPoints(desc);
}

Beam_t* CViewRenderBeams::CreateFollowBeam(int32_t startEnt, int32_t modelIndex, int32_t haloIndex,
                                           float haloScale, float life, float width, float endWidth,
                                           float fadeLength, float r, float g, float b, float brightness) {
    BeamDesc desc;
    desc.m_pStartEnt = EntityOfArgument(startEnt);
    desc.m_nStartAttachment = AttachmentOfArgument(startEnt);
    // The life is each trail point's lifetime as well.
    FillCommon(desc, modelIndex, haloIndex, haloScale, life, width, endWidth, fadeLength, life, brightness, 0.0f,
               0, 0.0f, r, g, b);
    return CreateFollowBeam(desc);
}

// ---------------------------------------------------------------------------
// The frame update

void CViewRenderBeams::FillFractalNoise(float* table, int32_t count, float scale) {
    IUniformRandomStream& random = RandomStream();
    // Fills the entries between table[0] and table[count], which the caller must have set. The
    // count has to be a power of two for each entry in between to be reached, and the table needs
    // count + 1 entries.
    int32_t half = count / 2;
    while (count > 1) {
        // Midpoint displacement: each middle entry is the mean of its neighbours plus a random
        // shift, and the shift halves at each level. With count 4 and scale 1, entry 2 moves by up
        // to 1, then entries 3 and 1 by up to 0.5.
        table[half] = (table[0] + table[count]) * 0.5f + scale * random.RandomFloat(-1.0f, 1.0f);
        if (half <= 1) return;
        scale *= 0.5f;
        // The upper half is done by recursion and the lower half by the loop. Changing that order
        // changes which random number each entry gets, and so the look for a given seed.
        FillFractalNoise(table + half, half, scale);
        count = half;
        half /= 2;
    }
}

// Moves the ends to their entities. False tells AdvanceBeam to stop for this frame and keep the
// previous delta, segments and t.
bool CViewRenderBeams::RecomputeEndpoints(Beam_t* beam) {
    const bool useHitboxes = (beam->flags & BeamFlags::UseHitboxes) != 0;
    if (beam->flags & BeamFlags::StartEntity) {
        C_BaseEntity* start = ClientEntityList().BaseEntityFromHandle(beam->entity[0]);
        if (ComputeEntityBeamPoint(start, beam->attachmentIndex[0], useHitboxes, beam->attachment[0])) {
            // Stays set once the entity has been found, so a beam whose start entity disappears
            // later goes on from its last position.
            beam->flags |= BeamFlags::StartVisible;
        } else if (!(beam->flags & BeamFlags::Forever)) {
            beam->flags &= ~BeamFlags::StartEntity;
        }
        // Until the start entity has been seen there is nowhere to draw from.
        if (!(beam->flags & BeamFlags::StartVisible)) return false;
    }
    if (beam->flags & BeamFlags::EndEntity) {
        C_BaseEntity* end = ClientEntityList().BaseEntityFromHandle(beam->entity[1]);
        if (ComputeEntityBeamPoint(end, beam->attachmentIndex[1], useHitboxes, beam->attachment[1])) {
            // The end has no such memory: while it names an entity, that entity must be found in
            // this very call, or the beam does not move.
            beam->flags |= BeamFlags::EndVisible;
            return true;
        }
        if (!(beam->flags & BeamFlags::Forever)) {
            beam->flags &= ~BeamFlags::EndEntity;
            // The beam is reclaimed by the next UpdateBeams, which requires die to be later than
            // the current time. A Forever beam keeps its flag and waits for the entity.
            beam->die = engineglobals::Now();
        }
        return false;
    }
    return true;
}

// Brings one beam to the current time in a fixed order: phase, noise, ends, shape, then fade. A
// step may return early, and what follows then keeps the values of the last full update.
void CViewRenderBeams::AdvanceBeam(Beam_t* beam, float frameTime) {
    const float now = engineglobals::Now();
    if (beam->modelIndex < 0) {
        beam->die = now;
        return;
    }
    // Creation and paused frames reseed from the whole second, so beams made
    // together draw the same noise.
    if (frameTime == 0.0f) RandomStream().SetSeed(static_cast<int32_t>(now));

    if (beam->flags & BeamFlags::OnlyNoiseOnce)
        beam->freq += frameTime * RandomStream().RandomFloat(1.0f, 2.0f);
    else
        beam->freq += frameTime;

    // The ends are pinned at zero so that the beam meets its end points, and FillFractalNoise
    // starts from them. The last index shows that the table has kBeamNoiseDivisions + 1 entries.
    beam->rgNoise[0] = 0.0f;
    beam->rgNoise[kBeamNoiseDivisions] = 0.0f;
    // With OnlyNoiseOnce the table is made the first time and then kept; otherwise it is made anew
    // on each update, which makes the beam flicker.
    if (beam->amplitude != 0.0f && (!(beam->flags & BeamFlags::OnlyNoiseOnce) || !beam->m_bCalculatedNoise)) {
        // Half a sine wave: zero at the start, 1 in the middle and back to the pinned zero at the
        // last entry.
        if (beam->flags & BeamFlags::SineNoise) {
            constexpr float kPi = 3.14159265358979323846f;
            for (int32_t i = 0; i < kBeamNoiseDivisions; ++i)
                beam->rgNoise[i] = std::sin(static_cast<float>(i) * kPi / static_cast<float>(kBeamNoiseDivisions));
        } else {
            FillFractalNoise(beam->rgNoise, kBeamNoiseDivisions, 1.0f);
        }
        beam->m_bCalculatedNoise = true;
    }

    if (beam->flags & (BeamFlags::StartEntity | BeamFlags::EndEntity)) {
        if (!RecomputeEndpoints(beam)) return;
        // Uses the ends just moved, so it has to follow RecomputeEndpoints. A segment count given
        // in the description is replaced here, as the length can change from frame to frame.
        beam->delta = beam->attachment[1] - beam->attachment[0];
        beam->segments = SegmentsForLength(Vector_Length(beam->delta), beam->amplitude);
    }

    switch (beam->type) {
    case BeamPoints:
        // A beam out of view skips the fade update below.
        if (!IsBeamVisible(beam->attachment[0], beam->attachment[1], false)) return;
        break;
    case BeamSpline: {
        const bool useHitboxes = (beam->flags & BeamFlags::UseHitboxes) != 0;
        const int32_t count = beam->attachmentCount < kMaxBeamPoints ? beam->attachmentCount : kMaxBeamPoints;
        for (int32_t i = 1; i < count; ++i) {
            C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(beam->entity[i]);
            // A point whose entity is missing falls on the one before it, which keeps the curve
            // continuous. Going upwards matters, since the previous point must already be final.
            if (!ComputeEntityBeamPoint(entity, beam->attachmentIndex[i], useHitboxes, beam->attachment[i]))
                beam->attachment[i] = beam->attachment[i - 1];
        }
        break;
    }
    case BeamRingPoint:
        // A ring of constant size needs no recomputation of its ends.
        if (beam->end_radius != beam->start_radius) {
            const float remaining = beam->die - now;
            // h is the share of life left and stays at 1 for a life of 0, so a Forever ring keeps
            // its starting size.
            float h = 1.0f;
            if (remaining < beam->life && beam->life > 0.0f)
                h = ClampNaNToLow(remaining / beam->life, 0.0f, 1.0f);
            // The interpolated value is the full span between the two ends. From 10 to 50 with a
            // quarter of the life left, it is 10 + 40 * 0.75 = 40, so half is 20 and each end lies
            // 20 units from the centre.
            const float half =
                (beam->start_radius + (beam->end_radius - beam->start_radius) * (1.0f - h)) * 0.5f;
            const Vector& center = beam->attachment[2];
            beam->attachment[0] = center - Vector(half, 0.0f, 0.0f);
            beam->attachment[1] = center + Vector(half, 0.0f, 0.0f);
            beam->delta = Vector(2.0f * half, 0.0f, 0.0f);
            beam->segments = SegmentsForLength(Vector_Length(beam->delta), beam->amplitude);
        }
        break;
    default:
        break;
    }

    // t is the phase as a share of phase plus time left: freq 3 with 1 second to go gives 0.75,
    // and it reaches 1 when the time runs out. A zero divisor counts as finished.
    const float divisor = beam->die - now + beam->freq;
    beam->t = divisor != 0.0f ? beam->freq / divisor : 1.0f;
    // A fade length of 0 means the whole beam. Once filled in it is no longer zero, so a pooled
    // beam keeps the first length found even if it stretches later.
    if (beam->fadeLength == 0.0f) beam->fadeLength = Vector_Length(beam->delta);
}

void CViewRenderBeams::UpdateBeams() {
    const float frameTime = engineglobals::FrameTime();
    // While the game is paused nothing moves and nothing is reclaimed.
    if (!m_pActiveBeams || frameTime == 0.0f) return;
    const float now = engineglobals::Now();
    Beam_t** link = &m_pActiveBeams;
    while (*link) {
        Beam_t* beam = *link;
        if ((beam->flags & BeamFlags::Forever) || beam->die > now) {
            AdvanceBeam(beam, frameTime);
            // The bounds come after the advance and before the leaf system is told, so that it
            // sorts the beam by where it is now.
            beam->UpdateBounds();
            if (beam->m_hRenderHandle != INVALID_CLIENT_RENDER_HANDLE)
                ClientLeafSystem()->MarkRenderableMoved(beam->m_hRenderHandle);
            // link moves on only past a beam that stays; after a removal it already leads to the
            // next one.
            link = &beam->next;
        } else {
            *link = beam->next;
            ReturnBeamToPool(beam);
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing

void CViewRenderBeams::DrawBeam(Beam_t* beam) {
    if (!beam || r_DrawBeams.GetInt() == 0) return;
    // Written as a negated test so that a delta holding NaN is rejected too.
    if (!(Vector_Length(beam->delta) >= kMinDrawnLength)) return;
    if (beam->modelIndex < 0) {
        beam->die = engineglobals::Now();
        return;
    }
    const model_t* model = ModelOfIndex(beam->modelIndex);
    if (!model) return;
    const model_t* halo = ModelOfIndex(beam->haloIndex);

    // The start frame is added to the running animation, and WrappedFrame brings the sum back into
    // the model's range.
    const float frame = WrappedFrame(engineglobals::Now() * beam->frameRate + beam->frame, beam->frameCount);
    const int32_t renderMode = (beam->flags & BeamFlags::Solid) ? kBeamRenderNormal : kBeamRenderAdditive;

    // FadeIn takes precedence when both flags are set.
    float fade = 1.0f;
    if (beam->flags & BeamFlags::FadeIn)
        fade = beam->t;
    else if (beam->flags & BeamFlags::FadeOut)
        fade = 1.0f - beam->t;
    // Colours arrive as 0..255 and leave as 0..1. Brightness is kept out of baseColor because the
    // halo uses that one; red 255 at brightness 128 gives a strip value of about 0.5 but a halo
    // base of 1.
    const Vector baseColor = Vector(beam->r, beam->g, beam->b) * (fade / 255.0f);
    const Vector color = baseColor * (beam->brightness / 255.0f);

    BeamShapeParams params;
    params.cap = kBeamNoiseDivisions;
    params.noise = beam->rgNoise;
    params.model = model;
    params.frame = frame;
    params.renderMode = renderMode;
    params.startWidth = beam->width;
    params.endWidth = beam->endWidth;
    params.amplitude = beam->amplitude;
    params.a = beam->freq;
    params.b = beam->speed;
    params.segments = beam->segments;
    params.flags = beam->flags;
    params.color = color;
    params.fadeLength = beam->fadeLength;
    params.hdrScale = beam->m_flHDRColorScale;

    const Vector& start = beam->attachment[0];
    switch (beam->type) {
    case BeamPoints:
        if (halo)
            DrawBeamAndHalo(beam, params, baseColor, halo);
        else
            BeamShape_NoisyLine(params, start, beam->delta);
        break;
    case BeamDisk:
        BeamShape_Disk(params, start, beam->delta);
        break;
    case BeamCylinder:
        BeamShape_Cylinder(params, start, beam->delta);
        break;
    case BeamFollow:
        DrawFollowTrail(beam, params);
        break;
    case BeamRing:
    case BeamRingPoint:
        // The ring receives the noise routine as well as the table, so that it can generate noise
        // of its own.
        BeamShape_Ring(params, beam->rgNoise, &CViewRenderBeams::FillFractalNoise, start, beam->delta);
        break;
    case BeamSpline: {
        const int32_t count = beam->attachmentCount < kMaxBeamPoints ? beam->attachmentCount : kMaxBeamPoints;
        BeamShape_Spline(params, beam->attachment, count, halo, beam->haloScale);
        break;
    }
    case BeamLaser:
        DrawLaserBeam(beam, params);
        break;
    case BeamTesla:
        BeamShape_ForkedLine(params, start, beam->delta);
        break;
    default:
        DevWarning(1, "CViewRenderBeams::DrawBeam:  Unknown beam type %i\n", beam->type);
        break;
    }
}

void CViewRenderBeams::DrawBeamAndHalo(Beam_t* beam, const BeamShapeParams& params, const Vector& baseColor,
                                       const model_t* halo) {
    const Vector& start = beam->attachment[0];
    Vector dir = beam->delta;
    Vector_NormalizeReturnLength(dir);
    Vector toView = View_CurrentOrigin() - start;
    Vector_NormalizeReturnLength(toView);
    const float facing = DotProduct(dir, toView);
    // The halo shows only when the beam points towards the view. Doubling the cosine makes it
    // reach full strength at 0.5, that is 60 degrees off the axis.
    const float fade = facing < 0.0f ? 0.0f : 2.0f * facing;

    // Seen from close to its axis the strip thins out; the halo takes over.
    const float dist = DistanceFromLine(View_CurrentOrigin(), start, dir * 2.0f);
    // The strip fades between four widths and one width from the axis. With width 2 the threshold
    // is 8: at distance 5, k is 1 - (-3 / -6) = 0.5, and at 2 or less it is 0.
    const float threshold = 4.0f * beam->width;
    float k = 1.0f;
    if (!(dist >= threshold))
        k = ClampNaNToLow(1.0f - (dist - threshold) / (beam->width - threshold), 0.0f, 1.0f);

    BeamShapeParams strip = params;
    strip.color = params.color * k;
    // Without HaloBeam the strip keeps its start width to the end and is drawn with two segments.
    // The changes go to a copy, leaving the caller's parameters alone.
    if (!(beam->flags & BeamFlags::HaloBeam)) {
        strip.endWidth = beam->width;
        strip.segments = 2;
    }
    BeamShape_NoisyLine(strip, start, beam->delta);

    PixelVisQueryParams query;
    query.position = start;
    query.proxySize = beam->m_haloProxySize;
    query.proxyAspect = 1.0f;
    query.fadeTime = kHaloFadeTime;
    // Asked before the fade test, so the query goes on being issued while the halo itself is
    // turned away, and its handle is kept in the beam for the next frame.
    const float fraction = PixelVis_VisibleFraction(query, beam->m_queryHandleHalo);
    if (fade == 0.0f || !(fraction > 0.0f)) return;

    // With width 0 the quotient is 0 / 0 or infinite: it takes the bound.
    const float scale =
        ClampNaNToLow((dist - threshold) / (0.5f * beam->width - threshold) + 1.0f, 1.0f, 2.0f) *
        beam->haloScale;
    // Squaring softens the onset: a cosine of 0.25 gives fade 0.5 and a quarter of the colour.
    // Without the clamp, fade would carry the colour to four times its value when seen head-on.
    const Vector haloColor = baseColor * (ClampNaNToLow(fade * fade, 0.0f, 1.0f) * fraction);
    BeamShape_Halo(halo, params.frame, kBeamRenderGlow, start, scale, haloColor, params.hdrScale);
}

void CViewRenderBeams::DrawLaserBeam(Beam_t* beam, BeamShapeParams& params) {
    Vector dir = beam->delta;
    Vector_NormalizeReturnLength(dir);
    const float facing = DotProduct(dir, View_CurrentForward());
    // Positive means that the beam runs the same way as the view looks; such a laser is not drawn.
    // It shows when it comes towards the viewer.
    if (facing > 0.0f) return;
    // The even power turns the negative cosine positive and falls off steeply: -0.9 gives about
    // 0.35 and -0.5 about 0.001.
    float fade = std::pow(facing, 10.0f);
    const float dist = DistanceFromLine(View_CurrentOrigin(), beam->attachment[0], dir);
    if (dist > kLaserFullDistance) {
        // At 62 units from the line, k is 1 - 32 / 64 = 0.5 and the cube leaves an eighth. The
        // early return keeps k from going negative past 94 units.
        const float k = 1.0f - (dist - kLaserFullDistance) / kLaserFadeDistance;
        if (k <= 0.0f) return;
        fade *= k * k * k;
    }
    // Less than one step of an 8-bit colour would not show, so the strip is skipped; NaN is caught
    // here as well.
    if (!(fade >= 1.0f / 255.0f)) return;
    params.color = params.color * fade;
    params.hdrScale = 1.0f;
    BeamShape_NoisyLine(params, beam->attachment[0], beam->delta);
}

// Trail points are dropped and expired here, while drawing, and not in UpdateBeams. Spacing
// therefore follows the frames in which the beam is actually drawn.
void CViewRenderBeams::DrawFollowTrail(Beam_t* beam, BeamShapeParams& params) {
    FreeExpiredTrailPoints(&beam->trail);
    const float now = engineglobals::Now();
    bool added = false;
    if (beam->flags & BeamFlags::StartEntity) {
        // An empty trail always takes a point; otherwise the newest one, at the head of the list,
        // decides.
        const bool farEnough =
            !beam->trail || beam->attachment[0].DistanceFrom(beam->trail->position) >= kTrailPointSpacing;
        if (farEnough && m_pFreeTrails) {
            BeamTrailPoint* p = m_pFreeTrails;
            m_pFreeTrails = p->next;
            p->position = beam->attachment[0];
            // For a follow beam amplitude holds the lifetime of a trail point, not a noise
            // strength.
            p->dieTime = now + beam->amplitude;
            p->velocity = Vector();
            p->next = beam->trail;
            beam->trail = p;
            // Each new point extends the beam to that point's own end, so the record outlives its
            // trail. With the pool exhausted no point is added and die stays put.
            beam->die = now + beam->amplitude;
            added = true;
        }
    }
    if (!beam->trail) return;

    // The drawn trail starts at the entity itself while it has moved off the
    // newest point, else at the newest point.
    BeamTrailPoint head;
    // A strip needs two points, so a lone point with the entity still on it draws nothing.
    const BeamTrailPoint* first = nullptr;
    if (!added && beam->attachment[0].DistanceFrom(beam->trail->position) != 0.0f) {
        head.position = beam->attachment[0];
        // The extra head lives on the stack and is linked in front of the trail for this draw
        // only; beam->trail must not be made to point to it.
        head.dieTime = beam->die;
        head.next = beam->trail;
        first = &head;
    } else if (beam->trail->next) {
        first = beam->trail;
    } else {
        return;
    }
    params.hdrScale = 1.0f;
    BeamShape_Trail(params, first, beam->amplitude, now);
}

// ---------------------------------------------------------------------------
// Networked beam entities

void CViewRenderBeams::DrawBeamEntity(C_Beam* entity) {
    if (!entity) return;
    // This record is never on the active list and has no render handle, so it needs no return to
    // the pool.
    Beam_t beam;
    BeamDesc desc;
    desc.m_vecStart = entity->StartPoint();
    desc.m_vecEnd = entity->EndPoint();
    desc.m_nModelIndex = entity->GetModelSlot();
    desc.m_nHaloIndex = entity->m_nHaloIndex;
    desc.m_flHaloScale = entity->m_fHaloScale;
    // A life of 0 makes die equal to the current time, which does not matter here because neither
    // AdvanceBeam nor DrawBeam refuses a beam for its age.
    desc.m_flLife = 0.0f;
    desc.m_flWidth = entity->m_fWidth;
    desc.m_flEndWidth = entity->m_fEndWidth;
    desc.m_flFadeLength = entity->m_fFadeLength;
    desc.m_flAmplitude = entity->m_fAmplitude;
    desc.m_flBrightness = entity->ReadFxBlend();
    desc.m_flSpeed = entity->m_fSpeed;
    InitBeamFromInfo(&beam, desc);
    // Set again because InitBeamFromInfo stops early when there is no model; AdvanceBeam and
    // DrawBeam need the entity's real index to turn a negative one away.
    beam.modelIndex = desc.m_nModelIndex;
    // Truncation of a received float: out-of-range values become frame 0
    // rather than an undefined conversion.
    const float startFrame = entity->m_fStartFrame;
    beam.frame = (startFrame > -2147483648.0f && startFrame < 2147483648.0f) ? std::trunc(startFrame) : 0.0f;
    beam.frameRate = entity->m_flFrameRate;
    beam.r = entity->m_clrRender[0];
    beam.g = entity->m_clrRender[1];
    beam.b = entity->m_clrRender[2];

    if (entity->m_nHaloIndex > 0) {
        // The entity's handle has the same width and signedness rules as
        // pixel visibility's own.
        beam.m_queryHandleHalo = reinterpret_cast<PixelVisHandle*>(&entity->m_queryHandleHalo);
        // Computed only when there is a halo, since DrawBeamAndHalo is the one place that reads
        // it.
        beam.m_haloProxySize = Beam_HaloProxySize(entity->m_fHaloScale, entity->m_fWidth, entity->m_fEndWidth);
    }

    // The server's count, held to the ten handles there are.
    int32_t count = entity->m_nNumBeamEnts;
    // The count becomes a loop bound and an index into fixed arrays, so both directions are
    // limited.
    if (count < 0) count = 0;
    if (count > kMaxBeamPoints) count = kMaxBeamPoints;

    const int32_t entityType = entity->m_nBeamType;
    const auto named = [&](int32_t slot) {
        return ClientEntityList().BaseEntityFromHandle(entity->m_hAttachEntity[slot]) != nullptr;
    };
    switch (entityType) {
    case kEntityBeamEntPoint:
        beam.type = BeamPoints;
        beam.flags = 0;
        // Either end may be a plain point here, so the flag is set only for a handle that resolves
        // now; the other end keeps the entity's own point.
        if (named(0)) beam.flags |= BeamFlags::StartEntity;
        if (named(1)) beam.flags |= BeamFlags::EndEntity;
        break;
    case kEntityBeamEnts:
        beam.type = BeamPoints;
        // Both ends are required for this type: with an entity missing, RecomputeEndpoints reports
        // failure and the beam keeps the points given above.
        beam.flags = BeamFlags::StartEntity | BeamFlags::EndEntity;
        break;
    case kEntityBeamSpline:
        beam.type = BeamSpline;
        beam.flags = BeamFlags::StartEntity | BeamFlags::EndEntity;
        // Only slots up to the held count are copied; the remaining handles stay empty from Reset.
        for (int32_t i = 0; i < count; ++i) {
            beam.entity[i] = entity->m_hAttachEntity[i];
            beam.attachmentIndex[i] = entity->m_nAttachIndex[i];
        }
        break;
    case kEntityBeamLaser:
        beam.type = BeamLaser;
        beam.flags = BeamFlags::StartEntity | BeamFlags::EndEntity;
        break;
    default:
        beam.type = BeamPoints;
        beam.flags = 0;
        break;
    }
    if (entityType == kEntityBeamEntPoint || entityType == kEntityBeamEnts || entityType == kEntityBeamLaser) {
        for (int32_t i = 0; i < 2; ++i) {
            beam.entity[i] = entity->m_hAttachEntity[i];
            beam.attachmentIndex[i] = entity->m_nAttachIndex[i];
        }
    }
    if (entityType == kEntityBeamEntPoint || entityType == kEntityBeamEnts || entityType == kEntityBeamSpline ||
        entityType == kEntityBeamLaser)
        beam.attachmentCount = count;
    // Added after the switch, whose cases assign flags outright. The mask passes bits 4 to 7 and
    // bit 9.
    beam.flags |= entity->BeamFlags() & kEntityBeamFlagMask;

    // A beam on a view model has no place in the water reflection.
    if (C_BaseEntity* start = ClientEntityList().BaseEntityFromHandle(beam.entity[0])) {
        const int32_t group = start->ChooseRenderGroup();
        if (View_CurrentViewId() == kViewIdReflection &&
            (group == RENDER_GROUP_VIEW_MODEL_OPAQUE || group == RENDER_GROUP_VIEW_MODEL_TRANSLUCENT))
            return;
    }
    beam.m_flHDRColorScale = entity->m_flHDRColorScale;
    // The record starts afresh on each draw, so ends, segments and noise must be worked out here
    // before DrawBeam. The halo query handle lives in the entity and so lasts from frame to frame.
    AdvanceBeam(&beam, engineglobals::FrameTime());
    DrawBeam(&beam);
}
