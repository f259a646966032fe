// Sections: services and handles; maps and construction; engine-facing
// operations; painting; hit tests and tree; messages and listeners; input
// messages; key bindings; settings; animation variables; non-virtual
// operations.
#include "tessel/panel.h"

#include <cstdio>
#include <cstring>

#include "lattice/keyvalues.h"
#include "lattice/keyvalues_text.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "tessel/keybindingscontext.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/propertyconverter.h"
#include "tessel/tooltip.h"
#include "tessel/toolkit.h"

namespace tessel {

// ---- Services and handles ---------------------------------------------------

namespace {

// These ask for the service at each use instead of caching it. The code below tests the answers
// for null, so a panel without services can still be built and destroyed, and its getters give
// zeros and nulls.
IPanelService* Panels() { return GetPanelService(); }
ISurfaceService* Surface() { return GetSurfaceService(); }
IToolkitService* Toolkit() { return GetToolkitService(); }

// Clamps before the cast, because converting a float outside 0 to 255 to uint8_t is undefined.
// Alpha 200 with factor 0.5 gives 100, with factor 2 it stops at 255.
Color ScaledAlpha(Color colour, float factor) {
    const float a = static_cast<float>(colour.a()) * factor;
    colour[3] = static_cast<uint8_t>(a <= 0.0f ? 0.0f : (a >= 255.0f ? 255.0f : a));
    return colour;
}

}  // namespace

Panel* Panel::FromHandle(PanelHandle handle) {
    IPanelService* panels = Panels();
    if (!handle || !panels) return nullptr;
    // The handle is looked up together with this module's name, so a null can come back even for a
    // non-zero handle; callers have to test the result.
    IClientPanel* client = panels->GetClientPanel(handle, GetOwnModuleName());
    return client ? client->GetPanel() : nullptr;
}

// Goes from toolkit handle to panel handle to object. A zero from HandleToPanel turns into null
// inside FromHandle, so callers need a single test.
Panel* Panel::FromToolkitHandle(ToolkitHandle handle) {
    IToolkitService* toolkit = Toolkit();
    if (handle == kInvalidToolkitHandle || !toolkit) return nullptr;
    return FromHandle(toolkit->HandleToPanel(handle));
}

ToolkitHandle Panel::ToolkitHandleOf(PanelHandle panel) {
    IToolkitService* toolkit = Toolkit();
    return panel && toolkit ? toolkit->PanelToHandle(panel) : kInvalidToolkitHandle;
}

// ---- Maps and construction ----------------------------------------------------

namespace {

using T = MessageParamType;

MessageBinding g_PanelStaticBindings[] = {
    StaticBinding<&Panel::RequestFocus>("RequestFocus", T::Int, "direction"),
};
// The count is written by hand and must follow the number of entries in g_PanelStaticBindings,
// since dispatch reads exactly that many. "RequestFocus" is looked for here only after the dynamic
// maps had no match.
StaticMessageMap g_PanelStaticMap = {g_PanelStaticBindings, 1, "Panel", nullptr, false, false};

}  // namespace

StaticMessageMap* Panel::PanelStaticMessageMap() { return &g_PanelStaticMap; }
StaticMessageMap* Panel::GetStaticMessageMap() { return &g_PanelStaticMap; }

// The dictionary is asked once and the pointer kept. RegisterMaps asks for the same name and
// therefore fills this very map.
MessageMap* Panel::GetMessageMap() {
    static MessageMap* map = GetOrCreateMessageMap("Panel");
    return map;
}

KeyBindingMap* Panel::GetKeyBindingMap() {
    static KeyBindingMap* map = GetOrCreateKeyBindingMap("Panel");
    return map;
}

AnimationVarMap* Panel::GetAnimationMap() {
    static AnimationVarMap* map = GetOrCreateAnimationMap("Panel");
    return map;
}

// Fills the Panel maps once per run. Each Panel constructor calls it first, so the bindings are
// present before a message can reach any panel and resolve the map.
void Panel::RegisterMaps() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    MessageMap* map = GetOrCreateMessageMap("Panel");
    // The null base ends the chain: the walks of derived classes stop after this map.
    LinkMessageMap(map, nullptr, &PanelClassName);
    LinkKeyBindingMap(GetOrCreateKeyBindingMap("Panel"), nullptr, &PanelClassName);
    AnimationVarMap* variables = GetOrCreateAnimationMap("Panel");
    LinkAnimationMap(variables, nullptr, &PanelClassName);
    // The last argument is text that the converter of the named type turns into a value in
    // ApplyAnimationVarDefaults, so the type name must fit the member's C++ type.
    AddAnimationVar<&Panel::m_flAlpha>(variables, "alpha", "m_flAlpha", "float", "255");
    AddAnimationVar<&Panel::m_nPaintBackgroundType>(variables, "PaintBackgroundType", "m_nPaintBackgroundType", "int",
                                                    "0");
    const char* const textureNames[4][2] = {{"Texture1", "m_nBgTextureId1"},
                                            {"Texture2", "m_nBgTextureId2"},
                                            {"Texture3", "m_nBgTextureId3"},
                                            {"Texture4", "m_nBgTextureId4"}};
    const char* const textureDefaults[4] = {"tessel/hud/800corner1", "tessel/hud/800corner2", "tessel/hud/800corner3",
                                            "tessel/hud/800corner4"};
    // The four ids live in one array, and C++ has no member pointer to a single array element, so
    // each variable gets a function that finds its own. The three tables run in parallel: index i
    // must mean the same corner in each.
    void* (*const locators[4])(Panel*) = {&LocateCornerTexture<0>, &LocateCornerTexture<1>, &LocateCornerTexture<2>,
                                          &LocateCornerTexture<3>};
    for (int32_t i = 0; i < 4; ++i) {
        PanelAnimationVar texture;
        texture.scriptName = textureNames[i][0];
        texture.memberName = textureNames[i][1];
        texture.typeName = "textureid";
        texture.defaultText = textureDefaults[i];
        texture.locate = locators[i];
        AddAnimationVar(variables, texture);
    }
    AddMessageBinding<&Panel::Repaint>(map, "Repaint");
    AddMessageBinding<&Panel::Command>(map, "Command", T::String, "command");
    AddMessageBinding<&Panel::MouseCaptureLost>(map, "MouseCaptureLost");
    AddMessageBinding<&Panel::SetFocus>(map, "SetFocus");
    AddMessageBinding<&Panel::KillFocus>(map, "KillFocus");
    AddMessageBinding<&Panel::Delete>(map, "Delete");
    AddMessageBinding<&Panel::Tick>(map, "Tick");
    // Carries local coordinates and goes straight to the handler, whereas "CursorMoved" below
    // carries screen coordinates and first passes the drag, input and build-mode tests.
    AddMessageBinding<&Panel::OnCursorMoved>(map, "OnCursorMoved", T::Int, "x", T::Int, "y");
    // Bound to the Handle operation and not to MouseFocusTicked, so a tick forwarded by a child
    // does not make the parent run UpdateCursor and replace the child's cursor shape.
    AddMessageBinding<&Panel::HandleMouseFocusTicked>(map, "OnMouseFocusTicked");
    AddMessageBinding<&Panel::OnRequestFocus>(map, "OnRequestFocus", T::Int, "subFocus", T::Int, "defaultPanel");
    AddMessageBinding<&Panel::OnScreenSizeChanged>(map, "OnScreenSizeChanged", T::Int, "oldwide", T::Int,
                                                   "oldtall");
    AddMessageBinding<&Panel::CursorMoved>(map, "CursorMoved", T::Int, "xpos", T::Int, "ypos");
    AddMessageBinding<&Panel::CursorEntered>(map, "CursorEntered");
    AddMessageBinding<&Panel::CursorExited>(map, "CursorExited");
    AddMessageBinding<&Panel::MousePressed>(map, "MousePressed", T::Int, "code");
    AddMessageBinding<&Panel::MouseDoublePressed>(map, "MouseDoublePressed", T::Int, "code");
    AddMessageBinding<&Panel::MouseTriplePressed>(map, "MouseTriplePressed", T::Int, "code");
    AddMessageBinding<&Panel::MouseReleased>(map, "MouseReleased", T::Int, "code");
    AddMessageBinding<&Panel::MouseWheeled>(map, "MouseWheeled", T::Int, "delta");
    AddMessageBinding<&Panel::KeyCodePressed>(map, "KeyCodePressed", T::Int, "code");
    AddMessageBinding<&Panel::KeyCodeTyped>(map, "KeyCodeTyped", T::Int, "code");
    AddMessageBinding<&Panel::KeyTyped>(map, "KeyTyped", T::Int, "unichar");
    AddMessageBinding<&Panel::KeyCodeReleased>(map, "KeyCodeReleased", T::Int, "code");
    AddMessageBinding<&Panel::KeyFocusTicked>(map, "KeyFocusTicked");
    AddMessageBinding<&Panel::MouseFocusTicked>(map, "MouseFocusTicked");
    AddMessageBinding<&Panel::Invalidate>(map, "Invalidate");
    AddMessageBinding<&Panel::Move>(map, "Move");
}

Panel::Panel() {
    RegisterMaps();
    Initialise(0, 0, kInitialWide, kInitialTall);
}

Panel::Panel(Panel* parent) {
    RegisterMaps();
    // Must come before the reparenting, which does nothing while m_hPanel is zero.
    Initialise(0, 0, kInitialWide, kInitialTall);
    ReparentToHandle(parent ? parent->GetHandle() : 0);
}

Panel::Panel(Panel* parent, const char* name) {
    RegisterMaps();
    Initialise(0, 0, kInitialWide, kInitialTall);
    ReparentToHandle(parent ? parent->GetHandle() : 0);
    SetName(name);
    // Set after Initialise, which clears m_SettingsFlags and would wipe the bit.
    m_SettingsFlags = static_cast<uint16_t>(m_SettingsFlags | BUILDMODE_EDITABLE);
}

// Runs inside the constructor, so a virtual call that comes back from a service reaches Panel's
// own version and never a derived class's.
void Panel::Initialise(int32_t x, int32_t y, int32_t wide, int32_t tall) {
    m_pszPanelName = nullptr;
    if (IToolkitService* toolkit = Toolkit()) m_hPanel = toolkit->AllocPanel();
    if (IPanelService* panels = Panels(); panels && m_hPanel) {
        panels->Init(m_hPanel, this);
        panels->SetPos(m_hPanel, x, y);
        panels->SetSize(m_hPanel, wide, tall);
    }
    // Adds the initial flags instead of assigning them, so a flag raised during the service calls
    // above survives.
    m_Flags = static_cast<uint16_t>(m_Flags | kInitialFlags);
    m_nPinDeltaX = m_nPinDeltaY = m_nResizeDeltaX = m_nResizeDeltaY = 0;
    m_PinAndResize = 0;
    m_nCursor = kCursorDefault;
    m_pBorder = nullptr;
    m_hBuildGroup = kInvalidBuildGroupHandle;
    m_nTabPosition = 0;
    // Zero means no scheme of its own; GetScheme then asks the parent and at last takes the
    // default.
    m_iScheme = 0;
    m_SettingsFlags = 0;
    m_pTooltip.reset();
    m_flAlpha = 255.0f;
    m_nPaintBackgroundType = PAINT_PLAIN;
    // A negative id means no texture, and the drawing operations below test for it.
    for (int32_t& texture : m_nBgTextureId) texture = -1;
    m_pDragDrop = std::make_unique<DragDropState>();
    m_hKeyBindingsContext = -1;
    m_lLastDoublePressTime = 0;
}

Panel::~Panel() {
    // Contexts list panels by pointer, so the panel has to leave before any of its parts go.
    LeaveKeyBindingsContext(m_hKeyBindingsContext, this);
    if (m_pDragDrop && m_pDragDrop->pending) FinishDragging(false, -1, false);
    SetFlag(AUTODELETE, false);
    // With the mark set, a ScheduleDeletion that arrives during the teardown returns at once and
    // cannot delete the panel a second time.
    SetFlag(MARKED_FOR_DELETION, true);
    IPanelService* panels = Panels();
    if (panels && m_hPanel) {
        // Leaving the parent first means the parent no longer lists this panel while its children
        // are being torn down.
        panels->SetParent(m_hPanel, 0);
        // Always the first child: each pass deletes or detaches it. A child
        // the service would not remove is detached, so the loop ends.
        for (int32_t count = panels->GetChildCount(m_hPanel); count > 0;) {
            const PanelHandle child = panels->GetChild(m_hPanel, 0);
            // A child with the auto-delete flag dies with its parent. The others are only
            // detached, stay alive and remain their owner's business.
            if (panels->IsAutoDeleteSet(child))
                panels->DeletePanel(child);
            else
                panels->SetParent(child, 0);
            // With three children, a successful pass leaves two and the loop goes on with two. If
            // three were still left, the child is detached by force, so the count falls in that
            // case too.
            const int32_t left = panels->GetChildCount(m_hPanel);
            if (left >= count) panels->SetParent(child, 0);
            count = panels->GetChildCount(m_hPanel);
        }
    }
    // The handle goes back last, since the child loop above works through it. Clearing m_hPanel
    // afterwards turns later service calls on this object into no-ops.
    if (IToolkitService* toolkit = Toolkit(); toolkit && m_hPanel) toolkit->FreePanel(m_hPanel);
    m_hPanel = 0;
    delete[] m_pszPanelName;
    m_pszPanelName = nullptr;
}

// ---- Engine-facing operations --------------------------------------------------

void Panel::RunLayout() {
    SetFlag(IN_PERFORM_LAYOUT, true);
    // Cleared before DoLayout and not after it, so a layout request made during the layout stays
    // pending for the next RunFrame instead of being wiped.
    SetFlag(NEEDS_LAYOUT, false);
    DoLayout();
    SetFlag(IN_PERFORM_LAYOUT, false);
}

void Panel::RunFrame() {
    // A hidden panel keeps its NEEDS_LAYOUT flag and is laid out in the first frame after it is
    // shown. The drag step runs whether or not the panel shows.
    if (IsShown()) {
        if (m_pTooltip) m_pTooltip->Step();
        if (m_Flags & NEEDS_LAYOUT) RunLayout();
    }
    RunDragFrame();
}

void Panel::ScheduleLayout(bool layoutNow, bool reloadScheme) {
    SetFlag(NEEDS_LAYOUT, true);
    // The children go first, so by the time this panel's ApplyScheme runs theirs has run. With
    // layoutNow they have been laid out as well.
    if (reloadScheme) {
        SetFlag(NEEDS_SCHEME_UPDATE, true);
        for (int32_t i = 0, n = GetChildCount(); i < n; ++i)
            if (Panel* child = GetChild(i)) child->ScheduleLayout(layoutNow, true);
        ApplyPendingScheme();
    }
    // Without layoutNow only the flag is left behind and RunFrame does the work, so several
    // requests between two frames cost one layout.
    if (layoutNow) {
        RunLayout();
        Repaint();
    }
}

void Panel::ApplyPendingScheme() {
    // Defaults come before the scheme, so a value the scheme sets wins over the variable's default
    // text.
    if (m_Flags & NEEDS_DEFAULT_SETTINGS_APPLIED) ApplyAnimationVarDefaults(GetAnimationMap());
    if (m_Flags & NEEDS_SCHEME_UPDATE) {
        ISchemeService* schemes = GetSchemeService();
        // The flag is cleared by Panel::ApplyScheme and not here. An override that skips the base
        // version leaves the update pending, and so does a scheme that is not available yet.
        if (IScheme* scheme = schemes ? schemes->GetIScheme(GetScheme()) : nullptr) ApplyScheme(scheme);
    }
}

void Panel::ApplyScheme(IScheme* scheme) {
    m_FgColor = LookupSchemeColor("Panel.FgColor", scheme);
    m_BgColor = LookupSchemeColor("Panel.BgColor", scheme);
    m_clrDragFrame = LookupSchemeColor("DragDrop.DragFrame", Color(255, 255, 255, 192), scheme);
    m_clrDropFrame = LookupSchemeColor("DragDrop.DropFrame", Color(150, 255, 150, 255), scheme);
    m_hDragFont = scheme ? scheme->GetFont("DefaultVerySmall", false) : 0;
    SetFlag(NEEDS_SCHEME_UPDATE, false);
    if (m_pTooltip) m_pTooltip->ApplySchemeSettings(scheme);
    if (IsBuildModeActive())
        if (BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup)) group->ApplySchemeSettings(scheme);
}

void Panel::Repaint() {
    // PaintTree clears this flag on a walk that allows forcing; until then the request stands.
    SetFlag(NEEDS_REPAINT, true);
    if (ISurfaceService* surface = Surface(); surface && m_hPanel) surface->Invalidate(m_hPanel);
}

void Panel::GetInsets(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    left = top = right = bottom = 0;
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->GetInset(m_hPanel, left, top, right, bottom);
}

void Panel::GetClipRectangle(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    // An empty rectangle is the answer without a service. ContainsPoint then refuses every point
    // and PaintTree draws nothing of the panel itself.
    x0 = y0 = x1 = y1 = 0;
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->GetClipRect(m_hPanel, x0, y0, x1, y1);
}

void Panel::NotifySizeChanged(int32_t, int32_t) { ScheduleLayout(); }

// The tree's name is the question. If it names an animation variable, the converter writes the
// answer into the same tree; if not, the question goes to the parent, and false comes back when
// there is none.
bool Panel::QueryValues(KeyValues* outputData) {
    if (!outputData) return false;
    if (PanelAnimationVar* variable = FindAnimationVar(GetAnimationMap(), outputData->GetName())) {
        FindPropertyConverter(variable->typeName)->StoreValue(this, outputData, variable);
        return true;
    }
    IPanelService* panels = Panels();
    const PanelHandle parent = GetParentHandle();
    return panels && parent ? panels->RequestInfo(parent, outputData) : false;
}

// Unlike QueryValues this does not go on to the parent: a name that is no variable of this class
// chain is simply refused.
bool Panel::AssignValues(KeyValues* values) {
    if (!values) return false;
    PanelAnimationVar* variable = FindAnimationVar(GetAnimationMap(), values->GetName());
    if (!variable) return false;
    FindPropertyConverter(variable->typeName)->LoadValue(this, values, variable);
    return true;
}

// The direction is ignored. The panel names itself as the one that wants focus and lets the
// request climb through its parents.
void Panel::RequestFocus(int32_t) { OnRequestFocus(m_hPanel, 0); }

// The handle passed in is not used either; the parent is asked to move on from this panel. The
// same holds for RequestNextFocus.
bool Panel::RequestPreviousFocus(PanelHandle) {
    IPanelService* panels = Panels();
    const PanelHandle parent = GetParentHandle();
    return panels && parent ? panels->RequestFocusPrev(parent, m_hPanel) : false;
}

bool Panel::RequestNextFocus(PanelHandle) {
    IPanelService* panels = Panels();
    const PanelHandle parent = GetParentHandle();
    return panels && parent ? panels->RequestFocusNext(parent, m_hPanel) : false;
}

void Panel::OnMessage(const KeyValues* message, PanelHandle) {
    // The getters of a tree may convert a value in place; the message stays
    // the sender's or the toolkit's.
    DispatchMessage(this, GetMessageMap(), GetStaticMessageMap(), const_cast<KeyValues*>(message));
}

const char* Panel::GetName() { return m_pszPanelName ? m_pszPanelName : ""; }

// GetMessageMap is the derived class's override, so this gives the derived name. "Panel" stands in
// until that map has been linked.
const char* Panel::GetClassName() {
    MessageMap* map = GetMessageMap();
    return map && map->pfnClassName ? map->pfnClassName() : "Panel";
}

// Asks in three steps: the panel's own scheme, the parent's, then the default. A zero from one
// step moves on to the next.
SchemeHandle Panel::GetScheme() {
    if (m_iScheme) return m_iScheme;
    IPanelService* panels = Panels();
    if (const PanelHandle parent = GetParentHandle(); panels && parent)
        if (const SchemeHandle scheme = panels->GetScheme(parent)) return scheme;
    ISchemeService* schemes = GetSchemeService();
    return schemes ? schemes->GetDefaultScheme() : 0;
}

// Needs a panel made with new; nothing may touch the object after the call. Delete below follows
// the same rule.
void Panel::DeletePanel() { delete this; }

const char* Panel::GetModuleName() { return GetOwnModuleName(); }

// ---- Painting --------------------------------------------------------------------

void Panel::PaintTree(bool repaint, bool allowForce) {
    ISurfaceService* surface = Surface();
    IPanelService* panels = Panels();
    // Returns before the alpha multiplier is changed, so nothing has to be restored on this path.
    if (!surface || !panels || !m_hPanel || !IsShown()) return;

    const float outerAlpha = surface->GetAlphaMultiplier();
    // Alpha runs from 0 to 255 while the surface works with a factor, and the two multiply down
    // the tree. An outer factor of 0.5 and an alpha of 128 give about 0.25, which the children
    // then inherit.
    const float alpha = outerAlpha * m_flAlpha * (1.0f / 255.0f);
    // A pending repaint of this panel is handed to its children through the argument, since
    // drawing the background would cover them. When forcing is not allowed the flag is neither
    // used nor cleared and waits for a later walk.
    if ((m_Flags & NEEDS_REPAINT) && allowForce) repaint = true;
    if (allowForce) SetFlag(NEEDS_REPAINT, false);

    int32_t x0, y0, x1, y1;
    GetClipRectangle(x0, y0, x1, y1);
    // Nothing of this panel shows, but its children still walk so that they
    // clear their own repaint flags.
    if (x1 <= x0 || y1 <= y0) repaint = false;

    surface->SetAlphaMultiplier(alpha);
    if (repaint && (m_Flags & (PAINT_BACKGROUND | PAINT))) {
        // Each pass is bracketed by a push and a pop for the same handle, so a new return or
        // branch must not leave between the two.
        if (m_Flags & PAINT_BACKGROUND) {
            surface->PushMakeCurrent(m_hPanel, false);
            PaintBackground();
            surface->PopMakeCurrent(m_hPanel);
        }
        if (m_Flags & PAINT) {
            surface->PushMakeCurrent(m_hPanel, true);
            Paint();
            surface->PopMakeCurrent(m_hPanel);
        }
    }

    // Children paint in index order, so a later one lies on top. FindPanelAtPoint walks backwards
    // to agree with this.
    for (int32_t i = 0, n = panels->GetChildCount(m_hPanel); i < n; ++i) {
        const PanelHandle child = panels->GetChild(m_hPanel, i);
        // A child the surface puts off is invalidated and walked with both arguments false, so it
        // does not paint and keeps its own repaint flag for its later turn.
        if (surface->PaintChildNow(child)) {
            panels->PaintTraverse(child, repaint, allowForce);
        } else {
            surface->Invalidate(child);
            panels->PaintTraverse(child, false, false);
        }
    }

    // These passes come after the child loop because the border, the build frames and
    // PaintAfterChildren have to lie over the children.
    if (repaint) {
        if ((m_Flags & PAINT_BORDER) && m_pBorder) {
            surface->PushMakeCurrent(m_hPanel, false);
            PaintBorder();
            surface->PopMakeCurrent(m_hPanel);
        }
        if (IsBuildModeActive()) {
            if (BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup)) {
                const CUtlVector<ToolkitHandle>& selected = *group->GetControlGroup();
                for (int32_t i = 0; i < selected.Count(); ++i) {
                    // The selection is held as handles, so an entry that no longer leads to a
                    // panel gives null and is skipped. Each frame is drawn with its own control
                    // made current, since PaintBuildFrame draws from 0, 0.
                    Panel* control = FromToolkitHandle(selected[i]);
                    if (!control) continue;
                    surface->PushMakeCurrent(control->GetHandle(), false);
                    control->PaintBuildFrame();
                    surface->PopMakeCurrent(control->GetHandle());
                }
                group->DrawRulers();
            }
        }
        if (m_Flags & POST_CHILD_PAINT) {
            surface->PushMakeCurrent(m_hPanel, false);
            PaintAfterChildren();
            surface->PopMakeCurrent(m_hPanel);
        }
    }

    // Puts back the factor found on entry, so this panel's alpha reaches its children but not the
    // siblings painted next.
    surface->SetAlphaMultiplier(outerAlpha);
    surface->FinishPaint(m_hPanel);
}

void Panel::PaintBackground() {
    ISurfaceService* surface = Surface();
    if (!surface) return;
    int32_t wide, tall;
    GetDimensions(wide, tall);
    // While the skip child shows, its rectangle is left unpainted. The textured type is then drawn
    // as a flat fill, because only flat bands can be laid around a hole.
    Panel* skip = FromToolkitHandle(m_SkipChild);
    if (skip && skip->IsShown()) {
        if (m_nPaintBackgroundType == PAINT_CORNERED) {
            int32_t cw, ch;
            CornerTextureSize(cw, ch);
            // The hollow box draws the rim and corners, and the call after it fills the inside
            // around the child. A 200 by 100 panel with 8 by 8 corners leaves an inside of 184 by
            // 84 starting at 8, 8.
            DrawHollowCorneredBox(0, 0, wide, tall, m_BgColor, 1.0f);
            FillAroundPanel(m_BgColor, cw, ch, wide - 2 * cw, tall - 2 * ch, skip);
        } else {
            FillAroundPanel(m_BgColor, 0, 0, wide, tall, skip);
        }
        return;
    }
    switch (m_nPaintBackgroundType) {
        case PAINT_TEXTURED: DrawStretchedTexture(0, 0, wide, tall, m_BgColor, 1.0f); break;
        case PAINT_CORNERED: DrawCorneredBox(0, 0, wide, tall, m_BgColor, 1.0f, false); break;
        // Also catches a number written straight into the member through the PaintBackgroundType
        // variable, which bypasses the clamp in SetPaintBackgroundType.
        default:
            surface->DrawSetColor(m_BgColor);
            surface->DrawFilledRect(0, 0, wide, tall);
            break;
    }
}

// Covers the area with up to four bands around the child. For an area of 100 by 100 at 0, 0 and a
// child of 40 by 20 at 20, 30 they are the full-width bands y 0 to 30 and 50 to 100, and between
// them x 0 to 20 and 60 to 100.
void Panel::FillAroundPanel(Color colour, int32_t x, int32_t y, int32_t wide, int32_t tall, Panel* skip) {
    ISurfaceService* surface = Surface();
    if (!surface) return;
    int32_t sx = 0, sy = 0, sw = 0, st = 0;
    if (skip) {
        int32_t ax, ay, ox, oy;
        // Both origins are taken to screen coordinates and subtracted, which gives the child's
        // place in this panel's coordinates however deep it is nested.
        skip->LocalToScreen(sx, sy);
        ax = sx;
        ay = sy;
        ox = oy = 0;
        LocalToScreen(ox, oy);
        sx = ax - ox;
        sy = ay - oy;
        skip->GetDimensions(sw, st);
    }
    const int32_t right = x + wide, bottom = y + tall;
    // The skip rectangle cut to the area, so the bands never overlap it or
    // reach outside the area.
    const int32_t top = sy < y ? y : (sy > bottom ? bottom : sy);
    // Never less than top, so a child wholly above or below the area gives an empty hole. With no
    // child the hole is empty at the top edge and the lower band alone fills the area.
    const int32_t low = sy + st > bottom ? bottom : (sy + st < top ? top : sy + st);
    const int32_t left = sx < x ? x : (sx > right ? right : sx);
    const int32_t high = sx + sw > right ? right : (sx + sw < left ? left : sx + sw);
    surface->DrawSetColor(colour);
    if (top > y && wide > 0) surface->DrawFilledRect(x, y, right, top);
    if (bottom > low && wide > 0) surface->DrawFilledRect(x, low, right, bottom);
    if (left > x && low > top) surface->DrawFilledRect(x, top, left, low);
    if (right > high && low > top) surface->DrawFilledRect(high, top, right, low);
}

void Panel::DrawStretchedTexture(int32_t x, int32_t y, int32_t wide, int32_t tall, Color colour, float alphaFactor) {
    ISurfaceService* surface = Surface();
    if (!surface || m_nBgTextureId[0] < 0) return;
    surface->DrawSetColor(ScaledAlpha(colour, alphaFactor));
    surface->DrawSetTexture(m_nBgTextureId[0]);
    surface->DrawTexturedRect(x, y, x + wide, y + tall);
}

void Panel::DrawCorneredBox(int32_t x, int32_t y, int32_t wide, int32_t tall, Color colour, float alphaFactor,
                            bool hollow) {
    ISurfaceService* surface = Surface();
    if (!surface) return;
    // One absent texture cancels the whole box, flat parts included, so half a frame is never
    // drawn.
    for (int32_t texture : m_nBgTextureId)
        if (texture < 0) return;
    int32_t cw, ch;
    CornerTextureSize(cw, ch);
    surface->DrawSetColor(ScaledAlpha(colour, alphaFactor));
    // The flat parts leave the four corners free. For 100 by 50 at 0, 0 with 8 by 8 corners they
    // are x 8 to 92 for y 0 to 8, x 0 to 100 for y 8 to 42, and x 8 to 92 for y 42 to 50.
    surface->DrawFilledRect(x + cw, y, x + wide - cw, y + ch);
    if (hollow) {
        surface->DrawFilledRect(x, y + ch, x + cw, y + tall - ch);
        surface->DrawFilledRect(x + wide - cw, y + ch, x + wide, y + tall - ch);
    } else {
        surface->DrawFilledRect(x, y + ch, x + wide, y + tall - ch);
    }
    surface->DrawFilledRect(x + cw, y + tall - ch, x + wide - cw, y + tall);
    // The ids run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom
    // left. The size of texture 0 is used for all four.
    surface->DrawSetTexture(m_nBgTextureId[0]);
    surface->DrawTexturedRect(x, y, x + cw, y + ch);
    surface->DrawSetTexture(m_nBgTextureId[1]);
    surface->DrawTexturedRect(x + wide - cw, y, x + wide, y + ch);
    surface->DrawSetTexture(m_nBgTextureId[2]);
    surface->DrawTexturedRect(x + wide - cw, y + tall - ch, x + wide, y + tall);
    surface->DrawSetTexture(m_nBgTextureId[3]);
    surface->DrawTexturedRect(x, y + tall - ch, x + cw, y + tall);
}

void Panel::CornerTextureSize(int32_t& wide, int32_t& tall) {
    wide = tall = 0;
    ISurfaceService* surface = Surface();
    if (surface && m_nBgTextureId[0] >= 0) surface->DrawGetTextureSize(m_nBgTextureId[0], wide, tall);
}

// Kept as a toolkit handle and turned back into a panel at each paint, so no raw pointer to the
// child is stored.
void Panel::SetPaintSkipChild(Panel* child) {
    m_SkipChild = child ? ToolkitHandleOf(child->GetHandle()) : kInvalidToolkitHandle;
}

void Panel::SetCornerTexture(int32_t corner, int32_t textureId) {
    if (corner >= 0 && corner < 4) m_nBgTextureId[corner] = textureId;
}

int32_t Panel::GetCornerTexture(int32_t corner) const {
    return corner >= 0 && corner < 4 ? m_nBgTextureId[corner] : -1;
}

void Panel::PaintBorder() {
    if (m_pBorder && m_hPanel) m_pBorder->Paint(m_hPanel);
}

void Panel::PaintBuildFrame() {
    ISurfaceService* surface = Surface();
    if (!surface) return;
    int32_t wide, tall;
    GetDimensions(wide, tall);
    surface->DrawSetColor(0, 0, 0, 255);
    surface->DrawOutlinedRect(0, 0, wide, tall);
    // A second outline one pixel further in makes the frame two pixels thick.
    surface->DrawOutlinedRect(1, 1, wide - 1, tall - 1);
}

void Panel::SetPaintBackgroundType(int32_t type) {
    m_nPaintBackgroundType = type < PAINT_PLAIN ? PAINT_PLAIN : (type > PAINT_CORNERED ? PAINT_CORNERED : type);
}

// The border is borrowed: the panel keeps the pointer and never deletes it, so it must outlive its
// use here. Its insets and background type are copied at this moment; removing it resets the
// insets but keeps the background type.
void Panel::SetBorder(IBorder* border) {
    m_pBorder = border;
    IPanelService* panels = Panels();
    if (border) {
        int32_t left, top, right, bottom;
        border->GetInset(left, top, right, bottom);
        if (panels && m_hPanel) panels->SetInset(m_hPanel, left, top, right, bottom);
        SetPaintBackgroundType(border->GetBackgroundType());
    } else if (panels && m_hPanel) {
        panels->SetInset(m_hPanel, 0, 0, 0, 0);
    }
}

void Panel::GetInnerSize(int32_t& wide, int32_t& tall) {
    GetDimensions(wide, tall);
    int32_t left, top, right, bottom;
    GetInsets(left, top, right, bottom);
    wide -= left + right;
    tall -= top + bottom;
}

bool Panel::IsOpaque() { return IsShown() && (m_Flags & PAINT_BACKGROUND) && m_BgColor.a() == 255; }

void Panel::SetSchemeByName(const char* name) {
    ISchemeService* schemes = GetSchemeService();
    if (!name || !*name || !schemes) return;
    // An unknown name gives zero and leaves the current scheme in force.
    if (const SchemeHandle scheme = schemes->GetScheme(name)) m_iScheme = scheme;
}

Color Panel::LookupSchemeColor(const char* key, Color fallback, IScheme* scheme) {
    return scheme ? scheme->GetColor(key, fallback) : fallback;
}

Color Panel::LookupSchemeColor(const char* key, IScheme* scheme) {
    return LookupSchemeColor(key, Color(255, 255, 255, 255), scheme);
}

// ---- Hit tests and tree ---------------------------------------------------------

PanelHandle Panel::FindPanelAtPoint(int32_t x, int32_t y, bool includePopups) {
    IPanelService* panels = Panels();
    // A hidden panel, or one that refuses the mouse, takes its whole subtree out of the search.
    if (!panels || !m_hPanel || !IsShown() || !IsMouseInputAccepted()) return 0;
    const int32_t count = panels->GetChildCount(m_hPanel);
    // Without popups the point has to lie in this panel first, which rules out a whole branch
    // early. Popup children are passed over in this mode.
    if (!includePopups) {
        if (!ContainsPoint(x, y)) return 0;
        // Last child first, because it was painted on top of the earlier ones.
        for (int32_t i = count - 1; i >= 0; --i) {
            const PanelHandle child = panels->GetChild(m_hPanel, i);
            if (panels->IsPopup(child)) continue;
            if (const PanelHandle hit = panels->IsWithinTraverse(child, x, y, false)) return hit;
        }
        // The flag concerns this panel alone: its children were searched above and could still be
        // hit.
        return (m_Flags & IS_MOUSE_DISABLED_FOR_THIS_PANEL_ONLY) ? 0 : m_hPanel;
    }
    // Popups are tried before anything else and without a test against this panel's rectangle,
    // since a popup may lie outside its parent. The ordinary children are then searched with
    // popups included, so that popups deeper down are found as well.
    for (int32_t i = count - 1; i >= 0; --i) {
        const PanelHandle child = panels->GetChild(m_hPanel, i);
        if (!panels->IsPopup(child)) continue;
        if (const PanelHandle hit = panels->IsWithinTraverse(child, x, y, true)) return hit;
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        const PanelHandle child = panels->GetChild(m_hPanel, i);
        if (panels->IsPopup(child)) continue;
        if (const PanelHandle hit = panels->IsWithinTraverse(child, x, y, true)) return hit;
    }
    if (!(m_Flags & IS_MOUSE_DISABLED_FOR_THIS_PANEL_ONLY) && ContainsPoint(x, y)) return m_hPanel;
    return 0;
}

void Panel::SetShown(bool shown) {
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->SetVisible(m_hPanel, shown);
}

bool Panel::IsShown() {
    IPanelService* panels = Panels();
    return panels && m_hPanel && panels->IsVisible(m_hPanel);
}

Panel* Panel::GetParent() { return FromHandle(GetParentHandle()); }

PanelHandle Panel::GetParentHandle() {
    IPanelService* panels = Panels();
    return panels && m_hPanel ? panels->GetParent(m_hPanel) : 0;
}

void Panel::ReparentToHandle(PanelHandle parent) {
    IPanelService* panels = Panels();
    if (!panels || !m_hPanel) return;
    panels->SetParent(m_hPanel, parent);
    // A popup keeps its own proportional and input settings, and a panel without a parent has
    // nothing to take over.
    if (!parent || IsPopup()) return;
    SetProportionalMode(panels->IsProportional(parent));
    const bool keyboard = panels->IsKeyBoardInputEnabled(parent);
    // Compared first because the setter walks all children; an unchanged state costs nothing.
    if (keyboard != IsKeyboardInputAccepted()) SetKeyboardInputAccepted(keyboard);
    const bool mouse = panels->IsMouseInputEnabled(parent);
    if (mouse != IsMouseInputAccepted()) SetMouseInputAccepted(mouse);
}

void Panel::Reparent(Panel* parent) { ReparentToHandle(parent ? parent->GetHandle() : 0); }

bool Panel::HasAncestor(PanelHandle ancestor) {
    IPanelService* panels = Panels();
    return ancestor && panels && m_hPanel && panels->HasParent(m_hPanel, ancestor);
}

void Panel::SetDeleteWithParent(bool state) { SetFlag(AUTODELETE, state); }

void Panel::SetEnabled(bool state) {
    IPanelService* panels = Panels();
    // Returns on an unchanged state, which saves a needless layout and repaint.
    if (!panels || !m_hPanel || panels->IsEnabled(m_hPanel) == state) return;
    panels->SetEnabled(m_hPanel, state);
    ScheduleLayout();
    Repaint();
}

bool Panel::IsEnabled() {
    IPanelService* panels = Panels();
    return panels && m_hPanel && panels->IsEnabled(m_hPanel);
}

bool Panel::IsPopup() {
    IPanelService* panels = Panels();
    return panels && m_hPanel && panels->IsPopup(m_hPanel);
}

void Panel::MoveToFront() {
    if (!m_hPanel) return;
    // The order of popups is held by the surface, that of other panels by the panel service, so
    // each is asked to move its own kind.
    if (IsPopup()) {
        if (ISurfaceService* surface = Surface()) surface->MovePopupToFront(m_hPanel);
    } else if (IPanelService* panels = Panels()) {
        panels->MoveToFront(m_hPanel);
    }
}

bool Panel::HasFocus() {
    IInputService* input = GetInputService();
    return input && m_hPanel && input->GetFocus() == m_hPanel;
}

void Panel::SetBuildGroup(BuildGroup* group) {
    if (!group) {
        m_hBuildGroup = kInvalidBuildGroupHandle;
        return;
    }
    m_hBuildGroup = group->GetHandle();
    group->AddPanel(this);
}

bool Panel::IsBuildModeActive() {
    BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup);
    // A panel with no build group answers false at once without asking its parent; the walk
    // upwards goes on only through panels that have one.
    if (!group) return false;
    if (group->IsBuildModeEnabled()) return true;
    Panel* parent = GetParent();
    return parent ? parent->IsBuildModeActive() : false;
}

bool Panel::ContainsCursor() {
    IInputService* input = GetInputService();
    if (!input) return false;
    int32_t x, y;
    input->GetCursorPos(x, y);
    return ContainsPoint(x, y);
}

void Panel::ScheduleDeletion() {
    // The mark makes repeated requests harmless: the toolkit is told once.
    if (m_Flags & MARKED_FOR_DELETION) return;
    SetFlag(MARKED_FOR_DELETION, true);
    // Without this a parent destroyed before the toolkit gets to the panel would delete it too;
    // now the parent's destructor only detaches it.
    SetFlag(AUTODELETE, false);
    IToolkitService* toolkit = Toolkit();
    // A running toolkit deletes later, so the operation that asked can finish. Otherwise the
    // object is gone when this returns, and a caller must not use it again in either case.
    if (toolkit && m_hPanel && toolkit->IsRunning())
        toolkit->MarkPanelForDeletion(m_hPanel);
    else
        delete this;
}

void Panel::SetProportionalMode(bool state) {
    // Children are visited only on a real change, but a layout is scheduled either way.
    if (state != ((m_Flags & IS_PROPORTIONAL) != 0)) {
        SetFlag(IS_PROPORTIONAL, state);
        for (int32_t i = 0, n = GetChildCount(); i < n; ++i)
            if (Panel* child = GetChild(i)) child->SetProportionalMode(state);
    }
    ScheduleLayout();
}

void Panel::SetMouseInputAccepted(bool state) {
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->SetMouseInputEnabled(m_hPanel, state);
    if (ISurfaceService* surface = Surface()) surface->CalculateMouseVisible();
}

void Panel::SetKeyboardInputAccepted(bool state) {
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->SetKeyBoardInputEnabled(m_hPanel, state);
    // The keyboard setting is pushed down to all descendants, whereas SetMouseInputAccepted
    // changes this panel alone.
    for (int32_t i = 0, n = GetChildCount(); i < n; ++i)
        if (Panel* child = GetChild(i)) child->SetKeyboardInputAccepted(state);
}

bool Panel::IsMouseInputAccepted() {
    IPanelService* panels = Panels();
    return panels && m_hPanel && panels->IsMouseInputEnabled(m_hPanel);
}

bool Panel::IsKeyboardInputAccepted() {
    IPanelService* panels = Panels();
    return panels && m_hPanel && panels->IsKeyBoardInputEnabled(m_hPanel);
}

void Panel::OnScreenSizeChanged(int32_t oldWide, int32_t oldTall) {
    IPanelService* panels = Panels();
    if (panels && m_hPanel) {
        // Each child gets a message of its own, because posting gives the message away.
        for (int32_t i = 0, n = panels->GetChildCount(m_hPanel); i < n; ++i)
            PostMessageToHandle(panels->GetChild(m_hPanel, i),
                                new KeyValues("OnScreenSizeChanged", "oldwide", oldWide, "oldtall", oldTall));
        int32_t x, y, wide, tall;
        GetRect(x, y, wide, tall);
        ISurfaceService* surface = Surface();
        // A panel that exactly covered the old screen is taken for a full-screen one and follows
        // the new size. After a change from 1024 by 768 to 1920 by 1080, one of 1024 by 768 at 0,
        // 0 grows, while one of 1024 by 700 keeps its size.
        if (surface && x == 0 && y == 0 && wide == oldWide && tall == oldTall) {
            int32_t screenWide, screenTall;
            surface->GetScreenSize(screenWide, screenTall);
            SetPosition(0, 0);
            SetDimensions(screenWide, screenTall);
        }
    }
    // Marks the scheme as out of date but does not apply it; ApplyPendingScheme does that when it
    // is next called.
    SetFlag(NEEDS_SCHEME_UPDATE, true);
    ScheduleLayout();
}

// ---- Messages and listeners -----------------------------------------------------

void Panel::PostMessage(Panel* target, KeyValues* message, float delaySeconds) {
    PostMessageToHandle(target ? target->GetHandle() : 0, message, delaySeconds);
}

// The message belongs to this call from the start, whatever happens: it is posted or destroyed, so
// the caller must not use it afterwards.
void Panel::PostMessageToHandle(PanelHandle target, KeyValues* message, float delaySeconds) {
    if (!message) return;
    IToolkitService* toolkit = Toolkit();
    if (!toolkit) {
        // Nobody would ever deliver or free it.
        message->Destroy();
        return;
    }
    toolkit->PostMessage(target, message, m_hPanel, delaySeconds);
}

void Panel::AddListenerHandle(PanelHandle target) {
    const ToolkitHandle handle = ToolkitHandleOf(target);
    // A handle is added once, so a panel registered twice still hears each message once.
    if (handle != kInvalidToolkitHandle && !m_Listeners.Contains(handle)) m_Listeners.Append(handle);
}

void Panel::AddListener(Panel* target) {
    if (target) AddListenerHandle(target->GetHandle());
}

void Panel::RemoveListener(Panel* target) {
    if (!target) return;
    const ToolkitHandle handle = ToolkitHandleOf(target->GetHandle());
    if (handle != kInvalidToolkitHandle) m_Listeners.RemoveFirstEqual(handle);
}

void Panel::NotifyListeners(KeyValues* message) {
    if (!message) return;
    // Set before the copying below, so that each clone also tells its receiver who sent it.
    message->SetPtr("panel", this);
    IToolkitService* toolkit = Toolkit();
    if (!toolkit) {
        message->Destroy();
        return;
    }
    // Every listener but the first gets a clone, and the first gets the original. Three listeners
    // mean clones for indices 2 and 1 and the message itself for 0, which has to come last because
    // posting gives it up.
    for (int32_t i = m_Listeners.Count() - 1; i >= 1; --i) {
        const PanelHandle target = toolkit->HandleToPanel(m_Listeners[i]);
        if (target) toolkit->PostMessage(target, message->Clone(), m_hPanel, 0.0f);
    }
    // With no listener, or when the first is gone, nobody takes the original and it is destroyed
    // here.
    const PanelHandle first = m_Listeners.Count() > 0 ? toolkit->HandleToPanel(m_Listeners[0]) : 0;
    if (first)
        toolkit->PostMessage(first, message, m_hPanel, 0.0f);
    else
        message->Destroy();
}

// Only direct children are searched; false also covers a child that does not exist.
bool Panel::QueryChildValues(const char* childName, KeyValues* outputData) {
    Panel* child = LookupChild(childName, false);
    return child ? child->QueryValues(outputData) : false;
}

void Panel::PostToChild(const char* childName, KeyValues* message) {
    if (!message) return;
    if (Panel* child = LookupChild(childName, false))
        PostMessage(child, message, 0.0f);
    else
        message->Destroy();
}

// Sent and not posted: the message is destroyed right after, so the receiver must be done with it
// on return. A panel without a parent just discards it.
void Panel::SendToParent(KeyValues* message) {
    if (!message) return;
    IPanelService* panels = Panels();
    if (const PanelHandle parent = GetParentHandle(); panels && parent) panels->SendMessage(parent, message, m_hPanel);
    message->Destroy();
}

// The command text becomes the name of the message, so a listener binds a handler under the
// command itself. A null command is sent with an empty name.
void Panel::Command(const char* command) { NotifyListeners(new KeyValues(command ? command : "")); }

void Panel::MouseCaptureLost() {
    if (m_pTooltip) m_pTooltip->RestartDelay();
}

void Panel::SetFocus() { Repaint(); }
void Panel::KillFocus() { Repaint(); }
void Panel::Delete() { delete this; }
void Panel::Invalidate() { ScheduleLayout(); }

// A moved panel carries its children along on the screen, so the direct children are told as well;
// this loop goes no deeper.
void Panel::Move() {
    NotifyMoved();
    for (int32_t i = 0, n = GetChildCount(); i < n; ++i)
        if (Panel* child = GetChild(i)) child->NotifyMoved();
}

// ---- Input messages ----------------------------------------------------------------

namespace {

// A press this soon after a double press is a triple press, where allowed.
constexpr int64_t kTriplePressMs = 300;

// Set while a typed key travels up the tree from the panel that first took
// it, so that only that panel runs key bindings for it.
bool g_bKeyCodeDispatching = false;

}  // namespace

// Says whether a modal subtree lets this panel have input. With none set, everybody may. With one
// set, the switch decides who: true admits panels inside it and refuses the rest, false does the
// reverse.
bool Panel::InputGateOpen() {
    IInputService* input = GetInputService();
    const PanelHandle subtree = input ? input->GetModalSubTree() : 0;
    if (!subtree) return true;
    const bool inside = HasAncestor(subtree);
    const bool restricting = input->ShouldModalSubTreeReceiveMessages();
    return inside ? restricting : !restricting;
}

// Left and right keys count as the same modifier. The mask is later compared as a whole with that
// of a bound key.
int32_t Panel::HeldModifiers() {
    IInputService* input = GetInputService();
    if (!input) return 0;
    int32_t modifiers = 0;
    if (input->IsKeyDown(KEY_LSHIFT) || input->IsKeyDown(KEY_RSHIFT)) modifiers |= MODIFIER_SHIFT;
    if (input->IsKeyDown(KEY_LCONTROL) || input->IsKeyDown(KEY_RCONTROL)) modifiers |= MODIFIER_CONTROL;
    if (input->IsKeyDown(KEY_LALT) || input->IsKeyDown(KEY_RALT)) modifiers |= MODIFIER_ALT;
    return modifiers;
}

void Panel::ReportUnhandledKey(int32_t code) {
    if (IInputService* input = GetInputService()) input->OnKeyCodeUnhandled(code);
}

// The parent receives the same message as if the input had been its own and so makes its own gate,
// build-mode and keyboard or mouse tests.
void Panel::ForwardToParent(const char* message, const char* key, int32_t value) {
    KeyValues* forwarded = new KeyValues(message);
    if (key) forwarded->SetInt(key, value);
    SendToParent(forwarded);
}

// The parent's binding calls its own OnRequestFocus, so the request climbs level by level with
// both handles unchanged until a class acts on it or the top is reached. The handles travel as
// ints, as the binding in RegisterMaps expects.
void Panel::OnRequestFocus(PanelHandle subFocus, PanelHandle defaultPanel) {
    SendToParent(new KeyValues("OnRequestFocus", "subFocus", static_cast<int32_t>(subFocus), "defaultPanel",
                               static_cast<int32_t>(defaultPanel)));
}

// These defaults pass the input up, so whatever a class does not handle climbs until some parent
// does. An override that handles the input and does not call the base version ends the climb.
void Panel::HandleMouseWheeled(int32_t delta) { ForwardToParent("MouseWheeled", "delta", delta); }
void Panel::HandleKeyCodePressed(int32_t code) { ForwardToParent("KeyCodePressed", "code", code); }
void Panel::HandleKeyTyped(int32_t unichar) { ForwardToParent("KeyTyped", "unichar", unichar); }
void Panel::HandleKeyCodeReleased(int32_t code) { ForwardToParent("KeyCodeReleased", "code", code); }
void Panel::HandleKeyFocusTicked() { ForwardToParent("KeyFocusTicked", nullptr, 0); }
void Panel::HandleMouseFocusTicked() { ForwardToParent("OnMouseFocusTicked", nullptr, 0); }

void Panel::HandleKeyCodeTyped(int32_t code) {
    // Tab moves the focus among the siblings and stops here; it does not climb to the parent.
    if (code == KEY_TAB) {
        if (HeldModifiers() & MODIFIER_SHIFT)
            RequestPreviousFocus(m_hPanel);
        else
            RequestNextFocus(m_hPanel);
        return;
    }
    ISurfaceService* surface = Surface();
    // The key has climbed to the embedded panel without being used, so the input service is told
    // that nobody wanted it.
    if (surface && m_hPanel && surface->GetEmbeddedPanel() == m_hPanel) ReportUnhandledKey(code);
    ForwardToParent("KeyCodeTyped", "code", code);
}

void Panel::CursorMoved(int32_t x, int32_t y) {
    // The drag comes before the gate and mouse tests, so a drag in progress goes on even over a
    // panel that would refuse the movement.
    if (DragTakesCursorMove()) return;
    if (!InputGateOpen() || HasNoCursor() || !IsMouseInputAccepted()) return;
    if (IsBuildModeActive()) {
        BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup);
        if (group && group->CursorMoved(x, y, this)) return;
    }
    if (m_pTooltip) m_pTooltip->ShowAfterDelay(this);
    // Only from here on are the coordinates local; the build group above was given screen
    // coordinates.
    ScreenToLocal(x, y);
    OnCursorMoved(x, y);
}

void Panel::CursorEntered() {
    if (HasNoCursor() || !IsMouseInputAccepted() || IsBuildModeActive()) return;
    if (m_pTooltip) {
        // Restarted first, so the delay counts from the moment the cursor came in.
        m_pTooltip->RestartDelay();
        m_pTooltip->ShowAfterDelay(this);
    }
    HandleCursorEntered();
}

void Panel::CursorExited() {
    if (HasNoCursor() || !IsMouseInputAccepted() || IsBuildModeActive()) return;
    if (m_pTooltip) m_pTooltip->HideNow();
    HandleCursorExited();
}

void Panel::MousePressed(int32_t code) {
    const int64_t now = NowMs();
    // A last double press of 0 means none: a clock that starts at 0 must not
    // turn the first presses into triple presses.
    if (TriplePressAllowed() && m_lLastDoublePressTime != 0 && now - m_lLastDoublePressTime < kTriplePressMs) {
        // With a double press at 1000 ms, a press at 1250 comes here (250 is below 300), while one
        // at 1300 goes on as a plain press.
        MouseTriplePressed(code);
        return;
    }
    // Done before the gate test, so a press on a panel that is refused input still gets to the
    // menus.
    Menu::CloseMenusOnPress(this, code);
    if (!InputGateOpen() || HasNoCursor()) return;
    if (IsMouseInputAccepted()) {
        if (IsBuildModeActive()) {
            BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup);
            if (group && group->MousePressed(code, this)) return;
        }
        HandleMousePressed(code);
    }
    // Runs even when the panel refuses mouse input, and after the handler. A handler must
    // therefore not delete the panel outright, but schedule the deletion.
    HandleDragPress();
}

void Panel::MouseDoublePressed(int32_t code) {
    // Noted before the gate test, so the time counts even if this double press is refused.
    m_lLastDoublePressTime = NowMs();
    if (!InputGateOpen() || HasNoCursor()) return;
    if (IsMouseInputAccepted()) {
        if (IsBuildModeActive()) {
            BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup);
            if (group && group->MouseDoublePressed(code, this)) return;
        }
        HandleMouseDoublePressed(code);
    }
    HandleDragPress();
}

void Panel::MouseTriplePressed(int32_t code) {
    // Ends the sequence: a fourth quick press finds 0 here and is a plain press again.
    m_lLastDoublePressTime = 0;
    if (!InputGateOpen() || HasNoCursor()) return;
    if (IsMouseInputAccepted()) {
        // Build mode swallows triple presses without offering them to the group, and starts no
        // drag.
        if (IsBuildModeActive()) return;
        HandleMouseTriplePressed(code);
    }
    HandleDragPress();
}

void Panel::MouseReleased(int32_t code) {
    // A release that ends a drag is used up here, ahead of the gate, so that a drag cannot be left
    // hanging.
    if (DragTakesRelease()) return;
    if (!InputGateOpen() || HasNoCursor() || !IsMouseInputAccepted()) return;
    if (IsBuildModeActive()) {
        BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup);
        if (group && group->MouseReleased(code, this)) return;
    }
    HandleMouseReleased(code);
}

void Panel::MouseWheeled(int32_t delta) {
    if (IsBuildModeActive() || !IsMouseInputAccepted() || !InputGateOpen()) return;
    HandleMouseWheeled(delta);
}

void Panel::KeyCodePressed(int32_t code) {
    if (!InputGateOpen()) return;
    // A panel that refuses the keyboard hands the key to its parent, whereas a closed gate above
    // drops it altogether.
    if (IsKeyboardInputAccepted())
        HandleKeyCodePressed(code);
    else
        ForwardToParent("KeyCodePressed", "code", code);
}

void Panel::KeyCodeTyped(int32_t code) {
    if (!InputGateOpen()) {
        // For typed keys a closed gate reports the key as unhandled instead of dropping it in
        // silence.
        ReportUnhandledKey(code);
        return;
    }
    if (!IsKeyboardInputAccepted()) {
        ISurfaceService* surface = Surface();
        if (surface && m_hPanel && surface->GetEmbeddedPanel() == m_hPanel) ReportUnhandledKey(code);
        ForwardToParent("KeyCodeTyped", "code", code);
        return;
    }
    const int32_t modifiers = HeldModifiers();
    if (IsBuildModeActive()) {
        // In build mode the key ends here, whether or not the group made use of it.
        if (BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup)) group->KeyCodeTyped(code, this);
        return;
    }
    // Bindings run only at the panel that first took the key. Its parents had their chance inside
    // DispatchKeyBinding, so when the key climbs as a message they skip this step and a binding
    // cannot run twice for one key.
    if (!g_bKeyCodeDispatching && DispatchKeyBinding(code, modifiers)) return;
    // The old value is put back instead of false. The parent's KeyCodeTyped runs inside the
    // child's HandleKeyCodeTyped, and clearing the flag there would end the outer call's dispatch
    // too early.
    const bool wasDispatching = g_bKeyCodeDispatching;
    g_bKeyCodeDispatching = true;
    HandleKeyCodeTyped(code);
    g_bKeyCodeDispatching = wasDispatching;
}

void Panel::KeyTyped(int32_t unichar) {
    if (!InputGateOpen()) return;
    if (!IsKeyboardInputAccepted()) {
        ForwardToParent("KeyTyped", "unichar", unichar);
        return;
    }
    if (IsBuildModeActive()) {
        BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup);
        // Only a key the group takes stops here; otherwise the panel handles it even in build
        // mode.
        if (group && group->KeyTyped(unichar, this)) return;
    }
    HandleKeyTyped(unichar);
}

void Panel::KeyCodeReleased(int32_t code) {
    if (!InputGateOpen()) return;
    if (!IsKeyboardInputAccepted()) {
        ForwardToParent("KeyCodeReleased", "code", code);
        return;
    }
    if (IsBuildModeActive()) {
        BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup);
        if (group && group->KeyCodeReleased(code, this)) return;
    }
    HandleKeyCodeReleased(code);
}

void Panel::KeyFocusTicked() {
    if (!IsBuildModeActive()) HandleKeyFocusTicked();
}

void Panel::MouseFocusTicked() {
    if (IsBuildModeActive()) {
        BuildGroup* group = BuildGroup::FromHandle(m_hBuildGroup);
        if (group) {
            // A group that wants its changes seen at once has this panel and its children painted
            // now, outside the normal paint walk.
            if (group->WantsImmediateRepaint()) PaintTree(true, true);
            ISurfaceService* surface = Surface();
            if (surface && m_hPanel) surface->SetCursorShape(group->CursorForPanel(this));
        }
        return;
    }
    // The shape is set before the handler runs, so a handler that chooses another one has the last
    // word.
    UpdateCursor();
    HandleMouseFocusTicked();
}

void Panel::UpdateCursor() {
    ISurfaceService* surface = Surface();
    IPanelService* panels = Panels();
    IInputService* input = GetInputService();
    if (!surface || !panels || !input || !m_hPanel || !IsShown()) return;
    // A drag picks its own cursor, so the shape is left alone while one is pending or while a
    // dragged panel still exists.
    if (m_pDragDrop && m_pDragDrop->pending) return;
    if (DraggedPanelHandle() != kInvalidToolkitHandle && FromToolkitHandle(DraggedPanelHandle())) return;
    // The panel itself may be marked visible while a parent is hidden, so the whole line of
    // parents is checked.
    for (PanelHandle p = panels->GetParent(m_hPanel); p; p = panels->GetParent(p))
        if (!panels->IsVisible(p)) return;
    // Panels outside the surface's embedded panel, and that panel's absence, leave the cursor as
    // it is.
    const PanelHandle root = surface->GetEmbeddedPanel();
    if (!root || !panels->HasParent(m_hPanel, root)) return;
    const int32_t override = input->GetCursorOverride();
    // A non-zero override from the input service wins over the panel's own cursor.
    surface->SetCursorShape(override ? override : m_nCursor);
}

// ---- Key bindings -------------------------------------------------------------------

bool Panel::DispatchKeyBinding(int32_t keyCode, int32_t modifiers) {
    if (IsKeyboardInputAccepted()) {
        KeyBindingMap* classMap = GetKeyBindingMap();
        const KeyBindingMap::Binding* binding = nullptr;
        // Looks for the key in the derived class's map first, then in its bases.
        for (KeyBindingMap* map = classMap; map && !binding; map = map->baseMap)
            for (int32_t i = 0; i < map->boundKeys.Count(); ++i) {
                const KeyBindingMap::BoundKey& key = map->boundKeys[i];
                // The modifiers must match exactly: a binding for Ctrl with S does not run while
                // Ctrl and Shift are held.
                if (key.keyCode != keyCode || key.modifiers != modifiers) continue;
                // The name is looked up from the derived map again, not from the map that holds
                // the key. A class can thus give a key bound in its base a new action by binding
                // the same name. A name without a binding lets the search go on.
                binding = FindKeyBinding(classMap, key.bindingName);
                if (binding) break;
            }
        IInputService* input = GetInputService();
        const PanelHandle modal = input ? input->GetAppModalSurface() : 0;
        // While an application-modal panel is up, only panels under it may run bindings; for
        // others the key goes on as if none had matched.
        if (binding && binding->handler && (!modal || HasAncestor(modal))) {
            binding->handler(this);
            // A passive binding has run but does not use the key up, so the parent is still asked.
            if (!binding->passive) return true;
        }
    }
    // The parent is asked only if the flag allows it, and it then applies its own keyboard test
    // and its own class's maps.
    Panel* parent = (m_Flags & PARENT_KEY_BINDINGS) ? GetParent() : nullptr;
    return parent ? parent->DispatchKeyBinding(keyCode, modifiers) : false;
}

void Panel::BindKey(const char* bindingName, int32_t keyCode, int32_t modifiers) {
    KeyBindingMap* holder = nullptr;
    // Only a name that some map of the class chain already binds can be tied to a key. The key
    // goes into the map that holds the binding, so it applies to all panels of that class and its
    // derived classes, not just to this one.
    if (!FindKeyBinding(GetKeyBindingMap(), bindingName, &holder)) return;
    const size_t length = std::strlen(bindingName);
    char* copy = new char[length + 1];
    std::memcpy(copy, bindingName, length + 1);
    KeyBindingMap::BoundKey key;
    key.sharedName = false;  // the map frees it
    key.bindingName = copy;
    key.keyCode = keyCode;
    key.modifiers = modifiers;
    holder->boundKeys.Append(key);
}

void Panel::SetKeyBindingsContext(int32_t context) {
    // A panel in one context at a time: left behind in an old one, it would
    // stay listed there after its destruction.
    if (context != m_hKeyBindingsContext) LeaveKeyBindingsContext(m_hKeyBindingsContext, this);
    if (!m_pszPanelName || !*m_pszPanelName)
        Warning("Can't add Keybindings Context for unnamed panels\n");
    else
        JoinKeyBindingsContext(context, this);
    // The context is remembered even for an unnamed panel that did not join, so the file name and
    // path below are still asked for that context.
    m_hKeyBindingsContext = context;
}

const char* Panel::KeyBindingsFileName() { return KeyBindingsContextFileName(m_hKeyBindingsContext); }
const char* Panel::KeyBindingsPathId() { return KeyBindingsContextPathId(m_hKeyBindingsContext); }

// ---- Settings -----------------------------------------------------------------------

namespace {

constexpr uint16_t kAlignmentBits = Panel::BUILDMODE_RIGHT_ALIGNED_X | Panel::BUILDMODE_CENTRED_X |
                                    Panel::BUILDMODE_BOTTOM_ALIGNED_Y | Panel::BUILDMODE_CENTRED_Y;

// A value of 40000 becomes 32767, where a plain cast would wrap to a negative number.
int16_t Saturate16(int32_t value) {
    return static_cast<int16_t>(value < INT16_MIN ? INT16_MIN : (value > INT16_MAX ? INT16_MAX : value));
}

enum class Alignment { Plain, Far, Centred };

// A position key: "r"/"R" (right or bottom) or "c"/"C" (centred) and a
// signed decimal number; text that is no number reads as 0.
Alignment ParsePosition(const char* text, int32_t& number) {
    // "r10" gives Far and 10, "c-20" gives Centred and -20, "15" gives Plain and 15.
    Alignment alignment = Alignment::Plain;
    if (*text == 'r' || *text == 'R') {
        alignment = Alignment::Far;
        ++text;
    } else if (*text == 'c' || *text == 'C') {
        alignment = Alignment::Centred;
        ++text;
    }
    number = kvtext::AtoI(text);
    return alignment;
}

}  // namespace

int32_t Panel::ScaleProportional(int32_t value) {
    ISchemeService* schemes = GetSchemeService();
    // Without a scheme service the value stays unscaled, as in UnscaleProportional, so reading and
    // writing still agree.
    return schemes ? schemes->GetProportionalScaledValueEx(GetScheme(), value) : value;
}

int32_t Panel::UnscaleProportional(int32_t value) {
    ISchemeService* schemes = GetSchemeService();
    if (!schemes) return value;
    const SchemeHandle scheme = GetScheme();
    // Normalising truncates, so it need not give back the number that scaled
    // to `value`; the one that does lies next to it.
    const int32_t guess = schemes->GetProportionalNormalizedValueEx(scheme, value);
    // Suppose scaling multiplies by 1.5 and truncates. For 7 the guess is 4, which scales to 6 and
    // fails; step 1 tries 5, which scales to 7 and is returned. If nothing within two steps fits,
    // the guess itself is the answer.
    for (int32_t step = 0; step <= 2; ++step) {
        const int32_t below = ClampToInt32(int64_t{guess} - step), above = ClampToInt32(int64_t{guess} + step);
        if (schemes->GetProportionalScaledValueEx(scheme, above) == value) return above;
        if (schemes->GetProportionalScaledValueEx(scheme, below) == value) return below;
    }
    return guess;
}

void Panel::ReadSettings(KeyValues* settings) {
    if (!settings) return;
    // Loaded before the block is read; if left pending, a later ApplyPendingScheme would write the
    // defaults over the values read here.
    if (m_Flags & NEEDS_DEFAULT_SETTINGS_APPLIED) ApplyAnimationVarDefaults(GetAnimationMap());
    // Walks the keys of the block and not the variables, so a variable the block does not mention
    // keeps its value.
    for (KeyValues* key = settings->GetFirstChild(); key; key = key->GetNextSibling())
        if (PanelAnimationVar* variable = FindAnimationVar(GetAnimationMap(), key->GetName()))
            FindPropertyConverter(variable->typeName)->LoadValue(this, settings, variable);

    // Cleared even when the block has no position key, so an alignment from an earlier block does
    // not linger and mislead WriteSettings.
    m_SettingsFlags = static_cast<uint16_t>(m_SettingsFlags & ~kAlignmentBits);
    int32_t screenWide = 0, screenTall = 0;
    if (ISurfaceService* surface = Surface()) surface->GetScreenSize(screenWide, screenTall);
    int32_t x, y;
    GetPosition(x, y);
    const bool proportional = IsProportional();

    // The position is a reference to x or y, so the loop changes those directly, and an axis
    // without a key keeps the current coordinate.
    struct Axis {
        const char* key;
        int32_t screen;
        int32_t& position;
        uint16_t farBit, centredBit;
    } axes[2] = {{"xpos", screenWide, x, BUILDMODE_RIGHT_ALIGNED_X, BUILDMODE_CENTRED_X},
                 {"ypos", screenTall, y, BUILDMODE_BOTTOM_ALIGNED_Y, BUILDMODE_CENTRED_Y}};
    for (Axis& axis : axes) {
        if (!settings->FindKey(axis.key)) continue;
        int32_t number = 0;
        const Alignment alignment = ParsePosition(settings->GetString(axis.key, ""), number);
        // Scaled before the alignment is worked out, because the screen size is already in real
        // pixels. With a scale of 2 on a screen 1920 wide, "r10" gives 1920 - 20 = 1900 and "c-50"
        // gives 960 - 100 = 860.
        if (proportional) number = ScaleProportional(number);
        switch (alignment) {
            case Alignment::Far:
                m_SettingsFlags = static_cast<uint16_t>(m_SettingsFlags | axis.farBit);
                // Worked out in 64 bits and clamped, so an extreme number in the block cannot
                // overflow.
                axis.position = ClampToInt32(int64_t{axis.screen} - number);
                break;
            case Alignment::Centred:
                m_SettingsFlags = static_cast<uint16_t>(m_SettingsFlags | axis.centredBit);
                axis.position = ClampToInt32(int64_t{axis.screen / 2} + number);
                break;
            case Alignment::Plain: axis.position = number; break;
        }
    }
    SetPosition(x, y);
    if (settings->FindKey("zpos")) SetZOrder(settings->GetInt("zpos"));

    // Only keys that are present scale: scaling the current size again would
    // grow the panel each time a block is read.
    int32_t wide, tall;
    GetDimensions(wide, tall);
    if (KeyValues* key = settings->FindKey("wide")) wide = proportional ? ScaleProportional(key->GetInt()) : key->GetInt();
    if (KeyValues* key = settings->FindKey("tall")) tall = proportional ? ScaleProportional(key->GetInt()) : key->GetInt();
    SetDimensions(wide, tall);

    // Comes after the new position and size are set, because missing offsets are derived from that
    // rectangle.
    ReadPinSettings(settings);
    // Applies a pending scheme now, which also clears the flag, so that pending update cannot
    // later replace what is set after this point.
    if (settings->GetInt("IgnoreScheme", 0)) ApplyPendingScheme();

    // An absent key counts as 1 and shows the panel. A number other than 0 or 1 leaves the
    // visibility as it was.
    const int32_t visible = settings->GetInt("visible", 1);
    if (visible == 0)
        SetShown(false);
    else if (visible == 1)
        SetShown(true);
    // Unlike the keys tested with FindKey, a missing "enabled" or "tabPosition" resets the panel
    // to enabled and to position 0.
    SetEnabled(settings->GetInt("enabled", 1) != 0);
    SetTabPosition(settings->GetInt("tabPosition", 0));
    if (const char* tip = settings->GetString("tooltiptext", ""); tip && *tip) GetTooltip()->SetText(tip);
    // The -1 stands for an absent key, so the flag keeps its state unless the block names it.
    if (const int32_t paint = settings->GetInt("paintbackground", -1); paint >= 0) SetBackgroundPainted(paint != 0);
    if (const int32_t paint = settings->GetInt("paintborder", -1); paint >= 0) SetBorderPainted(paint != 0);
    if (settings->FindKey("fieldName")) SetName(settings->GetString("fieldName", ""));
}

void Panel::ReadPinSettings(KeyValues* settings) {
    if (!settings) return;
    int32_t x, y, w, h;
    GetRect(x, y, w, h);
    // The panel's own size stands in when there is no parent to measure against.
    int32_t pw = w, ph = h;
    if (IPanelService* panels = Panels(); const PanelHandle parent = panels ? GetParentHandle() : 0)
        panels->GetSize(parent, pw, ph);
    const int32_t mode = settings->GetInt("AutoResize", 0);
    const int32_t corner = settings->GetInt("PinCorner", 0);

    // How far the panel's right and bottom edges lie beyond the parent's; negative means inside.
    // With x 10 and width 100 in a parent 400 wide, farX is -290.
    const int32_t farX = ClampToInt32(int64_t{x} + w - pw), farY = ClampToInt32(int64_t{y} + h - ph);
    int32_t defaults[4] = {0, 0, 0, 0};  // pinned x, y, unpinned x, y
    // Corners are 0 top left, 1 top right, 2 bottom left, 3 bottom right; the unpinned corner is
    // the diagonally opposite one. A left or top edge is measured from the parent's origin, a
    // right or bottom edge from its far side. Another number leaves all defaults at 0.
    switch (corner) {
        case 0: defaults[0] = x, defaults[1] = y, defaults[2] = farX, defaults[3] = farY; break;
        case 1: defaults[0] = farX, defaults[1] = y, defaults[2] = x, defaults[3] = farY; break;
        case 2: defaults[0] = x, defaults[1] = farY, defaults[2] = farX, defaults[3] = y; break;
        case 3: defaults[0] = farX, defaults[1] = farY, defaults[2] = x, defaults[3] = y; break;
        default: break;
    }
    const char* const keys[4] = {"PinnedCornerOffsetX", "PinnedCornerOffsetY", "UnpinnedCornerOffsetX",
                                 "UnpinnedCornerOffsetY"};
    int32_t offsets[4];
    const bool proportional = IsProportional();
    // Only offsets given in the block are scaled. The defaults come from the live rectangle, which
    // is in real pixels already.
    for (int32_t i = 0; i < 4; ++i) {
        KeyValues* key = settings->FindKey(keys[i]);
        if (!key)
            offsets[i] = defaults[i];
        else
            offsets[i] = proportional ? ScaleProportional(key->GetInt()) : key->GetInt();
    }
    // Without resizing the opposite corner follows the pinned one, so its offsets are not kept.
    if (mode == 0) offsets[2] = offsets[3] = 0;
    // Offsets keep their 16-bit storage; larger numbers stop at its limits.
    m_nPinDeltaX = Saturate16(offsets[0]);
    m_nPinDeltaY = Saturate16(offsets[1]);
    m_nResizeDeltaX = Saturate16(offsets[2]);
    m_nResizeDeltaY = Saturate16(offsets[3]);
    // The byte keeps the low bits of the file's numbers; shift unsigned so a
    // huge mode wraps the same way instead of overflowing.
    m_PinAndResize = static_cast<uint8_t>((static_cast<uint32_t>(mode) << 4) | (static_cast<uint32_t>(corner) & 15u));
}

// Writes a block that ReadSettings can take back. The corner offsets are left out; on reading they
// are derived again from the position and size.
void Panel::WriteSettings(KeyValues* settings) {
    if (!settings) return;
    settings->SetString("ControlName", GetClassName());
    settings->SetString("fieldName", GetName());

    int32_t screenWide = 0, screenTall = 0;
    if (ISurfaceService* surface = Surface()) surface->GetScreenSize(screenWide, screenTall);
    int32_t x, y;
    GetPosition(x, y);
    const bool proportional = IsProportional();
    struct Axis {
        const char* key;
        int32_t screen;
        int32_t position;
        uint16_t farBit, centredBit;
    } const axes[2] = {{"xpos", screenWide, x, BUILDMODE_RIGHT_ALIGNED_X, BUILDMODE_CENTRED_X},
                       {"ypos", screenTall, y, BUILDMODE_BOTTOM_ALIGNED_Y, BUILDMODE_CENTRED_Y}};
    for (const Axis& axis : axes) {
        // The inverse of reading: the number is what scaled to the distance
        // from the screen's edge or middle.
        char text[32];
        // A right-aligned panel at 1900 on a screen 1920 wide is 20 from the edge; with a scale of
        // 2 that unscales to 10 and is written as "r10". A letter, the longest 32-bit number and
        // the closing zero fit in the buffer with room to spare.
        if (m_SettingsFlags & axis.farBit) {
            const int32_t distance = ClampToInt32(int64_t{axis.screen} - axis.position);
            std::snprintf(text, sizeof text, "r%d", proportional ? UnscaleProportional(distance) : distance);
            settings->SetString(axis.key, text);
        } else if (m_SettingsFlags & axis.centredBit) {
            const int32_t distance = ClampToInt32(int64_t{axis.position} - axis.screen / 2);
            std::snprintf(text, sizeof text, "c%d", proportional ? UnscaleProportional(distance) : distance);
            settings->SetString(axis.key, text);
        } else {
            settings->SetInt(axis.key, proportional ? UnscaleProportional(axis.position) : axis.position);
        }
    }

    // Tests the member instead of calling GetTooltip, which would create a tooltip just to find it
    // empty.
    if (m_pTooltip && *m_pTooltip->GetText()) settings->SetString("tooltiptext", m_pTooltip->GetText());
    int32_t wide, tall;
    GetDimensions(wide, tall);
    if (proportional) {
        wide = UnscaleProportional(wide);
        tall = UnscaleProportional(tall);
    }
    // Zero is left out, and ReadSettings does not touch the order when the key is absent.
    if (const int32_t z = GetZOrder(); z != 0) settings->SetInt("zpos", z);
    settings->SetInt("wide", wide);
    settings->SetInt("tall", tall);
    // Takes the packed byte apart: 0x31 gives mode 3 from the high four bits and corner 1 from the
    // low four.
    settings->SetInt("AutoResize", m_PinAndResize >> 4);
    settings->SetInt("PinCorner", m_PinAndResize & 15);
    settings->SetInt("visible", IsShown() ? 1 : 0);
    settings->SetInt("enabled", IsEnabled() ? 1 : 0);
    settings->SetInt("tabPosition", GetTabPosition());
}

const char* Panel::DescribeSettings() {
    return "string fieldName, int xpos, int ypos, int wide, int tall, bool visible, bool enabled, int tabPosition, "
           "corner pinCorner, autoresize autoResize, string tooltiptext";
}

// ---- Animation variables ------------------------------------------------------------

void Panel::ApplyAnimationVarDefaults(AnimationVarMap* map) {
    // Goes through the base classes' variables too. One whose type has no converter is passed over
    // and keeps the value it has.
    for (; map; map = map->baseMap)
        for (int32_t i = 0; i < map->entries.Count(); ++i) {
            PanelAnimationVar& variable = map->entries[i];
            if (IPanelAnimationPropertyConverter* converter = FindPropertyConverter(variable.typeName))
                converter->LoadDefault(this, &variable);
        }
    // ReadSettings and ApplyPendingScheme both test this flag, so whichever runs first loads the
    // defaults and the other does not repeat it.
    SetFlag(NEEDS_DEFAULT_SETTINGS_APPLIED, false);
}

// ---- Non-virtual operations ------------------------------------------------------

void Panel::SetName(const char* name) {
    // Besides saving work, this protects a call such as SetName(GetName()), where the text is the
    // very buffer deleted on the next line.
    if (name && m_pszPanelName && std::strcmp(name, m_pszPanelName) == 0) return;
    delete[] m_pszPanelName;
    m_pszPanelName = nullptr;
    if (!name) return;
    const size_t length = std::strlen(name);
    m_pszPanelName = new char[length + 1];
    std::memcpy(m_pszPanelName, name, length + 1);
}

// Created on the first request. Elsewhere a null member simply means the panel has no tooltip, so
// this should be called only when one is wanted.
Tooltip* Panel::GetTooltip() {
    if (!m_pTooltip) m_pTooltip = std::make_unique<Tooltip>(this, nullptr);
    return m_pTooltip.get();
}

// The rectangle is held by the panel service and not in the panel, so without a service the call
// has no effect and GetPosition gives 0, 0.
void Panel::SetPosition(int32_t x, int32_t y) {
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->SetPos(m_hPanel, x, y);
}

void Panel::GetPosition(int32_t& x, int32_t& y) {
    x = y = 0;
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->GetPos(m_hPanel, x, y);
}

void Panel::SetDimensions(int32_t wide, int32_t tall) {
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->SetSize(m_hPanel, wide, tall);
}

void Panel::GetDimensions(int32_t& wide, int32_t& tall) {
    wide = tall = 0;
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->GetSize(m_hPanel, wide, tall);
}

void Panel::SetRect(int32_t x, int32_t y, int32_t wide, int32_t tall) {
    SetPosition(x, y);
    SetDimensions(wide, tall);
}

void Panel::GetRect(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) {
    GetPosition(x, y);
    GetDimensions(wide, tall);
}

void Panel::SetWidth(int32_t wide) {
    int32_t w, t;
    // The service sets both measures together, so the other one is read first and passed back
    // unchanged.
    GetDimensions(w, t);
    SetDimensions(wide, t);
}

void Panel::SetHeight(int32_t tall) {
    int32_t w, t;
    GetDimensions(w, t);
    SetDimensions(w, tall);
}

int32_t Panel::GetWidth() {
    int32_t w, t;
    GetDimensions(w, t);
    return w;
}

int32_t Panel::GetHeight() {
    int32_t w, t;
    GetDimensions(w, t);
    return t;
}

void Panel::SetMinimumSize(int32_t wide, int32_t tall) {
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->SetMinimumSize(m_hPanel, wide, tall);
}

void Panel::GetMinimumSize(int32_t& wide, int32_t& tall) {
    wide = tall = 0;
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->GetMinimumSize(m_hPanel, wide, tall);
}

void Panel::SetZOrder(int32_t z) {
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->SetZPos(m_hPanel, z);
}

int32_t Panel::GetZOrder() {
    IPanelService* panels = Panels();
    return panels && m_hPanel ? panels->GetZPos(m_hPanel) : 0;
}

// Takes screen coordinates and tests the clip rectangle, so a part cut off by a parent is not hit.
// The right and bottom edges are excluded: from 0 to 100, 99 is inside and 100 is not, and two
// panels side by side never share a pixel.
bool Panel::ContainsPoint(int32_t x, int32_t y) {
    int32_t x0, y0, x1, y1;
    GetClipRectangle(x0, y0, x1, y1);
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// With the panel at 300, 200 on the screen, local 10, 10 becomes 310, 210; ScreenToLocal undoes
// exactly this. The arguments are changed in place.
void Panel::LocalToScreen(int32_t& x, int32_t& y) {
    int32_t ax = 0, ay = 0;
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->GetAbsPos(m_hPanel, ax, ay);
    x += ax;
    y += ay;
}

void Panel::ScreenToLocal(int32_t& x, int32_t& y) {
    int32_t ax = 0, ay = 0;
    if (IPanelService* panels = Panels(); panels && m_hPanel) panels->GetAbsPos(m_hPanel, ax, ay);
    x -= ax;
    y -= ay;
}

void Panel::ParentToScreen(int32_t& x, int32_t& y) {
    int32_t ax = 0, ay = 0;
    // Without a parent the offset stays 0, as the coordinates then already refer to the screen.
    if (IPanelService* panels = Panels(); const PanelHandle parent = panels ? GetParentHandle() : 0)
        panels->GetAbsPos(parent, ax, ay);
    x += ax;
    y += ay;
}

void Panel::MakePopup(bool showTaskbarIcon, bool disabled) {
    if (ISurfaceService* surface = Surface(); surface && m_hPanel)
        surface->CreatePopup(m_hPanel, false, showTaskbarIcon, disabled, true, true);
}

int32_t Panel::GetChildCount() {
    IPanelService* panels = Panels();
    return panels && m_hPanel ? panels->GetChildCount(m_hPanel) : 0;
}

Panel* Panel::GetChild(int32_t index) {
    IPanelService* panels = Panels();
    // An index out of range gives null. So can a valid one, when FromHandle finds no panel for
    // this module, which is why the loops over children test each result.
    if (!panels || !m_hPanel || index < 0 || index >= panels->GetChildCount(m_hPanel)) return nullptr;
    return FromHandle(panels->GetChild(m_hPanel, index));
}

Panel* Panel::LookupChild(const char* name, bool recurse) {
    if (!name) return nullptr;
    // Depth first: a child is compared before its own children, and its whole branch is searched
    // before the next sibling. A match deep in the first child therefore wins over the second
    // child itself. Names compare without case, and this panel is never the answer.
    for (int32_t i = 0, n = GetChildCount(); i < n; ++i) {
        Panel* child = GetChild(i);
        if (!child) continue;
        if (V_CompareNoCase(child->GetName(), name) == 0) return child;
        if (recurse)
            if (Panel* found = child->LookupChild(name, true)) return found;
    }
    return nullptr;
}

// Searches the parent's direct children, so the panel finds itself when it is asked for its own
// name.
Panel* Panel::LookupSibling(const char* name) {
    Panel* parent = GetParent();
    return parent ? parent->LookupChild(name, false) : nullptr;
}

void Panel::ForceResolve() {
    if (ISurfaceService* surface = Surface(); surface && m_hPanel) surface->SolveTree(m_hPanel, true);
}

void Panel::SetPinCorner(int32_t corner, int32_t offsetX, int32_t offsetY) {
    // Mode 0 means no resizing, so the unpinned offsets have no use and are 0.
    SetAutoResize(corner, 0, offsetX, offsetY, 0, 0);
}

void Panel::SetAutoResize(int32_t corner, int32_t mode, int32_t pinnedX, int32_t pinnedY, int32_t unpinnedX,
                          int32_t unpinnedY) {
    // The corner takes the low four bits and the mode the high four: corner 2 with mode 3 gives
    // 0x32. Higher bits of either number are cut off so that one cannot spill into the other.
    m_PinAndResize = static_cast<uint8_t>((corner & 0x0F) | ((mode & 0x0F) << 4));
    // Stored in 16 bits, so offsets passed here need to lie between -32768 and 32767.
    m_nPinDeltaX = static_cast<int16_t>(pinnedX);
    m_nPinDeltaY = static_cast<int16_t>(pinnedY);
    m_nResizeDeltaX = static_cast<int16_t>(unpinnedX);
    m_nResizeDeltaY = static_cast<int16_t>(unpinnedY);
}

void Panel::GetPinnedOffset(int32_t& x, int32_t& y) const {
    x = m_nPinDeltaX;
    y = m_nPinDeltaY;
}

void Panel::GetUnpinnedOffset(int32_t& x, int32_t& y) const {
    x = m_nResizeDeltaX;
    y = m_nResizeDeltaY;
}

void Panel::SetEditableInBuildMode(bool state) {
    // Changes one bit only, since the same field also holds the alignment bits that WriteSettings
    // relies on.
    m_SettingsFlags = static_cast<uint16_t>(state ? (m_SettingsFlags | BUILDMODE_EDITABLE)
                                                  : (m_SettingsFlags & ~BUILDMODE_EDITABLE));
}

void Panel::SetDeletableInBuildMode(bool state) {
    m_SettingsFlags = static_cast<uint16_t>(state ? (m_SettingsFlags | BUILDMODE_DELETABLE)
                                                  : (m_SettingsFlags & ~BUILDMODE_DELETABLE));
}

}  // namespace tessel
