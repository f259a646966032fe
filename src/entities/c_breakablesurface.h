// A breakable pane of glass or tile: a flat brush surface split into a grid
// of square panels, which the server reports whole or broken one by one.
// While the pane is whole the engine draws the brush; once broken the entity
// draws it: runs of whole panels as strips, and around every broken panel
// edge pieces shaped by which neighbours still stand, each in one of three
// styles kept for as long as the edge lasts.
#pragma once
#include <cstdint>

#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "lattice/utllinkedlist.h"
#include "math/vector.h"

class IMaterial;
class IMaterialVar;
class ITexture;

DECLARE_NET_RECV_TABLE(DT_BreakableSurface)

class C_BreakableSurface : public C_BaseEntity, public IBrushSurfaceRenderer {
public:
    // The most panels along either side; the grid and the panel bytes are
    // sized for it.
    static constexpr int32_t kMaxPanels = 16;
    static constexpr int32_t kPanelBytes = kMaxPanels * kMaxPanels;
    // Edge kinds 0..3 (which corners of the edge meet a standing neighbour)
    // and the three styles each is drawn in.
    static constexpr int32_t kEdgeKinds = 4;
    static constexpr int32_t kEdgeStyles = 3;
    static constexpr int32_t kNoEdge = -1;
    // Sides of a panel.
    enum Side : int32_t { SIDE_BOTTOM = 0, SIDE_RIGHT = 1, SIDE_TOP = 2, SIDE_LEFT = 3 };
    // Panel state bits.
    static constexpr uint8_t kPanelWhole = 0x1;
    static constexpr uint8_t kPanelRecompute = 0x2;
    static constexpr int32_t kStyleShift = 2;  // bits 2-3 keep the panel's edge style
    // Surface types.
    static constexpr int32_t kSurfaceGlass = 0;
    static constexpr int32_t kSurfaceTile = 1;

    // One edge piece to draw.
    struct EdgeNode {
        uint8_t x = 0, y = 0;  // panel column and row
        uint8_t side = 0;      // Side
        uint8_t kind = 0;      // 0..3
        uint8_t style = 0;     // 0..2
    };
    using EdgeList = CUtlLinkedList<EdgeNode, uint16_t>;

    C_BreakableSurface();
    ~C_BreakableSurface() override;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_BreakableSurface"; }  // 13
    datadesc_t* GetSaveFieldList() override;                                        // 14
    const char* GetTypeLabel() const override { return "C_BreakableSurface"; }      // 16
    // Restored edges keep their styles: every panel's edges are rebuilt
    // with the style its state kept.
    void OnGameRestored() override;  // 47

    // ---- Networking ----
    // Before the first update: a full grid, every panel whole and clean.
    void OnBeforeDataChange(int32_t updateType) override;
    // Materials on creation, then the panel pass over what changed.
    void OnDataChanged(int32_t updateType) override;

    // ---- Drawing ----
    bool IsSeeThrough() override;
    // While broken, the entity's surface renderer draws the brush.
    int32_t DrawModel(int32_t flags) override;
    // The engine's call for the brush's surface: tile edges, whole panels,
    // edges; the engine does not draw the surface itself.
    bool RenderBrushModelSurface(IClientEntity* entity, const model_t* model, int32_t surfaceIndex) override;

    // ---- Panels and edges ----
    // Picks the crack material of the brush's only surface; with any other
    // surface count warns and uses the engine's empty debug material.
    void InitCrackMaterial();
    // Rebuilds the edges of a broken panel from its neighbours; `style`
    // other than -1 forces the style of each edge it keeps or adds.
    void RecomputePanelEdges(int32_t x, int32_t y, int32_t style);
    // Replaces the panel's edge on `side` with one of `kind` (kNoEdge: none).
    void SetEdge(int32_t x, int32_t y, int32_t side, int32_t kind, int32_t style);
    void DrawSolidPanels();
    void DrawEdges();
    void DrawTileEdges();

    // ---- Queries ----
    // The grid size the server sent, held within 0..16.
    int32_t GridWide() const;
    int32_t GridHigh() const;
    uint8_t PanelState(int32_t x, int32_t y) const;
    bool IsPanelWhole(int32_t x, int32_t y) const { return (PanelState(x, y) & kPanelWhole) != 0; }
    const EdgeList& Edges() const { return m_RenderList; }
    // The texture the proxy puts on the crack material for the batch being
    // drawn; null before drawing.
    ITexture* CurrentTexture() const { return m_pCurrentTexture; }
    IMaterial* CrackMaterial() const { return m_pCrackedMaterial; }

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Fields ----
    int32_t m_nNumWide = 0;
    int32_t m_nNumHigh = 0;
    float m_flPanelWidth = 0.0f;   // units
    float m_flPanelHeight = 0.0f;  // units
    Vector m_vNormal;
    Vector m_vCorner;  // where panel (0, 0) begins
    uint8_t m_bIsBroken = 0;
    int32_t m_nSurfaceType = kSurfaceGlass;
    // 1 = whole, by row x wide + column, as received.
    uint8_t m_RawPanelBitVec[kPanelBytes] = {};

private:
    struct EdgeMaterial {
        IMaterial* material = nullptr;  // one reference held
        ITexture* texture = nullptr;    // the material's "$basetexture"
    };

    void PanelPass();
    void LoadMaterials();
    void ReleaseMaterials();
    // The panel's right and up axes, scaled to one panel.
    void PanelAxes(Vector& right, Vector& up) const;
    // One quad from `corner` spanning `right` and `up`, with base texture
    // coordinates st (four pairs, in vertex order).
    void DrawQuad(const Vector& corner, const Vector& right, const Vector& up, const float (&st)[4][2]);
    // The edge walk both edge draws share; tile edges bind each edge's own
    // material and sit off the surface.
    void WalkEdges(bool tile);
    void LightmapCoord(const Vector& position, float* coord) const;
    uint8_t& State(int32_t x, int32_t y) { return m_PanelState[x * kMaxPanels + y]; }

    ITexture* m_pCurrentTexture = nullptr;
    EdgeList m_RenderList;
    uint8_t m_PrevRawPanelBitVec[kPanelBytes];
    // By column x 16 + row: kPanelWhole, kPanelRecompute, style bits.
    uint8_t m_PanelState[kPanelBytes] = {};
    IMaterial* m_pCrackedMaterial = nullptr;  // one reference held
    EdgeMaterial m_Solid;
    EdgeMaterial m_Edges[kEdgeKinds * kEdgeStyles];  // by kind x 3 + style
    bool m_bMaterialsLoaded = false;
};
