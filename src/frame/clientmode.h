// The client mode: the object through which the frame consults the game
// about presentation and input. The mode manager installs the game's mode
// as the current one at start-up.
#pragma once
#include <cstdint>

#include "engine/gameevents.h"
#include "engine/tessel.h"

class C_BaseEntity;
class C_BasePlayer;
class CBaseViewport;
class CBitStreamReader;
class CBaseHudChat;
class CHudWeaponSelection;
class CUserCmd;
struct ViewSetup;
namespace tessel {
class AnimationController;
}

class IClientMode {
public:
    virtual ~IClientMode() = default;
    virtual void CreateViewport() = 0;
    virtual void Init() = 0;
    virtual void ShutdownViewport() = 0;
    virtual void Shutdown() = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual void Layout() = 0;
    virtual CBaseViewport* ViewportPanel() = 0;
    virtual tessel::AnimationController* ViewportAnimator() = 0;
    virtual void StepHudInput(bool active) = 0;
    virtual bool DrawsDetailObjects() = 0;
    virtual bool DrawsEntity(C_BaseEntity* entity) = 0;
    virtual bool DrawsLocalPlayer(C_BasePlayer* player) = 0;
    virtual bool DrawsParticles() = 0;
    virtual bool DrawsFog() = 0;
    virtual void AdjustView(ViewSetup& view) = 0;
    // 0: the key was consumed; 1: the engine handles it.
    virtual int32_t RouteKey(int32_t down, int32_t keyCode, const char* binding) = 0;
    // 1 talks to all, any other mode to the team.
    virtual void OpenChatInput(int32_t mode) = 0;
    // The chat's text entry while it is shown, else null.
    virtual tessel::Panel* ChatInputPanel() = 0;
    virtual void AdjustMouseDeltas(int32_t& x, int32_t& y) = 0;
    virtual void ShapeUserCommand(float frameTime, CUserCmd* command) = 0;
    virtual void LevelInit(const char* mapName) = 0;
    virtual void LevelShutdown() = 0;
    virtual bool DrawsViewModel() = 0;
    virtual bool DrawsCrosshair() = 0;
    virtual void AdjustViewportRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
    virtual void PreRender(ViewSetup& view) = 0;
    virtual void FinishRender() = 0;
    virtual void PostRenderGui() = 0;
    virtual void ActivateInGameGuiContext(tessel::PanelHandle panel) = 0;
    virtual void DeactivateInGameGuiContext() = 0;
    virtual float ViewModelFieldOfView() = 0;
    virtual bool AllowsDemoRecording(char* errorText, int32_t length) = 0;
    // Every frame: shows or hides the viewport to match "cl_drawhud".
    virtual void ApplyHudVisibility() = 0;
    virtual const char* GetName() = 0;
    virtual void ReloadHudScheme() = 0;
};

// The shared base of the game's client mode.
class ClientModeShared : public IClientMode, public IGameEventListener2 {
public:
    ClientModeShared();
    ~ClientModeShared() override;

    void CreateViewport() override {}
    void Init() override;
    void ShutdownViewport() override;
    void Shutdown() override;
    void Enable() override;
    void Disable() override;
    void Layout() override;
    CBaseViewport* ViewportPanel() override { return m_pViewport; }
    tessel::AnimationController* ViewportAnimator() override;
    void StepHudInput(bool active) override;
    bool DrawsDetailObjects() override { return true; }
    bool DrawsEntity(C_BaseEntity*) override { return true; }
    bool DrawsLocalPlayer(C_BasePlayer* player) override;
    bool DrawsParticles() override { return true; }
    bool DrawsFog() override { return true; }
    void AdjustView(ViewSetup& view) override;
    int32_t RouteKey(int32_t down, int32_t keyCode, const char* binding) override;
    void OpenChatInput(int32_t mode) override;
    tessel::Panel* ChatInputPanel() override;
    void AdjustMouseDeltas(int32_t& x, int32_t& y) override;
    void ShapeUserCommand(float frameTime, CUserCmd* command) override;
    void LevelInit(const char* mapName) override;
    void LevelShutdown() override;
    bool DrawsViewModel() override { return true; }
    bool DrawsCrosshair() override { return true; }
    void AdjustViewportRect(int32_t&, int32_t&, int32_t&, int32_t&) override {}
    void PreRender(ViewSetup&) override {}
    void FinishRender() override;
    void PostRenderGui() override {}
    void ActivateInGameGuiContext(tessel::PanelHandle panel) override;
    void DeactivateInGameGuiContext() override;
    float ViewModelFieldOfView() override;
    bool AllowsDemoRecording(char*, int32_t) override { return true; }
    void ApplyHudVisibility() override;
    const char* GetName() override { return "ClientModeShared"; }
    void ReloadHudScheme() override;

    // IGameEventListener2
    void FireGameEvent(IGameEvent* event) override;

    // The "TESSELMenu" user message: opens or closes a viewport panel,
    // optionally with data for it.
    void ReadTesselMenu(CBitStreamReader& message);

    int32_t GetCursorShape() const { return m_nCursor; }
    CBaseHudChat* GetChat() const { return m_pChatElement; }

protected:
    CBaseViewport* m_pViewport = nullptr;

private:
    void ResetLocalPlayerSoundEffect();

    CBaseHudChat* m_pChatElement = nullptr;
    int32_t m_nCursor = 0;
    CHudWeaponSelection* m_pWeaponSelection = nullptr;
    int32_t m_nRootWidth = -1;
    int32_t m_nRootHeight = -1;
    // Registered with the game-event manager, from Init until Shutdown.
    bool m_bListening = false;
};

// The in-game GUI input context; -1 when none.
int32_t ClientMode_InGameInputContext();

// The current client mode; null until the mode manager installs one.
extern IClientMode* g_pClientMode;

// Installs and drives the game's client mode.
class IVModeManager {
public:
    virtual void Init() = 0;
    virtual void SwitchMode(bool, bool) = 0;
    virtual void LevelInit(const char* mapName) = 0;
    virtual void LevelShutdown() = 0;
    // A fifth engine slot with one argument; nothing in this client uses it.
    virtual void SwitchHook(int32_t) = 0;

protected:
    ~IVModeManager() = default;
};

IVModeManager* Get_ModeManager();
// The game's own client mode.
IClientMode* Get_GameClientMode();
