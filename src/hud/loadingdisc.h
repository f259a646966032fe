// The loading disc: a centred picture while the engine draws its loading
// screen, and a separate copy of the same panel showing the word for
// "paused" while the game is paused. Both are made on their first show.
#pragma once
#include <cstdint>

#include "engine/tessel.h"
#include "tessel/editablepanel.h"

namespace tessel {
class Label;
class IScheme;
}  // namespace tessel

class ILoadingDisc {
public:
    virtual void Create(tessel::PanelHandle parent) = 0;
    virtual void Destroy() = 0;
    virtual void SetLoadingVisible(bool show) = 0;
    virtual void SetPausedVisible(bool show) = 0;

protected:
    ~ILoadingDisc() = default;
};

// Sized and pictured by "resource/LoadingDiscPanel.res", centred on the HUD;
// it takes no mouse or key input.
class CLoadingDiscPanel : public tessel::EditablePanel {
public:
    explicit CLoadingDiscPanel(tessel::PanelHandle parent);

    void ApplyScheme(tessel::IScheme* scheme) override;
    void PaintBackground() override;
    // The label's text: 8-bit text or a localisation token.
    virtual void SetText(const char* text);

    tessel::Label* GetLabel() const { return m_pLabel; }

private:
    void CentreOnHud();

    tessel::Label* m_pLabel = nullptr;  // child "LoadingLabel", deleted with this panel
};

class CLoadingDisc final : public ILoadingDisc {
public:
    // Stores the parent; the panels come on their first show.
    void Create(tessel::PanelHandle parent) override;
    void Destroy() override;
    void SetLoadingVisible(bool show) override;
    void SetPausedVisible(bool show) override;

    CLoadingDiscPanel* LoadingPanel() const { return m_pLoadingPanel; }
    CLoadingDiscPanel* PausedPanel() const { return m_pPausedPanel; }
    tessel::PanelHandle Parent() const { return m_Parent; }

private:
    CLoadingDiscPanel* m_pLoadingPanel = nullptr;  // owned; null until first shown
    CLoadingDiscPanel* m_pPausedPanel = nullptr;   // owned; null until first shown
    tessel::PanelHandle m_Parent = 0;
};

CLoadingDisc* Get_LoadingDisc();
extern ILoadingDisc* g_pLoadingDisc;
