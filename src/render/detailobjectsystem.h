// Detail props: the thousands of small static decorations (grass tufts,
// pebbles, flowers) a map scatters over its ground, either small unlit models
// or camera-facing sprites cut from one shared sprite sheet. They carry no
// entity and no network state: the map stores them in game lumps, this system
// loads them at level start, files each leaf's run with the leaf system,
// fades and turns them every frame, lights them, and draws the sprites back to
// front (detailsprites.cpp).
#pragma once
#include <cstdint>
#include <map>

#include "engine/spatialquery.h"
#include "entities/iclientrenderable.h"
#include "entities/iclientunknown.h"
#include "frame/gamesystem.h"
#include "lattice/materialref.h"
#include "lattice/utlvector.h"
#include "math/matrix.h"
#include "math/vector.h"

class CMeshWriter;
class IMaterialMesh;
class ConVar;

// ---- Map data ----------------------------------------------------------------

// Game lump identifiers: four characters read as a big-endian number.
constexpr int32_t GAMELUMP_DETAIL_PROPS = 0x64707270;              // 'dprp'
constexpr int32_t GAMELUMP_DETAIL_PROP_LIGHTING = 0x64706c74;      // 'dplt'
constexpr int32_t GAMELUMP_DETAIL_PROP_LIGHTING_HDR = 0x64706c68;  // 'dplh'
// The only version whose sprites and objects are read; older maps are
// ignored with a warning, newer ones load their model dictionary only.
constexpr int32_t kDetailPropLumpVersion = 4;

// Record sizes in the lumps, bytes.
constexpr int32_t kDetailModelNameBytes = 128;
constexpr int32_t kDetailSpriteRecordBytes = 32;
constexpr int32_t kDetailObjectRecordBytes = 52;
constexpr int32_t kDetailLightStyleRecordBytes = 5;
// The budget group detail props are profiled under.
constexpr const char* kBudgetDetailProps = "Detail Prop Rendering";

// Light-style links pack the first lighting entry in 24 bits and the count in
// the byte above; a lump asking for more is broken beyond recovery.
constexpr uint32_t kDetailLightStyleFirstLimit = 1u << 24;
constexpr int32_t kDetailLightStyleCountLimit = 100;

// Orientation of an object (flag bits 0-1).
enum DetailPropOrientation : uint8_t {
    DETAIL_PROP_ORIENT_NORMAL = 0,        // fixed angles
    DETAIL_PROP_ORIENT_SCREEN_ALIGNED = 1,  // faces the viewer
    DETAIL_PROP_ORIENT_Z_AXIS = 2,          // turns about the vertical only
};

// Kind of an object (flag bits 2-3). Kinds 2 and 3 are sprite shapes that take
// room in a sprite batch but draw nothing.
enum DetailPropKind : uint8_t {
    DETAIL_PROP_TYPE_MODEL = 0,
    DETAIL_PROP_TYPE_SPRITE = 1,
    DETAIL_PROP_TYPE_SHAPE_CROSS = 2,
    DETAIL_PROP_TYPE_SHAPE_TRI = 3,
};

// One sprite of the sheet: corners in sprite units (x right, y up) and the
// texture rectangle.
struct DetailSpriteDict {
    Vector2D upperLeft;
    Vector2D lowerRight;
    Vector2D texUpperLeft;
    Vector2D texLowerRight;
};

// A lighting-styles entry: a colour that a light style scales.
struct DetailPropLightStyle {
    uint8_t r, g, b;
    int8_t exponent;  // colour = component x 2^exponent / 255
    uint8_t style;
};

// A float as an IEEE half: clamped to +-65504, extra mantissa bits cut off,
// values below the smallest normal half become zero of their sign, NaN
// becomes zero. Exact on every compiler: bits only, no float rounding modes.
uint16_t DetailProp_FloatToHalf(float value);

// ---- One object ---------------------------------------------------------------

class CDetailModel final : public IClientUnknown, public IClientRenderable {
public:
    // Flag bits beside orientation (0-1) and kind (2-3).
    static constexpr uint8_t kFlagHasLightStyles = 0x10;
    static constexpr uint8_t kFlagNotMirrored = 0x20;

    CDetailModel() = default;
    // Drops the object's light-style link.
    ~CDetailModel() override;
    CDetailModel(const CDetailModel&) = delete;
    CDetailModel& operator=(const CDetailModel&) = delete;

    // Lighting, light styles, origin, angles, alpha 255 and orientation;
    // stops with the fatal "Light style overflow\n" past the link's limits.
    void InitCommon(const Vector& origin, const QAngle& angles, const uint8_t lighting[4],
                    uint32_t firstLightStyle, int32_t lightStyleCount, uint8_t orientation);
    void InitModel(const model_t* model);
    void InitSprite(uint16_t spriteIndex, float scale, uint8_t kind, bool notMirrored);

    uint8_t Orientation() const { return m_Flags & 0x3; }
    uint8_t Kind() const { return (m_Flags >> 2) & 0x3; }
    bool IsMirrored() const { return (m_Flags & kFlagNotMirrored) == 0; }
    bool HasLightStyles() const { return (m_Flags & kFlagHasLightStyles) != 0; }
    uint8_t Flags() const { return m_Flags; }
    uint8_t Alpha() const { return m_Alpha; }
    void SetAlpha(uint8_t alpha) { m_Alpha = alpha; }
    const Vector& Origin() const { return m_Origin; }
    const QAngle& Angles() const { return m_Angles; }
    const model_t* Model() const { return Kind() == DETAIL_PROP_TYPE_MODEL ? m_pModel : nullptr; }
    uint16_t SpriteIndex() const { return m_Sprite.index; }
    uint16_t SpriteScaleHalf() const { return m_Sprite.scale; }

    // Turns the object to the view origin by its orientation.
    void UpdateFacing(const Vector& viewOrigin);
    // The colour the object is lit with (white under "mat_fullbright" 1).
    void GetColorModulation(Vector& color) const;

    // IHandleEntity / IClientUnknown: no entity, no handle.
    void SetOwnHandle(const EHandle&) override {}
    const EHandle& GetOwnHandle() const override;
    ICollideable* GetCollisionPart() override { return nullptr; }
    IClientNetworkable* GetNetworkPart() override { return nullptr; }
    IClientRenderable* GetRenderPart() override { return this; }
    IClientEntity* GetClientEntity() override { return nullptr; }
    C_BaseEntity* GetEntityBase() override { return nullptr; }
    IClientThinkable* GetThinkPart() override { return nullptr; }

    // IClientRenderable
    IClientUnknown* GetOwnerUnknown() override { return this; }
    const Vector& GetRenderPosition() override { return m_Origin; }
    const QAngle& GetRenderRotation() override { return m_Angles; }
    bool WantsToDraw() override;
    bool IsSeeThrough() override;
    bool NeedsFrameTexture() override { return false; }
    ClientShadowHandle_t GetShadowSlot() const override { return CLIENTSHADOW_INVALID_HANDLE; }
    ClientRenderHandle_t& LeafHandleRef() override;
    const model_t* GetModelObject() const override { return Model(); }
    int32_t DrawModel(int32_t flags) override;
    int32_t GetBodyIndex() override { return 0; }
    void UpdateFxBlend() override {}
    uint8_t ReadFxBlend() override { return m_Alpha; }
    void GetTintFactors(float* rgb) override { rgb[0] = rgb[1] = rgb[2] = 1.0f; }
    bool PassesLodTest() override { return true; }
    bool SetupBones(Matrix3x4* boneToWorld, int32_t maxBones, int32_t boneMask, float currentTime) override;
    void PrepareFlexWeights() override {}
    void RunAnimationEvents() override {}
    IPVSNotify* GetVisibilityNotifier() override { return nullptr; }
    void GetDrawBounds(Vector& mins, Vector& maxs) override;
    void GetDrawBoundsInWorld(Vector& mins, Vector& maxs) override;
    void GetShadowDrawBounds(Vector& mins, Vector& maxs, ShadowType_t) override { GetDrawBounds(mins, maxs); }
    bool AcceptsProjectedTextures(uint32_t) override { return false; }
    bool GetShadowLength(float*, ShadowType_t) const override { return false; }
    bool GetShadowHeading(Vector*, ShadowType_t) const override { return false; }
    bool IsShadowStale() override { return false; }
    void SetShadowStale(bool) override {}
    IClientRenderable* GetShadowOwnerPart() override { return nullptr; }
    IClientRenderable* GetFirstShadowChildPart() override { return nullptr; }
    IClientRenderable* GetNextShadowPeerPart() override { return nullptr; }
    ShadowType_t GetShadowKind() override { return 0; }  // casts none
    void EnsureModelInstance() override {}
    ModelInstanceHandle_t GetModelInstanceSlot() override { return MODEL_INSTANCE_INVALID; }
    // Rotation of the angles plus the origin, in one shared matrix.
    const Matrix3x4& GetDrawTransform() override;
    int32_t FindAttachment(const char*) override { return -1; }
    bool GetAttachmentMatrix(int32_t, Matrix3x4&) override { return false; }
    bool GetAttachmentPose(int32_t index, Vector& origin, QAngle& angles) override;
    float* GetClipPlane() override { return nullptr; }
    int32_t GetSkinIndex() override { return 0; }

private:
    Vector m_Origin;
    QAngle m_Angles;
    uint8_t m_Lighting[4] = {255, 255, 255, 0};  // red, green, blue, signed exponent
    uint8_t m_Flags = 0;
    uint8_t m_Alpha = 255;
    union {
        const model_t* m_pModel = nullptr;
        struct {
            uint16_t index;  // into the sprite dictionary
            uint16_t scale;  // IEEE half
        } m_Sprite;
    };
};

// ---- The system -----------------------------------------------------------------

// What a fade pass and a sprite sort work with.
struct DetailFadeContext {
    float maxDistSqr = 0.0f;        // objects at or past this are invisible
    float fadeStartDistSqr = 0.0f;  // 0: no fade band
    float fadeScale = 0.0f;         // alpha per squared unit inside the band
    int32_t frame = 0;              // the view's frame counter
};

// A sprite to draw: detail index and squared distance to the view origin.
struct DetailSortEntry {
    int32_t index;
    float distanceSqr;
};

class IDetailObjectSystem : public IGameSystem {
public:
    // The object's renderable when it is a model; null for sprites.
    virtual IClientRenderable* GetDetailModel(int32_t index) = 0;
    // The per-frame fade pass, run before the world is drawn.
    virtual void BuildDetailObjectRenderLists() = 0;
    // Kept in its place of the table; does nothing.
    virtual void Unused() = 0;
    // Before each view: no leaf's sprites are sorted.
    virtual void ResetTranslucentLeafState() = 0;
    // All sprites of the leaves, back to front within each leaf.
    virtual void RenderTranslucentDetailObjects(const Vector& viewOrigin, const Vector& viewForward,
                                                int32_t leafCount, const uint16_t* leafList) = 0;
    // The sprites of one leaf that lie farther than `closest` (null: all that
    // are left), continuing where the last call for the leaf stopped.
    virtual void RenderTranslucentDetailObjectsInLeaf(const Vector& viewOrigin, const Vector& viewForward,
                                                      int32_t leaf, const Vector* closest) = 0;
};

class CDetailObjectSystem final : public CGameSystemDefaults<IDetailObjectSystem>,
                                  public ISpatialLeafEnumerator {
public:
    // Quads a batch reserves per object kind: only kind 1 writes one.
    static constexpr int32_t kQuadsPerKind[4] = {0, 1, 4, 3};
    // The per-leaf path sorts at most this many sprites of a leaf.
    static constexpr int32_t kMaxLeafSortEntries = 4096;

    CDetailObjectSystem();
    ~CDetailObjectSystem() override;

    const char* Name() override { return "DetailObjectSystem"; }
    bool RunsPerFrame() override { return false; }
    bool Init() override;
    void LevelInitBeforeEntities() override;
    void LevelInitAfterEntities() override;
    void LevelShutdownBeforeEntities() override;
    void LevelShutdownAfterEntities() override;

    IClientRenderable* GetDetailModel(int32_t index) override;
    void BuildDetailObjectRenderLists() override;
    void Unused() override {}
    void ResetTranslucentLeafState() override;
    void RenderTranslucentDetailObjects(const Vector& viewOrigin, const Vector& viewForward, int32_t leafCount,
                                        const uint16_t* leafList) override;
    void RenderTranslucentDetailObjectsInLeaf(const Vector& viewOrigin, const Vector& viewForward, int32_t leaf,
                                              const Vector* closest) override;

    // The per-leaf step of the fade pass; always goes on.
    bool EnumerateLeaf(int32_t leaf, const DetailFadeContext& context);
    bool VisitLeaf(int32_t leaf, int32_t context) override;

    int32_t CountSpritesInLeafList(int32_t leafCount, const uint16_t* leafList);
    // Fades and turns the leaf's objects and writes its visible sprites into
    // `out` (at most `capacity`), farthest first; the number written.
    int32_t SortSpritesBackToFront(int32_t leaf, const Vector& viewOrigin, const Vector& viewForward,
                                   DetailSortEntry* out, int32_t capacity);
    void ComputeFadeParameters(DetailFadeContext& context) const;

    // ---- What the rest of the module and tests read ----
    int32_t ObjectCount() const { return m_DetailObjects.Count(); }
    CDetailModel& Object(int32_t index) { return m_DetailObjects[index]; }
    int32_t ModelCount() const { return m_DetailObjectDict.Count(); }
    const model_t* ModelAt(int32_t index) const { return m_DetailObjectDict[index]; }
    int32_t SpriteCount() const { return m_DetailSpriteDict.Count(); }
    const DetailSpriteDict& SpriteAt(int32_t index) const { return m_DetailSpriteDict[index]; }
    int32_t LightStyleCount() const { return m_DetailLighting.Count(); }
    const DetailPropLightStyle& LightStyleAt(int32_t index) const { return m_DetailLighting[index]; }
    IMaterial* SpriteMaterial() const { return m_DetailSpriteMaterial.Get(); }
    IMaterial* WireframeMaterial() const { return m_DetailWireframeMaterial.Get(); }
    // Light-style links: (first entry, count) of an object; false without.
    bool GetLightStyleLink(const CDetailModel* model, uint32_t& first, int32_t& count) const;
    void AddLightStyleLink(const CDetailModel* model, uint32_t first, int32_t count);
    void RemoveLightStyleLink(const CDetailModel* model);
    int32_t LightStyleLinkCount() const { return static_cast<int32_t>(m_LightStyleLinks.size()); }

private:
    struct TranslucentLeafState {
        int32_t leaf = -1;
        int32_t count = 0;
        int32_t position = 0;
    };

    // Steps 4 to 5 of the load: the model dictionary, then the sprites and
    // objects; false when the lump is malformed.
    bool UnserializeModelDict(class CDetailLumpReader& reader);
    bool UnserializeSpriteDict(class CDetailLumpReader& reader);
    bool UnserializeObjects(class CDetailLumpReader& reader);
    void LoadLightingLump(CUtlVector<uint8_t>& buffer);
    // Matrix mode, material and dynamic mesh for a sprite pass; the batch
    // limit in quads.
    IMaterialMesh* BeginSpritePass(int32_t& quadLimit);
    void EndSpritePass();
    void WriteSpriteQuad(CMeshWriter& writer, CDetailModel& model);

    CUtlVector<const model_t*> m_DetailObjectDict;
    CUtlVector<CDetailModel> m_DetailObjects;
    CUtlVector<DetailSpriteDict> m_DetailSpriteDict;
    CUtlVector<DetailPropLightStyle> m_DetailLighting;
    CMaterialRef m_DetailSpriteMaterial;
    CMaterialRef m_DetailWireframeMaterial;
    TranslucentLeafState m_Translucent;
    DetailSortEntry m_LeafSortBuffer[kMaxLeafSortEntries];
    // The all-leaves path sorts one leaf at a time here: kept between frames
    // so a steady frame allocates nothing, and off the stack, which a leaf of
    // tens of thousands of objects would overflow.
    CUtlVector<DetailSortEntry> m_SortScratch;
    float m_flDefaultFadeStart = 0.0f;  // "cl_detailfade" as it stood at start-up
    float m_flDefaultFadeEnd = 0.0f;    // "cl_detaildist" as it stood at start-up
    // The context handed through VisitLeaf, which carries an integer only.
    DetailFadeContext m_EnumContext;
    std::map<const CDetailModel*, uint32_t> m_LightStyleLinks;
};

CDetailObjectSystem* DetailObjectSystem();

// The sprite sort on its own: farthest first, unstable.
void DetailSprites_Sort(DetailSortEntry* entries, int32_t count);

extern ConVar cl_detaildist;
extern ConVar cl_detailfade;
extern ConVar mat_fullbright;
extern ConVar r_DrawDetailProps;
