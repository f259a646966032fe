// A breakable pane made and updated from the fuzzer's bytes through the
// host's decoder: grid sizes anywhere in 32 bits (mostly near the real
// range), panel bytes, broken flags and surface types, a restore now and
// then, and a draw after every update. Nothing may crash or trip a
// sanitizer; after the creating update the edge list is exactly what the
// grid calls for, and after every update it stays inside the 16 x 16 grid
// with one node per panel side and each (kind, style) in one run.
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "entities/c_breakablesurface.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

constexpr int32_t kIndex = 5;
using Surface = C_BreakableSurface;

struct World {
    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    int32_t brushes[3] = {};

    World() {
        SpewOutput_Set(Quiet);
        engine.MakeCurrent();
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pRenderView = &engine.renderView;
        g_pModelInfo = &engine.modelInfo;
        g_pSpatialPartition = &engine.partition;
        g_pMDLCache = &engine.modelCache;
        g_pEngineRandom = &engine.random;
        materials = g_pMaterialSystem = &engine.materialSystem;
        host::FakeMaterial* pane = engine.materialSystem.AddMaterial("glass/pane");
        pane->AddVar("$basetexture");
        IMaterial* other = engine.materialSystem.AddMaterial("glass/other");
        // No surfaces, one, and two.
        brushes[0] = engine.modelInfo.AddBrushSubmodel(Vector(0, 0, 0), Vector(1, 64, 64));
        brushes[1] = engine.modelInfo.AddBrushWithSurfaces(Vector(0, 0, 0), Vector(1, 64, 64), {pane});
        brushes[2] = engine.modelInfo.AddBrushWithSurfaces(Vector(0, 0, 0), Vector(1, 64, 64), {pane, other});
        std::vector<host::ServerProp> elements(Surface::kPanelBytes,
                                               host::ServerProp::Int("m_RawPanelBitVec[ 0 ]", 0));
        panels = host::ServerProp::Array("m_RawPanelBitVec", std::move(elements));
    }

    // The panel bytes' property, made once: its elements are written anew
    // for every update that sends them, and it goes into the update and
    // back out of it, so an input builds no hundreds of named elements.
    host::ServerProp panels;
};

int32_t GridSize(qmtest::ByteSource& src) {
    const uint8_t kind = src.Byte();
    if (kind < 200) return kind % 20;
    return static_cast<int32_t>(src.U32());
}

float SmallFloat(qmtest::ByteSource& src) {
    const int16_t v = static_cast<int16_t>((src.Byte() << 8) | src.Byte());
    return static_cast<float>(v) * 0.125f;
}

// Writes the world's panel property from the bytes and hands it over.
host::ServerProp PanelBytes(World& world, qmtest::ByteSource& src) {
    std::vector<host::ServerProp>& elements = world.panels.children;
    if (elements.size() != static_cast<size_t>(Surface::kPanelBytes)) __builtin_trap();
    // Runs of one value, so whole and broken regions both occur.
    int32_t left = 0;
    int32_t value = 0;
    for (host::ServerProp& element : elements) {
        if (left == 0) {
            const uint8_t b = src.Byte();
            left = 1 + (b & 0x1F);
            value = (b & 0x80) ? 1 : ((b & 0x40) ? static_cast<int32_t>(src.Byte()) : 0);
        }
        --left;
        element.intValue = value;
    }
    return std::move(world.panels);
}

// Takes the panel property back from an update that carried it; checked, so
// that a lost or shortened property cannot quietly send fewer panels.
void TakeBackPanels(World& world, host::ServerPropList& props) {
    if (props.empty() || props.back().name != "m_RawPanelBitVec") return;
    world.panels = std::move(props.back());
    props.pop_back();
    if (world.panels.children.size() != static_cast<size_t>(Surface::kPanelBytes) ||
        world.panels.children.front().name != "m_RawPanelBitVec[ 0 ]")
        __builtin_trap();
}

host::ServerPropList Update(World& world, qmtest::ByteSource& src, bool creating, int32_t model) {
    host::ServerPropList props;
    const uint8_t mask = creating ? 0xFF : src.Byte();
    if (creating)
        props.push_back(
            host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_nModelIndex", model)}));
    if (mask & 1) props.push_back(host::ServerProp::Int("m_nNumWide", GridSize(src)));
    if (mask & 2) props.push_back(host::ServerProp::Int("m_nNumHigh", GridSize(src)));
    if (mask & 4) {
        props.push_back(host::ServerProp::Float("m_flPanelWidth", SmallFloat(src)));
        props.push_back(host::ServerProp::Float("m_flPanelHeight", SmallFloat(src)));
        props.push_back(
            host::ServerProp::Vec("m_vNormal", SmallFloat(src), SmallFloat(src), SmallFloat(src)));
    }
    if (mask & 8) props.push_back(host::ServerProp::Int("m_bIsBroken", src.Byte()));
    if (mask & 16) props.push_back(host::ServerProp::Int("m_nSurfaceType", src.Byte() % 3));
    if (mask & 32) props.push_back(PanelBytes(world, src));
    return props;
}

using Key = std::tuple<int, int, int>;

// Structure that holds whatever the updates did.
void CheckStructure(const Surface& surface) {
    const auto& list = surface.Edges();
    std::set<Key> seen;
    std::set<std::pair<int, int>> finishedRuns;
    int32_t lastKind = -1, lastStyle = -1;
    int32_t count = 0;
    for (uint16_t i = list.Head(); i != Surface::EdgeList::InvalidIndex(); i = list.Next(i)) {
        const Surface::EdgeNode& node = list[i];
        if (node.x >= Surface::kMaxPanels || node.y >= Surface::kMaxPanels || node.side > 3 ||
            node.kind >= Surface::kEdgeKinds || node.style >= Surface::kEdgeStyles)
            __builtin_trap();
        if (!seen.insert(Key(node.x, node.y, node.side)).second) __builtin_trap();
        if (node.kind != lastKind || node.style != lastStyle) {
            if (lastKind >= 0) finishedRuns.insert({lastKind, lastStyle});
            if (finishedRuns.count({node.kind, node.style})) __builtin_trap();
            lastKind = node.kind;
            lastStyle = node.style;
        }
        if (++count > Surface::kPanelBytes * 4) __builtin_trap();
    }
    if (count != list.Count()) __builtin_trap();
}

// Exactly the edges the grid calls for: one on each side of a broken panel
// that faces a whole neighbour or the frame, nothing else.
void CheckMatchesGrid(const Surface& surface) {
    const int32_t wide = surface.GridWide();
    const int32_t high = surface.GridHigh();
    auto whole = [&](int32_t x, int32_t y) {
        return x < 0 || y < 0 || x >= wide || y >= high || surface.IsPanelWhole(x, y);
    };
    std::set<Key> want;
    for (int32_t x = 0; x < wide; ++x) {
        for (int32_t y = 0; y < high; ++y) {
            if (whole(x, y)) continue;
            if (whole(x, y - 1)) want.insert(Key(x, y, Surface::SIDE_BOTTOM));
            if (whole(x + 1, y)) want.insert(Key(x, y, Surface::SIDE_RIGHT));
            if (whole(x, y + 1)) want.insert(Key(x, y, Surface::SIDE_TOP));
            if (whole(x - 1, y)) want.insert(Key(x, y, Surface::SIDE_LEFT));
        }
    }
    std::set<Key> have;
    const auto& list = surface.Edges();
    for (uint16_t i = list.Head(); i != Surface::EdgeList::InvalidIndex(); i = list.Next(i))
        have.insert(Key(list[i].x, list[i].y, list[i].side));
    if (have != want) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* s_World = new World;
    World& world = *s_World;
    qmtest::BufferSource src(data, size);

    const int32_t model = world.brushes[src.Byte() % 3];
    host::ServerPropList props = Update(world, src, true, model);
    if (!world.net.CreateEntity("CBreakableSurface", kIndex, 1, props)) __builtin_trap();
    TakeBackPanels(world, props);
    DataChangedQueue_Deliver();
    auto* surface = static_cast<Surface*>(ClientEntityList().GetClientNetworkable(kIndex));
    if (!surface || surface->GridWide() > Surface::kMaxPanels || surface->GridHigh() > Surface::kMaxPanels)
        __builtin_trap();
    CheckStructure(*surface);
    CheckMatchesGrid(*surface);
    surface->DrawModel(0);

    for (int32_t u = 0; u < 16 && !src.Exhausted(); ++u) {
        const uint8_t step = src.Byte();
        if (step < 24) {
            surface->OnGameRestored();
        } else {
            props = Update(world, src, false, model);
            world.net.UpdateEntity(kIndex, props);
            TakeBackPanels(world, props);
            DataChangedQueue_Deliver();
        }
        if (surface->m_nNumWide < 0 || surface->m_nNumWide > Surface::kMaxPanels || surface->m_nNumHigh < 0 ||
            surface->m_nNumHigh > Surface::kMaxPanels)
            __builtin_trap();
        CheckStructure(*surface);
        surface->DrawModel(static_cast<int32_t>(src.Byte()) << 24);
        world.engine.renderView.ClearBrushDraws();
        world.engine.materialSystem.Mesh().ClearDraws();
    }
    world.net.ReleaseEntity(kIndex);
    if (ClientEntityList().GetClientNetworkable(kIndex)) __builtin_trap();
    fuzzworld::Forget(world.engine);
    if (world.engine.materialSystem.Material("glass/pane")->MissingVarCount() != 0) __builtin_trap();
    return 0;
}
