// The engine's movie materials ("VAvi001"): movies a test or the session
// makes openable by file name, each opened one a material of the host's
// material system, with its frame size, frame count and texture range.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/media.h"

namespace host {

class FakeMaterialSystem;

class FakeAvi final : public IAvi {
public:
    void AttachMaterials(FakeMaterialSystem* materials) { m_materials = materials; }

    struct Movie {
        int32_t width = 1, height = 1, frames = 1;
        float maxU = 1.0f, maxV = 1.0f;  // the part of the texture one frame covers
    };
    // Makes a file openable (exact name) with what its movie reports.
    void AddMovie(const std::string& fileName, const Movie& movie) { m_files[fileName] = movie; }

    // A file never added answers AVIMATERIAL_INVALID; so does every file
    // once handles ran out.
    AVIMaterial_t CreateAVIMaterial(const char* materialName, const char* fileName,
                                    const char* pathId) override;
    void DestroyAVIMaterial(AVIMaterial_t movie) override;
    void SetFrame(AVIMaterial_t movie, float frame) override;
    IMaterial* GetMaterial(AVIMaterial_t movie) override;
    void GetTexCoordRange(AVIMaterial_t movie, float* maxU, float* maxV) override;
    void GetFrameSize(AVIMaterial_t movie, int32_t* width, int32_t* height) override;
    int32_t GetFrameCount(AVIMaterial_t movie) override;

    // ---- What tests read ----
    struct Open {
        std::string fileName, pathId;
    };
    // Every open asked for, in order, found or not.
    const std::vector<Open>& Opens() const { return m_opens; }
    bool IsLive(AVIMaterial_t movie) const { return m_live.count(movie) != 0; }
    int32_t LiveCount() const { return static_cast<int32_t>(m_live.size()); }
    // The last frame set on a movie; -1 before any.
    float LastFrame(AVIMaterial_t movie) const;

private:
    struct Playing {
        Movie movie;
        IMaterial* material = nullptr;  // the material system's
        float frame = -1.0f;
    };
    const Playing* Find(AVIMaterial_t movie) const;

    FakeMaterialSystem* m_materials = nullptr;  // not owned
    std::map<std::string, Movie> m_files;
    std::map<AVIMaterial_t, Playing> m_live;
    std::vector<Open> m_opens;
    AVIMaterial_t m_next = 0;
};

}  // namespace host
