/*
 * Keeps a list of boxes that stand in for a map's static props and answers the engine's calls
 * about them. The physics, trace, decal and colour calls read the public props list, so it has to
 * be filled before they run; an index outside it changes nothing but the call records. Shadow,
 * batch and fade calls just note what they were given. Traces run a segment-against-box test on
 * the ray's start, offset and delta.
 */
#include "host/fakestaticprops.h"

#include <algorithm>
#include <cstring>

#include "engine/enginetrace.h"
#include "engine/physics.h"
#include "host/fakephysics.h"

namespace host {

void FakeStaticPropMgr::CreateVPhysicsRepresentations(IPhysicsEnvironment* environment,
                                                      IDravixKeyHandler* defaults, void* gameData) {
    m_calls.push_back(Call{environment, defaults, gameData});
    // Cleared before the environment check, so a call without an environment leaves Objects()
    // empty instead of holding the previous level's pointers.
    m_objects.clear();
    if (!environment) return;
    for (const FakeStaticProp& prop : props) {
        PhysSolid solid{};
        solid.params.mass = 1.0f;
        solid.params.enableCollisions = true;
        if (defaults) defaults->SetDefaults(&solid);
        // Set after SetDefaults, so whatever the handler wrote to these two fields is replaced
        // while its other parameters stand.
        solid.params.gameData = nullptr;
        solid.params.name = "prop_static";
        CPhysCollide* box = m_collision.BBoxToCollide(prop.mins, prop.maxs);
        m_objects.push_back(environment->CreateStaticObject(box, 0, prop.origin, prop.angles, &solid.params));
    }
}

void FakeStaticPropMgr::AddShadowToStaticProp(uint16_t shadow, IClientRenderable* prop) {
    m_propShadows.push_back(PropShadow{shadow, prop});
}

void FakeStaticPropMgr::RemoveAllShadowsFromStaticProp(IClientRenderable* prop) {
    m_clearedProps.push_back(prop);
    m_propShadows.erase(std::remove_if(m_propShadows.begin(), m_propShadows.end(),
                                       [prop](const PropShadow& entry) { return entry.prop == prop; }),
                        m_propShadows.end());
}

void FakeStaticPropMgr::DrawStaticProps(IClientRenderable* const* props, int32_t count) {
    ++m_batches;
    // Kept capacity: a steady frame of batches allocates nothing here.
    m_lastBatch.clear();
    // The parameter hides the member list of the same name. A null array still counts as a batch
    // and leaves the last batch empty.
    if (props)
        for (int32_t i = 0; i < count; ++i) m_lastBatch.push_back(props[i]);
}

void FakeStaticPropMgr::ComputePropOpacity(const Vector& viewOrigin, float zoom) {
    ++m_opacityCalls;
    m_fadeOrigin = viewOrigin;
    m_fadeZoom = zoom;
}

namespace {

// Where the segment enters the box, with the face it crosses; false when it
// misses or starts inside.
bool EnterBox(const Vector& start, const Vector& delta, const Vector& mins, const Vector& maxs, float& fraction,
              Vector& normal) {
    // Each axis gives the span of fractions in which the segment is between its two faces; the box
    // is entered at the latest start, if that comes before the earliest end. From x = -10 with
    // delta 20, a box from 0 to 5 gives 0.5 to 0.75, so the hit is at 0.5 on the face at x = 0.
    float enter = -1.0f;
    float leave = 1.0f;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // A segment parallel to these faces would divide by zero; it either lies between them all
        // the way or misses.
        if (delta[i] == 0.0f) {
            if (start[i] < mins[i] || start[i] > maxs[i]) return false;
            continue;
        }
        float t0 = (mins[i] - start[i]) / delta[i];
        float t1 = (maxs[i] - start[i]) / delta[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            axis = i;
        }
        leave = std::min(leave, t1);
    }
    // A negative entry means the start is already past that face, as when it is inside the box; no
    // axis at all means no movement reached a face.
    if (axis < 0 || enter < 0.0f || enter > leave || enter > 1.0f) return false;
    fraction = enter;
    normal = Vector(0.0f, 0.0f, 0.0f);
    normal[axis] = delta[axis] > 0.0f ? -1.0f : 1.0f;
    return true;
}

}  // namespace

void FakeStaticPropMgr::TraceRayAgainstStaticProp(const RaySweep& ray, int32_t staticPropIndex, TraceResult& trace) {
    tracedProps.push_back(staticPropIndex);
    if (staticPropIndex < 0 || static_cast<size_t>(staticPropIndex) >= props.size()) return;
    const FakeStaticProp& prop = props[static_cast<size_t>(staticPropIndex)];
    const Vector start = ray.start + ray.startOffset;
    // Filled in before the test so a miss reports the full sweep; the plane, surface, hit box and
    // entity then keep the caller's values.
    trace.startpos = start;
    trace.endpos = start + ray.delta;
    trace.fraction = 1.0f;
    float fraction = 1.0f;
    Vector normal;
    if (!EnterBox(start, ray.delta, prop.origin + prop.mins, prop.origin + prop.maxs, fraction, normal)) return;
    trace.fraction = fraction;
    trace.endpos = start + ray.delta * fraction;
    trace.planeNormal = normal;
    trace.surfaceProps = prop.surfaceProps;
    trace.hitbox = 0;
    trace.entity = nullptr;
}

void FakeStaticPropMgr::AddDecalToStaticProp(const Vector& rayStart, const Vector& rayEnd, int32_t staticPropIndex,
                                             int32_t decalIndex, bool doTrace, TraceResult& trace) {
    if (doTrace) {
        RaySweep ray;
        ray.Init(rayStart, rayEnd);
        TraceRayAgainstStaticProp(ray, staticPropIndex, trace);
    }
    // The decal is recorded whether or not the trace hit, and without doTrace the caller's trace
    // is left untouched.
    if (staticPropIndex < 0 || static_cast<size_t>(staticPropIndex) >= props.size()) return;
    decals.push_back(PropDecal{staticPropIndex, decalIndex, rayStart, rayEnd});
}

bool FakeStaticPropMgr::GetStaticPropMaterialColorAndLighting(const TraceResult&, int32_t staticPropIndex,
                                                              Vector& lighting, Vector& materialColor) {
    colourQueries.push_back(staticPropIndex);
    if (staticPropIndex < 0 || static_cast<size_t>(staticPropIndex) >= props.size()) return false;
    lighting = props[static_cast<size_t>(staticPropIndex)].lighting;
    materialColor = props[static_cast<size_t>(staticPropIndex)].materialColor;
    return true;
}

}  // namespace host
