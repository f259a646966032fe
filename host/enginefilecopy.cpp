// The engine client's file copy and game folder, over the host file system's
// sandbox.
#include <filesystem>
#include <system_error>

#include "host/fakeengine.h"

namespace host {

bool FakeEngineClient::GetPlayerInfo(int32_t entityIndex, PlayerInfo* info) {
    ++m_playerInfoQueries;
    const auto found = m_playerInfo.find(entityIndex);
    if (found == m_playerInfo.end() || !info) return false;
    *info = found->second;
    return true;
}

bool FakeEngineClient::CopyLocalFile(const char* source, const char* destination) {
    m_fileCopies.push_back(std::string(source ? source : "") + ">" + (destination ? destination : ""));
    std::string from, to;
    if (!m_fileSystem || !source || !destination || !m_fileSystem->Resolve(source, from) ||
        !m_fileSystem->Resolve(destination, to))
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(from, ec)) return false;
    // The engine makes the folders a copy goes into.
    std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ec);
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
}

const char* FakeEngineClient::GetGameDirectory() {
    if (!m_gameDirectory.empty()) return m_gameDirectory.c_str();
    return m_fileSystem ? m_fileSystem->Root().c_str() : "";
}

}  // namespace host
