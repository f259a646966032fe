// The engine's game-UI functions ("VENGINE_GAMEUIFUNCS_VERSION004"): the key
// a binding is on comes from a table of binding text and key code. The
// table starts with the score board on Tab and ducking on the left Control
// key, as a fresh configuration has them; tests bind, unbind and read which bindings were asked for.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gameui.h"

namespace host {

class FakeGameUIFuncs final : public IGameUIFuncs {
public:
    // Key code of Tab in the toolkit's key-code table.
    static constexpr int32_t kDefaultScoresKey = 67;
    // Key code of the left Control key.
    static constexpr int32_t kDefaultDuckKey = 83;

    FakeGameUIFuncs();

    // The first table row whose binding is exactly `binding`; 0 otherwise
    // (also for null). Every question is logged.
    int32_t GetKeyCodeForBinding(const char* binding) override;

    // Puts `binding` on `keyCode`, replacing its row; key code 0 removes it.
    void Bind(const char* binding, int32_t keyCode);
    void UnbindAll() { m_table.clear(); }
    // The bindings asked for, oldest first.
    const std::vector<std::string>& Lookups() const { return m_lookups; }
    // The lookups are the only record; the binding table stays.
    void Forget() { m_lookups.clear(); }
    bool HoldsNothing() const { return m_lookups.empty(); }

private:
    struct Row {
        std::string binding;
        int32_t keyCode;
    };
    std::vector<Row> m_table;
    std::vector<std::string> m_lookups;
};

}  // namespace host
