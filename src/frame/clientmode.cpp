/*
 * Implements the shared part of the game's client mode: it owns the HUD viewport, routes keys,
 * shapes the view and turns game events and the menu message into chat lines and panels. Init
 * looks up the HUD elements, so a viewport has to exist by then for its layout file to be loaded.
 * Plain callbacks that carry no object find the mode through g_pTesselMenuReader, which Init sets
 * and the destructor clears. LevelInit and LevelShutdown pair up around a level and manage the
 * in-game input context between them.
 */
#include "frame/clientmode.h"

#include <cstring>

#include "effects/particlemgr.h"
#include "engine/engineclient.h"
#include "engine/enginesound.h"
#include "entities/c_baseplayer.h"
#include "entities/tesselscreen.h"
#include "frame/c_team.h"
#include "frame/cdll_client_int.h"
#include "frame/cliententitylist.h"
#include "frame/entityqueries.h"
#include "frame/input.h"
#include "frame/qxtvcamera.h"
#include "frame/usermessages.h"
#include "game/ui/rootpanel.h"
#include "hud/baseviewport.h"
#include "hud/basehudchat.h"
#include "hud/hudelement.h"
#include "hud/hudmanager.h"
#include "hud/hudweaponselection.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "render/viewsetup.h"
#include "tessel/toolkit.h"
#include "trellis/keyvaluessystem.h"

IClientMode* g_pClientMode = nullptr;

namespace {

ConVar viewmodel_fov("viewmodel_fov", "54", 0x4000);
ConVar cl_drawhud("cl_drawhud", "1", 0x4000, "Enable the rendering of the hud");

// Created by LevelInit and destroyed by LevelShutdown. It stays -1 if the toolkit is absent when
// the level starts.
int32_t g_InGameInputContext = -1;

// The mode whose Init hooked "TESSELMenu"; the message reaches it through
// this pointer.
ClientModeShared* g_pTesselMenuReader = nullptr;

// A plain function, since the hook is registered without an object. A message that arrives while
// no mode is set is ignored.
void TesselMenuHook(CBitStreamReader& message) {
    if (g_pTesselMenuReader) g_pTesselMenuReader->ReadTesselMenu(message);
}

void ReloadHudSchemeCommand() {
    if (IClientMode* mode = Get_GameClientMode()) mode->ReloadHudScheme();
}
ConCommand hud_reloadscheme("hud_reloadscheme", &ReloadHudSchemeCommand,
                            "Reloads hud layout and animation scripts.");

// Each name here has its own branch in FireGameEvent; a name added without one would only reach
// the developer message at the end of that method.
const char* const kListenedEvents[] = {"player_connect", "player_disconnect", "player_team", "server_cvar",
                                       "player_changename"};

// The player entity of a user id; null when the id names nobody or an
// entity that is no player.
C_BasePlayer* PlayerByUserId(int32_t userID) {
    if (!g_pEngineClient) return nullptr;
    const int32_t index = g_pEngineClient->GetPlayerForUserID(userID);
    // Zero and negative indices count as nobody, so the entity list is asked only about positive
    // ones.
    if (index <= 0) return nullptr;
    C_BaseEntity* entity = ClientEntityList().BaseEntityAtIndex(index);
    // The type check has to pass before the static_cast, which verifies nothing by itself.
    return entity && entity->IsPlayerEntity() ? static_cast<C_BasePlayer*>(entity) : nullptr;
}

// Every key name enters the key-value system's name table, which keeps each
// name for the life of the process. A server can send any number of distinct
// keys, so menu messages may bring at most this many names the table does
// not know yet; a key with a further new name is dropped (a panel could not
// be asking for a name nobody has used). Generous: a menu uses a handful.
constexpr int32_t kMaxNewMenuKeyNames = 1024;
// Counts for the whole process, like the name table itself. LevelShutdown resets the warning flag
// below but leaves this count alone, because the names already taken do not go away.
int32_t g_NewMenuKeyNames = 0;
bool g_bWarnedMenuKeyNames = false;  // the warning was given in this level

bool AdmitMenuKeyName(const char* key) {
    // Names the table already knows cost nothing, so they pass even after the limit is reached and
    // menus with familiar keys go on working.
    if (KeyValuesSystem()->SymbolForName(key, false) != KEYSYMBOL_NONE) return true;
    // At a count of 1023 a new name is still admitted and raises the count to 1024; the next new
    // name is refused.
    if (g_NewMenuKeyNames >= kMaxNewMenuKeyNames) {
        if (!g_bWarnedMenuKeyNames) {
            g_bWarnedMenuKeyNames = true;
            Warning("TESSELMenu: %d new key names taken already; keys with further new names are dropped\n",
                    kMaxNewMenuKeyNames);
        }
        return false;
    }
    // Counted on the assumption that the caller creates a key of this name straight away. From
    // then on the lookup above finds it, and repeats are not counted again.
    ++g_NewMenuKeyNames;
    return true;
}

// Sets a key of the menu data by its literal name: a name from the server
// is a name, never a path into sub-sections.
void SetMenuDataKey(KeyValues* data, const char* key, const char* value) {
    // Names match without regard to case and a repeated key overwrites: "Title" = "a" followed by
    // "title" = "b" leaves one child, named "Title", that holds "b".
    for (KeyValues* child = data->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (V_CompareNoCase(child->GetName(), key) == 0) {
            // With a null name the value is stored on the child itself, so the server's text is
            // not read as a path.
            child->StoreStringAt(nullptr, value);
            return;
        }
    }
    // Constructing the node brings a new name into the name table, which is why AdmitMenuKeyName
    // has to be asked first.
    KeyValues* child = new KeyValues(key);
    child->StoreStringAt(nullptr, value);
    data->AppendChild(child);
}

}  // namespace

int32_t ClientMode_InGameInputContext() { return g_InGameInputContext; }

ClientModeShared::ClientModeShared() = default;

// Runs at module exit, when the engine's interfaces may be gone (they are
// valid only until the client's shutdown, which already stopped the
// listening): the engine is not called from here.
ClientModeShared::~ClientModeShared() {
    // Only the mode that Init registered takes the callbacks down; destroying some other instance
    // leaves them in place.
    if (g_pTesselMenuReader == this) {
        g_pTesselMenuReader = nullptr;
        entityqueries::SetRenderCheck(nullptr);
        entityqueries::SetCrosshairShown(nullptr);
    }
    // Has to come before the delete, so that the viewport lets go of its engine panels while it
    // still exists.
    if (m_pViewport) m_pViewport->ForgetEnginePanels();
    delete m_pViewport;
    m_pViewport = nullptr;
}

void ClientModeShared::Init() {
    m_pChatElement = Get_HudChat();
    // Null when the element is missing or is of another type; RouteKey checks for that before it
    // offers keys.
    m_pWeaponSelection =
        dynamic_cast<CHudWeaponSelection*>(g_HudManager.FindHudElement("CHudWeaponSelection"));
    if (m_pViewport) m_pViewport->LoadLayoutFile("scripts/HudLayout.res");
    if (g_pGameEventManager) {
        for (const char* name : kListenedEvents) g_pGameEventManager->AddListener(this, name, false);
        // Remembered so that Shutdown removes the listener only if it was added here.
        m_bListening = true;
    }
    Get_QXTVCamera()->Init();
    m_nCursor = 1;
    // Set before the message is hooked below, so the first menu message already finds its mode.
    g_pTesselMenuReader = this;
    // The player's light effects ask the active client mode whether it is drawn.
    entityqueries::SetRenderCheck([](C_BaseEntity* entity) {
        // With no mode registered, entities count as drawn.
        return g_pTesselMenuReader ? g_pTesselMenuReader->DrawsEntity(entity) : true;
    });
    // Weapons ask the game's client mode whether to keep the crosshair up.
    entityqueries::SetCrosshairShown([] { return g_pClientMode && g_pClientMode->DrawsCrosshair(); });
    Get_UserMessages()->HookMessage("TESSELMenu", &TesselMenuHook);
}

void ClientModeShared::ShutdownViewport() {
    delete m_pViewport;
    // Cleared so that the destructor does not delete the viewport a second time and the other
    // methods see that it is gone.
    m_pViewport = nullptr;
}

void ClientModeShared::Shutdown() {
    // The flag makes a second call, or a call without Init, skip the removal. The viewport is left
    // alone here; ShutdownViewport or the destructor deletes it.
    if (m_bListening && g_pGameEventManager) g_pGameEventManager->RemoveListener(this);
    m_bListening = false;
    // The camera is a static listener: left registered, the engine would
    // call into an unloaded module.
    Get_QXTVCamera()->Shutdown();
}

void ClientModeShared::Enable() {
    if (!m_pViewport) return;
    if (Get_ClientRootPanel()) m_pViewport->ReparentToHandle(Get_ClientRootPanel());
    m_pViewport->SetCursorShape(m_nCursor);
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->SetCursorShape(m_nCursor);
    m_pViewport->SetShown(true);
    m_pViewport->RequestFocus(0);
    // Comes last, once the viewport has its parent, and fits it to the root's current size.
    Layout();
}

void ClientModeShared::Disable() {
    if (!m_pViewport) return;
    // Enable undoes this by attaching the viewport to the root panel again.
    m_pViewport->ReparentToHandle(0);
    m_pViewport->SetShown(false);
}

void ClientModeShared::Layout() {
    qm::dialog::root* root = Get_ClientRoot();
    if (!root || !m_pViewport) return;
    int32_t width = 0, height = 0;
    root->GetDimensions(width, height);
    m_pViewport->SetRect(0, 0, width, height);
    // The stored size starts at -1 by -1, so the first layout always reloads the scheme. After
    // that only a real change does: going from 1280x720 to 1920x1080 reloads once, and a further
    // call at 1920x1080 just sets the rectangle.
    if (width != m_nRootWidth || height != m_nRootHeight) {
        // Stored before the reload, so a Layout call made from within it would find the sizes
        // equal and not reload again.
        m_nRootWidth = width;
        m_nRootHeight = height;
        ReloadHudScheme();
    }
}

tessel::AnimationController* ClientModeShared::ViewportAnimator() {
    return m_pViewport ? m_pViewport->GetAnimationController() : nullptr;
}

void ClientModeShared::StepHudInput(bool active) { g_HudManager.UpdateFrame(active); }

bool ClientModeShared::DrawsLocalPlayer(C_BasePlayer* player) {
    if (!player || !g_pEngineClient) return true;
    // The player is left out in one case only: the view is from their own entity and they do not
    // draw their own body. Seen from another entity, they are drawn.
    return !(g_pEngineClient->GetViewEntity() == player->GetEntityIndex() && !player->DrawsLocalPlayerBody());
}

void ClientModeShared::AdjustView(ViewSetup& view) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    // The player's adjustment goes first; the camera modes below then work on its result. Third
    // person wins if both modes are on.
    player->AdjustViewSetup(view);
    if (!input) return;
    if (input->InThirdPerson()) {
        // The camera offset holds pitch, yaw and distance.
        Vector offset;
        input->CameraOffset(offset);
        const QAngle cameraAngles(offset.x, offset.y, 0.0f);
        Vector forward;
        QAngle_ToForward(cameraAngles, forward);
        // Moves the eye backwards along its line of sight: with forward (1, 0, 0) and a distance
        // of 100, origin x drops by 100 and the other axes stay.
        for (int i = 0; i < 3; ++i) view.origin[i] -= forward[i] * offset.z;
        // The angles are replaced, not added to, and roll becomes 0.
        view.angles[0] = cameraAngles.x;
        view.angles[1] = cameraAngles.y;
        view.angles[2] = cameraAngles.z;
    } else if (input->InOrthographic()) {
        float width = 0.0f, height = 0.0f;
        input->OrthographicExtent(width, height);
        view.orthographic = true;
        // The extent is centred on the view: 800 by 600 gives left -400, right 400, top -300 and
        // bottom 300, with top as the negative side.
        view.orthoLeft = -width / 2;
        view.orthoTop = -height / 2;
        view.orthoRight = width / 2;
        view.orthoBottom = height / 2;
    }
}

// Offers the key to one taker after another, and the first to consume it ends the search: the
// engine's own claim, chat, spectator controls, weapon selection, then the player. The order
// matters, since a later taker does not see a key that an earlier one consumed.
int32_t ClientModeShared::RouteKey(int32_t down, int32_t keyCode, const char* binding) {
    if (g_pEngineClient && g_pEngineClient->EngineKeepsKeyInput()) return 1;
    if (binding && (std::strcmp(binding, "messagemode") == 0 || std::strcmp(binding, "say") == 0)) {
        // The release is consumed too, although only the press opens the chat, so the engine does
        // not receive half of a key stroke.
        if (down) OpenChatInput(1);
        return 0;
    }
    if (binding && (std::strcmp(binding, "messagemode2") == 0 || std::strcmp(binding, "say_team") == 0)) {
        if (down) OpenChatInput(2);
        return 0;
    }
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    // Only presses are taken over while observing. Releases, and bindings not named below, go on
    // to weapon selection and the player.
    if (player && player->CurrentObserverMode() > 1 && down && binding) {
        if (std::strcmp(binding, "+duck") == 0) {
            if (m_pViewport) m_pViewport->ShowPanel("specmenu", true);
            return 0;
        }
        const char* command = nullptr;
        if (std::strcmp(binding, "+attack") == 0)
            command = "spec_next";
        else if (std::strcmp(binding, "+attack2") == 0)
            command = "spec_prev";
        else if (std::strcmp(binding, "+jump") == 0)
            command = "spec_mode";
        // Consumed even when there is no engine client to send the command to.
        if (command) {
            if (g_pEngineClient) g_pEngineClient->ClientCmd(command);
            return 0;
        }
    }
    if (m_pWeaponSelection && m_pWeaponSelection->KeyInput(down, keyCode, binding) == 0) return 0;
    if (player) return player->HandleKeyInput(down, keyCode, binding);
    // Without a local player nobody here wants the key, so it goes to the engine.
    return 1;
}

void ClientModeShared::OpenChatInput(int32_t mode) {
    // A game with a single client slot has nobody to talk to, so the chat line does not open.
    if ((g_pGlobals && g_pGlobals->maxClients == 1) || !m_pChatElement) return;
    m_pChatElement->OpenInput(mode);
}

tessel::Panel* ClientModeShared::ChatInputPanel() {
    if (!m_pChatElement) return nullptr;
    CBaseHudChatEntry* entry = m_pChatElement->GetInputEntry();
    return entry && entry->IsShown() && m_pChatElement->GetInputLine()->IsShown() ? entry : nullptr;
}

void ClientModeShared::AdjustMouseDeltas(int32_t& x, int32_t& y) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    // The weapon gets the deltas by reference and can change them in place.
    if (C_BaseCombatWeapon* weapon = player->GetHeldWeapon()) weapon->AdjustMouseDeltas(x, y);
}

void ClientModeShared::ShapeUserCommand(float frameTime, CUserCmd* command) {
    if (C_BasePlayer* player = C_BasePlayer::LocalPlayer()) player->AdjustUserCommand(frameTime, command);
}

// Called at both ends of a level, so that a sound effect from one level does not carry over into
// the next. Does nothing without a local player.
void ClientModeShared::ResetLocalPlayerSoundEffect() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (player && g_pEngineSound) g_pEngineSound->SetPlayerSoundEffect(player->GetEntityIndex(), 0, true);
}

void ClientModeShared::LevelInit(const char* mapName) {
    if (m_pViewport) m_pViewport->GetAnimationController()->StartEvent("LevelInit");
    if (m_pChatElement) m_pChatElement->ClearForLevel(mapName);
    if (g_pGameEventManager) {
        if (IGameEvent* event = g_pGameEventManager->CreateEvent("game_newmap")) {
            // A null map name is sent as an empty string.
            event->SetString("mapname", mapName ? mapName : "");
            g_pGameEventManager->FireEventClientSide(event);
        }
    }
    // Created only when there is none, so a second LevelInit without a LevelShutdown between keeps
    // the existing context instead of losing track of it.
    if (g_InGameInputContext == -1)
        if (tessel::IToolkitService* toolkit = tessel::GetToolkitService())
            g_InGameInputContext = toolkit->CreateInputContext();
    ResetLocalPlayerSoundEffect();
}

void ClientModeShared::LevelShutdown() {
    if (g_InGameInputContext != -1) {
        if (tessel::IToolkitService* toolkit = tessel::GetToolkitService())
            toolkit->DestroyInputContext(g_InGameInputContext);
        // Forgotten even if the toolkit is already gone, so the next LevelInit makes a new one.
        g_InGameInputContext = -1;
    }
    // Allows one warning per level; the count of new names stays as it is.
    g_bWarnedMenuKeyNames = false;
    ResetLocalPlayerSoundEffect();
}

void ClientModeShared::FinishRender() { ParticleMgr()->RollDrawnFlags(); }

void ClientModeShared::ActivateInGameGuiContext(tessel::PanelHandle panel) {
    tessel::IToolkitService* toolkit = tessel::GetToolkitService();
    if (!toolkit) return;
    // The panel is tied to the context before the context becomes active, so input has a target
    // from the start.
    toolkit->AssociatePanelWithInputContext(g_InGameInputContext, panel);
    toolkit->ActivateInputContext(g_InGameInputContext);
}

void ClientModeShared::DeactivateInGameGuiContext() {
    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->ActivateInputContext(-1);
}

float ClientModeShared::ViewModelFieldOfView() { return viewmodel_fov.GetFloat(); }

void ClientModeShared::ApplyHudVisibility() {
    if (!m_pViewport) return;
    const bool shown = cl_drawhud.GetInt() != 0;
    // SetShown is called only on a change, as this runs every frame.
    if (m_pViewport->IsShown() != shown) m_pViewport->SetShown(shown);
}

// Reached from the hud_reloadscheme command and from Layout when the root changes size.
void ClientModeShared::ReloadHudScheme() {
    if (m_pViewport) m_pViewport->ReloadScheme("resource/ClientScheme.res");
    ClearResourceFileCache();
}

void ClientModeShared::FireGameEvent(IGameEvent* event) {
    if (!event) return;
    const char* name = event->GetName();
    // The comparisons below need a real string; an event without a name falls through to the last
    // branch.
    if (!name) name = "";
    // Every text from the server or a player is an argument of a fixed
    // format, never the format itself.
    if (std::strcmp(name, "player_connect") == 0) {
        if (m_pChatElement) m_pChatElement->Printf("%s has joined the game\n", event->GetString("name", ""));
    } else if (std::strcmp(name, "player_disconnect") == 0) {
        C_BasePlayer* player = PlayerByUserId(event->GetInt("userid", 0));
        // No line is printed when the user id no longer leads to a player entity, since the name
        // comes from that entity.
        if (player && m_pChatElement)
            m_pChatElement->Printf("%s left the game (%s)\n", player->GetPlayerName(),
                                   event->GetString("reason", ""));
    } else if (std::strcmp(name, "player_team") == 0) {
        C_BasePlayer* player = PlayerByUserId(event->GetInt("userid", 0));
        // A team change caused by leaving prints nothing here; player_disconnect reports the
        // departure.
        if (!player || event->GetBool("disconnect", false)) return;
        const int32_t teamNumber = event->GetInt("team", 0);
        if (m_pChatElement) {
            // Falls back to the number when the team has no entity: team 3 then reads "joined team
            // 3".
            if (C_Team* team = Team_FindByNumber(teamNumber))
                m_pChatElement->Printf("Player %s joined team %s\n", player->GetPlayerName(),
                                       team->GetTeamNameText());
            else
                m_pChatElement->Printf("Player %s joined team %i\n", player->GetPlayerName(), teamNumber);
        }
        // Kept outside the chat check, so the local player learns of the change even without a
        // chat element.
        if (player->IsTheLocalPlayer()) player->TeamChanged(teamNumber);
    } else if (std::strcmp(name, "player_changename") == 0) {
        if (m_pChatElement)
            m_pChatElement->Printf("%s changed name to %s\n", event->GetString("oldname", ""),
                                   event->GetString("newname", ""));
    } else if (std::strcmp(name, "server_cvar") == 0) {
        if (m_pChatElement)
            m_pChatElement->Printf("Server cvar \"%s\" changed to %s\n", event->GetString("cvarname", ""),
                                   event->GetString("cvarvalue", ""));
    } else {
        DevMsg(2, "Unhandled GameEvent in ClientModeShared::FireGameEvent - %s\n", name);
    }
}

// The message holds the panel name, a show byte, a count byte and then that many key and value
// strings. The reads have to follow this order. The panel is not touched until everything has been
// read.
void ClientModeShared::ReadTesselMenu(CBitStreamReader& message) {
    char panelName[2049];
    // A name cut short could name another panel: such a message is dropped,
    // as is one that ends before its fields do.
    const bool nameWhole = message.ReadString(panelName, sizeof panelName);
    const bool show = message.ReadByte() != 0;
    if (!nameWhole || message.overflowed || !m_pViewport) return;
    IViewPortPanel* panel = m_pViewport->FindPanelByName(panelName);
    if (!panel) return;

    const int32_t count = static_cast<int32_t>(message.ReadByte());
    // Stays null for a count of zero. The loop then does not run, so data is not null wherever the
    // loop uses it.
    KeyValues* data = count > 0 ? new KeyValues("data") : nullptr;
    for (int32_t i = 0; i < count && !message.overflowed; ++i) {
        char key[256];
        char value[256];
        message.ReadString(key, sizeof key);
        message.ReadString(value, sizeof value);
        // Both strings have been read by now even if the key is refused, so the next pair starts
        // at the right place in the stream.
        if (AdmitMenuKeyName(key)) SetMenuDataKey(data, key, value);
    }
    // A message that ends early is dropped as a whole: the pairs gathered so far are freed, and
    // the panel keeps its old data and visibility.
    if (message.overflowed) {
        if (data) data->Destroy();
        return;
    }
    if (data) {
        // The data is destroyed right after this call, so a panel must copy what it wants to keep.
        panel->SetData(data);
        data->Destroy();
    }
    // Comes after SetData, so a panel that opens already has its new data.
    m_pViewport->ShowPanel(panel, show);
}
