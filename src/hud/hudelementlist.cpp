// The HUD's elements, in the order the HUD creates them. Every element
// lists, inits, resets and thinks in this order, so it must not depend on
// the order the linker happens to place their files in: the elements
// register here, from one list, rather than each from its own file.
#include <cstddef>
#include <new>

#include "hud/hudanimationinfo.h"
#include "hud/basehudchat.h"
#include "hud/hudcommentary.h"
#include "hud/closecaption.h"
#include "hud/hudcrosshair.h"
#include "hud/hudelement.h"
#include "hud/hudgamemessage.h"
#include "hud/hudhealth.h"
#include "hud/hudhistoryresource.h"
#include "hud/hudmenu.h"
#include "hud/hudmessage.h"
#include "hud/huddeath.h"
#include "hud/qmmessage.h"
#include "hud/queencompass.h"
#include "hud/teamwin.h"
#include "hud/hudvoicestatus.h"
#include "hud/hudweaponselection.h"
#include "hud/pdumppanel.h"

namespace {

template <class Element>
CHudElement* CreateElement() {
    return new (std::nothrow) Element;
}

constexpr CHudElementFactory::CreateFn kCreationOrder[] = {
    &CreateElement<CHudTrain>,
    &CreateElement<qm::hud::team_win>,
    &CreateElement<qm::hud::queen>,
    &CreateElement<qm::hud::message>,
    &CreateElement<qm::hud::health>,
    &CreateElement<qm::hud::death>,
    &CreateHudChatElement,
    &CreateElement<CHudCommentary>,
    &CreateElement<CHudWeaponSelection>,
    &CreateElement<CHudGameMessage>,
    &CreateElement<CHudMessage>,
    &CreateHudMenu,
    &CreateElement<CHudVoiceStatus>,
    &CreateElement<CHudVoiceSelfStatus>,
    &CreateElement<CPDumpPanel>,
    &CreateElement<CHudCrosshair>,
    &CreateElement<CHudCloseCaption>,
    &CreateElement<CHudAnimationInfo>,
    &CreateElement<CHudHistoryResource>,
};
constexpr size_t kElementCount = sizeof kCreationOrder / sizeof kCreationOrder[0];

// The records live until module exit, as every factory record does.
alignas(CHudElementFactory) unsigned char g_FactoryStorage[kElementCount][sizeof(CHudElementFactory)];

// Equal depths come out last-registered first, so the list registers from
// its end.
const bool g_bRegistered = [] {
    for (size_t i = kElementCount; i-- > 0;)
        new (g_FactoryStorage[i]) CHudElementFactory(kCreationOrder[i], kHudElementDepth);
    return true;
}();

}  // namespace
