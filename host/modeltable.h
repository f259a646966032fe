// The engine's model table behind "VModelInfoClient003": index 0 is no
// model, index 1 the world's brush model, then the map's brush submodels
// ("*1", "*2", ...), studio models and sprites in the order they are added.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginerender.h"
#include "host/modelstore.h"
#include "math/vector.h"

// The engine's own record; the client only ever holds pointers to it.
struct model_t {
    std::string name;
    int32_t type = 0;  // MODEL_TYPE_*
    Vector mins;
    Vector maxs;
    bool twoPass = false;  // a translucent model that also draws in the opaque pass
    // What the translucency queries answer; set by tests.
    bool translucent = false;
    bool materialProxy = false;
    mutable int32_t translucencyRecomputes =
        0;  // RecomputeTranslucency calls; the engine keeps state on const models
    PhysCollisionData* collisionData = nullptr;  // set by tests; not owned

    // ---- Studio model data (host/modelstore) ----
    // The model's studio bytes as registered; empty for none.
    std::vector<uint8_t> studioBytes = {};
    // ---- Key values (animated entities' ropes) ----
    std::string keyValueText = {};  // empty: none
    // ---- Physics world ----
    int32_t contents = 0;  // what GetModelContents answers; set by tests
    // ---- Drawing of animated entities ----
    bool needsFrameTexture = false;  // what ModelNeedsFrameTexture answers; set by tests
    // ---- Detail props ----
    bool vertexLit = false;  // what UsesVertexLitMaterials answers; set by tests
    // ---- Sprites ----
    void* spriteData = nullptr;  // the client's sprite block; set by tests, not owned
    // ---- Brush surfaces ----
    // One material per surface of a brush model, in surface order; not owned.
    std::vector<IMaterial*> surfaceMaterials = {};
    // ---- Local temp entities ----
    // Sprite frames, or body variants of a studio model (break pieces);
    // what GetModelFrameCount answers; set by tests.
    int32_t frameCount = 1;
    // ---- Hull and view boxes ----
    // Read from the studio bytes when they are registered; tests may set
    // them apart from the file.
    Vector hullMins = {}, hullMaxs = {};
    Vector viewMins = {}, viewMaxs = {};
};

namespace host {

class ModelTable final : public IVModelInfoClient {
public:
    ModelTable();

    // The world's brush model, "maps/<map>.bsp", at index 1.
    int32_t SetWorld(const char* mapName, const Vector& mins, const Vector& maxs);
    // Returns the new model's index.
    int32_t AddBrushSubmodel(const Vector& mins, const Vector& maxs);
    int32_t AddStudio(const char* name, const Vector& mins, const Vector& maxs, bool twoPass = false);
    int32_t AddSprite(const char* name, const Vector& mins, const Vector& maxs);
    // A brush submodel whose surfaces carry these materials (not owned).
    int32_t AddBrushWithSurfaces(const Vector& mins, const Vector& maxs, std::vector<IMaterial*> materials);
    // Back to no models but the empty world slot.
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(m_models.size()); }

    // IVModelInfoClient: a null model answers an empty name, type 0, zero
    // bounds and no second pass.
    const model_t* GetModel(int32_t index) override;
    int32_t GetModelIndex(const char* name) override;
    const char* GetModelName(const model_t* model) override;
    int32_t GetModelType(const model_t* model) override;
    void GetModelBounds(const model_t* model, Vector& mins, Vector& maxs) override;
    float GetModelRadius(const model_t* model) override;
    bool IsTranslucentTwoPass(const model_t* model) override;
    // A null model answers false and is not counted.
    bool IsTranslucent(const model_t* model) override;
    bool ModelHasMaterialProxy(const model_t* model) override;
    void RecomputeTranslucency(const model_t* model) override;
    // The screen-size fades answer what the host set (255 at first) and
    // keep the last values they were asked with.
    uint8_t ComputeLevelScreenFade(const Vector& center, float radius, float fadeScale) override;
    uint8_t ComputeViewScreenFade(const Vector& center, float radius, float fadeScale) override;

    struct ScreenFadeQuery {
        Vector center;
        float radius = 0.0f;
        float fadeScale = 0.0f;
        int32_t calls = 0;
    };
    void SetScreenFades(uint8_t level, uint8_t view) {
        m_levelFade = level;
        m_viewFade = view;
    }
    const ScreenFadeQuery& LevelFadeQuery() const { return m_levelQuery; }
    const ScreenFadeQuery& ViewFadeQuery() const { return m_viewQuery; }
    // The model's collisionData; null outside the table.
    PhysCollisionData* GetCollisionData(int32_t modelIndex) override;

    // The model at an index, to set its answers; null outside the table or
    // for an empty slot.
    model_t* Edit(int32_t index);

    // ---- Studio models: answered by the model store ----
    ModelStore& Studio() { return m_store; }
    const model_t* FindModelByName(const char* name) override { return m_store.FindModelByName(name); }
    uint8_t* GetStudioModel(const model_t* model) override { return m_store.GetStudioModel(model); }
    const StudioVirtualModel* GetVirtualModel(const uint8_t* header) override {
        return m_store.GetVirtualModel(header);
    }
    uint8_t* GetGroupHeader(MDLHandle_t handle) override { return m_store.GetGroupHeader(handle); }
    const uint8_t* GetAnimBlock(const uint8_t* header, int32_t block, int32_t* bytes) override {
        return m_store.GetAnimBlock(header, block, bytes);
    }
    int32_t GetAutoplayList(const uint8_t* header, const uint16_t** list) override {
        return m_store.GetAutoplayList(header, list);
    }
    // The model's keyValueText; null when empty or for a null model.
    const char* GetModelKeyValueText(const model_t* model) override {
        return model && !model->keyValueText.empty() ? model->keyValueText.c_str() : nullptr;
    }

    // ---- Physics world ----
    // The model's contents field; 0 outside the table.
    int32_t GetModelContents(int32_t modelIndex) override;
    // What SetVirtualTerrainCollide put at the index; null elsewhere.
    CPhysCollide* GetCollideForVirtualTerrain(int32_t index) override;
    // ---- Drawing of animated entities ----
    // The model's needsFrameTexture; false for a null model.
    bool ModelNeedsFrameTexture(const model_t* model) override { return model && model->needsFrameTexture; }
    // ---- Sprites ----
    // The model's spriteData for a sprite model; null otherwise.
    void* GetModelSpriteData(const model_t* model) override {
        return model && model->type == MODEL_TYPE_SPRITE ? model->spriteData : nullptr;
    }
    // ---- View frame ----
    // Kept for tests; nothing fades here.
    void SetViewScreenFadeRange(float minSize, float maxSize) override {
        viewFadeRange[0] = minSize;
        viewFadeRange[1] = maxSize;
        ++viewFadeRangeSets;
    }
    float viewFadeRange[2] = {0.0f, 0.0f};
    int32_t viewFadeRangeSets = 0;
    // Pieces outside 0..2047 are ignored. Not owned.
    void SetVirtualTerrainCollide(int32_t index, CPhysCollide* collide);
    // ---- Brush surfaces ----
    // The count of the model's surfaceMaterials; 0 for other models.
    int32_t GetBrushModelSurfaceCount(const model_t* model) override;
    IMaterial* GetBrushSurfaceMaterial(const model_t* model, int32_t surfaceIndex) override;
    // ---- Surface colour at a hit ----
    // Every model answers materialColor under modelLighting; a null model
    // answers false.
    bool GetModelMaterialColorAndLighting(const model_t* model, const Vector&, const QAngle&,
                                          const TraceResult&, Vector& lighting, Vector& color) override {
        ++materialColourQueries;
        if (!model) return false;
        lighting = modelLighting;
        color = materialColor;
        return true;
    }
    Vector materialColor{1.0f, 1.0f, 1.0f};
    Vector modelLighting{1.0f, 1.0f, 1.0f};
    int32_t materialColourQueries = 0;
    // A lightmap laid flat over the model's x and z: each coordinate is the
    // point's place between the model's bounds on that axis (0 0 for a
    // surface the model does not have), so a test can tell the corners apart.
    void GetBrushSurfaceLightmapCoord(const model_t* model, int32_t surfaceIndex, const Vector& position,
                                      float* coord) override;
    int32_t VirtualTerrainQueries() const { return m_terrainQueries; }
    // ---- World settings ----
    // Every prop fade range the client set, in order.
    void SetLevelScreenFadeRange(float minSize, float maxSize) override {
        m_levelFadeRanges.push_back({minSize, maxSize});
    }
    struct FadeRange {
        float minSize;
        float maxSize;
    };
    const std::vector<FadeRange>& LevelFadeRanges() const { return m_levelFadeRanges; }
    // ---- Detail props ----
    // The model's vertexLit; false for a null model.
    bool UsesVertexLitMaterials(const model_t* model) override { return model && model->vertexLit; }
    // ---- Local temp entities ----
    // The model's frameCount; 0 for a null model.
    int32_t GetModelFrameCount(const model_t* model) override { return model ? model->frameCount : 0; }
    // ---- Hull and view boxes ----
    // The model's boxes for a studio model; zero for anything else.
    void GetModelHullBox(const model_t* model, Vector& mins, Vector& maxs) override;
    void GetModelViewBox(const model_t* model, Vector& mins, Vector& maxs) override;
    // The names GetModelIndex was asked, in order, until cleared; the first
    // kMaxIndexQueries are kept, so a long session does not grow the log.
    static constexpr size_t kMaxIndexQueries = 1024;
    const std::vector<std::string>& IndexQueries() const { return m_indexQueries; }
    void ClearIndexQueries() { m_indexQueries.clear(); }
    // Drops what was recorded for tests: the index questions and the level
    // fade ranges set. The models stay.
    void Forget() {
        m_indexQueries.clear();
        m_levelFadeRanges.clear();
    }
    // True when none of what Forget drops is held.
    bool HoldsNothing() const { return m_indexQueries.empty() && m_levelFadeRanges.empty(); }

private:
    int32_t Add(std::string name, int32_t type, const Vector& mins, const Vector& maxs, bool twoPass);

    std::vector<std::unique_ptr<model_t>> m_models;
    int32_t m_submodels = 0;
    uint8_t m_levelFade = 255;
    uint8_t m_viewFade = 255;
    ScreenFadeQuery m_levelQuery;
    ScreenFadeQuery m_viewQuery;
    ModelStore m_store{*this};
    std::vector<CPhysCollide*> m_terrain;  // by piece index
    int32_t m_terrainQueries = 0;
    std::vector<FadeRange> m_levelFadeRanges;
    std::vector<std::string> m_indexQueries;
};

}  // namespace host
