// The platform's input methods as the host scripts them: a list of
// languages with short codes, conversion and sentence modes, a candidate
// list with its page, selection and numbering, and whether composition is
// drawn inverted. Every switch the toolkit asks for and every candidate
// window position it reports is recorded in order.
//
// By default there is one language, English ("EN", handle 1), no modes and
// no candidates. A test may make the records come unterminated, filled to
// the last character, as a careless platform could.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tessel.h"

namespace host {

class FakeInputMethods {
public:
    static constexpr int32_t kEnglishHandle = 1;

    struct Language {
        std::u16string code;      // "EN", "JP"...
        std::u16string menuName;  // shown in the edit menu; "#token" is localised
        int32_t handle = 0;
    };
    struct Mode {
        std::u16string menuName;
        int32_t handle = 0;
        bool active = false;
    };
    struct Switch {
        enum class Kind : uint8_t { Next, Previous, Language, Conversion, Sentence };
        Kind kind = Kind::Next;
        int32_t handle = 0;  // 0 for next and previous
    };

    FakeInputMethods();

    // ---- Script ----
    // The current language becomes the first one when the old one is gone.
    void SetLanguages(std::vector<Language> languages);
    void SetCurrentLanguage(int32_t handle) { m_current = handle; }
    void SetConversionModes(std::vector<Mode> modes) { m_conversion = std::move(modes); }
    void SetSentenceModes(std::vector<Mode> modes) { m_sentence = std::move(modes); }
    void SetCandidates(std::vector<std::u16string> candidates, int32_t pageSize, int32_t pageStart, int32_t selected,
                       bool startsAtOne);
    void SetInvertComposition(bool state) { m_invert = state; }
    void SetUnterminatedRecords(bool state) { m_unterminated = state; }

    // ---- What the toolkit did ----
    const std::vector<Switch>& Switches() const { return m_switches; }
    struct Point {
        int32_t x = 0, y = 0;
    };
    const std::vector<Point>& CandidateWindowPositions() const { return m_windowPositions; }
    int32_t CurrentLanguage() const { return m_current; }
    int32_t PageStart() const { return m_pageStart; }
    // Switches and candidate-window positions are the only records; the
    // languages, modes and candidates scripted stay.
    void Forget();
    bool HoldsNothing() const { return m_switches.empty() && m_windowPositions.empty(); }

    // ---- The input service's side ----
    void OnChange(bool forward);
    void OnChangeByHandle(int32_t handle);
    void ShortName(char16_t* buffer, int32_t length) const;
    int32_t LanguageList(tessel::InputLanguageItem* records, int32_t capacity) const;
    int32_t ConversionModes(tessel::InputModeItem* records, int32_t capacity) const;
    int32_t SentenceModes(tessel::InputModeItem* records, int32_t capacity) const;
    void OnChangeConversion(int32_t handle);
    void OnChangeSentence(int32_t handle);
    int32_t CandidateCount() const { return static_cast<int32_t>(m_candidates.size()); }
    void Candidate(int32_t index, char16_t* buffer, int32_t bytes) const;
    int32_t SelectedCandidate() const { return m_selected; }
    int32_t PageSize() const { return m_pageSize; }
    void SetPageStart(int32_t start) { m_pageStart = start; }
    void SetCandidateWindowPos(int32_t x, int32_t y) { m_windowPositions.push_back({x, y}); }
    bool InvertComposition() const { return m_invert; }
    bool StartsAtOne() const { return m_startsAtOne; }

private:
    // Copies text into a fixed field: terminated, or, unterminated, with
    // the text repeated to fill every character.
    void Fill(char16_t* field, int32_t size, const std::u16string& text) const;
    int32_t Modes(const std::vector<Mode>& modes, tessel::InputModeItem* records, int32_t capacity) const;

    std::vector<Language> m_languages;
    int32_t m_current = kEnglishHandle;
    std::vector<Mode> m_conversion;
    std::vector<Mode> m_sentence;
    std::vector<std::u16string> m_candidates;
    int32_t m_pageSize = 0;
    int32_t m_pageStart = 0;
    int32_t m_selected = 0;
    bool m_startsAtOne = false;
    bool m_invert = false;
    bool m_unterminated = false;
    std::vector<Switch> m_switches;
    std::vector<Point> m_windowPositions;
};

}  // namespace host
