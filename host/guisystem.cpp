/*
 * Answers the toolkit's system requests from memory: time, clipboard, registry integers,
 * per-dialog settings, shell opens and the drive list. Registry values and settings records share
 * one normalised form of key, so different spellings of a path reach the same entry. Shell opens
 * are only recorded, and the clipboard is a string held here. Settings records are created on
 * first request and belong to this object until they are released.
 */
#include "host/guisystem.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/guitoolkit.h"
#include "lattice/keyvalues.h"

namespace host {

GuiSystem::~GuiSystem() { ReleaseConfigRecords(); }

// An attached clock takes precedence over the stored time.
int64_t GuiSystem::GetTimeMillis() { return m_clock ? m_clock->Milliseconds() : m_time; }

// Lower-cases the path and turns slashes into backslashes: "Software/Abc" becomes "software\abc".
// Null gives an empty key.
std::string GuiSystem::Key(const char* path) {
    std::string key = path ? path : "";
    for (char& c : key) {
        // The cast matters because tolower is undefined for negative char values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '/') c = '\\';
    }
    return key;
}

// The size is in bytes: 10 bytes hold 5 units, so at most 4 are copied, plus the terminator. The
// result leaves the terminator out.
int32_t GuiSystem::GetClipboardText(char16_t* buffer, int32_t bytes) {
    const int32_t capacity = bytes / static_cast<int32_t>(sizeof(char16_t));
    if (!buffer || capacity <= 0) return 0;
    int32_t n = std::min(static_cast<int32_t>(m_clipboard.size()), capacity - 1);
    // Half a surrogate pair is no character.
    if (n > 0 && n < static_cast<int32_t>(m_clipboard.size()) &&
        m_clipboard[static_cast<size_t>(n - 1)] >= 0xD800 &&
        m_clipboard[static_cast<size_t>(n - 1)] <= 0xDBFF)
        --n;
    std::copy_n(m_clipboard.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

// The old contents go first, so null text or a length of 0 empties the clipboard.
void GuiSystem::SetClipboardText(const char16_t* text, int32_t length) {
    m_clipboard.clear();
    if (!text || length <= 0) return;
    // The length is the caller's word; the text's own end comes first.
    int32_t n = 0;
    while (n < length && n < kMaxClipboardChars && text[n]) ++n;
    m_clipboard.assign(text, static_cast<size_t>(n));
}

void GuiSystem::ShellOpen(const char* verb, const char* target) {
    m_shellOpens.emplace_back(verb ? verb : "", target ? target : "");
}

void GuiSystem::SetRegistryInteger(const std::string& keyPath, int32_t value) {
    m_registry[Key(keyPath.c_str())] = value;
}

// Leaves the value untouched when the key is missing.
bool GuiSystem::GetRegistryInteger(const char* keyPath, int32_t& value) {
    auto it = m_registry.find(Key(keyPath));
    if (it == m_registry.end()) return false;
    value = it->second;
    return true;
}

KeyValues* GuiSystem::GetUserConfigFileData(const char* name, int32_t dialogId) {
    if (!name || !*name) return nullptr;
    const auto key = std::make_pair(Key(name), dialogId);
    auto it = m_configs.find(key);
    if (it != m_configs.end()) return it->second;
    // The limit stops new records only; existing ones were returned above.
    if (m_configs.size() >= kMaxConfigRecords) return nullptr;
    KeyValues* record = new KeyValues(name);
    m_configs.emplace(key, record);
    return record;
}

KeyValues* GuiSystem::FindConfigRecord(const char* name, int32_t dialogId) const {
    if (!name) return nullptr;
    auto it = m_configs.find(std::make_pair(Key(name), dialogId));
    return it == m_configs.end() ? nullptr : it->second;
}

// Pointers handed out earlier dangle after this. Clearing the map lets the destructor run it again
// harmlessly.
void GuiSystem::ReleaseConfigRecords() {
    for (auto& entry : m_configs) entry.second->Destroy();
    m_configs.clear();
}

int32_t GuiSystem::GetAvailableDrives(char* buffer, int32_t bytes) {
    static const char kDrive[4] = {'C', ':', '\\', '\0'};
    if (!buffer || bytes < static_cast<int32_t>(sizeof(kDrive))) return 0;
    std::memcpy(buffer, kDrive, sizeof(kDrive));
    return static_cast<int32_t>(sizeof(kDrive));
}

}  // namespace host
