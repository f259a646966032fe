// Sections:
//   receive table and registration
//   construction and materials
//   network updates and the panel pass
//   edges
//   drawing
//   the material proxy
#include "entities/c_breakablesurface.h"

#include <cstddef>
#include <cstring>

#include "engine/enginerender.h"
#include "engine/materialproxy.h"
#include "engine/materialsystem.h"
#include "entities/iclientrenderable.h"
#include "entities/networkedfactory.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "render/materialproxybase.h"
#include "render/meshwriter.h"
#include "trellis/trellis.h"

// ============================================================================
// Receive table and registration
// ============================================================================

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SURFACE_FIELD(field) static_cast<int32_t>(offsetof(C_BreakableSurface, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BreakableSurface)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_nNumWide", SURFACE_FIELD(m_nNumWide), 4),
    NetProp_Int("m_nNumHigh", SURFACE_FIELD(m_nNumHigh), 4),
    NetProp_Float("m_flPanelWidth", SURFACE_FIELD(m_flPanelWidth)),
    NetProp_Float("m_flPanelHeight", SURFACE_FIELD(m_flPanelHeight)),
    NetProp_Vector("m_vNormal", SURFACE_FIELD(m_vNormal)),
    NetProp_Vector("m_vCorner", SURFACE_FIELD(m_vCorner)),
    NetProp_Int("m_bIsBroken", SURFACE_FIELD(m_bIsBroken), 1),
    NetProp_Int("m_nSurfaceType", SURFACE_FIELD(m_nSurfaceType), 4),
    NetProp_Int("m_RawPanelBitVec[ 0 ]", SURFACE_FIELD(m_RawPanelBitVec), 1),
    NetProp_Array(C_BreakableSurface::kPanelBytes, 1, "m_RawPanelBitVec"),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* C_BreakableSurface::GetSaveFieldList() {
    // One default-made entry fills the array, because C++ has no arrays of length zero. No member
    // of the pane is named here.
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    // Both statics are built on the first call and live until exit, so the returned pointer stays
    // valid. The description chains to the base entity's list.
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_BreakableSurface", C_BaseEntity::GetSaveFieldList());
    return &s_Desc;
}

#undef SURFACE_FIELD
#pragma GCC diagnostic pop

namespace {
// Ties the network class name to the factory and the receive table. GetNetClassEntry hands out
// this same object.
NetClassEntry g_BreakableSurfaceClass("CBreakableSurface", &C_BreakableSurface::CreateNetworked, nullptr,
                                      &DT_BreakableSurface::g_RecvTable);

constexpr const char* kSolidMaterial = "models/brokenglass/glassbroken_solid";
// An edge name is the prefix, a style number and a kind letter. Glass of kind 1 and style 0
// becomes "models/brokenglass/glassbroken_03b".
constexpr const char* kGlassEdgePrefix = "models/brokenglass/glassbroken_";
constexpr const char* kTileEdgePrefix = "models/brokentile/tilebroken_";
constexpr const char* kEmptyMaterial = "debug/debugempty";
// Tile edges stand this far off the surface, so they draw over the panels
// beneath them.
constexpr float kTileEdgeOffset = 0.3f;

// Base texture coordinates of an edge quad's four corners for each side:
// the edge texture is drawn along the bottom and turned for the others.
constexpr float kEdgeTexCoords[4][4][2] = {
    {{1, 1}, {0, 1}, {0, 0}, {1, 0}},  // bottom
    {{1, 0}, {1, 1}, {0, 1}, {0, 0}},  // right
    {{0, 0}, {1, 0}, {1, 1}, {0, 1}},  // top
    {{0, 1}, {0, 0}, {1, 0}, {1, 1}},  // left
};
// In DrawQuad's vertex order, u rises along the up axis and v falls along the right axis. The
// range stays 0..1 whatever the strip's length, so a strip of five panels stretches a single copy
// of the texture.
constexpr float kSolidTexCoords[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};

// Holds a received count within the grid: -3 becomes 0 and 20 becomes 16. A count of 0 makes the
// panel loops run no pass at all.
int32_t ClampPanels(int32_t count) {
    if (count < 0) return 0;
    return count > C_BreakableSurface::kMaxPanels ? C_BreakableSurface::kMaxPanels : count;
}

// Edge kind from the two corner conditions of a side, in the order of the
// side's kinds for neither / first only / second only / both.
int32_t EdgeKind(bool first, bool second, const int32_t (&kinds)[4]) {
    return kinds[(first ? 1 : 0) | (second ? 2 : 0)];
}

}  // namespace

// ============================================================================
// Construction and materials
// ============================================================================

C_BreakableSurface::C_BreakableSurface() {
    // The array has no initializer in the class, so this gives the first comparison defined bytes.
    // A received 0 or 1 differs from 0xFF, so panels read as changed until OnBeforeDataChange
    // resets the copy on creation.
    std::memset(m_PrevRawPanelBitVec, 0xFF, sizeof m_PrevRawPanelBitVec);
}

C_BreakableSurface::~C_BreakableSurface() { ReleaseMaterials(); }

NetClassEntry* C_BreakableSurface::GetNetClassEntry() { return &g_BreakableSurfaceClass; }

IClientNetworkable* C_BreakableSurface::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BreakableSurface>(entityIndex, serial);
}

// Gives back the one reference held on each material and nulls the pointer, so a second call does
// nothing. Textures are borrowed from the materials without a reference, so their pointers are
// merely cleared, along with the current one that could point at any of them.
void C_BreakableSurface::ReleaseMaterials() {
    auto release = [](IMaterial*& material) {
        if (material) material->DecrementReferenceCount();
        material = nullptr;
    };
    release(m_pCrackedMaterial);
    release(m_Solid.material);
    m_Solid.texture = nullptr;
    for (EdgeMaterial& edge : m_Edges) {
        release(edge.material);
        edge.texture = nullptr;
    }
    m_pCurrentTexture = nullptr;
}

// Can be called again: the old reference goes first, and without a material system the pointer
// simply stays null.
void C_BreakableSurface::InitCrackMaterial() {
    if (m_pCrackedMaterial) {
        m_pCrackedMaterial->DecrementReferenceCount();
        m_pCrackedMaterial = nullptr;
    }
    if (!materials) return;
    IMaterial* crack = nullptr;
    // A missing model counts as zero surfaces, so it takes the same warning and empty-material
    // path as a brush with several.
    const int32_t surfaces = g_pModelInfo && m_Model ? g_pModelInfo->GetBrushModelSurfaceCount(m_Model) : 0;
    if (surfaces == 1) {
        IMaterial* surfaceMaterial = g_pModelInfo->GetBrushSurfaceMaterial(m_Model, 0);
        if (surfaceMaterial) {
            bool found = false;
            IMaterialVar* named = surfaceMaterial->FindVar("$crackmaterial", &found, false);
            const char* name = found && named ? named->GetStringValue() : nullptr;
            // A surface material that names no crack material, or names it with an empty string,
            // serves as the crack material itself.
            crack = name && *name ? materials->FindMaterial(name, "ClientEffect textures", true, nullptr)
                                  : surfaceMaterial;
        }
    } else {
        Warning("Encountered func_breakablesurf that has a material applied to more than one surface!\n");
    }
    if (!crack) crack = materials->FindMaterial(kEmptyMaterial, "Other textures", true, nullptr);
    // Taken once for all the ways of choosing, the surface's own material included, so that the
    // later decrement is balanced in each case.
    if (crack) crack->IncrementReferenceCount();
    m_pCrackedMaterial = crack;
}

// Fills the strip entry and the twelve edge entries. The surface type is read here, so a type that
// changes afterwards does not swap the edge set.
void C_BreakableSurface::LoadMaterials() {
    if (!materials) return;
    // Overwrites the entry without releasing what it held, so a second run would leak a reference
    // for each loaded material. The loaded flag in OnDataChanged prevents that. If no material is
    // found, the texture is left as it was.
    auto load = [](EdgeMaterial& entry, const char* name, const char* group) {
        entry.material = materials->FindMaterial(name, group, true, nullptr);
        if (!entry.material) return;
        entry.material->IncrementReferenceCount();
        bool found = false;
        IMaterialVar* base = entry.material->FindVar("$basetexture", &found, false);
        entry.texture = found && base ? base->GetTextureValue() : nullptr;
    };
    load(m_Solid, kSolidMaterial, "Model textures");
    const char* prefix = m_nSurfaceType == kSurfaceTile ? kTileEdgePrefix : kGlassEdgePrefix;
    static constexpr char kKindLetters[kEdgeKinds] = {'a', 'b', 'c', 'd'};
    // The numbers run against the style index: style 0 is "03" and style 2 is "01".
    static constexpr const char* kStyleNumbers[kEdgeStyles] = {"03", "02", "01"};
    for (int32_t kind = 0; kind < kEdgeKinds; ++kind) {
        for (int32_t style = 0; style < kEdgeStyles; ++style) {
            char name[96];
            V_FormatN(name, static_cast<int32_t>(sizeof name), "%s%s%c", prefix, kStyleNumbers[style],
                      kKindLetters[kind]);
            // Kind is the major index, so kind 2 with style 1 lands in slot 2 * 3 + 1 = 7.
            // WalkEdges uses the same formula to look it up.
            load(m_Edges[kind * kEdgeStyles + style], name, "ClientEffect textures");
        }
    }
}

// ============================================================================
// Network updates and the panel pass
// ============================================================================

int32_t C_BreakableSurface::GridWide() const { return ClampPanels(m_nNumWide); }
int32_t C_BreakableSurface::GridHigh() const { return ClampPanels(m_nNumHigh); }

// The bounds are the 16 x 16 storage, not the current grid. Outside it the answer is 0, so
// IsPanelWhole says false there, whereas RecomputePanelEdges treats panels beyond the grid as
// whole.
uint8_t C_BreakableSurface::PanelState(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= kMaxPanels || y >= kMaxPanels) return 0;
    return m_PanelState[x * kMaxPanels + y];
}

// Runs ahead of the update being handled. The state and the previous bytes both start as whole, so
// a pane created intact shows no change in PanelPass, and just the panels that arrive as 0 count
// as broken.
void C_BreakableSurface::OnBeforeDataChange(int32_t updateType) {
    C_BaseEntity::OnBeforeDataChange(updateType);
    if (updateType != DATA_UPDATE_CREATED) return;
    std::memset(m_PanelState, kPanelWhole, sizeof m_PanelState);
    std::memset(m_PrevRawPanelBitVec, 1, sizeof m_PrevRawPanelBitVec);
}

void C_BreakableSurface::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    // The server promises at most 16 panels a side but nothing holds it to
    // that: every index below stays inside the 16 x 16 grid.
    m_nNumWide = GridWide();
    m_nNumHigh = GridHigh();
    // The surface type and model are needed to pick materials, so this waits for the creation
    // update. The flag keeps it to one load per entity.
    if (updateType == DATA_UPDATE_CREATED && !m_bMaterialsLoaded) {
        InitCrackMaterial();
        LoadMaterials();
        m_bMaterialsLoaded = true;
    }
    PanelPass();
}

// Brings the panel states in line with the received bytes in two scans. The first updates the
// whole bits and marks panels for rebuilding, and the second rebuilds edges. They cannot be
// merged, since an edge depends on neighbours that come later in the scan.
void C_BreakableSurface::PanelPass() {
    const int32_t wide = GridWide();
    const int32_t high = GridHigh();
    // Stays set for the rest of the scan once a byte differs. Broken panels after that point mark
    // their surroundings even if they did not change themselves. The extra rebuilds keep the
    // styles of existing edges, because they pass -1 as the style.
    bool changed = false;
    for (int32_t y = 0; y < high; ++y) {
        for (int32_t x = 0; x < wide; ++x) {
            // The received bytes go by row with the current width, the states by column with a
            // fixed 16. In a grid 4 wide, panel (2, 1) is byte 1 * 4 + 2 = 6 but state 2 * 16 + 1
            // = 33.
            const int32_t raw = y * wide + x;
            if (m_RawPanelBitVec[raw] != m_PrevRawPanelBitVec[raw]) changed = true;
            uint8_t& state = State(x, y);
            const bool whole = m_RawPanelBitVec[raw] != 0;
            // Touches the whole bit alone, so the style and recompute bits survive the update.
            state = static_cast<uint8_t>(whole ? state | kPanelWhole : state & ~kPanelWhole);
            if (whole || !changed) continue;
            // The broken panel and every neighbour inside the grid rebuild
            // their edges.
            for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
                for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
                    // Panel (0, 0) of a larger grid therefore marks four panels, itself included,
                    // instead of nine.
                    if (nx < 0 || ny < 0 || nx >= wide || ny >= high) continue;
                    State(nx, ny) |= kPanelRecompute;
                }
            }
        }
    }
    if (changed) {
        for (int32_t y = 0; y < high; ++y)
            for (int32_t x = 0; x < wide; ++x)
                if (State(x, y) & kPanelRecompute) RecomputePanelEdges(x, y, -1);
    }
    // Copied after the comparison, so the next update is measured against this one.
    std::memcpy(m_PrevRawPanelBitVec, m_RawPanelBitVec, sizeof m_PrevRawPanelBitVec);
}

// Marks every panel in the grid and rebuilds it at once. Whole panels return early from the
// rebuild and keep the mark until they break and are rebuilt.
void C_BreakableSurface::OnGameRestored() {
    C_BaseEntity::OnGameRestored();
    const int32_t wide = GridWide();
    const int32_t high = GridHigh();
    for (int32_t y = 0; y < high; ++y) {
        for (int32_t x = 0; x < wide; ++x) {
            uint8_t& state = State(x, y);
            state |= kPanelRecompute;
            // The style is read before the call, which then rewrites those bits. Two bits can hold
            // 3, which is no style, and SetEdge turns that into 0.
            RecomputePanelEdges(x, y, (state >> kStyleShift) & 0x3);
        }
    }
}

// ============================================================================
// Edges
// ============================================================================

void C_BreakableSurface::RecomputePanelEdges(int32_t x, int32_t y, int32_t style) {
    const int32_t wide = GridWide();
    const int32_t high = GridHigh();
    if (x < 0 || y < 0 || x >= wide || y >= high) return;
    uint8_t& state = State(x, y);
    // Whole panels own no edges. Returning before the mark is cleared leaves it in place.
    if (state & kPanelWhole) return;
    state = static_cast<uint8_t>(state & ~kPanelRecompute);

    // A neighbour outside the grid counts as whole: the frame holds the edge.
    auto whole = [&](int32_t nx, int32_t ny) {
        if (nx < 0 || ny < 0 || nx >= wide || ny >= high) return true;
        return (State(nx, ny) & kPanelWhole) != 0;
    };
    // Takes all eight neighbours up front. A side gets an edge if the panel beyond it stands, and
    // the diagonals then decide the edge's kind.
    const bool t = whole(x, y + 1), b = whole(x, y - 1), l = whole(x - 1, y), r = whole(x + 1, y);
    const bool tl = whole(x - 1, y + 1), tr = whole(x + 1, y + 1);
    const bool bl = whole(x - 1, y - 1), br = whole(x + 1, y - 1);

    // Kind 0 has no corner condition, 1 has both, 2 has the one at the u = 0 end of the edge
    // texture and 3 the one at u = 1. The tables differ because kEdgeTexCoords turns the texture
    // for each side, so the two must change together. Example: with only (3, 3) and (4, 3) broken
    // inside a larger grid, panel (3, 3) has no right edge, its top is kTopKinds[2] = 3, its
    // bottom kBottomKinds[2] = 2 and its left 0.
    static constexpr int32_t kTopKinds[4] = {0, 2, 3, 1};
    static constexpr int32_t kBottomKinds[4] = {0, 3, 2, 1};
    static constexpr int32_t kLeftKinds[4] = {0, 3, 2, 1};
    static constexpr int32_t kRightKinds[4] = {0, 2, 3, 1};
    // A corner condition needs the adjacent side's neighbour broken and the diagonal standing.
    // Passing kNoEdge matters as well: it removes an edge whose supporting neighbour has since
    // broken.
    SetEdge(x, y, SIDE_TOP, t ? EdgeKind(!l && tl, !r && tr, kTopKinds) : kNoEdge, style);
    SetEdge(x, y, SIDE_BOTTOM, b ? EdgeKind(!l && bl, !r && br, kBottomKinds) : kNoEdge, style);
    SetEdge(x, y, SIDE_LEFT, l ? EdgeKind(!t && tl, !b && bl, kLeftKinds) : kNoEdge, style);
    SetEdge(x, y, SIDE_RIGHT, r ? EdgeKind(!t && tr, !b && br, kRightKinds) : kNoEdge, style);
}

// Removes the old edge for this panel and side, then inserts the new one. An existing edge passes
// its style on, which is how a style outlives rebuilds even when the kind changes.
void C_BreakableSurface::SetEdge(int32_t x, int32_t y, int32_t side, int32_t kind, int32_t style) {
    if (x < 0 || y < 0 || x >= kMaxPanels || y >= kMaxPanels || side < SIDE_BOTTOM || side > SIDE_LEFT)
        return;
    // A kind out of range leaves the existing edge untouched, unlike kNoEdge, which removes it.
    if (kind >= kEdgeKinds || kind < kNoEdge) return;

    int32_t edgeStyle = 0;
    uint16_t existing = EdgeList::InvalidIndex();
    for (uint16_t i = m_RenderList.Head(); i != EdgeList::InvalidIndex(); i = m_RenderList.Next(i)) {
        const EdgeNode& node = m_RenderList[i];
        if (node.x == x && node.y == y && node.side == side) {
            existing = i;
            break;
        }
    }
    if (existing != EdgeList::InvalidIndex()) {
        // The style must be copied out before the node is released.
        edgeStyle = m_RenderList[existing].style;
        m_RenderList.ReleaseNode(existing);
    } else {
        // Drawn even if the style is forced or no edge is wanted, so moving this call would shift
        // the results of later draws from the random stream.
        edgeStyle = EngineRandomInt(0, kEdgeStyles - 1);
    }
    if (style != -1) edgeStyle = style;
    // A random stream or a restored state outside the three styles must not
    // pick a material past the table.
    if (edgeStyle < 0 || edgeStyle >= kEdgeStyles) edgeStyle = 0;
    // By now the old edge is gone, and the panel's state keeps its style bits.
    if (kind == kNoEdge) return;

    EdgeNode node;
    node.x = static_cast<uint8_t>(x);
    node.y = static_cast<uint8_t>(y);
    node.side = static_cast<uint8_t>(side);
    node.kind = static_cast<uint8_t>(kind);
    node.style = static_cast<uint8_t>(edgeStyle);
    // Next to its own (kind, style), so each material is bound once per run.
    uint16_t sameRun = EdgeList::InvalidIndex();
    // Finds the first node of the run. Inserting in front of it, or appending if there is none,
    // keeps equal (kind, style) pairs adjacent, and removing nodes cannot split a run.
    for (uint16_t i = m_RenderList.Head(); i != EdgeList::InvalidIndex(); i = m_RenderList.Next(i)) {
        if (m_RenderList[i].kind == node.kind && m_RenderList[i].style == node.style) {
            sameRun = i;
            break;
        }
    }
    if (sameRun != EdgeList::InvalidIndex())
        m_RenderList.InsertBefore(sameRun, node);
    else
        m_RenderList.Append(node);

    uint8_t& state = State(x, y);
    // Clears the low four bits, so the whole and recompute flags go along with the old style;
    // style 2 is stored as 2 << 2 = 8. The panel has one style slot for four sides, so the last
    // edge set decides the style that OnGameRestored reads back.
    state = static_cast<uint8_t>((state & ~0x0F) | (edgeStyle << kStyleShift));
}

// ============================================================================
// Drawing
// ============================================================================

bool C_BreakableSurface::IsSeeThrough() { return m_bIsBroken ? true : C_BaseEntity::IsSeeThrough(); }

// A broken pane is still drawn through the base class, but with itself installed as the surface
// renderer, which leads the engine into RenderBrushModelSurface.
int32_t C_BreakableSurface::DrawModel(int32_t flags) {
    if (!m_bDrawReady) return 0;
    if (!m_bIsBroken || !g_pRenderView) {
        C_BaseEntity::DrawModel(flags);
        return 0;
    }
    g_pRenderView->InstallBrushSurfaceRenderer(this);
    C_BaseEntity::DrawModel(static_cast<int32_t>(static_cast<uint32_t>(flags) | kDrawTranslucent));
    // Must follow the base draw directly, or brushes drawn later would still be routed to this
    // pane.
    g_pRenderView->RemoveBrushSurfaceRenderer();
    return 0;
}

// A tile pane walks its edge list twice: first with each edge's own material, raised off the
// surface, and again at the end with the crack material.
bool C_BreakableSurface::RenderBrushModelSurface(IClientEntity*, const model_t*, int32_t) {
    if (m_nSurfaceType == kSurfaceTile) DrawTileEdges();
    DrawSolidPanels();
    DrawEdges();
    return false;
}

// The angles come from the reversed normal, the direction of someone looking straight at the pane,
// so right and up are as that viewer sees them. Their lengths become one panel's size, which lets
// callers multiply by column and row.
void C_BreakableSurface::PanelAxes(Vector& right, Vector& up) const {
    QAngle angles;
    Vector_ToAngles(Vector(-m_vNormal.x, -m_vNormal.y, -m_vNormal.z), angles);
    QAngle_ToBasis(angles, nullptr, &right, &up);
    right = right * m_flPanelWidth;
    up = up * m_flPanelHeight;
}

void C_BreakableSurface::LightmapCoord(const Vector& position, float* coord) const {
    // Zero is the answer when there is no model to ask.
    coord[0] = coord[1] = 0.0f;
    if (g_pModelInfo && m_Model) g_pModelInfo->GetBrushSurfaceLightmapCoord(m_Model, 0, position, coord);
}

void C_BreakableSurface::DrawQuad(const Vector& corner, const Vector& right, const Vector& up,
                                  const float (&st)[4][2]) {
    if (!materials) return;
    // Goes round the quad from the corner along right, then up. The rows of st are matched to this
    // order, so changing it would turn the textures.
    const Vector corners[4] = {corner, corner + right, corner + right + up, corner + up};
    CMeshWriter writer;
    writer.Begin(materials->GetDynamicMesh(false, nullptr), MATERIAL_QUADS, 1);
    for (int32_t k = 0; k < 4; ++k) {
        float lightmap[2];
        LightmapCoord(corners[k], lightmap);
        writer.Position(corners[k]);
        writer.TexCoord2f(0, st[k][0], st[k][1]);
        writer.TexCoord2f(1, lightmap[0], lightmap[1]);
        writer.Normal(m_vNormal);
        writer.AdvanceVertex();
    }
    writer.End();
}

void C_BreakableSurface::DrawSolidPanels() {
    if (!materials) return;
    // Has to be set before the bind: the proxy copies CurrentTexture into the crack material,
    // which would otherwise show the previous batch's texture.
    m_pCurrentTexture = m_Solid.texture;
    materials->Bind(m_pCrackedMaterial);
    Vector right, up;
    PanelAxes(right, up);
    const int32_t wide = GridWide();
    const int32_t high = GridHigh();
    for (int32_t x = 0; x < wide; ++x) {
        int32_t y = 0;
        // Joins standing panels of a column into one quad. With five rows and row 2 broken, the
        // column gives a quad from row 0 and one from row 3, each two panels high.
        while (y < high) {
            if (!(State(x, y) & kPanelWhole)) {
                ++y;
                continue;
            }
            const int32_t first = y;
            while (y < high && (State(x, y) & kPanelWhole)) ++y;
            const Vector corner = m_vCorner + right * static_cast<float>(x) + up * static_cast<float>(first);
            DrawQuad(corner, right, up * static_cast<float>(y - first), kSolidTexCoords);
        }
    }
}

void C_BreakableSurface::WalkEdges(bool tile) {
    if (!materials) return;
    Vector right, up;
    PanelAxes(right, up);
    const Vector offset = tile ? m_vNormal * kTileEdgeOffset : Vector(0.0f, 0.0f, 0.0f);
    // No node holds -1, so the first edge drawn always binds its material.
    int32_t lastKind = -1, lastStyle = -1;
    for (uint16_t i = m_RenderList.Head(); i != EdgeList::InvalidIndex(); i = m_RenderList.Next(i)) {
        const EdgeNode& node = m_RenderList[i];
        // Keeps the lookups in m_Edges and kEdgeTexCoords inside their tables. It comes before the
        // batch check, so a skipped node does not cause a bind.
        if (node.kind >= kEdgeKinds || node.style >= kEdgeStyles || node.side > SIDE_LEFT) continue;
        const EdgeMaterial& entry = m_Edges[node.kind * kEdgeStyles + node.style];
        if (node.kind != lastKind || node.style != lastStyle) {
            lastKind = node.kind;
            lastStyle = node.style;
            m_pCurrentTexture = entry.texture;
            materials->Bind(tile ? entry.material : m_pCrackedMaterial);
        }
        const Vector corner =
            m_vCorner + right * static_cast<float>(node.x) + up * static_cast<float>(node.y) + offset;
        // The quad covers the whole broken panel, and the side decides just how the texture is
        // turned on it.
        DrawQuad(corner, right, up, kEdgeTexCoords[node.side]);
    }
}

void C_BreakableSurface::DrawEdges() { WalkEdges(false); }

void C_BreakableSurface::DrawTileEdges() { WalkEdges(true); }

// ============================================================================
// The material proxy
// ============================================================================

namespace {

// Lets the shared crack material show the texture the pane picked for the
// batch it draws.
class CBreakableSurfaceProxy final : public CEntityMaterialProxy {
public:
    // Reports failure if the material has no "$basetexture", since there would be nothing for
    // OnBind to set.
    bool Init(IMaterial* material, KeyValues*) override {
        if (!material) return false;
        bool found = false;
        m_BaseTextureVar = material->FindVar("$basetexture", &found, false);
        return found;
    }
    using CEntityMaterialProxy::OnBind;
    void OnBind(C_BaseEntity* entity) override {
        // The cast gives null for an entity of another class, and the material then keeps the
        // texture it has.
        auto* surface = dynamic_cast<C_BreakableSurface*>(entity);
        if (!surface || !m_BaseTextureVar) return;
        m_BaseTextureVar->SetTextureValue(surface->CurrentTexture());
    }

private:
    IMaterialVar* m_BaseTextureVar = nullptr;  // the material's
};

}  // namespace

// The two string literals join into one interface name, made of the proxy's name followed by the
// interface version.
EXPOSE_INTERFACE(CBreakableSurfaceProxy, IMaterialProxy,
                 "BreakableSurface" IMATERIAL_PROXY_INTERFACE_VERSION);
