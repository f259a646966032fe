// A separator line for dialogs. For now only what layout files need of it:
// the class name they make it by and its starting size; its look (the
// scheme's sunken border) comes with the layout editor that uses it.
#pragma once
#include <cstdint>

#include "tessel/panel.h"

namespace tessel {

class Divider : public Panel {
public:
    static constexpr int32_t kInitialWide = 128, kInitialTall = 2;  // pixels

    Divider(Panel* parent, const char* name);
    ~Divider() override;

    MessageMap* GetMessageMap() override;
};

}  // namespace tessel
