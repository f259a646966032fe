// The engine's panel tree: one record per panel handle with its place in the
// tree (children kept in z order), geometry, insets, flags and the client
// panel the engine calls back. Handles are slot numbers from 1; a slot is
// reused after its panel is freed, with a new serial so that toolkit handles
// of the old panel stop resolving.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tessel.h"

namespace host {

class GuiSurface;
class HostInput;

class HostPanelService final : public tessel::IPanelService {
public:
    // Slot numbers fit the low 16 bits of a toolkit handle.
    static constexpr int32_t kMaxPanels = 0xFFFF;

    HostPanelService();
    ~HostPanelService();
    HostPanelService(const HostPanelService&) = delete;
    HostPanelService& operator=(const HostPanelService&) = delete;

    void Init(tessel::PanelHandle panel, tessel::IClientPanel* client) override;
    void SetPos(tessel::PanelHandle panel, int32_t x, int32_t y) override;
    void GetPos(tessel::PanelHandle panel, int32_t& x, int32_t& y) override;
    // Raised to the minimum size; the client hears of a change.
    void SetSize(tessel::PanelHandle panel, int32_t wide, int32_t tall) override;
    void GetSize(tessel::PanelHandle panel, int32_t& wide, int32_t& tall) override;
    // Negative minimums count as 0; a smaller current size grows to fit.
    void SetMinimumSize(tessel::PanelHandle panel, int32_t wide, int32_t tall) override;
    void GetMinimumSize(tessel::PanelHandle panel, int32_t& wide, int32_t& tall) override;
    void SetZPos(tessel::PanelHandle panel, int32_t z) override;
    int32_t GetZPos(tessel::PanelHandle panel) override;
    // A popup's position is its screen position; others add their parents'.
    void GetAbsPos(tessel::PanelHandle panel, int32_t& x, int32_t& y) override;
    // The panel's screen rectangle cut by every ancestor's up to the first
    // popup; all zero when the panel or an ancestor is hidden.
    void GetClipRect(tessel::PanelHandle panel, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) override;
    void SetInset(tessel::PanelHandle panel, int32_t left, int32_t top, int32_t right,
                  int32_t bottom) override;
    void GetInset(tessel::PanelHandle panel, int32_t& left, int32_t& top, int32_t& right,
                  int32_t& bottom) override;
    void SetVisible(tessel::PanelHandle panel, bool visible) override;
    bool IsVisible(tessel::PanelHandle panel) override {
        const Record* r = Find(panel);
        return r && r->visible;
    }
    // Refuses a parent inside the panel itself (the tree would become a
    // cycle) and leaves the panel where it was.
    void SetParent(tessel::PanelHandle panel, tessel::PanelHandle parent) override;
    int32_t GetChildCount(tessel::PanelHandle panel) override {
        const Record* r = Find(panel);
        return r ? static_cast<int32_t>(r->children.size()) : 0;
    }
    tessel::PanelHandle GetChild(tessel::PanelHandle panel, int32_t index) override {
        const Record* r = Find(panel);
        if (!r || index < 0 || index >= static_cast<int32_t>(r->children.size())) return 0;
        return r->children[static_cast<size_t>(index)];
    }
    tessel::PanelHandle GetParent(tessel::PanelHandle panel) override;
    // Front: above the siblings of the same or lower z; back: below those of
    // the same or higher z. The z order itself always holds.
    void MoveToFront(tessel::PanelHandle panel) override;
    void MoveToBack(tessel::PanelHandle panel) override;
    bool HasParent(tessel::PanelHandle panel, tessel::PanelHandle ancestor) override;
    bool IsPopup(tessel::PanelHandle panel) override {
        const Record* r = Find(panel);
        return r && r->popup;
    }
    tessel::SchemeHandle GetScheme(tessel::PanelHandle panel) override;
    bool IsProportional(tessel::PanelHandle panel) override;
    bool IsAutoDeleteSet(tessel::PanelHandle panel) override;
    // Children whose client panel deletes with its parent go too; the others
    // are detached. Then the client panel object is deleted and the handle
    // freed.
    void DeletePanel(tessel::PanelHandle panel) override;
    void SetKeyBoardInputEnabled(tessel::PanelHandle panel, bool enabled) override;
    bool IsKeyBoardInputEnabled(tessel::PanelHandle panel) override;
    void SetMouseInputEnabled(tessel::PanelHandle panel, bool enabled) override;
    bool IsMouseInputEnabled(tessel::PanelHandle panel) override;
    void SendMessage(tessel::PanelHandle target, KeyValues* message, tessel::PanelHandle sender) override;
    void PaintTraverse(tessel::PanelHandle panel, bool repaint, bool allowForce) override {
        const Record* r = Find(panel);
        if (r && r->client) r->client->PaintTree(repaint, allowForce);
    }
    tessel::PanelHandle IsWithinTraverse(tessel::PanelHandle panel, int32_t x, int32_t y,
                                         bool includePopups) override;
    bool RequestInfo(tessel::PanelHandle panel, KeyValues* outputData) override;
    bool RequestFocusPrev(tessel::PanelHandle parent, tessel::PanelHandle panel) override;
    bool RequestFocusNext(tessel::PanelHandle parent, tessel::PanelHandle panel) override;
    // The client's answer, else the input focus when it lies inside.
    tessel::PanelHandle GetCurrentKeyFocus(tessel::PanelHandle panel) override;
    tessel::IClientPanel* GetClientPanel(tessel::PanelHandle panel, const char* moduleName) override;
    bool IsEnabled(tessel::PanelHandle panel) override;
    void SetEnabled(tessel::PanelHandle panel, bool enabled) override;

    // ---- host side ----
    // A new shown, enabled panel with no parent; 0 when every slot is taken.
    tessel::PanelHandle Create();
    // Releases the handle without calling the client: children are detached,
    // the panel leaves its parent, focus and capture let go of it.
    void Free(tessel::PanelHandle panel);
    bool IsLive(tessel::PanelHandle panel) const { return Find(panel) != nullptr; }
    // The slot's current serial (1..0x7FFF); 0 for a dead handle.
    uint16_t Serial(tessel::PanelHandle panel) const;
    // The panel of a slot if its serial still matches; 0 otherwise.
    tessel::PanelHandle Resolve(uint32_t slot, uint16_t serial) const;
    // The surface marks its popups.
    void SetPopup(tessel::PanelHandle panel, bool popup);
    // The client panel whatever its module; null when none.
    tessel::IClientPanel* Client(tessel::PanelHandle panel) const {
        const Record* r = Find(panel);
        return r ? r->client : nullptr;
    }
    // Panels the module's name was recorded for at Init.
    const char* ModuleName(tessel::PanelHandle panel) const;
    int32_t LiveCount() const { return m_live; }
    // Told of each freed panel, so focus and capture never name a dead one.
    void AttachInput(HostInput* input) { m_input = input; }
    // Told of each freed panel, as the engine's surface is: a freed popup
    // leaves its popups and windows.
    void AttachSurface(GuiSurface* surface) { m_surface = surface; }
    // True when the panel and all its ancestors are shown.
    bool IsShownOnScreen(tessel::PanelHandle panel) const;

private:
    struct Record {
        bool live = false;
        bool dying = false;  // inside DeletePanel: re-entrant frees wait for it
        uint16_t serial = 0;
        tessel::PanelHandle parent = 0;
        std::vector<tessel::PanelHandle> children;  // z order, back to front
        int32_t x = 0, y = 0;
        int32_t wide = 0, tall = 0;        // pixels
        int32_t minWide = 0, minTall = 0;  // pixels
        int32_t z = 0;
        int32_t insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
        bool visible = true;
        bool enabled = true;
        bool keyboard = true;
        bool mouse = true;
        bool popup = false;
        tessel::IClientPanel* client = nullptr;  // borrowed: the module owns it
        std::string module;
    };

    // Every call of the service starts here, several times a panel in each
    // frame's walks: inline.
    Record* Find(tessel::PanelHandle panel) {
        return const_cast<Record*>(static_cast<const HostPanelService*>(this)->Find(panel));
    }
    const Record* Find(tessel::PanelHandle panel) const {
        if (panel == 0 || panel > m_records.size()) return nullptr;
        const Record& r = m_records[panel - 1];
        return r.live ? &r : nullptr;
    }
    void Detach(tessel::PanelHandle panel);
    // Inserts the child after the last sibling of z at most its own (front)
    // or before the first of z at least its own (back).
    void InsertByZ(Record& parent, tessel::PanelHandle child, int32_t z, bool front);
    // Takes the panel out of its siblings and puts it back at its z, in
    // front of or behind those of the same z.
    void Restack(tessel::PanelHandle panel, bool front);
    void Release(tessel::PanelHandle panel);

    std::vector<Record> m_records;  // slot i holds handle i + 1
    std::vector<uint32_t> m_freeSlots;
    std::vector<const Record*> m_clipChain;  // GetClipRect's scratch, kept so a frame allocates nothing
    int32_t m_live = 0;
    HostInput* m_input = nullptr;
    GuiSurface* m_surface = nullptr;
};

}  // namespace host
