#include "host/soundrecorder.h"

namespace host {

int32_t FakeSoundEmitter::GetSoundIndex(const char* soundName) {
    ++m_lookups;
    if (!soundName || !*soundName) return -1;
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == soundName) return static_cast<int32_t>(i);
    }
    m_names.emplace_back(soundName);
    return static_cast<int32_t>(m_names.size() - 1);
}

}  // namespace host
