// The engine client's map data for detail props: game lumps, models loaded
// by path and the lighting a prop is drawn with.
#include <algorithm>
#include <cstring>

#include "host/fakeengine.h"

namespace host {

// An absent lump answers 0, the same as a lump stored with version 0.
int32_t FakeEngineClient::GetGameLumpVersion(int32_t id) {
    const auto it = gameLumps.find(id);
    return it == gameLumps.end() ? 0 : it->second.version;
}

int32_t FakeEngineClient::GetGameLumpSize(int32_t id) {
    const auto it = gameLumps.find(id);
    return it == gameLumps.end() ? 0 : static_cast<int32_t>(it->second.bytes.size());
}

// Copies the whole lump or nothing: 10 bytes of room for a 12-byte lump fails, while 16 succeeds
// and leaves the last 4 untouched. An empty lump succeeds even with size 0, given a buffer.
bool FakeEngineClient::LoadGameLump(int32_t id, void* buffer, int32_t size) {
    const auto it = gameLumps.find(id);
    if (it == gameLumps.end() || !buffer || size < 0) return false;
    const std::vector<uint8_t>& bytes = it->second.bytes;
    if (static_cast<size_t>(size) < bytes.size()) return false;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return true;
}

const model_t* FakeEngineClient::LoadModel(const char* name, bool) {
    if (!name || !m_modelTable) return nullptr;
    // Recorded before the lookup, so a repeated request for one model adds its name again.
    modelsLoaded.emplace_back(name);
    const int32_t index = m_modelTable->GetModelIndex(name);
    if (index > 0) return m_modelTable->GetModel(index);
    // Sprite files load as sprites, so the level's sprite models answer as
    // the client expects; everything else is taken for a studio model.
    const size_t length = std::strlen(name);
    // The length test keeps the pointer from landing before the start of a short name. The match
    // is case-sensitive.
    const bool sprite = length >= 4 && std::strcmp(name + length - 4, ".kmt") == 0;
    const int32_t added =
        sprite ? m_modelTable->AddSprite(name, Vector(-4.0f, -4.0f, -4.0f), Vector(4.0f, 4.0f, 4.0f))
               : m_modelTable->AddStudio(name, Vector(-4.0f, -4.0f, 0.0f), Vector(4.0f, 4.0f, 8.0f));
    return m_modelTable->GetModel(added);
}

// A style nobody set is dark, except style 0, which is fully lit.
float FakeEngineClient::LightStyleValue(int32_t style) {
    const auto it = lightStyles.find(style);
    if (it != lightStyles.end()) return it->second;
    return style == 0 ? 1.0f : 0.0f;
}

void FakeEngineClient::ComputeLighting(const Vector& point, const Vector*, bool clamped, Vector& color) {
    ++lightingQueries;
    // The callback, when set, wins over the fixed colour. Clamping comes after, so (2, 0.5, -1)
    // becomes (1, 0.5, 0).
    color = lightAt ? lightAt(point) : pointLight;
    if (!clamped) return;
    color = Vector(std::clamp(color.x, 0.0f, 1.0f), std::clamp(color.y, 0.0f, 1.0f),
                   std::clamp(color.z, 0.0f, 1.0f));
}

void FakeEngineClient::ComputeLightingSides(const Vector& point, const Vector* normal, bool clamped, Vector& color,
                                            Vector* sides) {
    // Counts as one lighting query. Its result also fills the six sides when no side callback is
    // set, so the array needs room for six.
    ComputeLighting(point, normal, clamped, color);
    if (!sides) return;
    for (int32_t side = 0; side < 6; ++side) sides[side] = sideLights ? sideLights(point, side) : color;
}

}  // namespace host
