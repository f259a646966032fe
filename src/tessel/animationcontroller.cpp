#include "tessel/animationcontroller.h"

#include "lattice/strtools.h"

namespace tessel {

bool AnimationController::StartEvent(const char* name) {
    if (!name) return false;
    ++m_nEventsStarted;
    V_CopyN(m_szLastEvent, name, sizeof m_szLastEvent);
    return false;
}

AnimationController* GetSharedAnimationController() {
    static AnimationController s_Controller;
    return &s_Controller;
}

}  // namespace tessel
