// The engine-side scene-file cache ("Ravelin001"): scene files a test or the
// session puts in, found by a name normalised the same way for every
// operation (case, either slash, and the extension do not matter), and a
// file may be reported "loading" for a number of polls before it is ready.
// Sizes alone are found only by the compiled name ('\' separators, ".kcd"),
// as the engine keys them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/media.h"

namespace host {

class FakeSceneFileCache final : public ISceneFileCache {
public:
    int32_t SceneFileSize(const char* name) override;
    bool CopySceneFile(const char* name, void* buffer, int32_t size) override;
    bool IsSceneFileLoading(const char* name) override;
    void PrintStatus() override;

    // The cache holds `text` (its bytes, no terminator) under `name`.
    void AddFile(const std::string& name, const std::string& text);
    // The next `polls` loading queries for `name` answer true.
    void SetLoadingPolls(const std::string& name, int32_t polls);
    // Copies of `name` fail from now on (the size is still answered).
    void FailCopies(const std::string& name);
    // The size query for `name` answers `size` whatever the file holds (a
    // module with a broken entry).
    void ClaimSize(const std::string& name, int32_t size);
    void Clear();

    // The key every operation looks a name up by: lower case, '/' for either
    // slash, without the extension of the last component.
    static std::string Normalise(const char* name);

    // Calls made, by operation.
    int32_t sizeCalls = 0;
    int32_t copyCalls = 0;
    int32_t loadingPolls = 0;
    int32_t statusPrints = 0;
    // The names as the client passed them, in call order.
    std::vector<std::string> sizeNames;
    std::vector<std::string> copyNames;

private:
    struct File {
        std::string bytes;
        int32_t loadingPolls = 0;
        bool failCopy = false;
        bool sizeClaimed = false;
        int32_t claimedSize = 0;
    };
    File* Find(const char* name);
    std::map<std::string, File> m_files;
};

}  // namespace host
