/*
 * Keeps scene files in a map under their normalised names and answers size, copy and loading
 * queries from it, logging the calls as it goes. The setters create a missing entry, so
 * SetLoadingPolls, FailCopies or ClaimSize on an unknown name makes an empty file that the queries
 * then find. AddFile replaces only the bytes, so it may come before or after the other setters.
 */
#include "host/scenefilecache.h"

#include <algorithm>
#include <cstring>

#include "lattice/strtools.h"
#include "plinth/dbg.h"

namespace host {

namespace {

// The engine keys a scene's size by its compiled name: '\' separators and
// the ".kcd" extension. A name in another form has no size there.
bool IsCompiledName(const char* name) {
    static constexpr char kExtension[] = ".kcd";
    constexpr size_t kExtensionLength = sizeof(kExtension) - 1;
    if (!name || std::strchr(name, '/')) return false;
    const size_t length = std::strlen(name);
    // The length test comes first so that the pointer cannot land before the start of a short
    // name.
    return length >= kExtensionLength && V_CompareNoCase(name + length - kExtensionLength, kExtension) == 0;
}

}  // namespace

std::string FakeSceneFileCache::Normalise(const char* name) {
    std::string key;
    if (!name) return key;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        key.push_back(c);
    }
    // Only a dot behind the last slash starts an extension: "Scenes/A.B/Talk.kcd" becomes
    // "scenes/a.b/talk", and "a.b/talk" keeps its dot.
    const size_t slash = key.rfind('/');
    const size_t dot = key.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) key.erase(dot);
    return key;
}

FakeSceneFileCache::File* FakeSceneFileCache::Find(const char* name) {
    auto it = m_files.find(Normalise(name));
    return it == m_files.end() ? nullptr : &it->second;
}

int32_t FakeSceneFileCache::SceneFileSize(const char* name) {
    ++sizeCalls;
    // A null name is logged as empty text, since a std::string cannot be built from null.
    sizeNames.push_back(name ? name : "");
    if (!IsCompiledName(name)) return 0;
    const File* file = Find(name);
    if (!file) return 0;
    return file->sizeClaimed ? file->claimedSize : static_cast<int32_t>(file->bytes.size());
}

bool FakeSceneFileCache::CopySceneFile(const char* name, void* buffer, int32_t size) {
    ++copyCalls;
    copyNames.push_back(name ? name : "");
    const File* file = Find(name);
    if (!file || file->failCopy || !buffer || size < 0) return false;
    // A buffer shorter than the file gets the first `size` bytes and the call still succeeds. In a
    // longer one the rest is left untouched, and no terminator is added.
    const size_t n = std::min(file->bytes.size(), static_cast<size_t>(size));
    if (n) std::memcpy(buffer, file->bytes.data(), n);
    return true;
}

bool FakeSceneFileCache::IsSceneFileLoading(const char* name) {
    ++loadingPolls;
    File* file = Find(name);
    if (!file || file->loadingPolls <= 0) return false;
    // The file's own count runs down while the class's member of the same name counts calls up.
    // With 2 polls set, two queries answer true and the third false.
    --file->loadingPolls;
    return true;
}

void FakeSceneFileCache::PrintStatus() {
    ++statusPrints;
    size_t bytes = 0;
    int32_t loading = 0;
    for (const auto& entry : m_files) {
        bytes += entry.second.bytes.size();
        if (entry.second.loadingPolls > 0) ++loading;
    }
    Msg("Scene file cache: %d files, %d bytes, %d loading\n", static_cast<int32_t>(m_files.size()),
        static_cast<int32_t>(bytes), loading);
}

void FakeSceneFileCache::AddFile(const std::string& name, const std::string& text) {
    m_files[Normalise(name.c_str())].bytes = text;
}

void FakeSceneFileCache::SetLoadingPolls(const std::string& name, int32_t polls) {
    m_files[Normalise(name.c_str())].loadingPolls = polls;
}

void FakeSceneFileCache::FailCopies(const std::string& name) {
    m_files[Normalise(name.c_str())].failCopy = true;
}

void FakeSceneFileCache::ClaimSize(const std::string& name, int32_t size) {
    File& file = m_files[Normalise(name.c_str())];
    file.sizeClaimed = true;
    file.claimedSize = size;
}

void FakeSceneFileCache::Clear() {
    m_files.clear();
    sizeCalls = copyCalls = loadingPolls = statusPrints = 0;
    sizeNames.clear();
    copyNames.clear();
}

}  // namespace host
