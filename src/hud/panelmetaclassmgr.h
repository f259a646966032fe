// Panel meta-classes: named recipes for panels, each a panel type plus a
// block of settings read from a definition file. Types are installed by code
// (a factory per type name); recipes come from files such as
// "scripts/tessel_screens.txt", whose root holds one section per meta-class:
//
//     "screens"
//     {
//         "ammo_screen" { "type" "tessel_screen_panel"  "pixelswide" "480" ... }
//     }
#pragma once
#include <cstdint>

class Color;
class KeyValues;

namespace tessel {
class Panel;
}

// Builds the panels of one type.
class IPanelFactory {
public:
    // A new panel for meta-class `metaClassName` from its settings `keyValues`
    // (owned by the manager), or null when the settings do not make one. The
    // requester owns the panel.
    virtual tessel::Panel* Create(const char* metaClassName, KeyValues* keyValues, void* initData,
                                  tessel::Panel* parent) = 0;

protected:
    ~IPanelFactory() = default;
};

class IPanelMetaClassMgr {
public:
    // Reads a definition file through the engine's file system; loading the
    // same path again replaces every meta-class it defined.
    virtual void LoadDefinitionFile(const char* path) = 0;
    // Installs the factory of a type (names compared without regard to case).
    // The factory is borrowed and must outlive the manager's use of it.
    virtual void RegisterPanelType(const char* typeName, IPanelFactory* factory) = 0;
    // A panel of meta-class `metaClassName` with z order `sortOrder`, or null
    // when the meta-class is unknown or its factory fails. `chainKeyName`, when
    // given, chains each section of the definition to its child of that name
    // for keys it lacks.
    virtual tessel::Panel* CreatePanelFromMetaClass(const char* metaClassName, int32_t sortOrder,
                                                    void* initData, tessel::Panel* parent,
                                                    const char* chainKeyName = nullptr) = 0;
    // Deletes a panel made by CreatePanelFromMetaClass; null is ignored.
    virtual void DestroyMetaClassPanel(tessel::Panel* panel) = 0;
    virtual ~IPanelMetaClassMgr() = default;
};

// The module's manager, made on first use and freed at module exit.
IPanelMetaClassMgr* Get_PanelMetaClassMgr();

// Creates a panel of `metaClassName` and destroys it at once, so that what
// the panel loads (layouts, images) is ready before a screen needs it. The
// "TesselScreen" string table calls it for every name added.
void PanelMetaClass_Preload(const char* metaClassName);

// The z order of the string-table preload and of the in-world screens'
// panels, so a preloaded panel is built exactly like a screen's.
constexpr int32_t kMetaClassPanelSortOrder = 100;

// Holds at most one panel made from a meta-class and destroys it with itself.
class CMetaClassPanelHolder {
public:
    CMetaClassPanelHolder() = default;
    ~CMetaClassPanelHolder() { Destroy(); }
    CMetaClassPanelHolder(const CMetaClassPanelHolder&) = delete;
    CMetaClassPanelHolder& operator=(const CMetaClassPanelHolder&) = delete;

    // Destroys the held panel, then makes and holds one of `metaClassName`
    // with z order `sortOrder`. Returns it, null when none was made.
    tessel::Panel* Create(const char* metaClassName, tessel::Panel* parent, int32_t sortOrder, void* initData);
    // Destroys the held panel; the holder is then empty.
    void Destroy();
    tessel::Panel* Get() const { return m_pPanel; }

private:
    tessel::Panel* m_pPanel = nullptr;  // owned, through the manager
};

// Reads the key `keyName` of `tree` as four integers "r g b a" separated by
// blanks (a missing key reads "255 255 255 255"). The outputs start at 255
// and keep what was scanned; false, with a warning, unless all four were
// read. An empty text is false without a warning.
bool ParseColorKey(KeyValues* tree, const char* keyName, int32_t& r, int32_t& g, int32_t& b, int32_t& a);
// The same into a colour, which changes only when the read succeeds.
bool ParseColorKey(KeyValues* tree, const char* keyName, Color& colour);
