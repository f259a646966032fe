/*
 * Makes a panel two pixels tall whose visible line is the scheme's "ButtonDepressedBorder", set
 * whenever a scheme is applied.
 */
#include "tessel/divider.h"

#include "tessel/toolkit.h"

namespace tessel {

Divider::Divider(Panel* parent, const char* name) : Panel(parent, name) {
    GetMessageMap();
    SetDimensions(kInitialWide, kInitialTall);
}

Divider::~Divider() = default;

MessageMap* Divider::GetMessageMap() {
    // Built once, by the first divider made; later dividers get the same map.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("Divider");
        LinkMessageMap(m, Panel::GetMessageMap(), &DividerClassName);
        return m;
    }();
    return map;
}

void Divider::ApplyScheme(IScheme* scheme) {
    if (scheme) SetBorder(scheme->GetBorder("ButtonDepressedBorder"));
    Panel::ApplyScheme(scheme);
}

}  // namespace tessel
