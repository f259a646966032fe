// The engine's rendering services the client binds at start-up: model
// rendering, engine effects, world rendering, the debug overlay, shadows,
// static props and model information.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/studiocache.h"
#include "math/matrix4x4.h"
#include "math/vector.h"

#define VENGINE_MODEL_INTERFACE_VERSION "VEngineModel012"
#define VENGINE_EFFECTS_INTERFACE_VERSION "VEngineEffects001"
#define VENGINE_RENDERVIEW_INTERFACE_VERSION "VEngineRenderView012"
#define VDEBUG_OVERLAY_INTERFACE_VERSION "VDebugOverlay003"
#define VMODELINFO_CLIENT_INTERFACE_VERSION "VModelInfoClient003"
#define ENGINE_SHADOWMGR_INTERFACE_VERSION "VEngineShadowMgr002"
#define STATICPROPMGR_CLIENT_INTERFACE_VERSION "StaticPropMgrClient004"

class IClientRenderable;
class IClientEntity;
class IMaterial;
class ITexture;
struct Plane;
struct ViewSetup;
struct model_t;

// Draws a brush model's surface in the engine's place while installed.
// `surfaceIndex` is the surface's number within the model; true asks the
// engine to draw the surface itself as well.
class IBrushSurfaceRenderer {
public:
    virtual bool RenderBrushModelSurface(IClientEntity* entity, const model_t* model,
                                         int32_t surfaceIndex) = 0;

protected:
    ~IBrushSurfaceRenderer() = default;
};
// The engine's model record; the client only passes pointers to it around.
struct model_t;
struct PhysCollisionData;
class CPhysCollide;
struct RaySweep;
struct TraceResult;
struct Matrix3x4;

// Engine model types.
constexpr int32_t MODEL_TYPE_BRUSH = 1;
constexpr int32_t MODEL_TYPE_SPRITE = 2;
constexpr int32_t MODEL_TYPE_STUDIO = 3;

// A model instance: the renderer's per-entity state of a studio model (its
// decals and lighting cache); 0xFFFF is none.
using ModelInstanceSlot_t = uint16_t;

// What an entity hands the model renderer to draw its studio model, in this
// order. The two lighting pointers are borrowed for the call only; null is
// none (the model is lit where it stands).
struct ModelRenderRecord {
    int32_t flags = 0;  // the renderer's draw flags; 0x20 wireframe, 0x40 item blink
    IClientRenderable* renderable = nullptr;
    ModelInstanceSlot_t instance = 0xFFFF;
    int32_t entityIndex = 0;
    const model_t* model = nullptr;
    Vector origin;
    QAngle angles;
    int32_t skin = 0;
    int32_t body = 0;
    int32_t hitboxSet = 0;
    const Matrix3x4* lightingOffset = nullptr;  // lit as if moved by this transform
    const Vector* lightingOrigin = nullptr;     // lit as if standing here
};

class IVModelRender {
public:
    // A new instance for the renderable's model; 0xFFFF when the renderer
    // has none to give.
    virtual ModelInstanceSlot_t CreateInstance(IClientRenderable* renderable) = 0;
    virtual void DestroyInstance(ModelInstanceSlot_t instance) = 0;
    // Every decal placed on the instance goes.
    virtual void RemoveAllDecals(ModelInstanceSlot_t instance) = 0;
    // Projects a decal onto the instance along the ray; kind 1 is a decal
    // pressed along a surface normal rather than the shot's path.
    virtual void AddDecal(ModelInstanceSlot_t instance, const RaySweep& ray, const Vector& up,
                          int32_t decalIndex, int32_t body, int32_t kind, int32_t maxLodLevel) = 0;
    // ---- Drawing (appended) ----
    // Draws the record's model; what it returns is the entity's draw
    // result (0: nothing drawn).
    virtual int32_t DrawModelEx(const ModelRenderRecord& record) = 0;
    // ---- Shadows (appended) ----
    // Draws the renderable's model, as the given body and skin, in the
    // flat colour of a shadow picture.
    virtual void DrawModelShadow(IClientRenderable* renderable, int32_t body, int32_t skin) = 0;
    // ---- Faces (appended) ----
    // The world point the eyes of the next model drawn look at.
    virtual void SetViewTarget(const Vector& target) = 0;
    // Flex descriptor weights of the next model drawn, with the smoothed
    // weights the renderer may blend towards (both `count` floats, borrowed
    // for the call).
    virtual void SetFlexWeightsSmoothed(int32_t count, const float* weights, const float* smoothed) = 0;
    // The same without smoothing.
    virtual void SetFlexWeights(int32_t count, const float* weights) = 0;
    // ---- Ragdolls (appended) ----
    // The instance, with the decals on it, belongs to `owner` from now on.
    virtual void ChangeInstanceOwner(ModelInstanceSlot_t instance, IClientRenderable* owner) = 0;
    // ---- Physics props (appended) ----
    // Draws a studio model with the renderer's own lighting (no lighting
    // origin or offset); the entity's draw result (0: nothing drawn).
    virtual int32_t DrawModel(int32_t flags, IClientRenderable* renderable, ModelInstanceSlot_t instance,
                              int32_t entityIndex, const model_t* model, const Vector& origin,
                              const QAngle& angles, int32_t skin, int32_t body, int32_t hitboxSet) = 0;
    // Lights the instance once where it stands and keeps that lighting for
    // draws with flag 0x10; false when it could not (the instance is then
    // drawn with nothing cached).
    virtual bool RecomputeStaticLighting(ModelInstanceSlot_t instance) = 0;

protected:
    ~IVModelRender() = default;
};

// A dynamic light the engine lights the world with until its die time. The
// record is the engine's; the client writes these fields in place, so their
// offsets are the engine's too.
struct DynamicLightRecord {
    int32_t flags = 0;  // light flags, the engine's to interpret
    Vector origin;
    float radius = 0.0f;  // units
    // Colour as bytes and a power-of-two exponent on them.
    uint8_t r = 0, g = 0, b = 0;
    int8_t exponent = 0;
    float die = 0.0f;         // client time, seconds; the engine drops the light after it
    float decay = 0.0f;       // radius lost per second
    float minLight = 0.0f;    // the engine's
    int32_t key = 0;          // who owns it; a new light with the same key replaces it
    int32_t style = 0;        // light-style animation pattern
    Vector direction;         // spot direction
    float innerAngle = 0.0f;  // spot cone, degrees
    float outerAngle = 0.0f;
};
static_assert(offsetof(DynamicLightRecord, flags) == 0);
static_assert(offsetof(DynamicLightRecord, origin) == 4);
static_assert(offsetof(DynamicLightRecord, radius) == 16);
static_assert(offsetof(DynamicLightRecord, r) == 20);
static_assert(offsetof(DynamicLightRecord, exponent) == 23);
static_assert(offsetof(DynamicLightRecord, die) == 24);
static_assert(offsetof(DynamicLightRecord, decay) == 28);
static_assert(offsetof(DynamicLightRecord, key) == 36);
static_assert(offsetof(DynamicLightRecord, style) == 40);
static_assert(offsetof(DynamicLightRecord, direction) == 44);
static_assert(offsetof(DynamicLightRecord, innerAngle) == 56);
static_assert(offsetof(DynamicLightRecord, outerAngle) == 60);
using dlight_t = DynamicLightRecord;

// Light flags the client sets.
constexpr int32_t DLIGHT_NO_WORLD_ILLUMINATION = 0x1;
constexpr int32_t DLIGHT_NO_MODEL_ILLUMINATION = 0x2;

class IVEngineEffects {
public:
    // The light of that key, fresh, or a free one; null when none is left.
    virtual dlight_t* CL_AllocDlight(int32_t key) = 0;
    // Shoots a decal onto a brush model placed at the origin and angles.
    virtual void DecalShoot(int32_t decalIndex, int32_t entityIndex, const model_t* model,
                            const Vector& origin, const QAngle& angles) = 0;
    // ---- Appended ----
    // The level's decal index for a decal material name. The numbering
    // belongs to the level, so callers ask again at every level start.
    virtual int32_t Draw_DecalIndexFromName(const char* name) = 0;
    // ---- Decals at a point, player decals (appended) ----
    // The level's decal name for an index; null for an index it has not
    // numbered.
    virtual const char* Draw_DecalNameFromIndex(int32_t decalIndex) = 0;
    // Shoots a decal at `position` onto the model placed at the origin and
    // angles; `textureAxis` may be null, `flags` are the engine's decal flags.
    virtual void DecalShootAt(int32_t decalIndex, int32_t entityIndex, const model_t* model,
                              const Vector& modelOrigin, const QAngle& modelAngles, const Vector& position,
                              const Vector* textureAxis, int32_t flags) = 0;
    // The same with a material of the caller's (a player's logo), the
    // player's index as user data and a colour.
    virtual void PlayerDecalShoot(IMaterial* material, int32_t userData, int32_t entityIndex,
                                  const model_t* model, const Vector& modelOrigin, const QAngle& modelAngles,
                                  const Vector& position, const Vector* textureAxis, int32_t flags, uint8_t r,
                                  uint8_t g, uint8_t b, uint8_t a) = 0;
    // ---- Entity lights (appended) ----
    // The second allocator: a light that lights models only, from a pool
    // of its own, keyed like the dynamic lights; null when none is left.
    virtual dlight_t* CL_AllocElight(int32_t key) = 0;
    // ---- Active dynamic lights (appended) ----
    // The dynamic lights lighting the world now, at most
    // kMaxActiveDynamicLights of them, into `out`; answers how many. The
    // records stay the engine's and live until its next frame.
    static constexpr int32_t kMaxActiveDynamicLights = 32;
    virtual int32_t CL_GetActiveDLights(dlight_t* out[kMaxActiveDynamicLights]) = 0;

protected:
    ~IVEngineEffects() = default;
};

// ---- World lists and water (appended) ----
// One leaf of a world list.
struct WorldListLeafData {
    uint16_t leafIndex = 0;  // the engine's leaf number
    int16_t waterData = -1;  // -1: the leaf lies above water; else under it
};

// The world leaves one view sees. The store belongs to the caller, who
// sets its capacity; the render view fills leafCount entries of it.
struct WorldListInfo {
    int32_t viewFogVolume = -1;  // the fog volume the eye is in; -1 none
    int32_t leafCount = 0;
    int32_t capacity = 0;
    WorldListLeafData* leafData = nullptr;  // borrowed
};

// What the render view finds of the water seen from a point.
struct WaterIntersectionInfo {
    int32_t fogVolumeId = -1;  // -1: no water volume in sight
    int32_t waterLeaf = -1;    // a leaf under the surface that culling may treat as the eye's
    bool eyeInWater = false;
    float distanceToWater = 0.0f;        // units
    float waterHeight = 0.0f;            // world z of the surface
    IMaterial* waterMaterial = nullptr;  // the material system's
};

class IVRenderView {
public:
    // True when any of the given world leaves is visible in the current view.
    virtual bool AreAnyLeavesVisible(const int32_t* leaves, int32_t count) = 0;
    // The index of the entity the view is drawn from (operation 28); that
    // entity is always interpolated.
    virtual int32_t GetViewEntityIndex() = 0;
    // Draws a brush model placed at the origin and angles; `sort` asks for
    // its translucent faces to be sorted.
    virtual void DrawBrushModel(IClientEntity* baseentity, model_t* model, const Vector& origin,
                                const QAngle& angles, bool sort) = 0;
    // The local player's visible-area bits (32 bytes) and open area-portal
    // bits (24 bytes) for the next views.
    virtual void SetAreaState(const uint8_t* areaBits, const uint8_t* areaPortalBits) = 0;
    // The opacity (0 to 1) and the colour modulation (three factors, 0 to 1)
    // the next models are drawn with.
    virtual void SetBlend(float blend) = 0;
    virtual void SetColorModulation(const float* rgb) = 0;
    // ---- Shadows (appended) ----
    // Draws the renderable's brush model in the flat colour of a shadow
    // picture.
    virtual void DrawBrushModelShadow(IClientRenderable* renderable) = 0;
    // ---- Appended ----
    // The opacity the next models are drawn with.
    virtual float GetBlend() = 0;
    // ---- Brush-surface renderers (appended) ----
    // While installed, the engine calls the renderer for each surface of
    // the brush model it draws next instead of drawing the surface itself
    // (unless the renderer answers true). One renderer at a time.
    virtual void InstallBrushSurfaceRenderer(IBrushSurfaceRenderer* renderer) = 0;
    virtual void RemoveBrushSurfaceRenderer() = 0;
    // ---- View frame (appended) ----
    // Pushes a 3-D view: clears by clearFlags (1 colour, 2 depth, 4
    // stencil), draws into the HDR float target when asked, and fills the
    // six frustum planes.
    virtual void Push3DView(const ViewSetup& view, int32_t clearFlags, bool drawToHDRTarget, ITexture* target,
                            Plane* frustum) = 0;
    // A 2-D view over the record's rectangle.
    virtual void Push2DView(const ViewSetup& view, int32_t flags, ITexture* target, Plane* frustum) = 0;
    virtual void PopView(Plane* frustum) = 0;
    virtual void SetMainView(const Vector& origin, const QAngle& angles) = 0;
    // A full-screen quad of the material in the colour (r, g, b, a bytes).
    virtual void DrawFullScreenQuad(const uint8_t* rgba, IMaterial* material) = 0;
    // Paints the GUI panels of a set: 1 after the frame, 2 the in-game ones.
    virtual void PaintPanels(int32_t panelSet) = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void FinishScene() = 0;
    // ---- World lists, visibility and water (appended) ----
    // Fills the caller's store with the leaves the current view sees, near
    // to far, at most its capacity. flags: 0x1 as the view's first pass; a
    // forced leaf (-1 none) stands in for the eye's leaf; a forced rectangle
    // (x, y, width, height; null none) narrows the leaves to that part of
    // the screen.
    virtual void BuildWorldLists(WorldListInfo& list, int32_t flags, int32_t forcedLeaf,
                                 const int32_t* forcedRect) = 0;
    // Draws the opaque world of the list; flags as the world draw flags;
    // clipOffset moves the height clip for the water surfaces.
    virtual void DrawWorldLists(const WorldListInfo& list, int32_t flags, float clipOffset) = 0;
    // Whether leaf `sortIndex` of the list holds translucent surfaces drawn
    // under these world flags, and drawing them.
    virtual bool LeafContainsTranslucentSurfaces(const WorldListInfo& list, int32_t sortIndex,
                                                 int32_t flags) = 0;
    virtual void DrawTranslucentSurfaces(const WorldListInfo& list, int32_t sortIndex, int32_t flags) = 0;
    // Works out what the next views see from the origins (the potentially
    // visible set of their union); skipVis keeps the last answer. Returns a
    // flag word: 0x1 when the sky may show through the world.
    virtual int32_t ViewSetupVisEx(bool skipVis, int32_t originCount, const Vector* origins) = 0;
    // The water the eye at `point` sees.
    virtual void GetWaterIntersection(const Vector& point, WaterIntersectionInfo& out) = 0;
    // Fogs what is drawn next by the fog volume's own fog (on) or not.
    virtual void SetFogVolumeState(int32_t fogVolume, bool on) = 0;
    virtual bool DoesBoxIntersectWaterVolume(const Vector& mins, const Vector& maxs, int32_t fogVolume) = 0;
    // The 32 area bytes the views are drawn with now (SetAreaState's).
    virtual const uint8_t* GetAreaBits() = 0;
    // The projection view models are drawn with.
    virtual void SetViewModelProjection(float fov, float zNear, float zFar) = 0;
    // ---- Debug overlays (appended) ----
    // Told once a frame where the view's debug overlays are drawn.
    virtual void DrawDebugOverlaysNotice() = 0;

    // ---- Dynamic lights (appended) ----
    // Tells the renderer a light record changed this frame, so the surfaces
    // it reaches are lit again.
    virtual void TouchLight(dlight_t* light) = 0;

protected:
    ~IVRenderView() = default;
};

// One text item of the debug overlay, as the service keeps it. The client
// only reads it.
struct OverlayText {
    static constexpr int32_t kTextBytes = 512;
    Vector origin;           // world point, when useOrigin is set
    bool useOrigin = false;  // false: placed at xPos, yPos instead
    int32_t lineOffset = 0;  // lines below the point
    float xPos = 0.0f;       // screen position, fractions of the screen 0..1
    float yPos = 0.0f;
    char text[kTextBytes] = {};
    int32_t r = 0, g = 0, b = 0, a = 0;  // 0..255
    float duration = 0.0f;               // seconds; 0 or less: until the next post-paint
};

class IVDebugOverlay {
public:
    // A box in the orientation at the origin, drawn for `duration` seconds.
    virtual void AddBoxOverlay(const Vector& origin, const Vector& mins, const Vector& max,
                               const QAngle& orientation, int32_t r, int32_t g, int32_t b, int32_t a,
                               float duration) = 0;
    // A filled triangle of three corners, drawn for `duration` seconds.
    virtual void AddTriangleOverlay(const Vector& p1, const Vector& p2, const Vector& p3, int32_t r,
                                    int32_t g, int32_t b, int32_t a, bool noDepthTest, float duration) = 0;
    // A line from start to end, drawn for `duration` seconds (-1: one frame).
    virtual void AddLineOverlay(const Vector& start, const Vector& end, int32_t r, int32_t g, int32_t b,
                                bool noDepthTest, float duration) = 0;
    // ---- View frame (appended) ----
    // Where a world point lands on the screen (pixels, y down) in the view
    // being drawn; nonzero when the point is behind the eye.
    virtual int32_t ScreenPosition(const Vector& point, Vector& screen) = 0;
    // ---- Particles (appended) ----
    // A line of text at a world point, drawn for `duration` seconds.
    virtual void AddTextOverlayRGB(const Vector& origin, int32_t lineOffset, float duration, int32_t r,
                                   int32_t g, int32_t b, int32_t a, const char* text) = 0;
    // ---- Debug overlay panel (appended) ----
    // The text items waiting to be drawn, in the service's order; null at
    // the end. Items belong to the service and stay valid until the next
    // post-paint.
    virtual const OverlayText* GetFirstText() = 0;
    virtual const OverlayText* GetNextText(const OverlayText* current) = 0;
    // Where a screen position item's x, y land on the screen (pixels, y
    // down); nonzero when that is off the screen.
    virtual int32_t ScreenPositionXY(float x, float y, Vector& screen) = 0;
    // Called once the text items have been drawn: items that have had
    // their time go.
    virtual void PostPaintTexts() = 0;

protected:
    ~IVDebugOverlay() = default;
};

class IVModelInfoClient {
public:
    // The model at an index of the engine's model table; null when none.
    virtual const model_t* GetModel(int32_t index) = 0;
    // The index of the model of that name; -1 when unknown.
    virtual int32_t GetModelIndex(const char* name) = 0;
    virtual const char* GetModelName(const model_t* model) = 0;
    // MODEL_TYPE_BRUSH, MODEL_TYPE_SPRITE or MODEL_TYPE_STUDIO; 0 for none.
    virtual int32_t GetModelType(const model_t* model) = 0;
    // Model-space bounds.
    virtual void GetModelBounds(const model_t* model, Vector& mins, Vector& maxs) = 0;
    // Half the diagonal of the model's bounds; 0 for none.
    virtual float GetModelRadius(const model_t* model) = 0;
    // True when a translucent model also draws its opaque parts in the
    // opaque pass.
    virtual bool IsTranslucentTwoPass(const model_t* model) = 0;
    // True when the model has translucent materials (query 11).
    virtual bool IsTranslucent(const model_t* model) = 0;
    // True when a material of the model runs a proxy (query 13).
    virtual bool ModelHasMaterialProxy(const model_t* model) = 0;
    // Works the model's translucency out again (operation 14).
    virtual void RecomputeTranslucency(const model_t* model) = 0;
    // Alpha 0..255 of a sphere by the level's screen-size fade settings.
    virtual uint8_t ComputeLevelScreenFade(const Vector& center, float radius, float fadeScale) = 0;
    // Alpha 0..255 of a sphere by the view's screen-size fade settings.
    virtual uint8_t ComputeViewScreenFade(const Vector& center, float radius, float fadeScale) = 0;
    // The collision data of the model at an index; null when it has none.
    virtual PhysCollisionData* GetCollisionData(int32_t modelIndex) = 0;

    // ---- Studio models (appended) ----------------------------------------
    // Model bytes start with the model's header and are the cache's; the
    // client may write only the fields its animation code documents as
    // written (the activity-list version and the sequences' activities).
    // The model registered under a name; null when none.
    virtual const model_t* FindModelByName(const char* name) = 0;
    // The studio bytes of a model; null when it is not a studio model or its
    // data is not loaded.
    virtual uint8_t* GetStudioModel(const model_t* model) = 0;
    // The merged view of a model and its includes; null when it includes
    // none or the view cannot be built.
    virtual const StudioVirtualModel* GetVirtualModel(const uint8_t* header) = 0;
    // The studio bytes behind a group's cache handle; null when none.
    virtual uint8_t* GetGroupHeader(MDLHandle_t handle) = 0;
    // Animation block `block` of a model and its length in bytes; null (and
    // 0) until the block is loaded.
    virtual const uint8_t* GetAnimBlock(const uint8_t* header, int32_t block, int32_t* bytes) = 0;
    // The model's autoplay sequences (master indexes); the list stays valid
    // while the cache's serial does not move.
    virtual int32_t GetAutoplayList(const uint8_t* header, const uint16_t** list) = 0;

    // ---- Animated entities (appended) -------------------------------------
    // The key-value text stored with the model; null when it has none.
    virtual const char* GetModelKeyValueText(const model_t* model) = 0;
    // ---- Physics world (appended) ----------------------------------------
    // The contents bits of the model at an index; 0 for none.
    virtual int32_t GetModelContents(int32_t modelIndex) = 0;
    // The collision model of one virtual-terrain piece of the map
    // (0..2047); null when the map has none there.
    virtual CPhysCollide* GetCollideForVirtualTerrain(int32_t index) = 0;
    // ---- Drawing of animated entities (appended) ----
    // True when the model's materials read the frame drawn so far (they
    // need a copy of it first); false for a null model.
    virtual bool ModelNeedsFrameTexture(const model_t* model) = 0;
    // ---- Sprites (appended) ----
    // The block the client filled when the sprite model loaded; null for
    // other models and for a sprite the client could not load.
    virtual void* GetModelSpriteData(const model_t* model) = 0;
    // ---- Brush surfaces (appended) ----
    // Surfaces of a brush model; 0 for any other model.
    virtual int32_t GetBrushModelSurfaceCount(const model_t* model) = 0;
    // The material of surface `surfaceIndex`; null outside 0..count-1. The
    // material system keeps the reference.
    virtual IMaterial* GetBrushSurfaceMaterial(const model_t* model, int32_t surfaceIndex) = 0;
    // ---- Surface colour at a hit (appended) ----
    // The colour of the model's material where the trace hit it and the
    // light falling there, both linear 0..1 per channel; false (both left
    // untouched) when the model has no material at the hit.
    virtual bool GetModelMaterialColorAndLighting(const model_t* model, const Vector& origin,
                                                  const QAngle& angles, const TraceResult& trace,
                                                  Vector& lighting, Vector& materialColor) = 0;
    // The lightmap coordinates (two floats, 0..1) of a world point on the
    // surface; 0 0 outside the model's surfaces.
    virtual void GetBrushSurfaceLightmapCoord(const model_t* model, int32_t surfaceIndex,
                                              const Vector& position, float* coord) = 0;
    // ---- View frame (appended) ----
    // Screen sizes (pixels) between which models fade out in the views that
    // follow; 0 and 0 for no fade.
    virtual void SetViewScreenFadeRange(float minSize, float maxSize) = 0;
    // ---- World settings (appended) ----
    // The screen widths between which props of the level fade out (the
    // level's screen-size fade that ComputeLevelScreenFade applies).
    virtual void SetLevelScreenFadeRange(float minSize, float maxSize) = 0;
    // ---- Detail props (appended) ----
    // True when a material of the model is lit per vertex.
    virtual bool UsesVertexLitMaterials(const model_t* model) = 0;
    // ---- Local temp entities (appended) ----
    // Sprite frames of a sprite model, body variants of a studio model; 0
    // for a null model.
    virtual int32_t GetModelFrameCount(const model_t* model) = 0;
    // ---- Hull and view boxes (appended) ----
    // A studio model's movement hull and its clipping (view) box, model
    // space, as its file gives them; zero boxes for a null model and for
    // every other kind.
    virtual void GetModelHullBox(const model_t* model, Vector& mins, Vector& maxs) = 0;
    virtual void GetModelViewBox(const model_t* model, Vector& mins, Vector& maxs) = 0;

protected:
    ~IVModelInfoClient() = default;
};

struct ShadowInfo_t;
struct ProjectedLightState;
using FlashlightState_t = ProjectedLightState;
struct Plane;
class ITexture;
class IMaterial;

// The engine's projected shadows ("VEngineShadowMgr002"). Handles are 16-bit,
// 0xFFFF none. A shadow draws its material pair (world and models) with the
// material context the client gives it, which the shadow materials' proxies
// receive as their bound object.
class IShadowMgr {
public:
    // kind 1 shadow, 2 flashlight; depthTexture may be null.
    virtual uint16_t CreateShadow(IMaterial* material, IMaterial* modelMaterial, uint16_t context,
                                  int32_t kind, ITexture* depthTexture) = 0;
    virtual void DestroyShadow(uint16_t shadow) = 0;
    virtual void EnableShadow(uint16_t shadow, bool enable) = 0;
    virtual void SetShadowMaterial(uint16_t shadow, IMaterial* material, IMaterial* modelMaterial,
                                   uint16_t context) = 0;
    // The shadow's rectangle in the atlas, in atlas units (0..1).
    virtual void SetShadowTexCoord(uint16_t shadow, float x, float y, float w, float h) = 0;
    // 0..255: how soon the shadow starts to fade with distance.
    virtual void SetFalloffBias(uint16_t shadow, uint8_t bias) = 0;
    // Places the shadow: it starts at origin, falls along direction and
    // reaches maxDist; the texture matrix maps world points onto it.
    // `falloffStart` and `falloffAngle` are the engine's to interpret.
    virtual void ProjectShadow(uint16_t shadow, const Vector& origin, const Vector& direction,
                               const Matrix4x4& worldToTexture, const float size[2], float maxDist,
                               float falloffStart, float falloffAngle, const Vector& casterOrigin) = 0;
    virtual void ClearExtraClipPlanes(uint16_t shadow) = 0;
    virtual void AddExtraClipPlane(uint16_t shadow, const Vector& normal, float dist) = 0;
    virtual void AddShadowToBrushModel(uint16_t shadow, const model_t* model, const Vector& origin,
                                       const QAngle& angles) = 0;
    virtual void AddShadowToModel(uint16_t shadow, ModelInstanceSlot_t instance) = 0;
    // Remembers the receiver as one the shadow falls on.
    virtual void AddShadowReceiver(uint16_t shadow, IClientRenderable* receiver) = 0;
    virtual void RemoveAllShadowsFromBrushModel(const model_t* model) = 0;
    virtual void RemoveAllShadowsFromModel(ModelInstanceSlot_t instance) = 0;
    // What the engine keeps of the shadow's projection; the record stays
    // the engine's.
    virtual const ShadowInfo_t& GetInfo(uint16_t shadow) = 0;
    // Six planes of a flashlight's view volume.
    virtual const Plane* GetFlashlightFrustum(uint16_t shadow) = 0;
    virtual void UpdateFlashlightState(uint16_t shadow, const FlashlightState_t& state,
                                       ITexture* depthTexture) = 0;
    virtual void ProjectFlashlight(uint16_t shadow, const Matrix4x4& worldToShadow) = 0;
    // 0 shows the shadow at full strength, 255 not at all.
    virtual void SetShadowFade(uint16_t shadow, uint8_t fade) = 0;
    // ---- Debug overlays (appended) ----
    // Draws the flashlight's depth texture over the screen.
    virtual void DrawFlashlightDepthTexture() = 0;

protected:
    ~IShadowMgr() = default;
};

class IDravixKeyHandler;
class IPhysicsEnvironment;

class IStaticPropMgrClient {
public:
    // 0: makes the physics objects of the map's static props in the
    // environment; the key handler fills the solids the props' collision
    // texts describe.
    virtual void CreateVPhysicsRepresentations(IPhysicsEnvironment* environment, IDravixKeyHandler* defaults,
                                               void* gameData) = 0;
    // ---- Shadows (appended) ----
    // The receiver is a static prop's renderable.
    virtual void AddShadowToStaticProp(uint16_t shadow, IClientRenderable* prop) = 0;
    virtual void RemoveAllShadowsFromStaticProp(IClientRenderable* prop) = 0;
    // ---- Drawing (appended) ----
    // Draws the props (their renderables, borrowed for the call) as one batch.
    virtual void DrawStaticProps(IClientRenderable* const* props, int32_t count) = 0;
    // Works out every prop's fade from the eye; zoom narrows the fade
    // distances (1 unzoomed, -1 draws every prop unfaded).
    virtual void ComputePropOpacity(const Vector& viewOrigin, float zoom) = 0;
    // ---- Impacts (appended) ----
    // Props are numbered 0..count-1 in the level's order. An index outside
    // them does nothing and leaves the trace as it was.
    // Clips the ray against the prop's collision model into the trace.
    virtual void TraceRayAgainstStaticProp(const RaySweep& ray, int32_t staticPropIndex,
                                           TraceResult& trace) = 0;
    // Puts the decal on the prop along start..end; with doTrace the ray is
    // clipped against the prop first, into the trace.
    virtual void AddDecalToStaticProp(const Vector& rayStart, const Vector& rayEnd, int32_t staticPropIndex,
                                      int32_t decalIndex, bool doTrace, TraceResult& trace) = 0;
    // The prop's material colour and the light at the trace's hit, linear;
    // false (both untouched) for an index outside the props.
    virtual bool GetStaticPropMaterialColorAndLighting(const TraceResult& trace, int32_t staticPropIndex,
                                                       Vector& lighting, Vector& materialColor) = 0;

protected:
    ~IStaticPropMgrClient() = default;
};

// ---- Shadow information (appended) ----
// What the engine's shadow manager keeps of one projected shadow, as far as
// the client reads it: the last projection's matrix and where the shadow's
// picture lies in the atlas, with its fade over distance.
struct ShadowInfo_t {
    Matrix4x4 m_WorldToShadow;
    float m_FalloffOffset = 0.0f;  // distance where the fade starts
    float m_MaxDist = 0.0f;        // distance where it ends
    float m_FalloffAmount = 0.0f;  // 0..1, how much it fades
    float m_TexOrigin[2] = {};     // atlas coordinates, 0..1
    float m_TexSize[2] = {};
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(ShadowInfo_t, m_FalloffOffset) == 64);
static_assert(offsetof(ShadowInfo_t, m_MaxDist) == 68);
static_assert(offsetof(ShadowInfo_t, m_FalloffAmount) == 72);
static_assert(offsetof(ShadowInfo_t, m_TexOrigin) == 76);
static_assert(offsetof(ShadowInfo_t, m_TexSize) == 84);
#endif

// ---- Flashlight state (appended) ----
// What a projected light's owner describes its light with. The client's
// shadow manager reads the leading fields; the engine's reads the whole
// record.
struct ProjectedLightState {
    Vector direction;  // unit length
    Vector position;
    float nearDistance = 0.0f;  // units
    float farDistance = 0.0f;
    float horizontalFovDegrees = 0.0f;
    float fovDegrees = 0.0f;  // vertical; the client's projection uses it both ways
    float quadraticAttenuation = 0.0f;
    float linearAttenuation = 0.0f;
    float constantAttenuation = 0.0f;
    float color[3] = {0.0f, 0.0f, 0.0f};  // 0..1
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(ProjectedLightState, position) == 12);
static_assert(offsetof(ProjectedLightState, nearDistance) == 24);
static_assert(offsetof(ProjectedLightState, farDistance) == 28);
static_assert(offsetof(ProjectedLightState, horizontalFovDegrees) == 32);
static_assert(offsetof(ProjectedLightState, fovDegrees) == 36);
static_assert(offsetof(ProjectedLightState, quadraticAttenuation) == 40);
static_assert(offsetof(ProjectedLightState, color) == 52);
#endif
