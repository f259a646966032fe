/*
 * Keeps an effect's particles in one circular list per texture group, steps and draws them through
 * iterators, and maintains the box the leaf system files the effect by. Particle blocks come from
 * the manager, are linked in front of a list's sentinel successor, and go back to the manager on
 * removal. SimulateParticles hands each list to the effect's own step code and now and then
 * remeasures the box; DetectChanges then decides whether the effect must be refiled. DrawModel
 * sets up the matrices and walks each list through a render iterator, which batches quads and
 * collects sort keys. Sorting relinks the lists themselves, so an order found in one draw serves
 * the next.
 */
#include "effects/particleeffectbinding.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/refracttexture.h"
#include "engine/enginerender.h"
#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/viewclient.h"
#include "lattice/convar.h"
#include "render/viewdebug.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/clientleafsystem.h"
#include "render/viewrender.h"
#include "render/viewsetup.h"
#include "trellis/trellis.h"

extern ConVar r_drawparticles;
extern ConVar cl_particleeffect_aabb_buffer;
extern ConVar cl_particles_show_bbox;

namespace {

// Drops the bottom row, which loses nothing as long as that row is 0 0 0 1, the one
// SetLocalTransform writes.
void Matrix4x4_To3x4(const Matrix4x4& in, Matrix3x4& out) {
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c) out.m[r][c] = in.m[r][c];
}

// Links p directly after `after` in a circular list.
void LinkAfter(Particle* after, Particle* p) {
    // The new particle's own links are set first, because after->m_pNext must still name the old
    // neighbour when it is read here and in the next two steps. On an empty list that neighbour is
    // the sentinel itself, so no special case is needed.
    p->m_pPrev = after;
    p->m_pNext = after->m_pNext;
    after->m_pNext->m_pPrev = p;
    after->m_pNext = p;
}

// The sentinel guarantees two neighbours, so there is no head or tail case. The removed particle's
// own links stay as they were.
void Unlink(Particle* p) {
    p->m_pPrev->m_pNext = p->m_pNext;
    p->m_pNext->m_pPrev = p->m_pPrev;
}

}  // namespace

// ---- Sorting ----------------------------------------------------------------

float ParticleSortKey(float z) {
    // Only NaN differs from itself; it is given key 0 so that later comparisons have an order.
    if (z != z) return 0.0f;
    // Whole units, cut toward zero: -12.7 and -12.2 both become -12. Particles with equal keys
    // keep their relative order in both sorts.
    return std::trunc(z);
}

namespace {

// t = (key - min) x (1 / range): keys from outside data may be NaN or so far
// apart that the range is infinite; every such t still lands in a bucket.
inline int32_t BucketOfScaled(float key, float minKey, float invRange) {
    // Larger keys get lower buckets. With keys from -100 to 0, a key of -50 gives t = 0.5, then
    // 15.99 cut to 15, and so bucket 31 - 15 = 16.
    const float t = (key - minKey) * invRange;
    // Written as a negated test so that NaN lands here too. An infinite range makes invRange 0,
    // and t is then 0 or NaN, which this line also takes.
    if (!(t > 0.0f)) return kSortBuckets - 1;
    // The largest key gives t = 1 and belongs in bucket 0; an infinite t stops here as well,
    // before the cast to an integer, which could not hold it.
    if (!(t < 1.0f)) return 0;
    int32_t k = static_cast<int32_t>(t * 31.9999f);
    if (k > kSortBuckets - 1) k = kSortBuckets - 1;
    return kSortBuckets - 1 - k;
}

}  // namespace

int32_t ParticleSortBucket(float key, float minKey, float maxKey) {
    // Equal limits would divide by zero below, so all such keys share the farthest bucket.
    if (minKey == maxKey) return kSortBuckets - 1;
    return BucketOfScaled(key, minKey, 1.0f / (maxKey - minKey));
}

// keys[n] must belong to the n-th particle after the sentinel, so the list may not be relinked
// between recording the keys and this call.
void BucketSortParticles(Particle* sentinel, const float* keys, int32_t count, float minKey, float maxKey) {
    // The stack arrays below hold this many entries; a larger count would write past them.
    if (count > kMaxTotalParticles) count = kMaxTotalParticles;
    // A counting sort into arrays on the stack, then one relinking pass:
    // the particles are scattered blocks, so touching each one's links once
    // beats moving it through bucket lists. The order is what moving each
    // bucket's particles one by one to the front would give: bucket 31
    // (smallest keys, farthest) first, equal keys in their walk order.
    Particle* walked[kMaxTotalParticles];
    uint8_t bucketOf[kMaxTotalParticles];
    // One slot more than there are buckets, since counts are stored one place late. If bucket 31
    // has 3 particles and bucket 30 has 2, starts[1] = 3 and starts[2] = 2; the running sum then
    // makes bucket 31 begin at 0, bucket 30 at 3 and bucket 29 at 5.
    int32_t starts[kSortBuckets + 1] = {};
    const bool oneBucket = minKey == maxKey;
    const float invRange = oneBucket ? 0.0f : 1.0f / (maxKey - minKey);
    int32_t n = 0;
    Particle* p = sentinel->m_pNext;
    for (; p != sentinel && n < count; p = p->m_pNext, ++n) {
        const int32_t b = oneBucket ? kSortBuckets - 1 : BucketOfScaled(keys[n], minKey, invRange);
        walked[n] = p;
        bucketOf[n] = static_cast<uint8_t>(b);
        ++starts[kSortBuckets - 1 - b + 1];
    }
    Particle* rest = p;  // the particles past the keys keep their places behind
    if (n == 0) return;
    // Output slot ranges: bucket 31 first, bucket 0 last.
    for (int32_t i = 1; i <= kSortBuckets; ++i) starts[i] += starts[i - 1];
    Particle* sorted[kMaxTotalParticles];
    // Taking the particles in walk order and advancing the slot after each one is what keeps equal
    // keys in order.
    for (int32_t i = 0; i < n; ++i) sorted[starts[kSortBuckets - 1 - bucketOf[i]]++] = walked[i];

    Particle* prev = sentinel;
    for (int32_t i = 0; i < n; ++i) {
        prev->m_pNext = sorted[i];
        sorted[i]->m_pPrev = prev;
        prev = sorted[i];
    }
    // When the keys covered the whole list, rest is the sentinel, and these two links close the
    // circle again.
    prev->m_pNext = rest;
    rest->m_pPrev = prev;
}

// ---- Iterators --------------------------------------------------------------

CParticleSimulateIterator::CParticleSimulateIterator(CParticleEffectBinding* binding, ParticleMaterialList* list,
                                                     float dt)
    : m_pBinding(binding), m_pMaterialList(list), m_flTimeDelta(dt) {}

// Primes the look-ahead pointer and lets GetNext do the end test, so an empty list gives null at
// once. Calling it again restarts the walk.
Particle* CParticleSimulateIterator::GetFirst() {
    m_pNextParticle = m_pMaterialList->m_Particles.m_pNext;
    return GetNext();
}

Particle* CParticleSimulateIterator::GetNext() {
    Particle* p = m_pNextParticle;
    if (p == &m_pMaterialList->m_Particles) return nullptr;
    // The successor is read before the particle is handed out, so the caller may remove the
    // particle it was just given. Removing the following one instead would leave this pointer on a
    // freed block.
    m_pNextParticle = p->m_pNext;
    return p;
}

void CParticleSimulateIterator::RemoveParticle(Particle* particle) { m_pBinding->RemoveParticle(particle); }

// Starts over from the front of the list, wherever the walk stood, and relies on GetNext's
// look-ahead while it frees.
void CParticleSimulateIterator::RemoveAllParticles() {
    for (Particle* p = GetFirst(); p; p = GetNext()) RemoveParticle(p);
}

CParticleRenderIterator::CParticleRenderIterator(CParticleEffectBinding* binding, ParticleMaterialList* list,
                                                 ParticleDrawContext* context, CMeshWriter* writer,
                                                 IMaterialMesh* mesh, bool bucketSort)
    : m_pBinding(binding),
      m_pMaterialList(list),
      m_pDraw(context),
      m_pMeshWriter(writer),
      m_pMesh(mesh),
      m_bBucketSort(bucketSort) {}

// This matrix belongs to the manager and is rewritten by DrawModel, so it describes this effect
// only during its own draw.
const Matrix4x4& CParticleRenderIterator::GetModelView() const { return m_pBinding->m_pParticleMgr->ModelView(); }

Particle* CParticleRenderIterator::GetFirst() {
    m_bGotFirst = true;
    Particle* p = m_pMaterialList->m_Particles.m_pNext;
    if (p == &m_pMaterialList->m_Particles) {
        m_pCur = nullptr;
        return nullptr;
    }
    m_pCur = p;
    // The sub-texture goes into the draw context before the particle is returned, so that it is in
    // place when the caller builds the quad.
    m_pDraw->m_pSubTexture = p->m_pSubTexture;
    return p;
}

// Takes the key of the particle just drawn, not of the one it returns. It flushes a full batch,
// files or applies the key, then advances; after the end it keeps returning null.
Particle* CParticleRenderIterator::GetNextSlow(float sortKey) {
    if (!m_pCur) return nullptr;
    // A dynamic mesh holds a bounded batch: draw what is there and go on in
    // a fresh one.
    if (++m_nParticlesInCurrentBatch >= kQuadsPerFlush) {
        if (m_pMeshWriter && m_pMesh) {
            m_pMeshWriter->End();
            m_pMeshWriter->Begin(m_pMesh, MATERIAL_QUADS, kQuadsPerMesh);
        }
        m_nParticlesInCurrentBatch = 0;
    }

    Particle* sentinel = &m_pMaterialList->m_Particles;
    // Read before the bubble step below, which would change m_pCur's successor to the particle it
    // has just overtaken and make the walk visit that one twice.
    Particle* next = m_pCur->m_pNext;
    if (m_bBucketSort) {
        if (sortKey < m_MinZ) m_MinZ = sortKey;
        if (sortKey > m_MaxZ) m_MaxZ = sortKey;
        // The list is not relinked while keys are being collected, so the n-th key stays matched
        // to the n-th particle.
        if (m_nZCoords < kMaxTotalParticles) m_zCoords[m_nZCoords++] = sortKey;
    } else if (m_pCur != sentinel->m_pNext && m_flPrevZ > sortKey) {
        // One bubble step: the list drifts toward ascending keys over frames
        // without a full sort.
        Particle* before = m_pCur->m_pPrev;
        // The particle moves one place forward and m_flPrevZ keeps the larger key, whose owner now
        // stands behind it. Keys -10, -30, -20 become -30, -10, -20 and then -30, -20, -10: one
        // pass carries the largest key to the end.
        Unlink(m_pCur);
        LinkAfter(before->m_pPrev, m_pCur);
    } else {
        m_flPrevZ = sortKey;
    }

    if (next == sentinel) {
        m_pCur = nullptr;
        return nullptr;
    }
    m_pCur = next;
    m_pDraw->m_pSubTexture = next->m_pSubTexture;
    return next;
}

// Runs after the particles were drawn, so the new order shows from the next walk of the list. If
// the effect stopped its walk early, the particles without keys stay behind the sorted ones.
void CParticleRenderIterator::FinishBucketSort() {
    if (!m_bBucketSort) return;
    BucketSortParticles(&m_pMaterialList->m_Particles, m_zCoords, m_nZCoords, m_MinZ, m_MaxZ);
}

// ---- The binding ------------------------------------------------------------

CParticleEffectBinding::CParticleEffectBinding() { Matrix4x4_SetIdentity(m_LocalSpaceTransform); }

CParticleEffectBinding::~CParticleEffectBinding() {
    // Done while the manager pointer is still usable; the removals below also need it to return
    // their blocks.
    if (m_pParticleMgr) m_pParticleMgr->RemoveEffectBits(this);
    for (uint16_t i = m_Materials.Head(); i != m_Materials.InvalidIndex(); i = m_Materials.Next(i)) {
        ParticleMaterialList* list = m_Materials[i];
        while (list->m_Particles.m_pNext != &list->m_Particles) RemoveParticle(list->m_Particles.m_pNext);
        delete list;
    }
    m_Materials.ClearAllNodes();
    // The buckets point at the lists just deleted and must not outlive them.
    for (ParticleMaterialList*& bucket : m_MaterialHash) bucket = nullptr;
}

const EHandle& CParticleEffectBinding::GetOwnHandle() const {
    // Static because a reference is returned; callers share this one empty handle.
    static const EHandle s_None;
    return s_None;
}

// Finds the group's list through its hash chain or creates it. Null means the effect is at its
// limit of lists, and callers must handle that.
ParticleMaterialList* CParticleEffectBinding::GetMaterialList(CParticleTextureGroup* group) {
    const int32_t bucket = HashOf(group);
    for (ParticleMaterialList* list = m_MaterialHash[bucket]; list; list = list->m_pHashedNext)
        if (list->m_pGroup == group) return list;
    if (m_Materials.Count() >= kMaxMaterialLists) {
        // The flag sits on the manager, so a single warning covers all effects that share it,
        // however many particles are refused.
        if (m_pParticleMgr && !m_pParticleMgr->m_bWarnedMaterialListsFull) {
            m_pParticleMgr->m_bWarnedMaterialListsFull = true;
            Warning("CParticleEffectBinding: \"%s\" draws with %d materials already; particles of further "
                    "ones are refused this level\n",
                    m_pSim ? m_pSim->GetEffectName() : "", kMaxMaterialLists);
        }
        return nullptr;
    }
    ParticleMaterialList* list = new ParticleMaterialList;
    list->m_pGroup = group;
    // An empty list is a sentinel linked to itself; the link helpers and the walks depend on this.
    list->m_Particles.m_pPrev = list->m_Particles.m_pNext = &list->m_Particles;
    list->m_pHashedNext = m_MaterialHash[bucket];
    m_MaterialHash[bucket] = list;
    m_Materials.Append(list);
    return list;
}

// Returns null without a manager, without a free block, or when the material list is refused. The
// caller fills in the particle's own data; here it gets its links and sub-texture.
Particle* CParticleEffectBinding::AddParticle(int32_t size, CParticleSubTexture* material) {
    if (!m_pParticleMgr) return nullptr;
    Particle* p = m_pParticleMgr->AllocParticleBlock(size);
    if (!p) return nullptr;
    CParticleSubTexture* sub = material ? material : m_pParticleMgr->DefaultSubTexture();
    ParticleMaterialList* list = GetMaterialList(sub->m_pGroup);
    if (!list) {
        // The block was taken before the list was known, so a refusal has to give it back.
        m_pParticleMgr->FreeParticleBlock(p);
        return nullptr;
    }
    // Newest first: iteration starts at the sentinel's next.
    LinkAfter(&list->m_Particles, p);
    p->m_pSubTexture = sub;
    ++m_nActiveParticles;
    return p;
}

// The order matters: the particle leaves its list first, then the effect is told while the block
// can still be read, and last the block is freed. The pointer is dead afterwards.
void CParticleEffectBinding::RemoveParticle(Particle* particle) {
    Unlink(particle);
    --m_nActiveParticles;
    if (m_pSim) m_pSim->OnParticleFreed(particle);
    if (m_pParticleMgr) m_pParticleMgr->FreeParticleBlock(particle);
}

// Goes material by material and stops at max, so a result equal to max may mean that more
// particles exist.
int32_t CParticleEffectBinding::GetParticles(int32_t max, Particle** out) const {
    int32_t n = 0;
    for (uint16_t i = m_Materials.Head(); i != m_Materials.InvalidIndex(); i = m_Materials.Next(i)) {
        const Particle* sentinel = &m_Materials[i]->m_Particles;
        for (Particle* p = sentinel->m_pNext; p != sentinel; p = p->m_pNext) {
            if (n >= max) return n;
            out[n++] = p;
        }
    }
    return n;
}

void CParticleEffectBinding::SetFixedBounds(const Vector& mins, const Vector& maxs, bool disableAutomatic) {
    m_Min = mins;
    m_Max = maxs;
    // If automatic bounds stay on, the given box lasts only until a later simulation step
    // remeasures it.
    if (disableAutomatic) m_Flags &= ~FLAGS_AUTOUPDATEBBOX;
}

bool CParticleEffectBinding::GrowBoundsToPoint(const Vector& point) {
    // With no particles the old box means nothing, so it restarts at the point. For a first
    // particle, call this before AddParticle raises the count, or the stale box is stretched
    // instead.
    if (m_nActiveParticles == 0) {
        m_Min = point;
        m_Max = point;
        return true;
    }
    bool moved = false;
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (point[axis] < m_Min[axis]) {
            m_Min[axis] = point[axis];
            moved = true;
        }
        if (point[axis] > m_Max[axis]) {
            m_Max[axis] = point[axis];
            moved = true;
        }
    }
    return moved;
}

void CParticleEffectBinding::SetBBoxPadding(float padding) {
    if (padding == m_flBBoxPadding) return;
    m_flBBoxPadding = padding;
    // Padding is part of the draw bounds, so a change in it has to reach the leaf system even
    // though no particle moved.
    if (m_hRender != INVALID_CLIENT_RENDER_HANDLE) ClientLeafSystem()->MarkRenderableMoved(m_hRender);
}

void CParticleEffectBinding::SetLocalTransform(const Matrix3x4& transform) {
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c) m_LocalSpaceTransform.m[r][c] = transform.m[r][c];
    m_LocalSpaceTransform.m[3][0] = m_LocalSpaceTransform.m[3][1] = m_LocalSpaceTransform.m[3][2] = 0.0f;
    m_LocalSpaceTransform.m[3][3] = 1.0f;
    Matrix4x4 identity;
    Matrix4x4_SetIdentity(identity);
    // A bytewise comparison: an entry of -0.0 counts as different from 0.0, which merely costs a
    // transform that changes nothing.
    m_bLocalSpaceTransformIdentity = std::memcmp(&identity, &m_LocalSpaceTransform, sizeof(identity)) == 0;
}

void CParticleEffectBinding::SetDrawnManually(bool on) {
    if (on) {
        m_Flags |= FLAGS_DRAW_MANUALLY;
        m_Flags &= ~FLAGS_DRAW_THROUGH_LEAF_SYSTEM;
        // The leaf system's render lists draw whatever is filed with it; an
        // effect left there would be drawn twice, once in the scene where
        // the gun hides it.
        if (m_hRender != INVALID_CLIENT_RENDER_HANDLE) {
            ClientLeafSystem()->UnregisterRenderable(m_hRender);
            m_hRender = INVALID_CLIENT_RENDER_HANDLE;
        }
    } else {
        // Clears the manual flag alone; the leaf system flag and the handle given up above do not
        // come back here.
        m_Flags &= ~FLAGS_DRAW_MANUALLY;
    }
}

// ---- Simulation and bounds --------------------------------------------------

void CParticleEffectBinding::GrowBox(Vector& mins, Vector& maxs, const ParticleMaterialList* list,
                                     bool& sawParticle) const {
    // Widens the box it is given and never resets sawParticle, so one box can be gathered over
    // several lists. A NaN coordinate fails both comparisons and leaves the box alone.
    const Particle* sentinel = &list->m_Particles;
    for (Particle* p = sentinel->m_pNext; p != sentinel; p = p->m_pNext) {
        const Vector* point = m_pSim->GetParticlePoint(p);
        for (int32_t axis = 0; axis < 3; ++axis) {
            if ((*point)[axis] < mins[axis]) mins[axis] = (*point)[axis];
            if ((*point)[axis] > maxs[axis]) maxs[axis] = (*point)[axis];
        }
        sawParticle = true;
    }
}

void CParticleEffectBinding::SimulateParticles(float dt) {
    if (!m_pSim->IsSimulationWanted()) return;
    ++m_UpdateBBoxCounter;
    bool rebuild = false;
    // Steps 1 to 7 after a rebuild never remeasure, steps 8 to 15 do so by chance, and step 16
    // always does. The random draw spreads the cost of many effects over different frames.
    if (m_UpdateBBoxCounter >= 8 && EngineRandomInt(0, 8) == 0) rebuild = true;
    if (m_UpdateBBoxCounter >= 16) rebuild = true;
    if (rebuild) m_UpdateBBoxCounter = 0;

    const bool automatic = HasFlag(FLAGS_AUTOUPDATEBBOX);
    Matrix3x4 local;
    Matrix4x4_To3x4(m_LocalSpaceTransform, local);
    Vector mins;
    Vector maxs;
    if (automatic) {
        if (rebuild) {
            // An inside-out box, so the first particle measured sets both corners.
            mins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
            maxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        } else if (!m_bLocalSpaceTransformIdentity) {
            Bounds_InverseTransform(local, m_Min, m_Max, mins, maxs);
        } else {
            mins = m_Min;
            maxs = m_Max;
        }
    }

    bool sawParticle = false;
    for (uint16_t i = m_Materials.Head(); i != m_Materials.InvalidIndex(); i = m_Materials.Next(i)) {
        ParticleMaterialList* list = m_Materials[i];
        CParticleSimulateIterator iterator(this, list, dt);
        m_pSim->StepParticles(&iterator);
        // Measured after the step, so that moved particles count where they are now and removed
        // ones not at all.
        if (automatic && rebuild) GrowBox(mins, maxs, list, sawParticle);
    }

    if (!automatic) return;
    if (!m_bLocalSpaceTransformIdentity) {
        Vector worldMins;
        Vector worldMaxs;
        Bounds_Transform(local, mins, maxs, worldMins, worldMaxs);
        mins = worldMins;
        maxs = worldMaxs;
    }
    // A rebuild that met no particle still holds the inside-out box, so the box shrinks to the
    // sort origin instead.
    if (!rebuild || sawParticle) {
        m_Min = mins;
        m_Max = maxs;
    } else {
        m_Min = m_Max = m_pSim->GetSortOrigin();
    }
}

// Measures at once, without waiting for the simulation's schedule and whether or not automatic
// bounds are on. False means there were no particles and the box is just the sort origin.
bool CParticleEffectBinding::RecalculateBoundingBox() {
    if (m_nActiveParticles == 0) {
        m_Min = m_Max = m_pSim->GetSortOrigin();
        return false;
    }
    Vector mins(1e28f, 1e28f, 1e28f);
    Vector maxs(-1e28f, -1e28f, -1e28f);
    bool saw = false;
    for (uint16_t i = m_Materials.Head(); i != m_Materials.InvalidIndex(); i = m_Materials.Next(i))
        GrowBox(mins, maxs, m_Materials[i], saw);
    if (!m_bLocalSpaceTransformIdentity) {
        Matrix3x4 local;
        Matrix4x4_To3x4(m_LocalSpaceTransform, local);
        Bounds_Transform(local, mins, maxs, m_Min, m_Max);
    } else {
        m_Min = mins;
        m_Max = maxs;
    }
    return true;
}

// Refiles the effect only when its box leaves the filed one or has shrunk well inside it. With a
// slack of 10, a minimum of 0 is filed as -10; it is refiled below -10 or above about 3, so small
// jitter costs nothing.
void CParticleEffectBinding::DetectChanges() {
    if (m_hRender == INVALID_CLIENT_RENDER_HANDLE) return;
    const float slack = cl_particleeffect_aabb_buffer.GetFloat();
    const float loose = slack * 1.3f;
    bool changed = false;
    for (int32_t axis = 0; axis < 3 && !changed; ++axis) {
        changed = m_Min[axis] < m_LastMin[axis] || m_Max[axis] > m_LastMax[axis] ||
                  m_LastMin[axis] + loose < m_Min[axis] || m_LastMax[axis] - loose > m_Max[axis];
    }
    if (!changed) return;
    ClientLeafSystem()->MarkRenderableMoved(m_hRender);
    m_LastMin = m_Min - Vector(slack, slack, slack);
    m_LastMax = m_Max + Vector(slack, slack, slack);
}

// ---- Renderable -------------------------------------------------------------

const Vector& CParticleEffectBinding::GetRenderPosition() { return m_pSim->GetSortOrigin(); }

const QAngle& CParticleEffectBinding::GetRenderRotation() {
    static const QAngle s_Zero;
    return s_Zero;
}

void CParticleEffectBinding::GetTintFactors(float* rgb) { rgb[0] = rgb[1] = rgb[2] = 1.0f; }

// Bounds relative to the sort origin. A box from 90 to 130 on one axis with the origin at 100 and
// padding 5 gives -15 and 35.
void CParticleEffectBinding::GetDrawBounds(Vector& mins, Vector& maxs) {
    const Vector& origin = m_pSim->GetSortOrigin();
    const Vector pad(m_flBBoxPadding, m_flBBoxPadding, m_flBBoxPadding);
    mins = m_Min - origin - pad;
    maxs = m_Max - origin + pad;
}

void CParticleEffectBinding::GetDrawBoundsInWorld(Vector& mins, Vector& maxs) {
    // No rotation: the render bounds placed at the render origin.
    GetDrawBounds(mins, maxs);
    const Vector& origin = GetRenderPosition();
    mins = mins + origin;
    maxs = maxs + origin;
}

const Matrix3x4& CParticleEffectBinding::GetDrawTransform() {
    // One matrix shared by all effects: the returned reference changes with the next call, so copy
    // it before asking another effect.
    static Matrix3x4 s_Transform;
    Matrix3x4_SetIdentity(s_Transform);
    const Vector& origin = GetRenderPosition();
    s_Transform.m[0][3] = origin.x;
    s_Transform.m[1][3] = origin.y;
    s_Transform.m[2][3] = origin.z;
    return s_Transform;
}

// ---- Drawing ----------------------------------------------------------------

int32_t CParticleEffectBinding::DrawModel(int32_t) {
    PROFILE_SCOPE("CParticleEffectBinding::DrawModel", BUDGETGROUP_PARTICLE_RENDERING);
    if (r_drawparticles.GetInt() == 0) return 0;
    if (!ViewClient().DrawsParticles()) return 0;
    // Set ahead of the particle count test, so an effect that is empty for now still counts as
    // drawn.
    m_Flags |= FLAGS_DRAWN;
    if (m_nActiveParticles == 0) return 1;
    IMaterialSystem* ms = m_pParticleMgr ? m_pParticleMgr->MaterialSystem() : nullptr;
    if (!ms) return 1;

    // A reference into the manager, so what is written here is what the render iterators return
    // from GetModelView.
    Matrix4x4& modelView = m_pParticleMgr->ModelView();
    Matrix4x4 savedView;
    Matrix4x4 savedModel;
    const bool cameraSpace = HasFlag(FLAGS_CAMERASPACE);
    if (cameraSpace) {
        // The effect transforms its particles into view space itself; the
        // view's frustum was fixed when the view was pushed, so the stacks
        // only need to stop transforming the vertices a second time.
        ms->GetMatrix(MATERIAL_VIEW, savedView);
        ms->GetMatrix(MATERIAL_MODEL, savedModel);
        modelView = savedView;
        ms->MatrixMode(MATERIAL_MODEL);
        ms->LoadIdentity();
        ms->MatrixMode(MATERIAL_VIEW);
        ms->LoadIdentity();
    } else {
        Matrix4x4_SetIdentity(modelView);
    }
    if (HasFlag(FLAGS_APPLY_LOCAL_TRANSFORM) && !m_bLocalSpaceTransformIdentity)
        Matrix4x4_Multiply(modelView, m_LocalSpaceTransform, modelView);
    // Called once the matrix is final and before any list is drawn, since the effect may prepare
    // values from it.
    m_pSim->PrepareDrawPass(modelView);

    // A full sort on about one draw in nine; the bubble keeps the order
    // close in between.
    const bool bucketSort = EngineRandomInt(0, 8) == 0;
    float frameTime = 0.0f;
    // Only the first draw in a frame gets the real frame time. Further draws in that frame pass 0,
    // so whatever an effect advances by it does not run faster when several views show it.
    if (m_pParticleMgr->FrameCode() != m_LastDrawnFrameCode) {
        m_LastDrawnFrameCode = m_pParticleMgr->FrameCode();
        frameTime = GetGlobalFrameTime();
    }

    for (uint16_t i = m_Materials.Head(); i != m_Materials.InvalidIndex(); i = m_Materials.Next(i)) {
        ParticleMaterialList* list = m_Materials[i];
        IMaterial* material = list->m_pGroup->m_pPageMaterial;
        // Has to precede this material's quads, because they sample the frame buffer copy it
        // updates.
        if (material && material->NeedsPowerOfTwoFrameBufferTexture() && view) {
            if (const ViewSetup* current = view->GetCurrentView())
                UpdateRefractTexture(current->x, current->y, current->width, current->height);
        }
        DrawMaterialParticles(bucketSort, list, frameTime, false);
    }
    if (mat_wireframe.GetInt() != 0) {
        for (uint16_t i = m_Materials.Head(); i != m_Materials.InvalidIndex(); i = m_Materials.Next(i))
            DrawMaterialParticles(false, m_Materials[i], frameTime, true);
    }

    if (cl_particles_show_bbox.GetInt() != 0 && g_pDebugOverlay) {
        // The overlay takes corners relative to its centre. It shows the box without padding, red
        // when automatic and green when fixed.
        const Vector center = (m_Min + m_Max) * 0.5f;
        const bool automatic = HasFlag(FLAGS_AUTOUPDATEBBOX);
        g_pDebugOverlay->AddBoxOverlay(center, m_Min - center, m_Max - center, QAngle(), automatic ? 255 : 0,
                                       automatic ? 0 : 255, 0, 16, 0.0f);
        char label[128];
        std::snprintf(label, sizeof(label), "%s:(%d)", m_pSim->GetEffectName(),
                      static_cast<int32_t>(m_nActiveParticles));
        g_pDebugOverlay->AddTextOverlayRGB(center, 0, 0.0f, automatic ? 255 : 0, automatic ? 0 : 255, 0, 64, label);
    }

    // Undoes the identity matrices loaded above. No return may be added between the two blocks, or
    // later drawing would inherit them.
    if (cameraSpace) {
        ms->MatrixMode(MATERIAL_MODEL);
        ms->LoadMatrix(savedModel);
        ms->MatrixMode(MATERIAL_VIEW);
        ms->LoadMatrix(savedView);
    }
    return 1;
}

void CParticleEffectBinding::DrawMaterialParticles(bool bucketSort, ParticleMaterialList* list, float frameTime,
                                                   bool wireframe) {
    IMaterialSystem* ms = m_pParticleMgr->MaterialSystem();
    IMaterial* material = nullptr;
    if (wireframe)
        material = ms->FindMaterial("debug/debugparticlewireframe", "Other textures", true);
    else
        material = list->m_pGroup->m_pPageMaterial;
    // Lit particle materials read the manager's directional light through
    // their proxy; the wireframe debug material has no proxy, so it is bound
    // plainly.
    if (material) {
        if (wireframe)
            ms->Bind(material);
        else
            ms->BindWithProxyData(material, m_pParticleMgr);
    }
    IMaterialMesh* mesh = ms->GetDynamicMesh(true, nullptr);
    if (!mesh) return;
    CMeshWriter writer;
    writer.Begin(mesh, MATERIAL_QUADS, kQuadsPerMesh);

    // Counts the whole effect rather than this list, so passing it also bounds the keys a single
    // list can produce.
    if (m_nActiveParticles > kMaxTotalParticles)
        Error("CParticleEffectBinding::DrawMaterialParticles: too many particles (%d should be less than %d)",
              static_cast<int32_t>(m_nActiveParticles), kMaxTotalParticles);

    ParticleDrawContext context;
    context.m_pMeshWriter = &writer;
    // Stays the group's own material in the wireframe pass too, although another one is bound.
    context.m_pMaterial = list->m_pGroup->m_pPageMaterial;
    context.m_flFrameTime = frameTime;
    // About 8 KB of keys: kept off the heap, the draw allocates nothing.
    CParticleRenderIterator iterator(this, list, &context, &writer, mesh, bucketSort);
    m_pSim->DrawParticles(&iterator);
    iterator.FinishBucketSort();
    // The iterator may have ended and reopened the writer several times; this last call closes the
    // batch still open.
    writer.End();
}
