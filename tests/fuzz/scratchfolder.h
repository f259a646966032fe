// A folder of the fuzz process's own for the files its inputs are written
// to and read back from. Runs side by side (a campaign, two checkouts) never
// read each other's files, and a run that ends normally leaves nothing
// behind in the temporary folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fuzzworld {

namespace scratch_detail {
inline std::vector<std::filesystem::path>& Folders() {
    static std::vector<std::filesystem::path> folders;
    return folders;
}
inline void RemoveFolders() {
    std::error_code ignored;
    for (const std::filesystem::path& folder : Folders()) std::filesystem::remove_all(folder, ignored);
}
}  // namespace scratch_detail

// An empty folder named after `name` and this process, removed at exit.
inline std::filesystem::path ScratchFolder(const char* name) {
    std::random_device random;
    const uint64_t tag = (static_cast<uint64_t>(random()) << 32) ^ random();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qm_fuzz_" + std::string(name) + "_" + std::to_string(tag));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (scratch_detail::Folders().empty()) std::atexit(scratch_detail::RemoveFolders);
    scratch_detail::Folders().push_back(folder);
    return folder;
}

// Puts `size` bytes at `path` as a new file. A file cut to nothing and
// written again is, on some host file systems, written through to the disk
// when it closes, which costs a hundred times the write and more than most
// inputs; a file made anew is not.
inline void ReplaceFile(const std::filesystem::path& path, const void* data, size_t size) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::ofstream out(path, std::ios::binary);
    if (size) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) __builtin_trap();
}

}  // namespace fuzzworld
