/*
 * Keeps panel sizes in a map by handle; reading uses find, so asking about an unsized panel adds
 * no entry.
 */
#include "host/fakepanelservice.h"

namespace host {

void FakePanelService::GetSize(tessel::PanelHandle panel, int32_t& wide, int32_t& tall) {
    auto it = m_sizes.find(panel);
    wide = it == m_sizes.end() ? 0 : it->second.wide;
    tall = it == m_sizes.end() ? 0 : it->second.tall;
}

void FakePanelService::SetSize(tessel::PanelHandle panel, int32_t wide, int32_t tall) {
    m_sizes[panel] = Size{wide, tall};
}

}  // namespace host
