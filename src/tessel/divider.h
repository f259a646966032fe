// A separator line for dialogs: a thin panel with nothing of its own to
// draw; its look is the sunken border the scheme gives it.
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
    void ApplyScheme(IScheme* scheme) override;

private:
    static const char* DividerClassName() { return "Divider"; }
};

}  // namespace tessel
