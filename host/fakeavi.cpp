/*
 * Stands in for movie playback by bookkeeping alone, with no file read or decoded. Opening a
 * registered name creates a record under a new handle; the getters answer from that record until
 * the movie is destroyed. AttachMaterials has to come before an open for that movie to get a
 * material.
 */
#include "host/fakeavi.h"

#include "host/fakematerialsystem.h"

namespace host {

AVIMaterial_t FakeAvi::CreateAVIMaterial(const char* materialName, const char* fileName, const char* pathId) {
    m_opens.push_back(Open{fileName ? fileName : "", pathId ? pathId : ""});
    auto file = fileName ? m_files.find(fileName) : m_files.end();
    if (file == m_files.end() || m_next == AVIMATERIAL_INVALID) return AVIMATERIAL_INVALID;
    // Handles are never reused, so a stale one cannot reach a newer movie.
    const AVIMaterial_t movie = m_next++;
    Playing& playing = m_live[movie];
    // A copy, so registering the file again does not alter movies already open.
    playing.movie = file->second;
    // The file name can serve as the fallback because a null one has already returned above.
    if (m_materials) playing.material = m_materials->AddMaterial(materialName ? materialName : fileName);
    return movie;
}

void FakeAvi::DestroyAVIMaterial(AVIMaterial_t movie) { m_live.erase(movie); }

void FakeAvi::SetFrame(AVIMaterial_t movie, float frame) {
    auto it = m_live.find(movie);
    if (it != m_live.end()) it->second.frame = frame;
}

// Null for an unknown or destroyed handle; each getter turns that into its own neutral answer.
const FakeAvi::Playing* FakeAvi::Find(AVIMaterial_t movie) const {
    auto it = m_live.find(movie);
    return it != m_live.end() ? &it->second : nullptr;
}

IMaterial* FakeAvi::GetMaterial(AVIMaterial_t movie) {
    const Playing* playing = Find(movie);
    return playing ? playing->material : nullptr;
}

// Both pointers are written unconditionally and must not be null.
void FakeAvi::GetTexCoordRange(AVIMaterial_t movie, float* maxU, float* maxV) {
    const Playing* playing = Find(movie);
    *maxU = playing ? playing->movie.maxU : 1.0f;
    *maxV = playing ? playing->movie.maxV : 1.0f;
}

void FakeAvi::GetFrameSize(AVIMaterial_t movie, int32_t* width, int32_t* height) {
    const Playing* playing = Find(movie);
    *width = playing ? playing->movie.width : 0;
    *height = playing ? playing->movie.height : 0;
}

int32_t FakeAvi::GetFrameCount(AVIMaterial_t movie) {
    const Playing* playing = Find(movie);
    return playing ? playing->movie.frames : 0;
}

float FakeAvi::LastFrame(AVIMaterial_t movie) const {
    const Playing* playing = Find(movie);
    return playing ? playing->frame : -1.0f;
}

}  // namespace host
