// The GUI toolkit's panel service as far as the client asks it: each
// panel's size, which tests and the session set.
#pragma once
#include <cstdint>
#include <map>

#include "engine/tessel.h"

namespace host {

// Size is the one property with state behind it. The other overrides satisfy the interface with
// empty bodies or fixed answers, so what a setter is given never shows up in the matching getter.
class FakePanelService final : public tessel::IPanelService {
public:
    // A panel nobody sized answers 0 by 0.
    void GetSize(tessel::PanelHandle panel, int32_t& wide, int32_t& tall) override;
    // Replaces any earlier size and stores the numbers unchecked. A panel set to 0 by 0 reads the
    // same as one never sized.
    void SetSize(tessel::PanelHandle panel, int32_t wide, int32_t tall) override;
    void Init(tessel::PanelHandle panel, tessel::IClientPanel* client) override {}
    void SetPos(tessel::PanelHandle panel, int32_t x, int32_t y) override {}
    // Writes neither output, so the caller's variables keep what they held before the call. The
    // same goes for the other position, minimum size, clip and inset getters here.
    void GetPos(tessel::PanelHandle panel, int32_t& x, int32_t& y) override {}
    void SetMinimumSize(tessel::PanelHandle panel, int32_t wide, int32_t tall) override {}
    void GetMinimumSize(tessel::PanelHandle panel, int32_t& wide, int32_t& tall) override {}
    void SetZPos(tessel::PanelHandle panel, int32_t z) override {}
    int32_t GetZPos(tessel::PanelHandle panel) override { return 0; }
    void GetAbsPos(tessel::PanelHandle panel, int32_t& x, int32_t& y) override {}
    void GetClipRect(tessel::PanelHandle panel, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) override {
    }
    void SetInset(tessel::PanelHandle panel, int32_t left, int32_t top, int32_t right,
                  int32_t bottom) override {}
    void GetInset(tessel::PanelHandle panel, int32_t& left, int32_t& top, int32_t& right,
                  int32_t& bottom) override {}
    void SetVisible(tessel::PanelHandle panel, bool visible) override {}
    // Answers false even after SetVisible(panel, true).
    bool IsVisible(tessel::PanelHandle panel) override { return false; }
    void SetParent(tessel::PanelHandle panel, tessel::PanelHandle parent) override {}
    // With no children reported, a loop bounded by this count never reaches GetChild.
    int32_t GetChildCount(tessel::PanelHandle panel) override { return 0; }
    tessel::PanelHandle GetChild(tessel::PanelHandle panel, int32_t index) override { return 0; }
    // Answers 0 whatever SetParent was given.
    tessel::PanelHandle GetParent(tessel::PanelHandle panel) override { return 0; }
    void MoveToFront(tessel::PanelHandle panel) override {}
    void MoveToBack(tessel::PanelHandle panel) override {}
    bool HasParent(tessel::PanelHandle panel, tessel::PanelHandle ancestor) override { return false; }
    bool IsPopup(tessel::PanelHandle panel) override { return false; }
    tessel::SchemeHandle GetScheme(tessel::PanelHandle panel) override { return 0; }
    bool IsProportional(tessel::PanelHandle panel) override { return false; }
    bool IsAutoDeleteSet(tessel::PanelHandle panel) override { return false; }
    // Does not touch m_sizes, so a deleted panel's handle still answers its last size.
    void DeletePanel(tessel::PanelHandle panel) override {}
    void SetKeyBoardInputEnabled(tessel::PanelHandle panel, bool enabled) override {}
    bool IsKeyBoardInputEnabled(tessel::PanelHandle panel) override { return false; }
    void SetMouseInputEnabled(tessel::PanelHandle panel, bool enabled) override {}
    bool IsMouseInputEnabled(tessel::PanelHandle panel) override { return false; }
    // The message is neither read, delivered nor freed here.
    void SendMessage(tessel::PanelHandle target, KeyValues* message, tessel::PanelHandle sender) override {}
    void PaintTraverse(tessel::PanelHandle panel, bool repaint, bool allowForce) override {}
    tessel::PanelHandle IsWithinTraverse(tessel::PanelHandle panel, int32_t x, int32_t y,
                                         bool includePopups) override {
        return 0;
    }
    // The false answer comes with outputData left as it was.
    bool RequestInfo(tessel::PanelHandle panel, KeyValues* outputData) override { return false; }
    bool RequestFocusPrev(tessel::PanelHandle parent, tessel::PanelHandle panel) override { return false; }
    bool RequestFocusNext(tessel::PanelHandle parent, tessel::PanelHandle panel) override { return false; }
    tessel::PanelHandle GetCurrentKeyFocus(tessel::PanelHandle panel) override { return 0; }
    // Null for every panel, including one whose client was passed to Init; callers must be ready
    // for that.
    tessel::IClientPanel* GetClientPanel(tessel::PanelHandle panel, const char* moduleName) override {
        return nullptr;
    }
    bool IsEnabled(tessel::PanelHandle panel) override { return false; }
    void SetEnabled(tessel::PanelHandle panel, bool enabled) override {}

private:
    // The members have no defaults, so build it with both values, as SetSize does.
    struct Size {
        int32_t wide;
        int32_t tall;
    };
    // Entries are added or overwritten and not removed, so the map grows by one for each distinct
    // handle sized.
    std::map<tessel::PanelHandle, Size> m_sizes;
};

}  // namespace host
