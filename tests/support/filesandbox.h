// A temporary folder served by the host's file system, removed with the
// sandbox, and bound as the module's engine file system while it lives.
#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "frame/engineinterfaces.h"
#include "host/fakefilesystem.h"

namespace qmtest {

class FileSandbox {
public:
    explicit FileSandbox(const char* prefix = "qm_sandbox_") {
        m_root = std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_root);
        files.SetRoot(m_root.string());
        m_previous = g_pFileSystem;
        g_pFileSystem = &files;
    }
    ~FileSandbox() {
        g_pFileSystem = m_previous;
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    FileSandbox(const FileSandbox&) = delete;
    FileSandbox& operator=(const FileSandbox&) = delete;

    void Write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = m_root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    const std::filesystem::path& Root() const { return m_root; }

    host::FakeFileSystem files;

private:
    std::filesystem::path m_root;
    IFileSystem* m_previous = nullptr;
};

}  // namespace qmtest
