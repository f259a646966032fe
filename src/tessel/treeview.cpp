#include "tessel/treeview.h"

#include "lattice/keyvalues.h"
#include "tessel/imageset.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {
const char* TreeViewClassName() { return "TreeView"; }
}  // namespace

namespace {
// Pixels a level of the tree is indented by, and a line's least height.
constexpr int32_t kIndent = 16;
constexpr int32_t kMinLineTall = 12;
}  // namespace

TreeView::TreeView(Panel* parent, const char* name) : Panel(parent, name), m_pLineText(std::make_unique<TextImage>(u"")) {
    GetMessageMap();
    SetContentPainted(true);
}

TreeView::~TreeView() {
    RemoveAll();
    if (m_bOwnsImages) delete m_pImages;
}

MessageMap* TreeView::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("TreeView");
        LinkMessageMap(m, Panel::GetMessageMap(), &TreeViewClassName);
        return m;
    }();
    return map;
}

int32_t TreeView::AddItem(const KeyValues* data, int32_t parentIndex) {
    if (parentIndex == -1) {
        RemoveAll();
    } else if (!IsItemIndexValid(parentIndex)) {
        return -1;
    }
    Node node;
    node.data = data ? data->Clone() : new KeyValues("data");
    node.parent = parentIndex;
    node.expanded = false;
    node.selected = false;
    const int32_t index = m_Nodes.Append(node);
    if (parentIndex == -1) m_nRoot = index;
    Repaint();
    return index;
}

int32_t TreeView::GetRootItemIndex() { return m_nRoot; }

int32_t TreeView::GetNumChildren(int32_t itemIndex) {
    if (!IsItemIndexValid(itemIndex)) return 0;
    int32_t n = 0;
    for (int32_t i = itemIndex + 1; i < m_Nodes.Count(); ++i)
        if (m_Nodes[i].parent == itemIndex) ++n;
    return n;
}

int32_t TreeView::GetChild(int32_t itemIndex, int32_t n) {
    if (!IsItemIndexValid(itemIndex) || n < 0) return -1;
    for (int32_t i = itemIndex + 1; i < m_Nodes.Count(); ++i) {
        if (m_Nodes[i].parent != itemIndex) continue;
        if (n-- == 0) return i;
    }
    return -1;
}

KeyValues* TreeView::GetItemData(int32_t itemIndex) {
    return IsItemIndexValid(itemIndex) ? m_Nodes[itemIndex].data : nullptr;
}

int32_t TreeView::GetItemParent(int32_t itemIndex) {
    return IsItemIndexValid(itemIndex) ? m_Nodes[itemIndex].parent : -1;
}

void TreeView::RemoveAll() {
    for (Node& node : m_Nodes) node.data->Destroy();
    m_Nodes.RemoveAll();
    m_nRoot = -1;
    Repaint();
}

bool TreeView::IsItemIndexValid(int32_t itemIndex) { return m_Nodes.IsValidIndex(itemIndex); }

void TreeView::AddSelectedItem(int32_t itemIndex, bool clearOthers, bool requestFocus) {
    if (!IsItemIndexValid(itemIndex)) return;
    if (clearOthers)
        for (Node& node : m_Nodes) node.selected = false;
    m_Nodes[itemIndex].selected = true;
    if (requestFocus) RequestFocus(0);
    NotifyListeners(new KeyValues("TreeViewItemSelected"));
    Repaint();
}

void TreeView::ClearSelection() {
    for (Node& node : m_Nodes) node.selected = false;
    Repaint();
}

int32_t TreeView::GetFirstSelectedItem() {
    for (int32_t i = 0; i < m_Nodes.Count(); ++i)
        if (m_Nodes[i].selected) return i;
    return -1;
}

bool TreeView::IsItemSelected(int32_t itemIndex) {
    return IsItemIndexValid(itemIndex) && m_Nodes[itemIndex].selected;
}

void TreeView::ExpandItem(int32_t itemIndex, bool expand) {
    if (!IsItemIndexValid(itemIndex)) return;
    m_Nodes[itemIndex].expanded = expand;
    // Children are generated once: a node opened again keeps those it has.
    if (expand && m_Nodes[itemIndex].data->GetInt("Expand", 0) == 1 && GetNumChildren(itemIndex) == 0)
        GenerateChildrenOfNode(itemIndex);
    Repaint();
}

bool TreeView::IsItemExpanded(int32_t itemIndex) {
    return IsItemIndexValid(itemIndex) && m_Nodes[itemIndex].expanded;
}

void TreeView::SetImageList(ImageSet* images, bool deleteWhenDone) {
    if (m_bOwnsImages && m_pImages != images) delete m_pImages;
    m_pImages = images;
    m_bOwnsImages = deleteWhenDone;
}

void TreeView::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    m_hFont = scheme ? scheme->GetFont("Default", IsProportional()) : 0;
}

void TreeView::Paint() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface || m_nRoot == -1) return;
    int32_t wide = 0, tall = 0;
    GetInnerSize(wide, tall);
    PaintNode(surface, m_nRoot, 0, 0, wide, tall);
}

int32_t TreeView::PaintNode(ISurfaceService* surface, int32_t node, int32_t depth, int32_t y, int32_t wide,
                            int32_t tall) {
    if (y >= tall) return y;
    const int32_t fontTall = m_hFont ? surface->GetFontTall(m_hFont) : 0;
    const int32_t line = fontTall > kMinLineTall ? fontTall : kMinLineTall;
    const Color fg = GetForegroundColor();
    if (m_Nodes[node].selected) {
        surface->DrawSetColor(Color(fg.r(), fg.g(), fg.b(), 64));
        surface->DrawFilledRect(0, y, wide, y + line);
    }
    const char* text = m_Nodes[node].data->GetString("Text", "");
    char16_t wideText[128];
    int32_t n = 0;
    for (; text[n] && n < 127; ++n) wideText[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
    wideText[n] = u'\0';
    // Set as wide text: a name from disk that starts with "#" is shown as it
    // is, not looked up as a token.
    const int32_t x = 4 + depth * kIndent;
    m_pLineText->SetText(wideText);
    m_pLineText->SetTextFont(m_hFont);
    m_pLineText->SetColor(fg);
    m_pLineText->SetPosition(x, y);
    m_pLineText->SetSize(wide - x, line);
    m_pLineText->Draw();
    y += line;
    if (!m_Nodes[node].expanded) return y;
    for (int32_t i = node + 1; i < m_Nodes.Count() && y < tall; ++i)
        if (m_Nodes[i].parent == node) y = PaintNode(surface, i, depth + 1, y, wide, tall);
    return y;
}

}  // namespace tessel
