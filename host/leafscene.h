// The session's level as the engine's side of the leaf system sees it: a
// world of leaves and areas, a model table, the engine's own static props
// and a few moving renderables, and the view that builds a render list from
// the visible leaves every frame, the way the view renderer calls the leaf
// system.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/hostrenderable.h"
#include "render/renderlist.h"

namespace host {

class FakeEngine;

class LeafScene {
public:
    LeafScene();
    ~LeafScene();
    LeafScene(const LeafScene&) = delete;
    LeafScene& operator=(const LeafScene&) = delete;

    // The world and the models, before the client's level start reads them.
    void BuildLevel(FakeEngine& engine, const char* mapName);
    // Registers the static props (filed by the engine itself) and the movers
    // (filed by the client at its next pre-render).
    void Enter(IClientLeafSystem* leafSystem);
    // Moves every mover and reports the move, before the frame is rendered.
    void MoveMovers(int32_t frame);
    // Builds this frame's render list over the visible leaves. True when its
    // groups hold what the view sees of the scene.
    bool BuildRenderList(int32_t frame);
    void Leave();

    const int32_t* GroupCounts() const { return m_list->counts; }
    const int32_t* ExpectedCounts() const { return m_expected; }
    int32_t VisibleLeafCount() const;
    int32_t StaticPropCount() const { return static_cast<int32_t>(m_staticProps.size()); }
    int32_t MoverCount() const { return static_cast<int32_t>(m_movers.size()); }
    // Detail sprites the level's lumps hold.
    int32_t DetailSpriteCount() const { return m_detailSprites; }

private:
    struct Mover {
        HostRenderable renderable;
        Vector centre;  // of the circle it runs on
        float radius;
        float phase;  // radians
    };
    // What the view should find of one renderable, by its current box.
    void Expect(HostRenderable& renderable, bool staticProp);
    bool IsSceneRenderable(const IClientRenderable* renderable) const;

    FakeEngine* m_engine = nullptr;
    IClientLeafSystem* m_leafSystem = nullptr;
    std::vector<std::unique_ptr<HostRenderable>> m_staticProps;
    std::vector<std::unique_ptr<Mover>> m_movers;
    // The view renderer's list: allocated once, reused every frame.
    std::unique_ptr<CRenderList> m_list;
    int32_t m_expected[RENDER_GROUP_COUNT] = {};
    int32_t m_detailSprites = 0;
};

}  // namespace host
