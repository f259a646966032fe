#include "tessel/divider.h"

#include "tessel/toolkit.h"

namespace tessel {

namespace {
const char* DividerClassName() { return "Divider"; }
}  // namespace

Divider::Divider(Panel* parent, const char* name) : Panel(parent, name) {
    GetMessageMap();
    SetDimensions(kInitialWide, kInitialTall);
}

Divider::~Divider() = default;

MessageMap* Divider::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("Divider");
        LinkMessageMap(m, Panel::GetMessageMap(), &DividerClassName);
        return m;
    }();
    return map;
}

}  // namespace tessel
