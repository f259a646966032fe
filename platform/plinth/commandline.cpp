/*
 * Cuts the command line into words once, when it is set, and answers later questions by searching
 * that list. The typed lookups all go through CheckParm, which finds a switch and the word after
 * it. Word 0 is taken as the program name and is not searched, which frees index 0 to mean
 * "absent". Returned text points into the single shared object, so setting a new command line
 * invalidates pointers handed out earlier.
 */
#include "plinth/commandline.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Folds ASCII letters only. The loop stops at the shorter text's end, and the last comparison then
// tells a whole match from a prefix: "-dev" against "-devel" ends at a terminator and an 'e', so
// false.
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

// The first character alone decides, so a negative number such as -5 counts as a switch and is not
// taken as a value.
bool IsSwitch(const std::string& word) {
    return !word.empty() && (word[0] == '-' || word[0] == '+');
}

class CCommandLine final : public ICommandLine {
public:
    void SetCommandLine(const char* text) override {
        m_text = text ? text : "";
        m_parms.clear();
        // Words split on blanks; double quotes group a word with blanks in it.
        const char* p = m_text.c_str();
        while (*p) {
            while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
            if (!*p) break;
            std::string word;
            // Quotes group only where they open a word: `"a b"` gives one word, while `x"a b"`
            // splits at the blank. A pair of quotes with nothing between gives an empty word, and
            // a missing closing quote takes the rest of the line.
            if (*p == '"') {
                ++p;
                while (*p && *p != '"') word += *p++;
                if (*p == '"') ++p;
            } else {
                while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') word += *p++;
            }
            m_parms.push_back(word);
        }
    }

    const char* GetCommandLine() const override { return m_text.c_str(); }

    // The first match wins. For `game -w 640`, "-w" returns 1 and sets `value` to "640"; for `game
    // -w -h` it returns 1 with a null value.
    int CheckParm(const char* name, const char** value) const override {
        if (value) *value = nullptr;
        for (size_t i = 1; i < m_parms.size(); ++i) {
            if (!EqualNoCase(m_parms[i].c_str(), name)) continue;
            if (value && i + 1 < m_parms.size() && !IsSwitch(m_parms[i + 1]))
                *value = m_parms[i + 1].c_str();
            return static_cast<int>(i);
        }
        return 0;
    }

    const char* ParmValue(const char* name, const char* defaultValue) const override {
        const char* value = nullptr;
        return CheckParm(name, &value) && value ? value : defaultValue;
    }

    int ParmValue(const char* name, int defaultValue) const override {
        // The typed null selects the text overload and marks "no value". The default applies only
        // then; a word that is not a number goes through atoi and gives 0.
        const char* value = ParmValue(name, static_cast<const char*>(nullptr));
        return value ? std::atoi(value) : defaultValue;
    }

    float ParmValue(const char* name, float defaultValue) const override {
        const char* value = ParmValue(name, static_cast<const char*>(nullptr));
        return value ? static_cast<float>(std::atof(value)) : defaultValue;
    }

    int ParmCount() const override { return static_cast<int>(m_parms.size()); }

    const char* GetParm(int index) const override {
        if (index < 0 || index >= static_cast<int>(m_parms.size())) return "";
        return m_parms[static_cast<size_t>(index)].c_str();
    }

private:
    std::string m_text;
    std::vector<std::string> m_parms;
};

}  // namespace

ICommandLine* CommandLine_Plinth() {
    static CCommandLine s_commandLine;
    return &s_commandLine;
}
