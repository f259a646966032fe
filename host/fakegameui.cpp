#include "host/fakegameui.h"

#include <algorithm>

namespace host {

FakeGameUIFuncs::FakeGameUIFuncs() {
    m_table.push_back({"show_scores", kDefaultScoresKey});
    m_table.push_back({"duck", kDefaultDuckKey});
}

int32_t FakeGameUIFuncs::GetKeyCodeForBinding(const char* binding) {
    if (!binding) return 0;
    m_lookups.emplace_back(binding);
    for (const Row& row : m_table)
        if (row.binding == binding) return row.keyCode;
    return 0;
}

void FakeGameUIFuncs::Bind(const char* binding, int32_t keyCode) {
    if (!binding) return;
    m_table.erase(std::remove_if(m_table.begin(), m_table.end(), [&](const Row& row) { return row.binding == binding; }),
                  m_table.end());
    if (keyCode != 0) m_table.push_back({binding, keyCode});
}

}  // namespace host
