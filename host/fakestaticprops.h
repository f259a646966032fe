// The engine's static-prop manager as the host runs it: the map's static
// props are boxes a test lists, and each level's environment gets one
// static physics object per prop.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/enginerender.h"
#include "engine/physics.h"
#include "math/vector.h"

namespace host {

class FakePhysicsCollision;

struct FakeStaticProp {
    Vector mins;  // in the prop's own frame
    Vector maxs;
    Vector origin;
    QAngle angles;
    // What an impact on the prop reads: its surface, its material colour and
    // the light on it (linear 0..1).
    int16_t surfaceProps = 0;
    Vector materialColor{1.0f, 1.0f, 1.0f};
    Vector lighting{1.0f, 1.0f, 1.0f};
};

class FakeStaticPropMgr final : public IStaticPropMgrClient {
public:
    explicit FakeStaticPropMgr(FakePhysicsCollision& collision) : m_collision(collision) {}

    // Each prop's solid starts from the key handler's defaults (the module's
    // when there is no handler) and becomes a static box object with no game
    // data, named "prop_static". Nothing is made without an environment.
    void CreateVPhysicsRepresentations(IPhysicsEnvironment* environment, IDravixKeyHandler* defaults,
                                       void* gameData) override;
    void AddShadowToStaticProp(uint16_t shadow, IClientRenderable* prop) override;
    void RemoveAllShadowsFromStaticProp(IClientRenderable* prop) override;
    // Batches and fades are recorded (props of the last batch kept in order).
    void DrawStaticProps(IClientRenderable* const* props, int32_t count) override;
    void ComputePropOpacity(const Vector& viewOrigin, float zoom) override;
    // Impacts: a prop is its box placed at its origin (its angles are not
    // applied). A hit fills the trace with the prop's surface, hit box 0 and
    // no entity; a miss leaves fraction 1. Each call is recorded.
    void TraceRayAgainstStaticProp(const RaySweep& ray, int32_t staticPropIndex, TraceResult& trace) override;
    void AddDecalToStaticProp(const Vector& rayStart, const Vector& rayEnd, int32_t staticPropIndex,
                              int32_t decalIndex, bool doTrace, TraceResult& trace) override;
    bool GetStaticPropMaterialColorAndLighting(const TraceResult& trace, int32_t staticPropIndex, Vector& lighting,
                                               Vector& materialColor) override;

    // Host side.
    struct PropShadow {
        uint16_t shadow;
        IClientRenderable* prop;
    };
    // Shadows on static props, in the order added; a removal drops the
    // prop's and is kept in ClearedProps().
    const std::vector<PropShadow>& PropShadows() const { return m_propShadows; }
    const std::vector<IClientRenderable*>& ClearedProps() const { return m_clearedProps; }
    std::vector<FakeStaticProp> props;
    struct Call {
        IPhysicsEnvironment* environment;
        IDravixKeyHandler* defaults;
        void* gameData;
    };
    const std::vector<Call>& Calls() const { return m_calls; }
    // The objects made by the last call, in prop order.
    const std::vector<IPhysicsObject*>& Objects() const { return m_objects; }
    const std::vector<IClientRenderable*>& LastBatch() const { return m_lastBatch; }
    int32_t Batches() const { return m_batches; }
    int32_t OpacityComputations() const { return m_opacityCalls; }
    const Vector& LastFadeOrigin() const { return m_fadeOrigin; }
    float LastFadeZoom() const { return m_fadeZoom; }
    struct PropDecal {
        int32_t prop;
        int32_t decalIndex;
        Vector start;
        Vector end;
    };
    // Decals put on props, in order; only those naming a prop of the list.
    std::vector<PropDecal> decals;
    // Prop indexes the impact calls named (traces, decals, colour queries),
    // valid or not, in order.
    std::vector<int32_t> tracedProps;
    std::vector<int32_t> colourQueries;

private:
    FakePhysicsCollision& m_collision;
    std::vector<Call> m_calls;
    std::vector<IPhysicsObject*> m_objects;
    std::vector<PropShadow> m_propShadows;
    std::vector<IClientRenderable*> m_clearedProps;
    std::vector<IClientRenderable*> m_lastBatch;
    int32_t m_batches = 0;
    int32_t m_opacityCalls = 0;
    Vector m_fadeOrigin;
    float m_fadeZoom = 0.0f;
};

}  // namespace host
