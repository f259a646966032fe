// The viewport: the full-screen panel under the client root that holds the
// game's menus and dialogs ("viewport panels") by name.
#pragma once
#include <cstdint>
#include <memory>

#include "lattice/utlvector.h"
#include "tessel/animationcontroller.h"
#include "tessel/panel.h"

class KeyValues;

// A panel the viewport shows by name. The dialogs themselves come with the
// game's interface code; until then a panel keeps what it was given.
class IViewPortPanel {
public:
    virtual ~IViewPortPanel() = default;
    virtual const char* GetName() = 0;
    // The panel reads what it needs; the tree stays the caller's.
    virtual void SetData(KeyValues* data) = 0;
    virtual void ShowPanel(bool show) = 0;
    virtual bool IsVisible() = 0;
};

// Layout, scheme, painting and input come with the toolkit's panels; until
// then the viewport keeps its state and its panels.
class CBaseViewport {
public:
    // The newest viewport is the module's viewport (Get_Viewport) until it
    // goes.
    CBaseViewport();
    virtual ~CBaseViewport();

    // Creates the panels; called once by the client mode after it made the
    // viewport.
    void Start();
    virtual void CreateDefaultPanels() {}
    // Takes ownership.
    void AddNewPanel(IViewPortPanel* panel);

    void LoadControlSettings(const char* resourceFile);
    // Reloads the scheme, then "scripts/HudAnimations.txt" and
    // "scripts/HudLayout.res".
    void ReloadScheme(const char* schemeFile);
    IViewPortPanel* FindPanelByName(const char* name);
    // Shows or hides a panel by name; nothing for an unknown name.
    void ShowPanel(const char* name, bool show);
    void ShowPanel(IViewPortPanel* panel, bool show);
    // The name the spectator code shows its menus by; the same as ShowPanel.
    void SetPanelShown(const char* name, bool show) { ShowPanel(name, show); }
    tessel::AnimationController* GetAnimationController() { return &m_Animation; }
    // Called before the viewport is destroyed at module exit: its panels
    // then make no engine calls.
    void ForgetEnginePanels() {
        m_Animation.ForgetEnginePanel();
        m_Panel.ForgetEnginePanel();
    }
    // The plain full-screen panel the HUD elements hang under until the
    // viewport is a toolkit panel of its own. It follows the viewport's
    // parent, bounds and visibility.
    tessel::Panel* GetPanel() { return &m_Panel; }

    // Panel state.
    void SetParent(uint32_t parent);
    uint32_t GetParent() const { return m_Parent; }
    void SetVisible(bool visible);
    bool IsVisible() const { return m_bVisible; }
    void SetCursor(int32_t shape) { m_Cursor = shape; }
    int32_t GetCursor() const { return m_Cursor; }
    void RequestFocus() { ++m_nFocusRequests; }
    void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height);
    void GetBounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    // A toolkit handle of its own (the panels' handles come with the
    // toolkit); never 0.
    uint32_t GetPanelHandle() const { return 0x4000u; }

    int32_t SchemeReloads() const { return m_nSchemeReloads; }
    int32_t FocusRequests() const { return m_nFocusRequests; }
    const char* LastLoadedSettings() const { return m_szSettings; }
    int32_t PanelCount() const { return m_Panels.Count(); }

private:
    CUtlVector<IViewPortPanel*> m_Panels;
    tessel::Panel m_Panel{nullptr, "CBaseViewport"};
    // Without a parent until the viewport is a panel of its own: until then
    // it runs code-started animations only.
    tessel::AnimationController m_Animation{nullptr};
    char m_szSettings[260] = {};
    uint32_t m_Parent = 0;
    int32_t m_Cursor = 0;
    int32_t m_nFocusRequests = 0;
    int32_t m_nSchemeReloads = 0;
    int32_t m_Bounds[4] = {};
    bool m_bVisible = false;
};

// The module's viewport; null while none exists (callers check first).
CBaseViewport* Get_Viewport();
