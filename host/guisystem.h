// The toolkit's system service ("TESSEL_System010") in the host: the pump's
// clock, a clipboard, a registry of integers, users' configuration records
// and one drive. Shell opens are recorded and never run.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/tessel.h"

namespace host {

class GuiClock;

class GuiSystem final : public tessel::ISystemService {
public:
    // Clipboard text longer than this is cut.
    static constexpr int32_t kMaxClipboardChars = 1 << 20;
    // Configuration records a run may open.
    static constexpr size_t kMaxConfigRecords = 1024;

    GuiSystem() = default;
    ~GuiSystem();
    GuiSystem(const GuiSystem&) = delete;
    GuiSystem& operator=(const GuiSystem&) = delete;

    // The time is the frame pump's clock once attached; without one, a
    // clock of its own that only tests move.
    void AttachClock(const GuiClock* clock) { m_clock = clock; }
    void SetTime(int64_t milliseconds) { m_time = milliseconds; }
    void Advance(int64_t milliseconds) { m_time += milliseconds; }
    // Registry paths compare without regard to case.
    void SetRegistryInteger(const std::string& keyPath, int32_t value);
    const std::vector<std::pair<std::string, std::string>>& ShellOpens() const { return m_shellOpens; }
    const std::u16string& Clipboard() const { return m_clipboard; }
    // Frees the configuration records (at level end or shutdown).
    void ReleaseConfigRecords();
    size_t ConfigRecords() const { return m_configs.size(); }
    // The record of that name and id as it stands, without making one; for
    // tests that read what a dialog saved.
    KeyValues* FindConfigRecord(const char* name, int32_t dialogId) const;

    int64_t GetTimeMillis() override;
    int32_t GetClipboardTextCount() override { return static_cast<int32_t>(m_clipboard.size()); }
    int32_t GetClipboardText(char16_t* buffer, int32_t bytes) override;
    void SetClipboardText(const char16_t* text, int32_t length) override;
    void ShellOpen(const char* verb, const char* target) override;
    bool GetRegistryInteger(const char* keyPath, int32_t& value) override;
    KeyValues* GetUserConfigFileData(const char* name, int32_t dialogId) override;
    int32_t GetAvailableDrives(char* buffer, int32_t bytes) override;

private:
    static std::string Key(const char* path);

    const GuiClock* m_clock = nullptr;
    int64_t m_time = 0;
    std::u16string m_clipboard;
    std::vector<std::pair<std::string, std::string>> m_shellOpens;  // verb, target
    std::map<std::string, int32_t> m_registry;
    std::map<std::pair<std::string, int32_t>, KeyValues*> m_configs;  // owned
};

}  // namespace host
