// The game's music player, outside the engine's sound system.
#pragma once
#include "game/singleton.h"

namespace qm::media {

class music : public qm::common::singleton<music> {
public:
    virtual ~music() = default;
};

}  // namespace qm::media
