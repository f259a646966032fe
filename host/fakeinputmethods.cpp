#include "host/fakeinputmethods.h"

namespace host {

FakeInputMethods::FakeInputMethods() { m_languages.push_back({u"EN", u"English", kEnglishHandle}); }

void FakeInputMethods::SetLanguages(std::vector<Language> languages) {
    m_languages = std::move(languages);
    for (const Language& l : m_languages)
        if (l.handle == m_current) return;
    m_current = m_languages.empty() ? 0 : m_languages.front().handle;
}

void FakeInputMethods::SetCandidates(std::vector<std::u16string> candidates, int32_t pageSize, int32_t pageStart,
                                     int32_t selected, bool startsAtOne) {
    m_candidates = std::move(candidates);
    m_pageSize = pageSize;
    m_pageStart = pageStart;
    m_selected = selected;
    m_startsAtOne = startsAtOne;
}

void FakeInputMethods::Forget() {
    m_switches.clear();
    m_windowPositions.clear();
}

void FakeInputMethods::OnChange(bool forward) {
    m_switches.push_back({forward ? Switch::Kind::Next : Switch::Kind::Previous, 0});
    if (m_languages.empty()) return;
    const int32_t n = static_cast<int32_t>(m_languages.size());
    int32_t at = 0;
    for (int32_t i = 0; i < n; ++i)
        if (m_languages[static_cast<size_t>(i)].handle == m_current) at = i;
    at = (at + (forward ? 1 : n - 1)) % n;
    m_current = m_languages[static_cast<size_t>(at)].handle;
}

void FakeInputMethods::OnChangeByHandle(int32_t handle) {
    m_switches.push_back({Switch::Kind::Language, handle});
    for (const Language& l : m_languages)
        if (l.handle == handle) m_current = handle;
}

void FakeInputMethods::OnChangeConversion(int32_t handle) {
    m_switches.push_back({Switch::Kind::Conversion, handle});
    for (Mode& m : m_conversion) m.active = m.handle == handle;
}

void FakeInputMethods::OnChangeSentence(int32_t handle) {
    m_switches.push_back({Switch::Kind::Sentence, handle});
    for (Mode& m : m_sentence) m.active = m.handle == handle;
}

void FakeInputMethods::Fill(char16_t* field, int32_t size, const std::u16string& text) const {
    if (size <= 0) return;
    if (m_unterminated && !text.empty()) {
        for (int32_t i = 0; i < size; ++i) field[i] = text[static_cast<size_t>(i) % text.size()];
        return;
    }
    int32_t i = 0;
    for (; i + 1 < size && i < static_cast<int32_t>(text.size()); ++i) field[i] = text[static_cast<size_t>(i)];
    field[i] = u'\0';
}

void FakeInputMethods::ShortName(char16_t* buffer, int32_t length) const {
    if (!buffer || length <= 0) return;
    buffer[0] = u'\0';
    for (const Language& l : m_languages)
        if (l.handle == m_current) Fill(buffer, length, l.code);
}

int32_t FakeInputMethods::LanguageList(tessel::InputLanguageItem* records, int32_t capacity) const {
    const int32_t n = static_cast<int32_t>(m_languages.size());
    if (!records) return n;
    int32_t written = 0;
    for (; written < n && written < capacity; ++written) {
        const Language& l = m_languages[static_cast<size_t>(written)];
        tessel::InputLanguageItem& item = records[written];
        item = tessel::InputLanguageItem{};
        Fill(item.shortName, 4, l.code);
        Fill(item.menuName, 128, l.menuName);
        item.handle = l.handle;
        item.active = l.handle == m_current;
    }
    return written;
}

int32_t FakeInputMethods::Modes(const std::vector<Mode>& modes, tessel::InputModeItem* records,
                                int32_t capacity) const {
    const int32_t n = static_cast<int32_t>(modes.size());
    if (!records) return n;
    int32_t written = 0;
    for (; written < n && written < capacity; ++written) {
        const Mode& m = modes[static_cast<size_t>(written)];
        tessel::InputModeItem& item = records[written];
        item = tessel::InputModeItem{};
        Fill(item.menuName, 128, m.menuName);
        item.handle = m.handle;
        item.active = m.active;
    }
    return written;
}

int32_t FakeInputMethods::ConversionModes(tessel::InputModeItem* records, int32_t capacity) const {
    return Modes(m_conversion, records, capacity);
}

int32_t FakeInputMethods::SentenceModes(tessel::InputModeItem* records, int32_t capacity) const {
    return Modes(m_sentence, records, capacity);
}

void FakeInputMethods::Candidate(int32_t index, char16_t* buffer, int32_t bytes) const {
    const int32_t chars = bytes / static_cast<int32_t>(sizeof(char16_t));
    if (!buffer || chars <= 0) return;
    if (index < 0 || index >= CandidateCount()) {
        buffer[0] = u'\0';
        return;
    }
    Fill(buffer, chars, m_candidates[static_cast<size_t>(index)]);
}

}  // namespace host
