// Cost of one user command: building it from held keys (CreateMove) and
// writing it as a delta against the one before, as the engine asks every
// tick; beside it the encode and decode alone. Reports the allocations made
// while the loop ran per command (expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "alloccount.h"
#include "engine/engineclient.h"
#include "engine/globals.h"
#include "engine/inputsystem.h"
#include "engine/tessel.h"
#include "frame/cdll_client_int.h"
#include "frame/input.h"
#include "game/input.h"
#include "game/player/qm_player.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "math/matrix4x4.h"
#include "plinth/memalloc.h"
#include "tessel/toolkit.h"

namespace {

// A running total, so one reading means little by itself. The benchmarks read it before and after
// a stretch of work and use the difference.
int64_t Allocations() { return BenchAllocations(); }

// Stands in for the engine so that the timings cover the input code and not engine work. The view
// angles are the only state that changes; the other calls give fixed answers or do nothing.
// TypicalPlayer owns one and publishes it through g_pEngineClient.
class BenchEngineClient final : public IVEngineClient {
public:
    void ClientCmd(const char*) override {}
    bool IsSpectatorTV() override { return false; }
    int32_t Cmd_Argc() override { return 0; }
    // An empty string and not null, so a caller may read the result without a check even though
    // Cmd_Argc reports no arguments.
    const char* Cmd_Argv(int32_t) override { return ""; }
    void GetViewAngles(QAngle& angles) override { angles = m_angles; }
    // What is stored here is what GetViewAngles returns next, so a turn made by one command
    // carries into the following one. BM_CreateMoveMouseAndJoystick relies on this when it
    // compares the pitch before and after a command.
    void SetViewAngles(const QAngle& angles) override { m_angles = angles; }
    float GetLastTimeStamp() override { return 0.0f; }
    void FireEvents() override {}
    int32_t GetPlayerForUserID(int32_t) override { return 0; }
    int32_t GetViewEntity() override { return 0; }
    float GetTime() override { return 0.0f; }
    bool EngineKeepsKeyInput() override { return false; }
    int32_t GetLeafCount() override { return 0; }
    ISpatialQuery* GetSpatialQuery() override { return nullptr; }
    int32_t GetLeavesArea(const int32_t*, int32_t) override { return -1; }
    bool CullBox(const Vector&, const Vector&) override { return false; }
    bool DoesBoxTouchAreaFrustum(const Vector&, const Vector&, int32_t) override { return true; }
    bool IsOccluded(const Vector&, const Vector&) override { return false; }
    void Con_NPrintf(int32_t, const char*, ...) override {}
    bool KeepsFullInterpolationLag() override { return false; }
    bool SuspendsInterpolation() override { return false; }
    bool SuspendsExtrapolation() override { return false; }
    bool SuppressesViewScreenFade() override { return false; }
    void UseMaterialSystem(IMaterialSystem*) override {}
    ClientTextMessage* TextMessageGet(const char*) override { return nullptr; }
    void* SaveAllocMemory(uint32_t, uint32_t) override { return nullptr; }
    void SaveFreeMemory(void*) override {}
    void GetScreenSize(int32_t& wide, int32_t& tall) override {
        wide = 1024;
        tall = 768;
    }
    void KeyEvent(int32_t, int32_t) override {}
    int32_t GetLocalPlayer() override { return 0; }
    bool IsPaused() override { return false; }
    // Reports that no text is left: the token becomes an empty string and the result is null. The
    // size check keeps a zero-length token buffer from being written to.
    const char* ParseText(const char*, char* token, int32_t size) override {
        if (size > 0) token[0] = '\0';
        return nullptr;
    }
    bool IsPlayingDemo() override { return false; }
    bool GetPlayerInfo(int32_t, PlayerInfo*) override { return false; }
    void ServerCmd(const char*, bool) override {}
    bool CopyLocalFile(const char*, const char*) override { return false; }
    void DebugDrawPhysCollide(const CPhysCollide*, IMaterial*, const Matrix3x4&, uint8_t, uint8_t, uint8_t,
                              uint8_t) override {}
    // With IsConnected true and IsPaused false, this presents a running game for the whole
    // benchmark, so code that asks gets the same answer at each command.
    bool IsInGame() override { return true; }
    void Con_NXPrintf(const NotifyPrintInfo*, const char*, ...) override {}
    void GetLevelColor(Vector& rgb) override { rgb = Vector(0.0f, 0.0f, 0.0f); }
    const SentenceData* GetSentence(int32_t) override { return nullptr; }
    float GetSentenceLength(int32_t) override { return 0.0f; }
    int32_t IsBoxVisible(const Vector&, const Vector&) override { return 1; }
    int32_t IsBoxInViewCluster(const Vector&, const Vector&) override { return 0; }
    const char* GetGameDirectory() override { return ""; }
    const char* GetLevelName() override { return ""; }
    const char* GetMapEntitiesString() override { return ""; }
    bool RefusesClientProps() override { return false; }
    void SetOccluderActive(int32_t, bool) override {}
    void GetLightForPoint(const Vector&, bool, Vector& light) override { light = Vector(); }
    void SetOcclusionParameters(float, float) override {}
    float GetScreenAspectRatio() override { return 4.0f / 3.0f; }
    bool SupportsHDR() override { return false; }
    int32_t GetDXSupportLevel() override { return 90; }
    INetChannelInfo* GetNetChannelInfo() override { return nullptr; }
    bool IsSkyboxVisibleFromPoint(const Vector&) override { return false; }
    const Matrix4x4& WorldToScreenMatrix() override { return m_worldToScreen; }
    void SetListenerView(const Vector&, const QAngle&) override {}
    void FrameBegin() override {}
    void FrameEnd() override {}
    void SceneDone() override {}
    void PostProcessBegin() override {}
    void ScreenEffectsRect(int32_t, int32_t, int32_t, int32_t) override {}
    bool SkipsScreenEffects() override { return false; }
    int32_t GetGameLumpVersion(int32_t) override { return 0; }
    int32_t GetGameLumpSize(int32_t) override { return 0; }
    bool LoadGameLump(int32_t, void*, int32_t) override { return false; }
    const model_t* LoadModel(const char*, bool) override { return nullptr; }
    void LinearToRenderColor(Vector&) override {}
    float LightStyleValue(int32_t) override { return 0.0f; }
    void ComputeLighting(const Vector&, const Vector*, bool, Vector& color) override { color = Vector(); }
    void TraceLineMaterialAndLighting(const Vector&, const Vector&, Vector& light, Vector& base) override {
        light = Vector();
        base = Vector();
    }
    bool IsDrawingLoadingImage() override { return false; }
    bool HoldsBackPausedImage() override { return false; }
    void ComputeLightingSides(const Vector&, const Vector*, bool, Vector&, Vector*) override {}
    // Gives an empty language name. A null destination or a size of zero or less is left
    // untouched.
    void GetUILanguage(char* destination, int32_t bytes) override {
        if (destination && bytes > 0) destination[0] = '\0';
    }
    bool IsConnected() override { return true; }

private:
    // The starting view, pitch 12 and yaw 135, the same angles BM_DeltaWriteRead gives its older
    // command. Each new player starts from here, because the engine is a member of the player and
    // not shared.
    QAngle m_angles{12.0f, 135.0f, 0.0f};
    Matrix4x4 m_worldToScreen;
};

// A player running forward, strafing, firing and turning left.
struct TypicalPlayer {
    // The engine and globals pointers are set before Init, so input code finds both from its first
    // call on. Both point at members of this object, so two players must not be alive at once: the
    // second would take over the pointers, and its destructor would clear them for the first.
    TypicalPlayer() {
        g_pEngineClient = &engine;
        g_pGlobals = &globals;
        in.Init();
        // Marks the four buttons as held directly, with no key events, and does so after Init so
        // that nothing done there can undo it. No release follows inside the loops, so the same
        // keys stay down from command to command.
        for (KeyButtonState* b : {&in_forward, &in_moveright, &in_attack, &in_left})
            *b = KeyButtonState{{1, 0}, 1};
    }
    // Shutdown comes first, while the engine and globals can still be reached. The buttons are
    // process-wide variables and not members, so they are put back by hand, or the next benchmark
    // would start with keys held. The pointers are cleared last, before the objects they name go
    // away.
    ~TypicalPlayer() {
        in.Shutdown();
        for (KeyButtonState* b : {&in_forward, &in_moveright, &in_attack, &in_left}) *b = KeyButtonState{};
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }
    BenchEngineClient engine;
    EngineGlobals globals{};
    // Declared last, so it is destroyed before engine and globals. By then the destructor body has
    // already cleared the global pointers, so any cleanup that needs the engine has to happen in
    // Shutdown.
    CInput in;
};

// A player looking around with the mouse while a joystick moves and turns
// them: the cursor drifts from the centre between commands, the sticks sit
// off centre, filtering and custom acceleration are on.
class BenchSurface final : public tessel::ISurfaceService {
public:
    tessel::PanelHandle GetEmbeddedPanel() override { return 0; }
    void PushMakeCurrent(tessel::PanelHandle, bool) override {}
    void PopMakeCurrent(tessel::PanelHandle) override {}
    void DrawSetColor(Color) override {}
    void DrawSetColor(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawFilledRect(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawOutlinedRect(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawLine(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawPolyLine(const int32_t*, const int32_t*, int32_t) override {}
    void DrawSetTextFont(HFont) override {}
    void DrawSetTextColor(Color) override {}
    void DrawSetTextPos(int32_t, int32_t) override {}
    void DrawPrintText(const char16_t*, int32_t, int32_t) override {}
    void DrawUnicodeChar(char16_t) override {}
    void DrawFlushText() override {}
    int32_t DrawGetTextureId(const char*) override { return -1; }
    bool DrawGetTextureFile(int32_t, char*, int32_t) override { return false; }
    void DrawSetTextureFile(int32_t, const char*, int32_t, bool) override {}
    void DrawSetTexture(int32_t) override {}
    void DrawGetTextureSize(int32_t, int32_t& wide, int32_t& tall) override { wide = tall = 0; }
    void DrawTexturedRect(int32_t, int32_t, int32_t, int32_t) override {}
    int32_t CreateNewTextureID(bool) override { return -1; }
    void DrawTexturedSubRect(int32_t, int32_t, int32_t, int32_t, float, float, float, float) override {}
    void GetProportionalBase(int32_t& wide, int32_t& tall) override {
        wide = 640;
        tall = 480;
    }
    // Takes its size from GetScreenSize, so the workspace is the full screen, 0, 0, 1024, 768, and
    // stays so if the screen size here is changed.
    void GetWorkspaceBounds(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) override {
        x = y = 0;
        GetScreenSize(wide, tall);
    }
    void CreatePopup(tessel::PanelHandle, bool, bool, bool, bool, bool) override {}
    void MovePopupToFront(tessel::PanelHandle) override {}
    void MovePopupToTop(tessel::PanelHandle) override {}
    void MovePopupToBack(tessel::PanelHandle) override {}
    int32_t GetPopupCount() override { return 0; }
    tessel::PanelHandle GetPopup(int32_t) override { return 0; }
    void SetMinimized(tessel::PanelHandle, bool) override {}
    bool IsMinimized(tessel::PanelHandle) override { return false; }
    void FlashWindow(tessel::PanelHandle, bool) override {}
    void SetTitle(tessel::PanelHandle, const char16_t*) override {}
    bool SupportsFeature(int32_t) override { return false; }
    void FinishPaint(tessel::PanelHandle) override {}
    bool PaintChildNow(tessel::PanelHandle) override { return true; }
    void PaintTraverse(tessel::PanelHandle) override {}
    void Invalidate(tessel::PanelHandle) override {}
    void SolveTree(tessel::PanelHandle, bool) override {}
    bool HasWindowFocus() override { return true; }
    bool IsCursorWithinWindow(int32_t, int32_t) override { return true; }
    void CalculateMouseVisible() override {}
    void SetAlphaMultiplier(float) override {}
    float GetAlphaMultiplier() override { return 1.0f; }
    int32_t GetFontTall(HFont) override { return 0; }
    void GetCharABCwide(HFont, char16_t, int32_t& a, int32_t& b, int32_t& c) override { a = b = c = 0; }
    int32_t GetCharacterWidth(HFont, char16_t) override { return 0; }
    void PlaySound(const char*) override {}
    tessel::IImage* GetIconImageForFullPath(const char*) override { return nullptr; }
    tessel::IWebView* CreateWebView(tessel::IHTMLEvents*, tessel::PanelHandle) override { return nullptr; }
    void RefreshWebView(tessel::IWebView*) override {}
    void DeleteWebView(tessel::IWebView*) override {}
    void* QueryInterface(const char*) override { return nullptr; }
    void SetCursorShape(int32_t) override {}
    // The same 1024 by 768 that BenchEngineClient reports. BenchCursor starts at the middle of it,
    // so the three must be changed together.
    void GetScreenSize(int32_t& wide, int32_t& tall) override {
        wide = 1024;
        tall = 768;
    }
    // Hidden and locked at all times, whether or not the mouse is engaged: SetCursorShape and
    // CalculateMouseVisible do nothing here, so these answers cannot follow them.
    bool IsCursorVisible() override { return false; }
    bool IsCursorLocked() override { return true; }
    void DrawPanelIn3DSpace(tessel::PanelHandle, const Matrix4x4&, int32_t, int32_t, float, float) override {}
    void DrawTexturedPolygon(int32_t, const tessel::SurfaceVertex*) override {}
    void PrepareWindowRevert(tessel::PanelHandle, int32_t) override {}
};

// Keeps a cursor position and nothing else; keys, focus, modal panels and input methods report as
// idle or absent. The benchmark moves the cursor with Drift, and the input code reads it and puts
// it back through GetCursorPos and SetCursorPos.
class BenchCursor final : public tessel::IInputService {
public:
    void GetCursorPos(int32_t& x, int32_t& y) override {
        x = m_x;
        y = m_y;
    }
    void SetCursorPos(int32_t x, int32_t y) override {
        m_x = x;
        m_y = y;
    }
    // Moves relative to the present position and does not clamp to the screen. Keeping the cursor
    // near the centre is left to whoever calls SetCursorPos.
    void Drift(int32_t dx, int32_t dy) {
        m_x += dx;
        m_y += dy;
    }

    void SetMouseCapture(tessel::PanelHandle panel) override {}
    tessel::PanelHandle GetFocus() override { return 0; }
    tessel::PanelHandle GetMouseOver() override { return 0; }
    bool IsMouseDown(int32_t code) override { return false; }
    bool WasMousePressed(int32_t code) override { return false; }
    bool WasMouseReleased(int32_t code) override { return false; }
    int32_t GetCursorOverride() override { return 0; }
    bool IsKeyDown(int32_t keyCode) override { return false; }
    bool WasKeyReleased(int32_t keyCode) override { return false; }
    tessel::PanelHandle GetAppModalSurface() override { return 0; }
    void SetAppModalSurface(tessel::PanelHandle panel) override {}
    void ReleaseAppModalSurface() override {}
    tessel::PanelHandle GetModalSubTree() override { return 0; }
    bool ShouldModalSubTreeReceiveMessages() override { return false; }
    void OnKeyCodeUnhandled(int32_t keyCode) override {}
    void OnChangeIME(bool forward) override {}
    int32_t GetCurrentIMEHandle() override { return 0; }
    int32_t GetEnglishIMEHandle() override { return 0; }
    void OnChangeIMEByHandle(int32_t handle) override {}
    void GetIMELanguageShortName(char16_t* buffer, int32_t length) override {}
    int32_t GetIMELanguageList(tessel::InputLanguageItem* records, int32_t capacity) override { return 0; }
    int32_t GetIMEConversionModes(tessel::InputModeItem* records, int32_t capacity) override { return 0; }
    int32_t GetIMESentenceModes(tessel::InputModeItem* records, int32_t capacity) override { return 0; }
    void OnChangeIMEConversionModeByHandle(int32_t handle) override {}
    void OnChangeIMESentenceModeByHandle(int32_t handle) override {}
    int32_t GetCandidateListCount() override { return 0; }
    void GetCandidate(int32_t index, char16_t* buffer, int32_t bytes) override {}
    int32_t GetCandidateListSelectedItem() override { return 0; }
    int32_t GetCandidateListPageSize() override { return 0; }
    int32_t GetCandidateListPageStart() override { return 0; }
    void SetCandidateListPageStart(int32_t start) override {}
    void SetCandidateWindowPos(int32_t x, int32_t y) override {}
    bool GetShouldInvertCompositionString() override { return false; }
    bool CandidateListStartsAtOne() override { return false; }

private:
    // The centre of the 1024 by 768 screen: 1024 / 2 = 512 and 768 / 2 = 384. A first reading
    // before any Drift therefore shows no offset from the centre.
    int32_t m_x = 512, m_y = 384;
};

class BenchJoystick final : public IInputSystem {
public:
    void StopRumble() override {}
    bool IsJoystickPresent() override { return true; }
    // Axis code 3 reads 12000 and any other code reads -20000. The values do not vary with time,
    // so the joystick puts the same input into each command.
    int32_t GetAnalogValue(int32_t axisCode) override { return axisCode == 3 ? 12000 : -20000; }
};

// These live at file scope because the toolkit is handed pointers to the surface and the cursor,
// and LookingPlayer does not disconnect them when it ends. The cursor's position therefore also
// carries over from one player to the next.
BenchSurface g_benchSurface;
BenchCursor g_benchCursor;
BenchJoystick g_benchJoystick;

// Serves two interfaces by version string. An unknown name is reported by the null result alone:
// returnCode, when given, is set to 0 in either case.
void* BenchToolkitFactory(const char* name, int32_t* returnCode) {
    if (returnCode) *returnCode = 0;
    if (std::strcmp(name, TESSEL_SURFACE_INTERFACE_VERSION) == 0)
        return static_cast<tessel::ISurfaceService*>(&g_benchSurface);
    // The conversion to the interface type comes before the pointer turns into void*, because the
    // receiver can only cast back to that interface and knows nothing of BenchCursor.
    if (std::strcmp(name, TESSEL_INPUT_INTERFACE_VERSION) == 0)
        return static_cast<tessel::IInputService*>(&g_benchCursor);
    return nullptr;
}

// Adds mouse and joystick to the held keys. The base constructor has already run Init and set the
// engine pointers when this one starts, and the base destructor runs Shutdown only after this one
// has let go of the mouse.
struct LookingPlayer : TypicalPlayer {
    LookingPlayer() {
        CreateInterfaceFn factories[] = {&BenchToolkitFactory};
        // Only the surface and the cursor exist here, so the connection as a
        // whole reports failure; those two are bound all the same.
        (void)tessel::ConnectInterfaces("CLIENT", factories, 1);
        // Set before the joystick variable is turned on, so there is a device to read once the
        // input code may ask for one.
        g_pEngineInputSystem = &g_benchJoystick;
        joystick.SetString("1");
        m_filter.SetString("1");
        m_customaccel.SetString("1");
        // Last, when the surface and cursor are bound and the variables hold their benchmark
        // values, so engaging the mouse already sees the final setup.
        in.EngageMouse();
    }
    // The mouse is released while everything it was engaged with is still in place. The three
    // console variables are process-wide, so they are reset, or the later benchmarks would run
    // with mouse filtering and a joystick.
    ~LookingPlayer() {
        in.DisengageMouse();
        joystick.ResetToDefault();
        m_filter.ResetToDefault();
        m_customaccel.ResetToDefault();
        g_pEngineInputSystem = nullptr;
    }
};

void SetAllocationCounter(benchmark::State& state, int64_t before) {
    // Read before anything else, because adding an entry to state.counters may itself allocate and
    // would then be charged to the loop.
    const int64_t after = Allocations();
    // The mean per command, so rare allocations show as fractions: 5 over 1,000 commands give
    // 0.005. Call it after the loop, when iterations() holds the final count.
    state.counters["allocs_per_cmd"] =
        benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
}

void BM_CreateMoveAndEncode(benchmark::State& state) {
    TypicalPlayer player;
    unsigned char buffer[64];
    // Commands are numbered from 1, so the first delta is taken against number 0, which this loop
    // does not build. From then on each delta is against the command built in the iteration
    // before.
    int32_t n = 1;
    int64_t bits = 0;
    const int64_t before = Allocations();
    for (auto _ : state) {
        player.globals.tickcount = n;
        // True at n = 64, 128, 192 and so on, once per simulated second at 64 commands a second.
        // It is set before the build so that command can take it, which brings an occasional
        // impulse into the average size as well as the time.
        if ((n & 63) == 0) g_nPendingImpulse = 100;
        player.in.BuildUserCommand(n, 1.0f / 64.0f, true);
        // A new writer for each command starts again at the front of the buffer, so the 64 bytes
        // only have to hold one delta and currentBit is the size of this command alone.
        CBitStreamWriter w(buffer, sizeof(buffer));
        const bool ok = player.in.WriteUserCommandDelta(&w, n - 1, n, true);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(buffer);
        bits += w.currentBit;
        ++n;
    }
    SetAllocationCounter(state, before);
    state.counters["bits_per_cmd"] = benchmark::Counter(static_cast<double>(bits) / state.iterations());
}
// The library may call the function several times with different iteration counts to settle the
// timing. Each call builds a new player and numbers its commands from 1 again.
BENCHMARK(BM_CreateMoveAndEncode);

void BM_CreateMove(benchmark::State& state) {
    // Start-up allocates (the ring, the named keys): proof that the counter
    // sees the module's allocations at all.
    const int64_t beforeInit = Allocations();
    TypicalPlayer player;
    // Stored before the second reading of the counter below, so neither the start-up allocations
    // nor those of this entry count towards the loop.
    state.counters["allocs_at_init"] = benchmark::Counter(static_cast<double>(Allocations() - beforeInit));
    int32_t n = 1;
    const int64_t before = Allocations();
    for (auto _ : state) {
        player.in.BuildUserCommand(n, 1.0f / 64.0f, true);
        // Looks the command up by the number it was built under and hands the result to the
        // library, so the lookup is part of the time measured.
        benchmark::DoNotOptimize(player.in.FindUserCommand(n));
        ++n;
    }
    SetAllocationCounter(state, before);
}
BENCHMARK(BM_CreateMove);

void BM_CreateMoveMouseAndJoystick(benchmark::State& state) {
    LookingPlayer player;
    unsigned char buffer[64];
    int32_t n = 1;
    int32_t both = 0;
    const int64_t before = Allocations();
    for (auto _ : state) {
        // Steps from -3 to 4 across and from -1 to 2 down: n = 1 gives (-2, 0), n = 3 gives (0,
        // 2). The two are not zero together, so the cursor moves before each command. The steps do
        // not cancel out either: eight commands add 4 across and 4 down.
        g_benchCursor.Drift((n & 7) - 3, (n & 3) - 1);
        QAngle viewBefore;
        player.engine.GetViewAngles(viewBefore);
        player.globals.tickcount = n;
        player.in.BuildUserCommand(n, 1.0f / 64.0f, true);
        CBitStreamWriter w(buffer, sizeof(buffer));
        const bool ok = player.in.WriteUserCommandDelta(&w, n - 1, n, true);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(buffer);
        // Only the mouse pitches (no +jlook); the held forward key alone
        // walks at 500, the stick pulled back adds to it.
        QAngle viewAfter;
        player.engine.GetViewAngles(viewAfter);
        // Adds 1 only if both signs are present in the same command. The lookup is dereferenced
        // without a check, which holds because command n was built just above.
        both += viewAfter.x != viewBefore.x && player.in.FindUserCommand(n)->forward_move > 500.0f;
        ++n;
    }
    // Comes before the next counter is added, so that entry's own allocation stays out of the
    // result.
    SetAllocationCounter(state, before);
    // Proof that the mouse and joystick took part at all.
    state.counters["mouse_and_stick_cmds"] =
        benchmark::Counter(static_cast<double>(both) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CreateMoveMouseAndJoystick);

// The same player through the game's input: the view follows the surface
// the player walks on (a wall), and damage effect 1 sends the moves
// inverted.
void BM_GameCreateMoveSurfaceInverted(benchmark::State& state) {
    // Used here for its engine, globals, surface, cursor and held keys; its own CInput builds no
    // commands. The mouse is taken from that input and given to the game's, so only one of them is
    // engaged at a time.
    LookingPlayer looking;
    looking.in.DisengageMouse();
    // With the stick off, the held key alone sets the forward move, which the exact comparison
    // with -500 below depends on. The destructor of LookingPlayer resets this variable.
    joystick.SetString("0");
    cl_followsurface.SetString("1");
    qm::input::input game;
    game.Init();
    game.EngageMouse();
    // Released by its network release, which deletes it.
    c_qm_player& player = *new c_qm_player;
    if (!player.InitNetworked(1, 1)) {
        state.SkipWithError("the entity list refused the player");
        return;
    }
    // Done after the player has entered the entity list, and before the first command is built, so
    // the game's input finds this player as the local one.
    C_BasePlayer::SetLocalPlayer(&player);
    player.m_damage_effect = 1;
    // Of unit length, since 0.36 + 0.64 = 1, and leaning about 37 degrees from the vertical, so
    // following the surface really tilts the view.
    player.m_wall_normal = Vector(0.6f, 0.0f, 0.8f);
    // Matches the 1/64 second passed to BuildUserCommand, so code that reads the frame time from
    // the globals works with the same step.
    looking.globals.frametime = 1.0f / 64.0f;

    unsigned char buffer[64];
    int32_t n = 1;
    int32_t inverted = 0;
    const int64_t before = Allocations();
    for (auto _ : state) {
        g_benchCursor.Drift((n & 7) - 3, (n & 3) - 1);
        looking.globals.tickcount = n;
        game.BuildUserCommand(n, 1.0f / 64.0f, true);
        CBitStreamWriter w(buffer, sizeof(buffer));
        const bool ok = game.WriteUserCommandDelta(&w, n - 1, n, true);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(buffer);
        // The held forward key walks at 500; the wire carries -500.
        CBitStreamReader r(buffer, sizeof(buffer), w.currentBit);
        CUserCmd held, read;
        // The older command is rebuilt from its number and tick alone. It is given no forward
        // move, so a -500 found below must have come from the stream.
        held.number = n - 1;
        held.tick = n - 1;
        // This decode runs inside the timed loop, so the time reported here includes reading the
        // command back as well as building and writing it.
        UserCmd_ReadDelta(&r, &read, &held);
        // Comparing floats for equality works here because 500 and -500 are whole numbers that a
        // float holds exactly.
        inverted += read.forward_move == -500.0f;
        ++n;
    }
    SetAllocationCounter(state, before);
    // Proof that the commands went out inverted.
    state.counters["inverted_cmds"] =
        benchmark::Counter(static_cast<double>(inverted) / static_cast<double>(state.iterations()));
    // Cleared before NetworkRelease deletes the player, or the local player pointer would be left
    // naming freed memory.
    C_BasePlayer::SetLocalPlayer(nullptr);
    player.NetworkRelease();
    game.DisengageMouse();
    game.Shutdown();
    // Reset here because LookingPlayer restores only the variables it set itself.
    cl_followsurface.ResetToDefault();
}
BENCHMARK(BM_GameCreateMoveSurfaceInverted);

// The delta of a typical command against its predecessor, written and read.
void BM_DeltaWriteRead(benchmark::State& state) {
    CUserCmd from, to;
    from.number = 41;
    from.tick = 900;
    from.view_angles = QAngle(12.0f, 135.0f, 0.0f);
    from.forward_move = 500.0f;
    from.side_move = 200.0f;
    from.buttons = 0x409;
    // The copy comes before the changes, so the two commands differ in number, tick and yaw and
    // agree in moves, buttons and the other angles.
    to = from;
    to.number = 42;
    to.tick = 901;
    // 3.28125 degrees more than the older command. The value is 138 + 9/32, which a float holds
    // exactly.
    to.view_angles.y = 138.28125f;
    unsigned char buffer[64];
    const int64_t before = Allocations();
    for (auto _ : state) {
        CBitStreamWriter w(buffer, sizeof(buffer));
        // Writer and reader are both given the same older command. A delta only makes sense
        // against the command it was written from, so the two calls must keep matching.
        UserCmd_WriteDelta(&w, &to, &from);
        CBitStreamReader r(buffer, sizeof(buffer), w.currentBit);
        CUserCmd out;
        UserCmd_ReadDelta(&r, &out, &from);
        // Using a field of the decoded command keeps the compiler from dropping the read as unused
        // work.
        benchmark::DoNotOptimize(out.seed);
    }
    SetAllocationCounter(state, before);
}
BENCHMARK(BM_DeltaWriteRead);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be a global function.
// The registrations above need no names visible from here.
BENCHMARK_MAIN();
