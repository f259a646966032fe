/*
 * Keeps an indexed list of owned model records and answers queries about them. The add functions
 * funnel into Add, which appends a record and hands back its index; SetWorld instead fills the
 * reserved slot 1. Callers turn an index into a record pointer with GetModel or Edit and pass that
 * pointer to the property queries, which give a neutral answer for null. Some queries also log or
 * count what they were asked, so a test can inspect the calls afterwards. Virtual terrain pieces
 * sit in a separate list with its own indices.
 */
#include "host/modeltable.h"

#include <cmath>

namespace host {

ModelTable::ModelTable() { Clear(); }

// The store's entries are keyed by model index and indices are handed out again from 2, so both
// must be emptied together. The resize leaves slots 0 and 1 as null pointers. Terrain pieces, fade
// answers and recorded queries are kept.
void ModelTable::Clear() {
    m_store.Clear();
    m_models.clear();
    m_models.resize(2);
    m_submodels = 0;
}

int32_t ModelTable::SetWorld(const char* mapName, const Vector& mins, const Vector& maxs) {
    // Replaces any earlier world record, which is destroyed, so pointers to it must not be kept
    // across this call.
    m_models[1] = std::make_unique<model_t>(model_t{std::string("maps/") + (mapName ? mapName : "") + ".bsp",
                                                    MODEL_TYPE_BRUSH, mins, maxs, false});
    return 1;
}

int32_t ModelTable::AddBrushSubmodel(const Vector& mins, const Vector& maxs) {
    // Built with append: "literal" + temporary trips a false -Wrestrict in
    // GCC 12's optimised string code.
    std::string name("*");
    // The counter is separate from the table index: with one studio model added first at index 2,
    // the first submodel is "*1" at index 3.
    name.append(std::to_string(++m_submodels));
    return Add(name, MODEL_TYPE_BRUSH, mins, maxs, false);
}

int32_t ModelTable::AddBrushWithSurfaces(const Vector& mins, const Vector& maxs,
                                         std::vector<IMaterial*> materials) {
    const int32_t index = AddBrushSubmodel(mins, maxs);
    // Edit cannot return null here, since the index was just added.
    Edit(index)->surfaceMaterials = std::move(materials);
    return index;
}

int32_t ModelTable::GetBrushModelSurfaceCount(const model_t* model) {
    if (!model || model->type != MODEL_TYPE_BRUSH) return 0;
    return static_cast<int32_t>(model->surfaceMaterials.size());
}

IMaterial* ModelTable::GetBrushSurfaceMaterial(const model_t* model, int32_t surfaceIndex) {
    // The count is 0 for a null or non-brush model, so this range check also guards the
    // dereference below.
    if (surfaceIndex < 0 || surfaceIndex >= GetBrushModelSurfaceCount(model)) return nullptr;
    return model->surfaceMaterials[static_cast<size_t>(surfaceIndex)];
}

void ModelTable::GetBrushSurfaceLightmapCoord(const model_t* model, int32_t surfaceIndex,
                                              const Vector& position, float* coord) {
    if (!coord) return;
    coord[0] = coord[1] = 0.0f;
    if (surfaceIndex < 0 || surfaceIndex >= GetBrushModelSurfaceCount(model)) return;
    // Maps low to 0 and high to 1 without clamping: with bounds -64 and 64, a value of 32 gives 96
    // / 128 = 0.75. A flat axis gives 0 instead of dividing by zero.
    auto place = [](float value, float low, float high) {
        return high > low ? (value - low) / (high - low) : 0.0f;
    };
    coord[0] = place(position.x, model->mins.x, model->maxs.x);
    coord[1] = place(position.z, model->mins.z, model->maxs.z);
}

int32_t ModelTable::AddStudio(const char* name, const Vector& mins, const Vector& maxs, bool twoPass) {
    return Add(name ? name : "", MODEL_TYPE_STUDIO, mins, maxs, twoPass);
}

int32_t ModelTable::AddSprite(const char* name, const Vector& mins, const Vector& maxs) {
    return Add(name ? name : "", MODEL_TYPE_SPRITE, mins, maxs, false);
}

int32_t ModelTable::Add(std::string name, int32_t type, const Vector& mins, const Vector& maxs,
                        bool twoPass) {
    // Each record has its own allocation, so model pointers stay valid when the vector grows.
    m_models.push_back(std::make_unique<model_t>(model_t{std::move(name), type, mins, maxs, twoPass}));
    return Count() - 1;
}

const model_t* ModelTable::GetModel(int32_t index) {
    return index >= 0 && index < Count() ? m_models[static_cast<size_t>(index)].get() : nullptr;
}

int32_t ModelTable::GetModelIndex(const char* name) {
    if (!name) return -1;
    // Logged before the search, so names that are not found are recorded too; a null name is not.
    if (m_indexQueries.size() < kMaxIndexQueries) m_indexQueries.push_back(name);
    // The match is exact and case-sensitive, the lowest index wins among duplicates, and empty
    // slots are skipped.
    for (int32_t i = 0; i < Count(); ++i)
        if (m_models[static_cast<size_t>(i)] && m_models[static_cast<size_t>(i)]->name == name) return i;
    return -1;
}

const char* ModelTable::GetModelName(const model_t* model) { return model ? model->name.c_str() : ""; }

int32_t ModelTable::GetModelType(const model_t* model) { return model ? model->type : 0; }

void ModelTable::GetModelBounds(const model_t* model, Vector& mins, Vector& maxs) {
    mins = model ? model->mins : Vector();
    maxs = model ? model->maxs : Vector();
}

void ModelTable::GetModelHullBox(const model_t* model, Vector& mins, Vector& maxs) {
    const bool studio = model && model->type == MODEL_TYPE_STUDIO;
    mins = studio ? model->hullMins : Vector();
    maxs = studio ? model->hullMaxs : Vector();
}

void ModelTable::GetModelViewBox(const model_t* model, Vector& mins, Vector& maxs) {
    const bool studio = model && model->type == MODEL_TYPE_STUDIO;
    mins = studio ? model->viewMins : Vector();
    maxs = studio ? model->viewMaxs : Vector();
}

bool ModelTable::IsTranslucentTwoPass(const model_t* model) { return model && model->twoPass; }

bool ModelTable::IsTranslucent(const model_t* model) { return model && model->translucent; }

bool ModelTable::ModelHasMaterialProxy(const model_t* model) { return model && model->materialProxy; }

void ModelTable::RecomputeTranslucency(const model_t* model) {
    // The counter is mutable, which is what allows counting through a const model.
    if (model) ++model->translucencyRecomputes;
}

PhysCollisionData* ModelTable::GetCollisionData(int32_t modelIndex) {
    const model_t* model = GetModel(modelIndex);
    return model ? model->collisionData : nullptr;
}

model_t* ModelTable::Edit(int32_t index) {
    return index >= 0 && index < Count() ? m_models[static_cast<size_t>(index)].get() : nullptr;
}

float ModelTable::GetModelRadius(const model_t* model) {
    if (!model) return 0.0f;
    const Vector d = model->maxs - model->mins;
    // Half the diagonal of the bounds, measured from the box's centre and not the model's origin:
    // a 6 by 8 by 0 box gives 5.
    return 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

namespace {

// Shared by both fades: overwrites the last arguments, counts the call and passes the preset
// answer through, so the arguments never affect the result.
uint8_t Record(ModelTable::ScreenFadeQuery& query, const Vector& center, float radius, float fadeScale,
               uint8_t answer) {
    query.center = center;
    query.radius = radius;
    query.fadeScale = fadeScale;
    ++query.calls;
    return answer;
}

}  // namespace

uint8_t ModelTable::ComputeLevelScreenFade(const Vector& center, float radius, float fadeScale) {
    return Record(m_levelQuery, center, radius, fadeScale, m_levelFade);
}

uint8_t ModelTable::ComputeViewScreenFade(const Vector& center, float radius, float fadeScale) {
    return Record(m_viewQuery, center, radius, fadeScale, m_viewFade);
}

}  // namespace host

// ---- Physics world -------------------------------------------------------

namespace host {

int32_t ModelTable::GetModelContents(int32_t modelIndex) {
    const model_t* model = GetModel(modelIndex);
    return model ? model->contents : 0;
}

CPhysCollide* ModelTable::GetCollideForVirtualTerrain(int32_t index) {
    // Counted before the range check, so queries for missing pieces count as well.
    ++m_terrainQueries;
    if (index < 0 || static_cast<size_t>(index) >= m_terrain.size()) return nullptr;
    return m_terrain[static_cast<size_t>(index)];
}

void ModelTable::SetVirtualTerrainCollide(int32_t index, CPhysCollide* collide) {
    // Checked before the resize, so the list never exceeds 2048 slots.
    if (index < 0 || index >= 2048) return;
    // Grows just far enough and fills the gap with null: setting piece 5 in an empty list makes
    // six slots, with 0 to 4 null.
    if (static_cast<size_t>(index) >= m_terrain.size()) m_terrain.resize(static_cast<size_t>(index) + 1);
    m_terrain[static_cast<size_t>(index)] = collide;
}

}  // namespace host
