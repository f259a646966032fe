/*
 * Keeps the panel tree as a flat vector of records that name each other by handle, so parent and
 * child links survive when the vector moves. Calls resolve a handle through Find, and a dead one
 * gives zeros, null or no effect. Create takes a slot, Init binds the client, SetParent hangs the
 * panel in the tree, and Free and DeletePanel both end in Release. Clients may call back into the
 * service while they are being notified, so state is stored before such a call and records are
 * looked up again after it where they are still needed.
 */
#include "host/guipanels.h"

#include <algorithm>
#include <cstring>

#include "host/guiinput.h"
#include "host/guisurface.h"

namespace host {

namespace {

// Serials run 1..kMaxSerial so that a toolkit handle (serial << 16 | slot)
// is never 0 nor the invalid value -1.
constexpr uint16_t kMaxSerial = 0x7FFF;

// Two of a record's values, or 0 and 0 for a panel that is not there.
template <typename R>
void ReadPair(const R* r, int32_t R::*first, int32_t R::*second, int32_t& a, int32_t& b) {
    a = r ? r->*first : 0;
    b = r ? r->*second : 0;
}

}  // namespace

// Room for 256 panels before the vector first moves. Beyond that a Create may move every record,
// so a Record pointer must not be used across a call that can create panels.
HostPanelService::HostPanelService() { m_records.reserve(256); }

// Clients still bound are neither told nor deleted, since the records only borrow them.
HostPanelService::~HostPanelService() = default;

// Reuses the slot freed last before growing the table, so the limit is tested only when a new slot
// is needed.
tessel::PanelHandle HostPanelService::Create() {
    uint32_t slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        if (static_cast<int32_t>(m_records.size()) >= kMaxPanels) return 0;
        slot = static_cast<uint32_t>(m_records.size());
        m_records.emplace_back();
    }
    Record& r = m_records[slot];
    // Read before the record is reset below. A fresh slot holds 0 and so starts at 1, and 0x7FFF
    // wraps to 1, skipping 0.
    const uint16_t serial = r.serial >= kMaxSerial ? 1 : static_cast<uint16_t>(r.serial + 1);
    r = Record{};
    r.live = true;
    r.serial = serial;
    ++m_live;
    // Slot 0 becomes handle 1, which leaves 0 free to mean no panel.
    return slot + 1;
}

uint16_t HostPanelService::Serial(tessel::PanelHandle panel) const {
    const Record* r = Find(panel);
    return r ? r->serial : 0;
}

// Slot 4 with serial 2 gives handle 5 while that panel lives. Once the slot is freed and taken
// again its serial is 3, and the old pair gives 0.
tessel::PanelHandle HostPanelService::Resolve(uint32_t slot, uint16_t serial) const {
    if (slot >= m_records.size()) return 0;
    const Record& r = m_records[slot];
    return r.live && r.serial == serial ? slot + 1 : 0;
}

// The common end of Free and DeletePanel. It unlinks the panel on both sides first, because the
// reset below wipes the handles needed to do so.
void HostPanelService::Release(tessel::PanelHandle panel) {
    Record* r = Find(panel);
    if (!r) return;
    Detach(panel);
    // Children outlive a freed parent as roots of their own.
    while (!r->children.empty()) {
        const tessel::PanelHandle child = r->children.back();
        r->children.pop_back();
        if (Record* c = Find(child)) c->parent = 0;
    }
    // The serial outlives the reset; otherwise the next Create would start at 1 again and old
    // toolkit handles could match the new panel.
    const uint16_t serial = r->serial;
    *r = Record{};
    r->serial = serial;
    m_freeSlots.push_back(panel - 1);
    --m_live;
    // Told last, when the record is already blank, so a look-up of this handle from either call
    // finds no panel.
    if (m_input) m_input->PanelFreed(panel);
    if (m_surface) m_surface->ForgetPanel(panel);
}

void HostPanelService::Free(tessel::PanelHandle panel) {
    Record* r = Find(panel);
    // A panel being deleted is freed when DeletePanel is done with it.
    if (!r || r->dying) return;
    Release(panel);
}

// The module name is copied here, so later comparisons need no call to the client. A null client
// or a null name is stored as "".
void HostPanelService::Init(tessel::PanelHandle panel, tessel::IClientPanel* client) {
    Record* r = Find(panel);
    if (!r) return;
    r->client = client;
    const char* module = client ? client->GetModuleName() : nullptr;
    r->module = module ? module : "";
}

void HostPanelService::SetPos(tessel::PanelHandle panel, int32_t x, int32_t y) {
    if (Record* r = Find(panel)) {
        r->x = x;
        r->y = y;
    }
}

void HostPanelService::GetPos(tessel::PanelHandle panel, int32_t& x, int32_t& y) {
    ReadPair(Find(panel), &Record::x, &Record::y, x, y);
}

// With a minimum of 100x20, a request for 50x30 stores 100x30. An unchanged result returns early,
// so a client that sets the same size again from its notification does not recurse.
void HostPanelService::SetSize(tessel::PanelHandle panel, int32_t wide, int32_t tall) {
    Record* r = Find(panel);
    if (!r) return;
    wide = std::max(wide, r->minWide);
    tall = std::max(tall, r->minTall);
    if (wide == r->wide && tall == r->tall) return;
    r->wide = wide;
    r->tall = tall;
    // Both fields are stored by now, so the client reads the new size. The record is not touched
    // afterwards, as the call may move it.
    if (r->client) r->client->NotifySizeChanged(wide, tall);
}

void HostPanelService::GetSize(tessel::PanelHandle panel, int32_t& wide, int32_t& tall) {
    ReadPair(Find(panel), &Record::wide, &Record::tall, wide, tall);
}

void HostPanelService::SetMinimumSize(tessel::PanelHandle panel, int32_t wide, int32_t tall) {
    Record* r = Find(panel);
    if (!r) return;
    r->minWide = std::max(wide, 0);
    r->minTall = std::max(tall, 0);
    // SetSize does the raising and the notifying: a 40x40 panel given a minimum of 64x24 becomes
    // 64x40.
    if (r->wide < r->minWide || r->tall < r->minTall) SetSize(panel, r->wide, r->tall);
}

void HostPanelService::GetMinimumSize(tessel::PanelHandle panel, int32_t& wide, int32_t& tall) {
    ReadPair(Find(panel), &Record::minWide, &Record::minTall, wide, tall);
}

// The list must already be sorted and must not hold the child. With siblings at z 0, 5, 5, 9, a
// child of z 5 goes in at index 3 for front and at index 1 for back.
void HostPanelService::InsertByZ(Record& parent, tessel::PanelHandle child, int32_t z, bool front) {
    auto& kids = parent.children;
    // Dereferenced unchecked: every listed child must be live, which holds because Release
    // detaches a panel before its record is cleared.
    auto zOf = [this](tessel::PanelHandle h) { return Find(h)->z; };
    std::vector<tessel::PanelHandle>::iterator at;
    if (front)
        at = std::find_if(kids.begin(), kids.end(), [&](tessel::PanelHandle h) { return zOf(h) > z; });
    else
        at = std::find_if(kids.begin(), kids.end(), [&](tessel::PanelHandle h) { return zOf(h) >= z; });
    kids.insert(at, child);
}

void HostPanelService::Restack(tessel::PanelHandle panel, bool front) {
    const Record* r = Find(panel);
    if (!r) return;
    Record* parent = Find(r->parent);
    if (!parent) return;
    auto& kids = parent->children;
    // Relies on the parent link and the parent's list agreeing; erasing the end iterator would be
    // undefined.
    kids.erase(std::find(kids.begin(), kids.end(), panel));
    InsertByZ(*parent, panel, r->z, front);
}

// A panel without a parent just keeps the value, and SetParent uses it later. Setting the same z
// again still moves the panel in front of its equals.
void HostPanelService::SetZPos(tessel::PanelHandle panel, int32_t z) {
    Record* r = Find(panel);
    if (!r) return;
    r->z = z;
    Restack(panel, true);
}

int32_t HostPanelService::GetZPos(tessel::PanelHandle panel) {
    const Record* r = Find(panel);
    return r ? r->z : 0;
}

void HostPanelService::GetAbsPos(tessel::PanelHandle panel, int32_t& x, int32_t& y) {
    // Positions come from layout files: the sum is kept in 64 bits and
    // brought back into range, so a deep chain of huge offsets cannot overflow.
    int64_t sumX = 0, sumY = 0;
    // The popup's own offset is added before the walk stops. A child at 10,5 in a popup at 200,100
    // gives 210,105, wherever the popup's parent lies.
    for (const Record* r = Find(panel); r; r = r->popup ? nullptr : Find(r->parent)) {
        sumX = std::clamp<int64_t>(sumX + r->x, INT32_MIN, INT32_MAX);
        sumY = std::clamp<int64_t>(sumY + r->y, INT32_MIN, INT32_MAX);
    }
    x = static_cast<int32_t>(sumX);
    y = static_cast<int32_t>(sumY);
}

void HostPanelService::GetClipRect(tessel::PanelHandle panel, int32_t& x0, int32_t& y0, int32_t& x1,
                                   int32_t& y1) {
    // Set first, so each early return leaves an empty rectangle.
    x0 = y0 = x1 = y1 = 0;
    if (!IsShownOnScreen(panel)) return;
    // The panel and its ancestors up to the first popup, looked up once:
    // each frame asks this for every panel it paints.
    m_clipChain.clear();
    // Entry 0 is the panel and the last is the popup or root. The raw pointers hold only because
    // nothing below calls a client or adds a record.
    for (const Record* r = Find(panel); r; r = r->popup ? nullptr : Find(r->parent)) m_clipChain.push_back(r);
    int32_t cx0 = INT32_MIN, cy0 = INT32_MIN, cx1 = INT32_MAX, cy1 = INT32_MAX;
    // A panel at 90,0 of 50x20 in a root of 100x100 spans 90 to 140 across; the root cuts that to
    // 90 to 100, and 0 to 20 down.
    for (size_t i = 0; i < m_clipChain.size(); ++i) {
        // Each link's screen position summed as GetAbsPos sums it.
        int64_t sumX = 0, sumY = 0;
        for (size_t j = i; j < m_clipChain.size(); ++j) {
            sumX = std::clamp<int64_t>(sumX + m_clipChain[j]->x, INT32_MIN, INT32_MAX);
            sumY = std::clamp<int64_t>(sumY + m_clipChain[j]->y, INT32_MIN, INT32_MAX);
        }
        const int32_t px = static_cast<int32_t>(sumX), py = static_cast<int32_t>(sumY);
        const Record* p = m_clipChain[i];
        cx0 = std::max(cx0, px);
        cy0 = std::max(cy0, py);
        cx1 = std::min(cx1, px + p->wide);
        cy1 = std::min(cy1, py + p->tall);
    }
    // The right and bottom edges are exclusive, so rectangles that merely touch count as empty.
    if (cx1 <= cx0 || cy1 <= cy0) return;
    x0 = cx0;
    y0 = cy0;
    x1 = cx1;
    y1 = cy1;
}

// Unlike GetAbsPos, this walk does not stop at a popup: a popup under a hidden ancestor counts as
// hidden.
bool HostPanelService::IsShownOnScreen(tessel::PanelHandle panel) const {
    const Record* r = Find(panel);
    if (!r) return false;
    for (; r; r = Find(r->parent))
        if (!r->visible) return false;
    return true;
}

void HostPanelService::SetInset(tessel::PanelHandle panel, int32_t left, int32_t top, int32_t right,
                                int32_t bottom) {
    if (Record* r = Find(panel)) {
        r->insetLeft = left;
        r->insetTop = top;
        r->insetRight = right;
        r->insetBottom = bottom;
    }
}

void HostPanelService::GetInset(tessel::PanelHandle panel, int32_t& left, int32_t& top, int32_t& right,
                                int32_t& bottom) {
    const Record* r = Find(panel);
    ReadPair(r, &Record::insetLeft, &Record::insetTop, left, top);
    ReadPair(r, &Record::insetRight, &Record::insetBottom, right, bottom);
}

// Changes this panel's flag alone; descendants keep theirs, and IsShownOnScreen combines them.
void HostPanelService::SetVisible(tessel::PanelHandle panel, bool visible) {
    if (Record* r = Find(panel)) r->visible = visible;
}

// Clears both sides of the link together and does nothing for a root. No client is told.
void HostPanelService::Detach(tessel::PanelHandle panel) {
    Record* r = Find(panel);
    if (!r || r->parent == 0) return;
    if (Record* parent = Find(r->parent)) {
        auto& kids = parent->children;
        auto it = std::find(kids.begin(), kids.end(), panel);
        if (it != kids.end()) kids.erase(it);
    }
    r->parent = 0;
}

void HostPanelService::SetParent(tessel::PanelHandle panel, tessel::PanelHandle parent) {
    Record* r = Find(panel);
    if (!r || r->parent == parent) return;
    // Tested before Detach, so a refusal changes nothing. HasParent counts a panel as its own
    // ancestor, which also rules out making it its own parent.
    if (parent != 0 && (!Find(parent) || HasParent(parent, panel))) return;
    Detach(panel);
    if (parent == 0) return;
    r->parent = parent;
    Record* p = Find(parent);
    InsertByZ(*p, panel, r->z, true);
    // Comes last, when the tree is whole again, because the client may call back into it.
    if (p->client) p->client->NotifyChildAdded(panel);
}

tessel::PanelHandle HostPanelService::GetParent(tessel::PanelHandle panel) {
    const Record* r = Find(panel);
    return r ? r->parent : 0;
}

void HostPanelService::MoveToFront(tessel::PanelHandle panel) { Restack(panel, true); }

void HostPanelService::MoveToBack(tessel::PanelHandle panel) { Restack(panel, false); }

// A live panel counts as inside itself. The parameter is reused as the handle of the record being
// visited, so both move up together; the walk ends because SetParent admits no cycle.
bool HostPanelService::HasParent(tessel::PanelHandle panel, tessel::PanelHandle ancestor) {
    if (ancestor == 0) return false;
    for (const Record* r = Find(panel); r; r = Find(r->parent)) {
        if (panel == ancestor) return true;
        panel = r->parent;
    }
    return false;
}

// The panel keeps its parent and its place among the siblings; only the position and clip walks
// now end at it.
void HostPanelService::SetPopup(tessel::PanelHandle panel, bool popup) {
    if (Record* r = Find(panel)) r->popup = popup;
}

tessel::SchemeHandle HostPanelService::GetScheme(tessel::PanelHandle panel) {
    const Record* r = Find(panel);
    return r && r->client ? r->client->GetScheme() : 0;
}

bool HostPanelService::IsProportional(tessel::PanelHandle panel) {
    const Record* r = Find(panel);
    return r && r->client && r->client->IsProportional();
}

// A panel without a client answers false, so DeletePanel detaches it instead of deleting it.
bool HostPanelService::IsAutoDeleteSet(tessel::PanelHandle panel) {
    const Record* r = Find(panel);
    return r && r->client && r->client->DeletesWithParent();
}

void HostPanelService::DeletePanel(tessel::PanelHandle panel) {
    Record* r = Find(panel);
    if (!r || r->dying) return;
    // Set before anything else, so a nested DeletePanel or Free of this panel returns at once.
    r->dying = true;
    // Children first, from the front: the record's vector changes under us,
    // so take one at a time.
    for (;;) {
        // Looked up again each round, since deleting a child runs client code that may move or
        // change the records.
        r = Find(panel);
        if (!r || r->children.empty()) break;
        const tessel::PanelHandle child = r->children.back();
        if (IsAutoDeleteSet(child))
            DeletePanel(child);
        else
            Detach(child);
        // A child the delete could not remove (already dying) is detached.
        r = Find(panel);
        // Without this the loop would pick the same child for ever.
        if (r && !r->children.empty() && r->children.back() == child) Detach(child);
    }
    r = Find(panel);
    if (r && r->client) {
        tessel::IClientPanel* client = r->client;
        // Cleared before the call, so nothing the client does while being deleted can reach it
        // again through this record.
        r->client = nullptr;
        client->DeletePanel();
    }
    // A Free made by the client during its deletion was ignored because of the dying mark, so the
    // handle is given up here.
    if (Find(panel)) Release(panel);
}

void HostPanelService::SetKeyBoardInputEnabled(tessel::PanelHandle panel, bool enabled) {
    if (Record* r = Find(panel)) r->keyboard = enabled;
}

bool HostPanelService::IsKeyBoardInputEnabled(tessel::PanelHandle panel) {
    const Record* r = Find(panel);
    return r && r->keyboard;
}

void HostPanelService::SetMouseInputEnabled(tessel::PanelHandle panel, bool enabled) {
    if (Record* r = Find(panel)) r->mouse = enabled;
}

bool HostPanelService::IsMouseInputEnabled(tessel::PanelHandle panel) {
    const Record* r = Find(panel);
    return r && r->mouse;
}

// Delivered within the call, not queued. The sender is passed on without a check that it is live.
void HostPanelService::SendMessage(tessel::PanelHandle target, KeyValues* message,
                                   tessel::PanelHandle sender) {
    const Record* r = Find(target);
    if (r && r->client && message) r->client->OnMessage(message, sender);
}

tessel::PanelHandle HostPanelService::IsWithinTraverse(tessel::PanelHandle panel, int32_t x, int32_t y,
                                                       bool includePopups) {
    const Record* r = Find(panel);
    return r && r->client ? r->client->FindPanelAtPoint(x, y, includePopups) : 0;
}

bool HostPanelService::RequestInfo(tessel::PanelHandle panel, KeyValues* outputData) {
    const Record* r = Find(panel);
    return r && r->client && outputData && r->client->QueryValues(outputData);
}

bool HostPanelService::RequestFocusPrev(tessel::PanelHandle parent, tessel::PanelHandle panel) {
    const Record* r = Find(parent);
    return r && r->client && r->client->RequestPreviousFocus(panel);
}

bool HostPanelService::RequestFocusNext(tessel::PanelHandle parent, tessel::PanelHandle panel) {
    const Record* r = Find(parent);
    return r && r->client && r->client->RequestNextFocus(panel);
}

tessel::PanelHandle HostPanelService::GetCurrentKeyFocus(tessel::PanelHandle panel) {
    const Record* r = Find(panel);
    if (!r) return 0;
    if (r->client)
        if (const tessel::PanelHandle focus = r->client->CurrentKeyFocus()) return focus;
    const tessel::PanelHandle focus = m_input ? m_input->GetFocus() : 0;
    // The panel itself is excluded because HasParent would accept it. No focus is 0, which
    // HasParent finds inside nothing.
    return focus != panel && HasParent(focus, panel) ? focus : 0;
}

// The name must match the one stored at Init exactly, including case; otherwise the caller gets
// null.
tessel::IClientPanel* HostPanelService::GetClientPanel(tessel::PanelHandle panel, const char* moduleName) {
    const Record* r = Find(panel);
    if (!r || !r->client || !moduleName) return nullptr;
    return r->module == moduleName ? r->client : nullptr;
}

// Points into the record's own string, so use or copy it before the panel is freed, bound again,
// or the table grows.
const char* HostPanelService::ModuleName(tessel::PanelHandle panel) const {
    const Record* r = Find(panel);
    return r ? r->module.c_str() : "";
}

// The panel's own flag only; a disabled ancestor does not change the answer.
bool HostPanelService::IsEnabled(tessel::PanelHandle panel) {
    const Record* r = Find(panel);
    return r && r->enabled;
}

void HostPanelService::SetEnabled(tessel::PanelHandle panel, bool enabled) {
    if (Record* r = Find(panel)) r->enabled = enabled;
}

}  // namespace host
