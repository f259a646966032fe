// Sessions the host runs against the modules.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

class FakeEngine;

struct SessionOptions {
    std::string binDir;       // where the modules are
    std::string commandLine;  // handed to the platform library's command line
    bool verbose = false;     // one line per interface name
    int frames = 0;           // frames of the level; 0: kSessionFrames
    // Entities of server class "CBaseEntity" the level networks, 0 to
    // kMaxSessionNetEntities, now and then leaving the view; unset: the
    // kSessionViewEntities that stay in view.
    std::optional<int> netEntities;
    // Only the networked entities, without the scripted scenes, with the
    // module's and the host's time per frame (host/steadylevel.h).
    bool steady = false;
    // Console variables set, in order, once the module started.
    std::vector<std::pair<std::string, std::string>> settings;
};

// The map the default session starts, and how many frames its level runs
// (at the engine's tick interval of 0.015 s, 4.5 seconds).
constexpr const char* kSessionMap = "qm_session";
constexpr int kSessionFrames = 300;
// Player slots of the session's server; networked test entities take the
// network indexes after them (0 is the world).
constexpr int kSessionPlayerSlots = 8;
constexpr int kMaxSessionNetEntities = 2048 - 1 - kSessionPlayerSlots;
// Networked entities of the session when none are asked for: they stay in
// view, and the level follows the first one's origin frame by frame to see
// it glide between network updates.
constexpr int kSessionViewEntities = 4;
// Animated entities the level networks once at its start, besides the
// view entities.
constexpr int kSessionAnimatedEntities = 3;
// The networked beam the level draws once and releases.
constexpr int kSessionBeamEntities = 1;
// The level's first second may fill the client's caches; after it, frames
// are steady and should allocate nothing.
constexpr float kSessionSettleSeconds = 1.0f;
// Blocks the client allocates during start-up and keeps until it is
// unloaded: the storage of the save/restore block set's handler list (1),
// the hook lists of the three user messages hooked at start-up, "TESSELMenu",
// "Shake" and "Fade" (hooks are never removed; 3), the message, animation
// and key-binding maps the viewport, its background frame and the frame's
// parts (grips, title buttons, system menu and its items) make on their
// first construction (37), and what the viewport's animation controller
// registers for its class and names: the controller's maps and the shared
// name pool (31), the HUD icon property converter's entry, registered
// once at GUI start-up (2), the hook list of "ResetHUD", hooked by the HUD
// at start-up, and the message, animation and key-binding maps each HUD
// element class makes on its first construction and keeps in the toolkit's
// class dictionaries, with the storage those dictionaries grow (63 together;
// a second start-up adds nothing), the build-group handle table's list
// of freed slots, first grown when an editable panel goes (1), the hook
// lists of "ShowMenu", "ItemPickup" and "AmmoDenied", hooked by the
// numbered menu and the pickup history at start-up (3), the variable
// lists of the animation maps of those two elements and of the weapon menu
// (3), and the message map of the frame counter's panel with the bindings
// the animation inspector and the prediction dump add to their classes'
// maps (5 together), the game viewport's own message, animation and
// key-binding maps (3), and the hook lists of "VoiceMask" and
// "RequestState", hooked by the voice status at start-up (2), the hook
// list of "CloseCaption", hooked by the caption element (1), the hook
// lists of "HudText", "HudMsg" and "GameTitle", hooked by the text messages
// (3), the variable list of the caption display's animation map (1), the
// centre print label's message map with its screen-size binding (2), the
// maps of the chat's classes (the element, its lines, input line and entry)
// and of the toolkit controls the chat is the first HUD element to make
// (rich text with its scroll bar, label, text entry), with the hook lists of
// "SayText" and "TextMsg" (33 together), and the message, animation and
// key-binding maps of the game's dialog and radial-menu bases with the
// storage the class dictionaries grow for them (8); the chat and the centre
// print label share 2 of these, made once by whichever comes first; the
// maps of the choice lists, the structure menu, the call menu and the
// sectioned list the choice lists are the first to make, with the storage
// the dictionaries grow for them, and the hook list of "Votemap", hooked by
// the game's event-sound element (14); the map overview's message and
// animation maps with its animation variable's list (3); the maps of the
// team, caste and queen menus and of the caste menu's model previews, with
// the storage of the menus' message bindings (12); and the main menu's
// dialogs: the maps of their window, their own classes and the toolkit
// controls they are the first to make (list, menu, slider, image and
// picture buttons) with the dictionaries' growth for them (31); together
// these grow the class dictionaries' storage once more (1); the maps of the
// score board, the spectator bar and menu and the command menu, with those
// of the toolkit controls the spectator menu is the first to make (buttons,
// combo boxes and their drop-downs) (25), less the toolkit button maps the
// main menu's dialogs have already made (3); the text window's three maps,
// the animation-variable lists of the voice and commentary elements and the
// hook lists of "GameMessage" and "Train" (11); and one more growth of the
// class dictionaries' storage they all make together (1).
constexpr int kClientBlocksKeptUntilUnload = 295;
// The level frame in which the script's map vote arrives, and what the vote
// leaves until unload once it has: the maps of the list's row class, first
// made for the vote's lines (3).
constexpr int kSessionVoteFrame = 46;
constexpr int kClientBlocksKeptAfterVote = 3;
// The toolkit's shared animation controller, made by the first HUD update
// once the toolkit is connected and kept until unload.
constexpr int kSharedAnimationBlocks = 2;
// Blocks the client keeps for the rest of its life once networked entities
// have used them: the entity list's list of base entities and the dirty
// spatial-partition list, both of which keep their storage across levels.
constexpr int kClientBlocksKeptAfterEntities = 2;
// Of those, what the level's teams alone leave: they enter the list of base
// entities but never move, so the dirty list stays empty.
constexpr int kClientBlocksKeptAfterTeams = 1;
// The movement course's touch list: the module's move helper keeps its
// storage until unload, so commands allocate nothing once it has grown.
constexpr int kClientBlocksKeptAfterMovement = 1;
// The sound phase's patch names are the first texts of the module's game
// string pool, whose node storage outlives each level's strings.
constexpr int kClientBlocksKeptAfterSounds = 1;
// What the world's precache leaves until unload: the weapon-script
// dictionary with the level's three scripts (their records, their names and
// the dictionary's storage: 7), the animation event table, which only the
// next precache empties (its 40 names, its name registry and its entries:
// 42), and what the activity table keeps of its registry when the world's
// release empties it (1).
constexpr int kClientBlocksKeptAfterWorld = 50;

// Loads the client, checks every interface name the engine asks for, starts
// the client, runs one level of frames (network updates between some, user
// messages and game events from a small script, and the networked test
// entities), shuts it down, plays music (host/musicsession.h), and prints
// a short report of each phase to `out`. Returns 0 when every phase went well; a module without the
// class "CBaseEntity" skips the entities and says so.
int RunDefaultSession(const SessionOptions& options, std::FILE* out);

// Adds to the engine's material system the materials the client's level
// start and its effects hold for the level.
void AddLevelMaterials(FakeEngine& engine);

// The type the server gives a user message: its place in the server's list;
// one past the list for a name the server does not send.
int32_t ServerUserMessageType(const char* name);

// Report words for a check's outcome.
inline const char* OkOrFail(bool ok) { return ok ? "ok" : "FAIL"; }
inline const char* ExpectedOrFail(bool ok) { return ok ? "as expected" : "FAIL"; }

}  // namespace host
