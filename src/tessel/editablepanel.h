// Panels of in-world screens: an editable panel that builds its children
// from a layout tree, and two image controls with a text. The layout reader
// here takes what the screens' layout files use (geometry, z order, the
// image controls' "labelText"); the full editable panel replaces it later.
#pragma once
#include <cstdint>

#include "lattice/ownedstring.h"
#include "tessel/panel.h"

class KeyValues;

namespace tessel {

class EditablePanel : public Panel {
public:
    EditablePanel(Panel* parent, const char* name);

    // Applies a layout tree: each section of `settings` describes one control,
    // named by its "fieldName" (default: the section's name). A section naming
    // this panel applies to it; one naming an existing child applies to that
    // child; otherwise the control is made by MakeControl("ControlName"), given
    // the field name, made a child and then given the section through its
    // ReadSettings. `resourceName` and `pathId` name where the tree came
    // from, for messages.
    void LoadLayoutSettings(const char* resourceName, const char* pathId, KeyValues* settings);

    // Makes a control of a layout's "ControlName" (compared without regard to
    // case): "Panel" and "EditablePanel"; null for names it does not know.
    // The caller owns the result.
    virtual Panel* MakeControl(const char* controlName);

    static void ApplyLayoutEntry(Panel* control, KeyValues* section);

    MessageMap* GetMessageMap() override;
};

// A panel showing an image, with a text of its own.
class BitmapPanel : public Panel {
public:
    BitmapPanel(Panel* parent, const char* name);

    void SetText(const char* text) { m_Text.Set(text ? text : ""); }
    const char* GetText() { return m_Text.Get(); }
    // The panel's keys and "labelText" (keeps the text when missing).
    void ReadSettings(KeyValues* settings) override;
    MessageMap* GetMessageMap() override;

private:
    CUtlOwnedString m_Text;
};

// A button showing an image, with a label text.
class BitmapButton : public Panel {
public:
    BitmapButton(Panel* parent, const char* name, const char* text);

    void SetText(const char* text) { m_Text.Set(text ? text : ""); }
    const char* GetText() { return m_Text.Get(); }
    // The panel's keys and "labelText" (keeps the text when missing).
    void ReadSettings(KeyValues* settings) override;
    MessageMap* GetMessageMap() override;

private:
    CUtlOwnedString m_Text;
};

}  // namespace tessel
