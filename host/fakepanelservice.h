// The GUI toolkit's panel service as far as the client asks it: each
// panel's size, which tests and the session set.
#pragma once
#include <cstdint>
#include <map>

#include "engine/tessel.h"

namespace host {

class FakePanelService final : public tessel::IPanelService {
public:
    // A panel nobody sized answers 0 by 0.
    void GetSize(tessel::PanelHandle panel, int32_t& wide, int32_t& tall) override;
    void SetSize(tessel::PanelHandle panel, int32_t wide, int32_t tall);

private:
    struct Size {
        int32_t wide;
        int32_t tall;
    };
    std::map<tessel::PanelHandle, Size> m_sizes;
};

}  // namespace host
