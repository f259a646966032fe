/*
 * Sets up and drives two client scenes: the music player with its play list, and the credits.
 * Prepare writes the scheme, layouts, generated icons, texts and songs, and hooks in the registry
 * and folder layers before the client builds its play list. A build function then leaves the game,
 * opens its panel through a server user message and checks that the popup shows; frame functions
 * advance the clock, and Teardown unhooks the layers. Both scenes share one static state holding
 * the media files and the registry layer, so Prepare and Teardown belong together as a pair.
 */
#include "host/zentrascenes.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "host/hostmedia.h"
#include "host/schemeedges.h"
#include "host/session.h"
#include "lattice/bitstream.h"
#include "lattice/keyvalues.h"
#include "os/directory.h"
#include "os/mediagraph.h"
#include "os/registry.h"
#include "plinth/osstandins.h"

namespace host::zentrascenes {

namespace {

// The window's own look: the engine's scheme for free-standing dialogs.
const std::string kZentraScheme = SchemeText({R"("Scheme"
{
    "Colors"
    {
        "Amber"             "255 196 64 255"
        "Dusk"              "46 40 34 255"
        "Soil"              "24 20 16 255"
    }
    "BaseSettings"
    {
        "FgColor"                   "Amber"
        "Label.TextColor"           "Amber"
        "Frame.BgColor"             "Dusk"
        "Frame.OutOfFocusBgColor"   "Dusk"
        "FrameTitleBar.TextColor"   "Amber"
        "FrameTitleBar.BgColor"     "Soil"
        "FrameTitleBar.DisabledBgColor" "Soil"
        "FrameTitleBar.DisabledTextColor" "160 124 48 255"
        "FrameTitleButton.FgColor"  "Amber"
        "FrameTitleButton.BgColor"  "Soil"
        "FrameTitleButton.DisabledFgColor" "160 124 48 255"
        "FrameTitleButton.DisabledBgColor" "Soil"
        "Slider.NobColor"           "Amber"
        "Slider.TextColor"          "Amber"
        "Slider.TrackColor"         "90 76 56 255"
        "ScrollBarSlider.FgColor"   "90 76 56 255"
        "ScrollBarSlider.BgColor"   "Soil"
        "ScrollBarButton.FgColor"   "Amber"
        "ScrollBarButton.BgColor"   "Soil"
        "ScrollBarButton.ArmedFgColor" "Amber"
        "ScrollBarButton.ArmedBgColor" "Soil"
        "ScrollBarButton.DepressedFgColor" "Amber"
        "ScrollBarButton.DepressedBgColor" "Soil"
        "Button.TextColor"          "Amber"
        "Button.BgColor"            "Soil"
        "ListPanel.TextColor"       "Amber"
        "ListPanel.BgColor"         "Soil"
        "ListPanel.SelectedTextColor" "Soil"
        "ListPanel.SelectedBgColor" "Amber"
        "ListPanel.SelectedOutOfFocusBgColor" "160 124 48 255"
        "Border.Bright"             "120 104 80 255"
        "Border.Dark"               "10 8 6 255"
    }
    "Fonts"
    {
        "Default"       { "1" { "name" "Default" "tall" "14" } }
        "DefaultSmall"  { "1" { "name" "Default" "tall" "12" } }
        "CreditTitle"   { "1" { "name" "Default" "tall" "22" } }
        "CreditName"    { "1" { "name" "Default" "tall" "18" } }
    }
}
)"});

// Positions are relative to the window. The left-hand buttons step by 36, a 32 pixel button and a
// gap of 4, and the last button ends at 336 + 32 = 368, level with the right edge of the info line
// at 12 + 356.
constexpr const char* kPlayerLayout = R"("resource/dialog/music_player.res"
{
    "music_player"  { "xpos" "60" "ypos" "120" "wide" "380" "tall" "168" "title" "Music" }
    "info"          { "xpos" "12" "ypos" "32" "wide" "356" "tall" "24" }
    "time"          { "xpos" "12" "ypos" "62" "wide" "56" "tall" "20" }
    "position"      { "xpos" "76" "ypos" "62" "wide" "292" "tall" "20" }
    "previous"      { "xpos" "12" "ypos" "92" "wide" "32" "tall" "32" }
    "play"          { "xpos" "48" "ypos" "92" "wide" "32" "tall" "32" }
    "pause"         { "xpos" "84" "ypos" "92" "wide" "32" "tall" "32" }
    "stop"          { "xpos" "120" "ypos" "92" "wide" "32" "tall" "32" }
    "next"          { "xpos" "156" "ypos" "92" "wide" "32" "tall" "32" }
    "mute"          { "xpos" "300" "ypos" "92" "wide" "32" "tall" "32" }
    "play_list"     { "xpos" "336" "ypos" "92" "wide" "32" "tall" "32" }
    "volume"        { "xpos" "12" "ypos" "136" "wide" "200" "tall" "20" }
    "label_volume"  { "xpos" "220" "ypos" "136" "wide" "148" "tall" "20" }
}
)";

// The window starts at 460, 20 to the right of the player's edge at 60 + 380 = 440, so the two can
// be seen side by side. MusicPlayerFrame finds the list by the name "music_list".
constexpr const char* kPlayListLayout = R"("resource/dialog/music_play_list.res"
{
    "music_play_list" { "xpos" "460" "ypos" "120" "wide" "320" "tall" "260" "title" "Play list" }
    "music_list"    { "xpos" "12" "ypos" "32" "wide" "296" "tall" "176" }
    "add"           { "xpos" "12" "ypos" "216" "wide" "32" "tall" "32" }
    "remove"        { "xpos" "48" "ypos" "216" "wide" "32" "tall" "32" }
    "move_up"       { "xpos" "240" "ypos" "216" "wide" "32" "tall" "32" }
    "move_down"     { "xpos" "276" "ypos" "216" "wide" "32" "tall" "32" }
}
)";

// The panel fills the window inside its border: 8 + 484 leaves 8 at the right, and 28 + 368 leaves
// 4 below, with the 28 above it for the title bar.
constexpr const char* kCreditsLayout = R"("resource/dialog/credits.res"
{
    "credits"       { "xpos" "262" "ypos" "160" "wide" "500" "tall" "400" "title" "Credits" }
    "panel"         { "xpos" "8" "ypos" "28" "wide" "484" "tall" "368" }
}
)";

constexpr const char* kInstallFolder = "C:\\Zentra";
// Paired by index with kSongSeconds below. Prepare loops over the songs, so a new song needs a
// length at the same place.
constexpr const char* kSongs[] = {"ant_march.mp3", "hive_waltz.mp3"};
// Minutes and seconds written out: 192 s for the first song and 245 s for the second.
constexpr int32_t kSongSeconds[] = {3 * 60 + 12, 4 * 60 + 5};
constexpr const char* kCreditsSong = "sound/music/qm_credits.mp3";
// Matches the 32 by 32 buttons of the layouts above.
constexpr int32_t kIconSide = 32;

// Holds what must outlive Prepare. The registry layer is handed out by pointer, so it has to stay
// in place while it is hooked in; the media files are owned here until Teardown drops them.
struct ZentraSceneState {
    std::unique_ptr<HostMediaFiles> media;
    os::MemoryRegistryLayer registry;
};

ZentraSceneState& ZentraState() {
    // Constructed on first call and kept for the whole run, so both scenes work on the same
    // object.
    static ZentraSceneState state;
    return state;
}

// A picture-button icon: `inside(x, y)` in 0..1 coordinates marks the amber
// shape on a clear background.
template <typename Inside>
std::vector<uint8_t> Icon(Inside inside) {
    // Starts as zeros, so a pixel that neither branch below touches keeps alpha 0 and stays
    // transparent.
    std::vector<uint8_t> rgba(static_cast<size_t>(kIconSide * kIconSide * 4), 0);
    for (int32_t y = 0; y < kIconSide; ++y)
        for (int32_t x = 0; x < kIconSide; ++x) {
            // Sampled at the pixel's centre: column 0 gives 0.5 / 32 = 0.016 and column 31 gives
            // 0.984, so a shape symmetric about 0.5 comes out symmetric in pixels.
            const float u = (static_cast<float>(x) + 0.5f) / kIconSide;
            const float v = (static_cast<float>(y) + 0.5f) / kIconSide;
            uint8_t* p = &rgba[static_cast<size_t>((y * kIconSide + x) * 4)];
            if (inside(u, v)) {
                p[0] = 255;
                p[1] = 196;
                p[2] = 64;
                p[3] = 255;
            } else if (u > 0.06f && u < 0.94f && v > 0.06f && v < 0.94f) {
                p[0] = p[1] = p[2] = 24;
                p[3] = 255;
            }
        }
    return rgba;
}

// Draws each icon from a small test on the unit square, so the scenes need no image files. Shapes
// used by more than one icon are kept as lambdas and combined with further conditions. The v
// coordinate grows downward, since row 0 is the first row of the picture.
void AddIcons(FakeEngine& engine) {
    auto add = [&](const char* name, std::vector<uint8_t> rgba) {
        engine.surface.AddGeneratedTexture(name, kIconSide, kIconSide, std::move(rgba));
    };
    auto triangleRight = [](float u, float v, float x0) {
        return u >= x0 && u <= x0 + 0.35f && std::fabs(v - 0.5f) <= (u - x0) * 0.85f;
    };
    auto triangleLeft = [](float u, float v, float x1) {
        return u <= x1 && u >= x1 - 0.35f && std::fabs(v - 0.5f) <= (x1 - u) * 0.85f;
    };
    add("icons/player_play", Icon([&](float u, float v) { return triangleRight(u, v, 0.33f); }));
    add("icons/player_pause", Icon([](float u, float v) {
            return v > 0.28f && v < 0.72f && ((u > 0.3f && u < 0.43f) || (u > 0.57f && u < 0.7f));
        }));
    add("icons/player_stop",
        Icon([](float u, float v) { return u > 0.3f && u < 0.7f && v > 0.3f && v < 0.7f; }));
    add("icons/player_next", Icon([&](float u, float v) {
            return triangleRight(u, v, 0.25f) || (u > 0.64f && u < 0.72f && v > 0.28f && v < 0.72f);
        }));
    add("icons/player_previous", Icon([&](float u, float v) {
            return triangleLeft(u, v, 0.75f) || (u > 0.28f && u < 0.36f && v > 0.28f && v < 0.72f);
        }));
    // A small box joined to a cone that opens to the right: its half height grows from 0.1 at u =
    // 0.36 to nearly 0.29 at u = 0.55.
    auto speaker = [](float u, float v) {
        return (u > 0.22f && u < 0.36f && v > 0.4f && v < 0.6f) ||
               (u >= 0.36f && u < 0.55f && std::fabs(v - 0.5f) <= 0.1f + (u - 0.36f));
    };
    add("icons/player_mute_on", Icon([&](float u, float v) {
            const float r = std::hypot(u - 0.55f, v - 0.5f);
            return speaker(u, v) || (u > 0.62f && r > 0.17f && r < 0.22f);
        }));
    // The two distances from (0.71, 0.5) are equal along both diagonals, so keeping their
    // difference under 0.03 draws a small cross beside the speaker.
    add("icons/player_mute_off", Icon([&](float u, float v) {
            return speaker(u, v) ||
                   (u > 0.62f && u < 0.8f && std::fabs(std::fabs(u - 0.71f) - std::fabs(v - 0.5f)) < 0.03f &&
                    std::fabs(v - 0.5f) < 0.1f);
        }));
    // Three bars, each 0.08 high, at a third, a half and two thirds of the height.
    auto lines = [](float u, float v) {
        return u > 0.25f && u < 0.75f &&
               (std::fabs(v - 0.33f) < 0.04f || std::fabs(v - 0.5f) < 0.04f || std::fabs(v - 0.67f) < 0.04f);
    };
    add("icons/player_list_off", Icon(lines));
    // Adds a wider bar above the three. Rows 4 and 5 have their centres at 0.141 and 0.172, so it
    // is two pixels high.
    add("icons/player_list_on", Icon([&](float u, float v) {
            return lines(u, v) || (u > 0.18f && u < 0.82f && (v < 0.2f && v > 0.14f));
        }));
    // Two crossing bars make the plus; the remove icon below keeps the horizontal one alone.
    add("icons/play_list_add", Icon([](float u, float v) {
            return (std::fabs(u - 0.5f) < 0.05f && std::fabs(v - 0.5f) < 0.24f) ||
                   (std::fabs(v - 0.5f) < 0.05f && std::fabs(u - 0.5f) < 0.24f);
        }));
    add("icons/play_list_remove",
        Icon([](float u, float v) { return std::fabs(v - 0.5f) < 0.05f && std::fabs(u - 0.5f) < 0.24f; }));
    // The tip is at v = 0.3, where the allowed width is zero, and the shape widens downward to a
    // half width of about 0.34.
    add("icons/play_list_move_up", Icon([](float u, float v) {
            return v > 0.3f && v < 0.68f && std::fabs(u - 0.5f) <= (v - 0.3f) * 0.9f;
        }));
    // The same triangle turned over: the width shrinks to zero at v = 0.7, which puts the tip at
    // the bottom.
    add("icons/play_list_move_down", Icon([](float u, float v) {
            return v > 0.32f && v < 0.7f && std::fabs(u - 0.5f) <= (0.7f - v) * 0.9f;
        }));

    // The game's logo: an amber ring round a three-part body.
    constexpr int32_t kLogo = 256;
    std::vector<uint8_t> logo(static_cast<size_t>(kLogo * kLogo * 4), 0);
    for (int32_t y = 0; y < kLogo; ++y)
        for (int32_t x = 0; x < kLogo; ++x) {
            // Maps the picture to about -1 to 1 around its centre: column 0 gives -0.996 and
            // column 255 gives 0.996.
            const float dx = (x - 127.5f) / 128.0f, dy = (y - 127.5f) / 128.0f;
            const float r = std::hypot(dx, dy);
            // In pixels the ring runs from a radius of about 105 to about 122.
            const bool ring = r > 0.82f && r < 0.95f;
            // Three ellipses stacked from top to bottom, each tested by scaling its two radii to
            // 1. No point of them lies farther out than 0.72, inside the ring's 0.82, so a pixel
            // belongs to the ring or the body but not to both.
            const bool body = std::hypot(dx / 0.22f, (dy + 0.42f) / 0.2f) < 1.0f ||
                              std::hypot(dx / 0.18f, dy / 0.2f) < 1.0f ||
                              std::hypot(dx / 0.3f, (dy - 0.42f) / 0.28f) < 1.0f;
            if (!ring && !body) continue;
            uint8_t* p = &logo[static_cast<size_t>((y * kLogo + x) * 4)];
            p[0] = 255;
            p[1] = ring ? 196 : 150;
            p[2] = ring ? 64 : 40;
            p[3] = 255;
        }
    engine.surface.AddGeneratedTexture("icons/qm_256", kLogo, kLogo, std::move(logo));
}

// Sets up everything the dialogs look up by name. It has to run before the client starts, because
// the play list is built then from the registry and the folders hooked in here. Both scenes use
// it, so the credits scene gets the songs of the play list too.
void Prepare(FakeEngine& engine) {
    // The file has to be written before the next line loads it under the scheme's name.
    WriteSceneFile(engine, "resource/ZentraScheme.res", kZentraScheme);
    engine.schemes.LoadSchemeFromFile("ZentraScheme", "resource/ZentraScheme.res");
    WriteSceneFile(engine, "resource/dialog/music_player.res", kPlayerLayout);
    WriteSceneFile(engine, "resource/dialog/music_play_list.res", kPlayListLayout);
    WriteSceneFile(engine, "resource/dialog/credits.res", kCreditsLayout);
    AddIcons(engine);
    // The texts the game's localisation file gives these dialogs.
    engine.localize.AddString("MusicPlayer_Volume", u"Volume", "");
    engine.localize.AddString("MusicPlayList_Name", u"Song", "");
    engine.localize.AddString("MusicPlayList_Duration", u"Length", "");
    const char16_t* titles[] = {u"Queen's Guard", u"Tunnel Works", u"Nest Builders", u"Hive Minds"};
    // Titles and tokens are paired by index, so the two arrays must keep the same length and order
    // as the count of 4.
    for (int32_t i = 0; i < 4; ++i) {
        static const char* const tokens[] = {"Credits_Leader", "Credits_Animator", "Credits_Coder",
                                             "Credits_Game_Designer"};
        engine.localize.AddString(tokens[i], titles[i], "");
    }
    ZentraSceneState& state = ZentraState();
    state.media = std::make_unique<HostMediaFiles>(engine.fileSystem);
    // The play list is built while the client starts: the registry names
    // the install folder, whose songs the game's folder holds too.
    state.registry.SetString(os::kRegistryCurrentUser, "Software\\Kestrine\\Tavri", "ZentraModInstallPath",
                             kInstallFolder);
    // The layers take effect globally, not just for this engine, and stay hooked until Teardown
    // passes null.
    os::UseRegistryLayer(&state.registry);
    os::UseDirectoryLayer(engine.fileSystem.FolderLayer());
    // Each song is written twice: into the game's own folder, and below the folder named by
    // kInstallFolder, spelled here without its drive. The length is registered under the game's
    // path.
    for (size_t i = 0; i < sizeof kSongs / sizeof kSongs[0]; ++i) {
        const std::string game = std::string("sound/music/") + kSongs[i];
        WriteSceneFile(engine, game.c_str(), "song");
        WriteSceneFile(engine, (std::string("Zentra/qm/sound/music/") + kSongs[i]).c_str(), "song");
        // The seconds are widened to 64 bits before the multiplication, so the product is not
        // formed in 32 bits.
        os::standin::SetDuration(game.c_str(),
                                 static_cast<int64_t>(kSongSeconds[i]) * os::kMediaUnitsPerSecond);
    }
    WriteSceneFile(engine, kCreditsSong, "song");
    os::standin::SetDuration(kCreditsSong, 150 * os::kMediaUnitsPerSecond);
}

// The server's way of opening a viewport panel, used here as the main menu
// would: "TESSELMenu" with the panel's name, shown, no data.
bool ShowPanel(ClientSceneContext& context, const char* name) {
    // The extra 1 copies the name's terminating zero, which ends the string in the message. For
    // "credits" that makes 8 bytes, then 1 for shown and 0 for no data: 10 bytes, or 80 bits.
    std::vector<uint8_t> body(name, name + std::strlen(name) + 1);
    body.push_back(1);
    body.push_back(0);
    CBitStreamReader reader;
    // The reader points into `body` without owning it, so the bytes have to live until the
    // dispatch returns.
    reader.data = body.data();
    reader.dataBytes = static_cast<int32_t>(body.size());
    reader.dataBits = reader.dataBytes * 8;
    return context.client.DispatchUserMessage(ServerUserMessageType("TESSELMenu"), reader);
}

// The shown popup of that name; 0 when none.
tessel::PanelHandle ShownPopup(FakeEngine& engine, const char* name) {
    // Returns the first match in the surface's popup order. Popups that are hidden, or have no
    // client or no name, are passed over, and the null test on the name comes before the string
    // comparison.
    for (int32_t i = 0; i < engine.surface.GetPopupCount(); ++i) {
        const tessel::PanelHandle popup = engine.surface.GetPopup(i);
        tessel::IClientPanel* client = engine.panels.Client(popup);
        if (client && engine.panels.IsVisible(popup) && client->GetName() &&
            std::strcmp(client->GetName(), name) == 0)
            return popup;
    }
    return 0;
}

// Advances every clock by the same step before running the frame, which is told to take the clocks
// as they are set. The frame number is unused but belongs to the signature scenes share.
void Frame(ClientSceneContext& context, int) {
    FakeEngine& engine = context.engine;
    // A tenth of a second a frame: the credits' page rises at its pace
    // within the picture's few frames; the music follows the same clock.
    engine.globals.realtime += 0.1f;
    engine.globals.curtime += 0.1f;
    engine.globals.frametime = 0.1f;
    // The same tenth of a second as above, so the count moves in thousandths of a second.
    engine.globals.tickcount += 100;
    // The engine runs the HUD every frame, in a game or not: outside one
    // its think hides every element, the laying queen's compass among them.
    RunSceneFrame(context, FrameClock::kAsSet);
}

void Teardown(ClientSceneContext& context) {
    // Back in the game the host's engine starts in.
    context.engine.engineClient.SetInGame(true);
    // The folder layer comes from the engine's file system, so it is unhooked here rather than
    // left behind for whatever runs next. Both layers go before the media files are dropped.
    os::UseDirectoryLayer(nullptr);
    os::UseRegistryLayer(nullptr);
    ZentraState().media.reset();
}

// The main menu shows these dialogs outside a game; a game closes them.
// Outside a game nothing of the in-game HUD shows.
void LeaveGame(ClientSceneContext& context) {
    context.engine.engineClient.SetInGame(false);
    // A console without this variable is left as it is.
    if (ConVar* hide = context.engine.console.FindVar("hidehud")) hide->SetIntValue(4);
}

// One message opens both windows: the player is asked for by name, and the play list is expected
// to appear with it. Both are looked up again as shown popups, because a dispatched message alone
// does not prove that a window opened.
bool BuildMusicPlayer(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    LeaveGame(context);
    if (!ShowPanel(context, "music_player")) return false;
    const tessel::PanelHandle player = ShownPopup(engine, "music_player");
    if (!player || !ShownPopup(engine, "music_play_list")) {
        std::fprintf(context.out, "music scene: the music player or its play list did not open\n");
        return false;
    }
    return true;
}

// After the root panel's first frame has started the menu theme: Enter on
// the play list plays its selected first song, looping.
void MusicPlayerFrame(ClientSceneContext& context, int frame) {
    // The ordinary frame runs first, so the key press below reaches panels that have already been
    // through it.
    Frame(context, frame);
    // The key is sent a single time; a repeat in later frames would start the song over.
    if (frame != 1) return;
    FakeEngine& engine = context.engine;
    const tessel::PanelHandle list = ShownPopup(engine, "music_play_list");
    // Looks through the window's direct children for the song list. If the play list is not shown,
    // the handle is 0 and the loop does nothing.
    for (int32_t i = 0; list && i < engine.panels.GetChildCount(list); ++i) {
        const tessel::PanelHandle child = engine.panels.GetChild(list, i);
        tessel::IClientPanel* client = engine.panels.Client(child);
        if (!client || !client->GetName() || std::strcmp(client->GetName(), "music_list") != 0) continue;
        KeyValues* enter = new KeyValues("KeyCodeTyped", "code", 64);
        engine.panels.SendMessage(child, enter, 0);
        // The sender keeps ownership of the message and frees it once the call has returned.
        enter->Destroy();
    }
}

// Leaves the game before opening the panel, as BuildMusicPlayer does, since a running game closes
// these dialogs.
bool BuildCredits(ClientSceneContext& context) {
    LeaveGame(context);
    if (!ShowPanel(context, "credits")) return false;
    if (!ShownPopup(context.engine, "credits")) {
        std::fprintf(context.out, "credits scene: the credits did not open\n");
        return false;
    }
    return true;
}

}  // namespace

}  // namespace host::zentrascenes

namespace host::musicplayerscene {

// The functions sit in an unnamed namespace inside zentrascenes, so they can be named from here
// but not from another source file. This scene has its own frame function, which adds the key
// press to the shared one.
ClientScene Scene() {
    return {"music_player", &zentrascenes::BuildMusicPlayer, &zentrascenes::MusicPlayerFrame,
            &zentrascenes::Teardown, &zentrascenes::Prepare};
}

}  // namespace host::musicplayerscene

namespace host::creditsscene {

// Uses the shared frame function directly: the credits move with the clock and need no input.
ClientScene Scene() {
    return {"credits", &zentrascenes::BuildCredits, &zentrascenes::Frame, &zentrascenes::Teardown,
            &zentrascenes::Prepare};
}

}  // namespace host::creditsscene
