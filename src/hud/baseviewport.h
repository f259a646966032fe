// The viewport: the full-screen panel under the client root that holds the
// HUD element panels as children and the game's menus and dialogs
// ("viewport panels") by name, shows and hides them with at most one input
// panel active at a time, runs the HUD animations and loads the HUD layout.
#pragma once
#include <cstdint>

#include "engine/gameevents.h"
#include "lattice/utlvector.h"
#include "tessel/animationcontroller.h"
#include "tessel/editablepanel.h"
#include "tessel/frame.h"

class IGameUIFuncs;
class KeyValues;

// A panel the viewport shows by name.
class IViewPortPanel {
public:
    virtual ~IViewPortPanel() = default;
    // Compared exactly.
    virtual const char* GetName() = 0;
    // The panel reads what it needs; the tree stays the caller's.
    virtual void SetData(KeyValues* data) = 0;
    virtual void Reset() = 0;
    virtual void Update() = 0;
    // True when the panel wants Update at every think while shown.
    virtual bool NeedsUpdate() = 0;
    // True for panels that take mouse or keyboard input: at most one of
    // them is active.
    virtual bool HasInputElements() = 0;
    virtual void ShowPanel(bool state) = 0;
    virtual tessel::PanelHandle GetVPanel() = 0;
    virtual bool IsVisible() = 0;
    virtual void SetParent(tessel::PanelHandle parent) = 0;
};

// What the rest of the client asks of the viewport.
class IViewPort {
public:
    virtual void UpdateAllPanels() = 0;
    virtual void ShowPanel(IViewPortPanel* panel, bool state) = 0;
    virtual void ShowPanelByName(const char* name, bool state) = 0;
    virtual void ShowBackGround(bool state) = 0;
    virtual IViewPortPanel* FindPanelByName(const char* name) = 0;
    virtual IViewPortPanel* GetActivePanel() = 0;

protected:
    ~IViewPort() = default;
};

// The viewport's public part; null until a viewport is constructed.
extern IViewPort* g_pViewPort;

class CBaseViewport : public tessel::EditablePanel, public IViewPort, public IGameEventListener2 {
public:
    // The full-screen frame behind the viewport panels; it never takes the
    // mouse.
    class CBackGroundPanel : public tessel::Frame {
    public:
        CBackGroundPanel();
        void ApplyScheme(tessel::IScheme* scheme) override;
        void DoLayout() override;
        tessel::PanelHandle FindPanelAtPoint(int32_t, int32_t, bool) override { return 0; }
    };

    CBaseViewport();
    ~CBaseViewport() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void ReparentToHandle(tessel::PanelHandle parent) override;
    // The think: the active panel, the animations, panel updates and the
    // client root's size.
    void RunFrame() override;
    void Paint() override;
    void OnScreenSizeChanged(int32_t oldWide, int32_t oldTall) override;

    // IViewPort
    void UpdateAllPanels() override;
    void ShowPanel(IViewPortPanel* panel, bool state) override;
    // "all", "active" (exact), or a panel's exact name; nothing for an
    // unknown name.
    void ShowPanelByName(const char* name, bool state) override;
    void ShowBackGround(bool state) override;
    IViewPortPanel* FindPanelByName(const char* name) override;
    IViewPortPanel* GetActivePanel() override { return m_pActivePanel; }

    // IGameEventListener2: "game_newmap" hides every panel.
    void FireGameEvent(IGameEvent* event) override;

    virtual IViewPortPanel* CreatePanelByName(const char*) { return nullptr; }
    // Deletes every panel through the panel service and forgets the
    // background.
    virtual void RemoveAllPanels();
    // Takes ownership on success; refuses null and a taken name (the caller
    // keeps the panel).
    virtual bool AddNewPanel(IViewPortPanel* panel);
    virtual void CreateDefaultPanels() {}
    virtual void Start(IGameUIFuncs* gameUIFuncs, IGameEventManager2* events);
    // A scheme file (null: keep the scheme), then the animations, the HUD
    // layout, the icon tables and a HUD reset.
    virtual void ReloadScheme(const char* schemeFile);
    virtual void ExtraHook1() {}
    virtual void ExtraHook2() {}
    virtual bool IsIdle() { return m_pActivePanel == nullptr; }
    virtual tessel::SchemeHandle GetBackGroundScheme();
    virtual tessel::PanelHandle GetBackGroundParent();
    virtual tessel::AnimationController* GetAnimationController() { return m_pAnimController; }
    virtual int32_t GetTopMargin();

    // The names the spectator code and the by-name callers use.
    void ShowPanel(const char* name, bool state) { ShowPanelByName(name, state); }
    void SetPanelShown(const char* name, bool state) { ShowPanelByName(name, state); }

    // Before the viewport is deleted after the engine's panel services are
    // gone (module exit without a shutdown): nothing then calls them.
    void ForgetEnginePanels();

    int32_t PanelCount() const { return m_Panels.Count(); }
    IViewPortPanel* PanelAt(int32_t index) const { return m_Panels[index]; }
    IViewPortPanel* GetLastActivePanel() const { return m_pLastActivePanel; }
    // Null once gone, also when a parent deleted it.
    CBackGroundPanel* GetBackGround() const;
    bool IsStarted() const { return m_bStarted; }

private:
    void CreateBackGround();

    IGameUIFuncs* m_pGameUIFuncs = nullptr;
    IGameEventManager2* m_pGameEventManager = nullptr;
    CBackGroundPanel* m_pBackGround = nullptr;  // owned unless a parent deletes it
    tessel::ToolkitHandle m_hBackGround = tessel::kInvalidToolkitHandle;
    CUtlVector<IViewPortPanel*> m_Panels;       // owned
    bool m_bHasParent = false;
    bool m_bStarted = false;
    IViewPortPanel* m_pActivePanel = nullptr;
    IViewPortPanel* m_pLastActivePanel = nullptr;
    tessel::AnimationController* m_pAnimController = nullptr;  // a child panel
    int32_t m_nRootWide = -1;
    int32_t m_nRootTall = -1;
};

// The module's viewport; null while none exists (callers check first).
CBaseViewport* Get_Viewport();
