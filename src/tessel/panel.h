// The toolkit's panel tree as the in-world screens use it: named panels with
// a parent, bounds, a z order and children found by name, and editable
// panels that build their children from a layout tree. A panel owns its
// children and deletes them with itself.
#pragma once
#include <cstdint>

#include "engine/tessel.h"
#include "lattice/ownedstring.h"
#include "lattice/utlvector.h"

class KeyValues;

namespace tessel {

class Panel {
public:
    // Joins `parent`'s children when a parent is given; a null name is "".
    Panel(Panel* parent, const char* name);
    virtual ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    virtual const char* GetPanelClassName() const { return "Panel"; }

    const char* GetName() const { return m_Name.Get(); }
    void SetName(const char* name);

    Panel* GetParent() const { return m_pParent; }
    // Leaves the old parent's children and joins the new one's; null detaches.
    void SetParent(Panel* parent);

    // Position relative to the parent and size, pixels.
    void SetPanelBounds(int32_t x, int32_t y, int32_t wide, int32_t tall);
    void GetPanelBounds(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) const;
    void GetSize(int32_t& wide, int32_t& tall) const;
    int32_t GetWide() const { return m_nWide; }
    int32_t GetTall() const { return m_nTall; }

    // Higher draws above lower among siblings.
    void SetZOrder(int32_t z) { m_nZOrder = z; }
    int32_t GetZOrder() const { return m_nZOrder; }

    int32_t GetChildCount() const { return m_Children.Count(); }
    Panel* GetChild(int32_t index) const;
    // The first child of that name, compared without regard to case; direct
    // children only. Null when none.
    Panel* FindChildByName(const char* name) const;

    // The handle the engine's surface and input know this panel by; unique
    // and non-zero for the module's life.
    PanelHandle GetHandle() const { return m_hHandle; }

    // Takes the settings of one layout entry: "xpos", "ypos", "wide", "tall"
    // (each keeps its value when missing) and "zpos".
    virtual void ApplySettings(KeyValues* settings);

private:
    void RemoveChild(Panel* child);

    mutable CUtlOwnedString m_Name;  // mutable: reading an empty text sets up its terminator
    Panel* m_pParent = nullptr;      // borrowed: the parent owns this panel
    CUtlVector<Panel*> m_Children;   // owned
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    int32_t m_nWide = 0;  // pixels
    int32_t m_nTall = 0;  // pixels
    int32_t m_nZOrder = 0;
    PanelHandle m_hHandle = 0;
};

// A panel whose children come from a layout tree.
class EditablePanel : public Panel {
public:
    EditablePanel(Panel* parent, const char* name);

    const char* GetPanelClassName() const override { return "EditablePanel"; }

    // Applies a layout tree: each section of `settings` describes one control,
    // named by its "fieldName" (default: the section's name). A section naming
    // this panel applies to it; one naming an existing child applies to that
    // child; otherwise the control is made by MakeControl("ControlName"), given
    // the field name, made a child and then given the section's settings.
    // `resourceName` and `pathId` name where the tree came from, for messages.
    void LoadLayoutSettings(const char* resourceName, const char* pathId, KeyValues* settings);

    // Makes a control of a layout's "ControlName" (compared without regard to
    // case): "Panel" and "EditablePanel"; null for names it does not know.
    // The caller owns the result.
    virtual Panel* MakeControl(const char* controlName);
};

// A panel showing an image, with a text of its own.
class BitmapPanel : public Panel {
public:
    BitmapPanel(Panel* parent, const char* name);
    const char* GetPanelClassName() const override { return "BitmapPanel"; }

    void SetText(const char* text) { m_Text.Set(text ? text : ""); }
    const char* GetText() const { return m_Text.Get(); }
    // Also "labelText" (keeps the text when missing).
    void ApplySettings(KeyValues* settings) override;

private:
    mutable CUtlOwnedString m_Text;
};

// A button showing an image, with a label text.
class BitmapButton : public Panel {
public:
    BitmapButton(Panel* parent, const char* name, const char* text);
    const char* GetPanelClassName() const override { return "BitmapButton"; }

    void SetText(const char* text) { m_Text.Set(text ? text : ""); }
    const char* GetText() const { return m_Text.Get(); }
    // Also "labelText" (keeps the text when missing).
    void ApplySettings(KeyValues* settings) override;

private:
    mutable CUtlOwnedString m_Text;
};

}  // namespace tessel
