// The toolkit's localisation service ("TESSEL_Localize003") in the host: a
// token table filled from token files or by tests, UTF-8 <-> UTF-16
// conversion that cuts only on a character boundary, and %name% strings.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tessel.h"

class IFileSystem;

namespace host {

class GuiLocalize final : public tessel::ILocalizeService {
public:
    // Token files larger than this are refused before reading.
    static constexpr uint32_t kMaxFileBytes = 4u * 1024u * 1024u;
    // Tokens the table holds; later ones are refused.
    static constexpr int32_t kMaxTokens = 65536;

    // Tokens are named without "#", compared without regard to case. A
    // second add replaces the text (its index stays).
    void AddToken(const std::string& token, const std::u16string& text);
    void Clear();
    int32_t FindCalls() const { return m_findCalls; }
    int32_t TokenCount() const { return static_cast<int32_t>(m_entries.size()); }

    // A token file: key-value text (UTF-8, or UTF-16 with its byte-order
    // mark) holding "Tokens" { "name" "text" ... } under its root. Answers
    // the tokens added, or -1 with a message when the file is refused.
    int32_t AddFile(IFileSystem* files, const char* fileName);
    int32_t AddText(const char* fileName, const std::string& text);

    const char16_t* Find(const char* token) override;
    int32_t FindIndex(const char* token) override;
    const char16_t* GetValueByIndex(int32_t index) override;
    int32_t ConvertNarrowToWide(const char* text, char16_t* wide, int32_t wideBytes) override;
    int32_t ConvertWideToNarrow(const char16_t* wide, char* text, int32_t bytes) override;
    void ConstructString(char16_t* buffer, int32_t bytes, int32_t tokenIndex, KeyValues* variables) override;
    void AddString(const char* token, const char16_t* value, const char* fileName) override;
    const char* GetNameByIndex(int32_t index) override;
    // Every file AddFile read, read again in the same order.
    bool ReloadLocalizationFiles(IFileSystem* files) override;
    int32_t ReloadCount() const { return m_reloads; }
    // The module's own request: logged as asked (name, then the search path
    // or "-"), then "%language%" becomes "english" and a file that exists is
    // read as AddFile above does; a missing one answers false quietly.
    bool AddFile(IFileSystem* files, const char* fileName, const char* pathId) override;
    const std::vector<std::string>& AddFileLog() const { return m_addFileLog; }

    // The conversions themselves, for the host's other services.
    static int32_t Utf8ToWide(const char* text, char16_t* wide, int32_t wideBytes);
    static int32_t WideToUtf8(const char16_t* wide, char* text, int32_t bytes);

private:
    struct Entry {
        std::string name;
        std::u16string text;
        std::string file;
    };
    static std::string Key(const char* token);

    // A deque keeps each entry where it is as the table grows.
    std::deque<Entry> m_entries;
    // Transparent, so a look-up needs no key string of its own.
    std::map<std::string, int32_t, std::less<>> m_index;
    int32_t m_findCalls = 0;
    std::vector<std::string> m_files;  // read by AddFile, in order, once each
    int32_t m_reloads = 0;
    std::vector<std::string> m_addFileLog;
};

}  // namespace host
