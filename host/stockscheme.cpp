/*
 * Supplies the look of the GUI from code alone: a scheme text held in one constant string, and
 * pictures computed as RGBA bytes, four to a pixel, row by row from the top. AddStockImages is
 * where the pictures meet the surface: it turns letter drawings, name-coloured discs, rounded
 * corners and fading strips into pixels and registers each under a texture name. The text and the
 * pictures are handed out separately but are tied by names, as the scheme's window icon settings
 * point at two of the registered pictures. Apart from the constant tables nothing is kept between
 * calls.
 */
#include "host/stockscheme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/guisurface.h"
#include "host/schemeedges.h"

namespace host {

namespace {

// Dark windows with light text and one blue for whatever is selected or has
// the focus; every control's own colours, so none paints the toolkit's
// fallback white. Text that must read on the HUD over a level is warm.
const std::string kStockScheme = SchemeText({R"("Scheme"
{
    "Colors"
    {
        "White"             "255 255 255 255"
        "OffWhite"          "221 221 224 255"
        "DullWhite"         "176 178 186 255"
        "Black"             "0 0 0 255"
        "Blank"             "0 0 0 0"
        "Grey"              "128 128 128 255"
        "DisabledText"      "124 126 134 255"
        "FieldBg"           "30 32 40 255"
        "ListBg"            "36 40 50 255"
        "WindowBg"          "58 62 74 255"
        "WindowOutOfFocus"  "52 56 66 255"
        "ControlBg"         "70 76 92 255"
        "ControlArmedBg"    "90 100 124 255"
        "ControlPressedBg"  "40 44 60 255"
        "TitleBg"           "64 98 160 255"
        "Selection"         "60 110 200 255"
        "SelectionDull"     "80 90 120 255"
        "HudAmber"          "255 208 64 255"
        "HudAmberDim"       "255 208 64 96"
        "HudRed"            "255 48 0 255"
        "HudBoxBg"          "0 0 0 96"
    }
    "BaseSettings"
    {
        // Edges of every border below.
        "Border.Bright"                         "200 200 210 255"
        "Border.Dark"                           "20 20 24 255"
        "Border.Focus"                          "Selection"
        "BorderDark"                            "20 20 24 255"

        // A bare panel paints nothing: panels are containers unless a
        // control or a scene gives them a colour.
        "Panel.FgColor"                         "OffWhite"
        "Panel.BgColor"                         "Blank"
        "ViewportBG"                            "Blank"
        "WindowDisabledBgColor"                 "FieldBg"
        "DragDrop.DragFrame"                    "255 255 255 192"
        "DragDrop.DropFrame"                    "150 255 150 255"

        "Label.TextColor"                       "OffWhite"
        "Label.TextDullColor"                   "DullWhite"
        "Label.TextBrightColor"                 "White"
        "Label.SelectedTextColor"               "White"
        "Label.BgColor"                         "Blank"
        // Disabled text: grey with a darker copy a pixel down and right.
        "Label.DisabledFgColor1"                "DisabledText"
        "Label.DisabledFgColor2"                "24 24 28 255"

        "Button.TextColor"                      "235 235 240 255"
        "Button.BgColor"                        "ControlBg"
        "Button.ArmedTextColor"                 "White"
        "Button.ArmedBgColor"                   "ControlArmedBg"
        "Button.DepressedTextColor"             "White"
        "Button.DepressedBgColor"               "ControlPressedBg"
        "Button.FocusBorderColor"               "Selection"

        "TextEntry.TextColor"                   "230 230 232 255"
        "TextEntry.BgColor"                     "FieldBg"
        "TextEntry.CursorColor"                 "240 240 240 255"
        "TextEntry.DisabledTextColor"           "DisabledText"
        "TextEntry.DisabledBgColor"             "44 46 52 255"
        "TextEntry.SelectedTextColor"           "White"
        "TextEntry.SelectedBgColor"             "Selection"
        "TextEntry.OutOfFocusSelectedBgColor"   "SelectionDull"

        "RichText.TextColor"                    "230 230 232 255"
        "RichText.BgColor"                      "FieldBg"
        "RichText.SelectedTextColor"            "White"
        "RichText.SelectedBgColor"              "Selection"

        "ListPanel.TextColor"                   "200 204 214 255"
        "ListPanel.BgColor"                     "ListBg"
        "ListPanel.DisabledTextColor"           "DisabledText"
        "ListPanel.SelectedTextColor"           "White"
        "ListPanel.DisabledSelectedTextColor"   "DullWhite"
        "ListPanel.SelectedBgColor"             "Selection"
        "ListPanel.SelectedOutOfFocusBgColor"   "SelectionDull"
        "ListPanel.EmptyListInfoTextColor"      "DullWhite"

        "SectionedListPanel.TextColor"                  "200 204 214 255"
        "SectionedListPanel.BrightTextColor"            "White"
        "SectionedListPanel.HeaderTextColor"            "HudAmber"
        "SectionedListPanel.BgColor"                    "ListBg"
        "SectionedListPanel.DividerColor"               "90 94 108 255"
        "SectionedListPanel.SelectedTextColor"          "White"
        "SectionedListPanel.SelectedBgColor"            "Selection"
        "SectionedListPanel.OutOfFocusSelectedTextColor" "DullWhite"
        "SectionedListPanel.OutOfFocusSelectedBgColor"  "SelectionDull"
        "SectionedListPanelHeader.BgColor"              "Blank"

        "TreeView.BgColor"                      "ListBg"
        "HTML.BgColor"                          "FieldBg"

        "Menu.TextColor"                        "230 230 232 255"
        "Menu.BgColor"                          "52 56 70 255"
        "Menu.ArmedTextColor"                   "White"
        "Menu.ArmedBgColor"                     "Selection"
        "Menu.SeparatorColor"                   "110 114 128 255"
        // Pixels between an item's left edge and its text.
        "Menu.TextInset"                        "6"

        "ComboBoxButton.ArrowColor"             "210 210 220 255"
        "ComboBoxButton.ArmedArrowColor"        "White"
        "ComboBoxButton.BgColor"                "ControlBg"
        "ComboBoxButton.DisabledBgColor"        "44 46 52 255"

        // Design pixels across a scroll bar (scaled on proportional panels).
        "ScrollBar.Wide"                        "16"
        "ScrollBarSlider.FgColor"               "110 118 140 255"
        "ScrollBarSlider.BgColor"               "26 28 34 255"
        "ScrollBarButton.FgColor"               "210 210 220 255"
        "ScrollBarButton.BgColor"               "ControlBg"
        "ScrollBarButton.ArmedFgColor"          "White"
        "ScrollBarButton.ArmedBgColor"          "ControlArmedBg"
        "ScrollBarButton.DepressedFgColor"      "White"
        "ScrollBarButton.DepressedBgColor"      "ControlPressedBg"

        "Slider.NobColor"                       "150 156 176 255"
        "Slider.TextColor"                      "OffWhite"
        "Slider.TrackColor"                     "FieldBg"
        "Slider.DisabledTextColor1"             "DisabledText"
        "Slider.DisabledTextColor2"             "24 24 28 255"

        "Tooltip.TextColor"                     "20 20 24 255"
        "Tooltip.BgColor"                       "250 236 170 255"

        "Frame.BgColor"                         "WindowBg"
        "Frame.OutOfFocusBgColor"               "WindowOutOfFocus"
        // Seconds; 0 switches the look at once.
        "Frame.TransitionEffectTime"            "0"
        "Frame.FocusTransitionEffectTime"       "0"
        // Pixels a dragged window's edge snaps to the screen's from.
        "Frame.AutoSnapRange"                   "10"
        "Frame.ClientInsetX"                    "5"
        "Frame.ClientInsetY"                    "5"
        "Frame.TitleTextInsetX"                 "28"
        "FrameTitleBar.TextColor"               "White"
        "FrameTitleBar.BgColor"                 "TitleBg"
        "FrameTitleBar.DisabledTextColor"       "200 200 204 255"
        "FrameTitleBar.DisabledBgColor"         "70 72 80 255"
        "FrameTitleBar.Font"                    "FrameTitle"
        "FrameTitleBar.SmallFont"               "FrameTitleSmall"
        "FrameTitleButton.FgColor"              "240 240 240 255"
        "FrameTitleButton.BgColor"              "90 124 190 255"
        "FrameTitleButton.DisabledFgColor"      "160 160 164 255"
        "FrameTitleButton.DisabledBgColor"      "84 86 94 255"
        "FrameGrip.Color1"                      "210 210 214 255"
        "FrameGrip.Color2"                      "90 90 100 255"
        // The window icon sits on the title bar's colour.
        "FrameSystemButton.FgColor"             "Blank"
        "FrameSystemButton.BgColor"             "Blank"
        "FrameSystemButton.Icon"                "resource/icon_frame"
        "FrameSystemButton.DisabledIcon"        "resource/icon_frame_disabled"

        // The HUD's text and numbers.
        "FgColor"                               "255 220 160 255"
        "Normal"                                "HudAmber"
        "Caution"                               "HudRed"
        "Yellowish"                             "255 160 0 255"
        "DebugLabel"                            "255 255 0 255"
        "DebugText"                             "White"
        "MenuColor"                             "233 208 173 255"
        "ItemColor"                             "HudAmber"
        "MenuBoxBg"                             "HudBoxBg"
        "SelectionTextFg"                       "HudAmber"
        "SelectionNumberFg"                     "HudAmber"
        "SelectionBoxBg"                        "HudBoxBg"
        "SelectionEmptyBoxBg"                   "0 0 0 48"
        "SelectionSelectedBoxBg"                "0 0 0 160"
    }
    "Fonts"
    {
        // Sizes are design pixels: unscaled for the toolkit's windows,
        // scaled from 480 lines on the game's proportional panels. The
        // first four are the surface's ready fonts at their own sizes.
        "Default"               { "1" { "name" "Default" "tall" "16" } }
        "DefaultSmall"          { "1" { "name" "DefaultSmall" "tall" "12" } }
        "DefaultVerySmall"      { "1" { "name" "DefaultVerySmall" "tall" "10" } }
        "Marlett"               { "1" { "name" "Marlett" "tall" "14" } }
        "MarlettSmall"          { "1" { "name" "Marlett" "tall" "10" } }
        "FrameTitle"            { "1" { "name" "Default" "tall" "14" } }
        "FrameTitleSmall"       { "1" { "name" "Default" "tall" "11" } }
        "DialogTitle"           { "1" { "name" "Default" "tall" "20" } }
        "Trebuchet18"           { "1" { "name" "Default" "tall" "18" } }
        "Trebuchet24"           { "1" { "name" "Default" "tall" "24" } }
        "CenterPrintText"       { "1" { "name" "Default" "tall" "18" } }
        "CPNotice"              { "1" { "name" "Default" "tall" "14" } }
        "ChatFont"              { "1" { "name" "Default" "tall" "10" } }
        "DeathNotice"           { "1" { "name" "Default" "tall" "10" } }
        "CreditTitle"           { "1" { "name" "Default" "tall" "18" } }
        "CreditName"            { "1" { "name" "Default" "tall" "12" } }
        "Pheromone"             { "1" { "name" "Default" "tall" "14" } }
        "ScoreSmall"            { "1" { "name" "Default" "tall" "10" } }
        "HudNumbersBig"         { "1" { "name" "Default" "tall" "32" } }
        "HudNumbersSmall"       { "1" { "name" "Default" "tall" "16" } }
        "HudSelectionNumbers"   { "1" { "name" "Default" "tall" "11" } }
        "HudSelectionText"      { "1" { "name" "Default" "tall" "8" } }
        "MenuTextFont"          { "1" { "name" "Default" "tall" "12" } }
        "MenuItemFont"          { "1" { "name" "Default" "tall" "12" } }
        "MenuItemFontPulsing"   { "1" { "name" "Default" "tall" "12" } }
        "CloseCaption_Normal"       { "1" { "name" "Default" "tall" "14" } }
        "CloseCaption_Italic"       { "1" { "name" "Default" "tall" "14" } }
        "CloseCaption_Bold"         { "1" { "name" "Default" "tall" "16" } }
        "CloseCaption_BoldItalic"   { "1" { "name" "Default" "tall" "16" } }
        // Debug text lines up in columns: a fixed-pitch face.
        "DebugFixed"            { "1" { "name" "DefaultFixed" "tall" "14" } }
        "DebugFixedSmall"       { "1" { "name" "DefaultFixed" "tall" "12" } }
        "DefaultFixedOutline"   { "1" { "name" "DefaultFixed" "tall" "14" } }
        "DebugOverlay"          { "1" { "name" "DefaultFixed" "tall" "14" } }
    }
    "Borders"
    {
        "RaisedBorder" {)", RaisedEdges(), R"(}
        "FrameBorder" {)", RaisedEdges(), R"(}
        "MenuBorder" {)", RaisedEdges(), R"(}
        "ButtonBorder" {)", ButtonEdges(), R"(}
        "ButtonDepressedBorder" {)", ButtonPressedEdges(), R"(}
        "ButtonKeyFocusBorder" {)", BorderEdges("Border.Focus", "Border.Focus", false), R"(}
        "DepressedBorder" {)", SunkenEdges(), R"(}
        "ComboBoxBorder" {)", SunkenEdges(), R"(}
        "BrowserBorder" {)", SunkenEdges(), R"(}
        "ScrollBarButtonBorder" {)", RaisedEdges(), R"(}
        "ScrollBarButtonDepressedBorder" {)", SunkenEdges(), R"(}
        "TitleButtonBorder" {)", RaisedEdges(), R"(}
        "TitleButtonDepressedBorder" {)", SunkenEdges(), R"(}
        "TitleButtonDisabledBorder" {)", BorderEdges("DisabledText", "DisabledText", false), R"(}
        "ToolTipBorder" {)", BorderEdges("Border.Dark", "Border.Dark", false), R"(}
    }
}
)"});

// ---- Images -------------------------------------------------------------------

// 16 x 16 pictures drawn as text, a letter a colour.
using Picture = const char* const[16];

// One drawing letter and its colour. There is no alpha here because an inked pixel is fully
// opaque; clear pixels are those whose letter has no ink, such as the space.
struct Ink {
    char letter;
    uint8_t r, g, b;
};
// Letters must stay unique, and case counts: 'y' and 'Y' are two yellows. PicturePixels does not
// stop at the first match, so of two entries with one letter the later would win.
constexpr Ink kInks[] = {
    {'#', 24, 24, 28},   {'y', 236, 196, 80}, {'Y', 250, 224, 140}, {'w', 240, 240, 244},
    {'g', 90, 200, 110}, {'k', 150, 150, 158}, {'r', 210, 60, 40},   {'b', 90, 140, 220},
    {'o', 255, 176, 0},  {'s', 200, 200, 206},
};

// Turns a drawing into 16 x 16 x 4 = 1024 bytes of RGBA by looking each letter up in kInks. The
// parameter is really a bare pointer to the rows, which is why StockPicture can pass its own
// pointer, and why the compiler does not check that there are sixteen of them. With `grey` set,
// each ink is replaced by the mean of its three channels.
std::vector<uint8_t> PicturePixels(Picture rows, bool grey = false) {
    // Starting from zero makes every pixel clear black, so only inked letters need writing. A
    // letter missing from kInks gives no error, just a hole in the picture.
    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    // The test for the terminating zero lets a row be shorter than sixteen letters; the rest of it
    // stays clear. It does not cover a missing row, which would be a null pointer, so a drawing
    // has to list all sixteen.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16 && rows[y][x]; ++x)
            for (const Ink& ink : kInks) {
                if (ink.letter != rows[y][x]) continue;
                // Rows follow each other without padding: the pixel at x = 3, y = 2 starts at byte
                // (2 * 16 + 3) * 4 = 140.
                uint8_t* p = &rgba[static_cast<size_t>(y * 16 + x) * 4];
                // The sum is made in int, so it cannot overflow a byte: amber 255, 176, 0 adds up
                // to 431 and gives 143.
                const uint8_t mean = static_cast<uint8_t>((ink.r + ink.g + ink.b) / 3);
                p[0] = grey ? mean : ink.r;
                p[1] = grey ? mean : ink.g;
                p[2] = grey ? mean : ink.b;
                p[3] = 255;
            }
    return rgba;
}

// A white page with grey lines of text. The rim's right edge moves from column 9 to 12 over rows 1
// to 4, which draws the folded corner.
constexpr Picture kFile = {
    "                ", "   #######      ", "   #wwwww##     ", "   #wwwww#w#    ", "   #wwwww####   ",
    "   #wkkkkkww#   ", "   #wwwwwwww#   ", "   #wkkkkkkw#   ", "   #wwwwwwww#   ", "   #wkkkkkkw#   ",
    "   #wwwwwwww#   ", "   #wkkkkkkw#   ", "   #wwwwwwww#   ", "   ##########   ", "                ",
    "                ",
};
// The closed folder fills columns 1 to 13 and rows 2 to 12, with its tab at the top left.
constexpr Picture kFolder = {
    "                ", "                ", " #####          ", " #yyy#          ", " #yyyy########  ",
    " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ",
    " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ", " #############  ", "                ", "                ",
    "                ",
};
// The folder shown when selected, in the lighter yellow. It keeps the closed folder's tab, left
// edge and bottom row, so the icon does not jump when one replaces the other; a change to either
// outline should be made in both.
constexpr Picture kFolderOpen = {
    "                ", "                ", " #####          ", " #YYY#          ", " #YYYY########  ",
    " #YY#########Y# ", " #Y#YYYYYYYYY#  ", " #Y#YYYYYYYYY#  ", " ##YYYYYYYYYY#  ", " ##YYYYYYYYY#   ",
    " #YYYYYYYYYYY#  ", " #YYYYYYYYYY#   ", " #############  ", "                ", "                ",
    "                ",
};
// A folder with a green arrow rising out of it. A drawing has a single layer, so where the two
// overlap in rows 6 and 7 the arrow's letters simply stand in place of the folder's.
constexpr Picture kFolderUp = {
    "                ", "      ##        ", "     #gg#       ", "    #gggg#      ", "   ###gg###     ",
    "     #gg#       ", " #####gg#####   ", " #yyy#gg#yyy#   ", " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ",
    " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ", " #############  ", "                ",
    "                ",
};
// A folder with a white star over its top right. The folder sits lower than in the plain icon, in
// rows 6 to 13, to leave room for the star.
constexpr Picture kNewFolder = {
    "                ", "          #     ", "         #w#    ", "        ##w##   ", "       #wwwww#  ",
    "        ##w##   ", " ####    #w#    ", " #yyy#    #     ", " #yyyyyyyyyy#   ", " #yyyyyyyyyy#   ",
    " #yyyyyyyyyy#   ", " #yyyyyyyyyy#   ", " #yyyyyyyyyy#   ", " ############   ", "                ",
    "                ",
};
// The window icon: an ant's head in amber.
constexpr Picture kFrameIcon = {
    "                ", "   #        #   ", "    #      #    ", "     #    #     ", "     ######     ",
    "    #oooooo#    ", "   #oo#oo#oo#   ", "   #oooooooo#   ", "   #oooooooo#   ", "   #oo####oo#   ",
    "    #oooooo#    ", "     ######     ", "    #      #    ", "   #        #   ", "                ",
    "                ",
};
// The eyes and the gap in the jaw use the dark rim ink instead of spaces, so they stay black over
// whatever lies behind the icon.
constexpr Picture kSkull = {
    "                ", "     ######     ", "    #wwwwww#    ", "   #wwwwwwww#   ", "   #wwwwwwww#   ",
    "   #w##ww##w#   ", "   #w##ww##w#   ", "   #wwwwwwww#   ", "    #www#ww#    ", "     #wwwww#    ",
    "     #w#w#w#    ", "     #######    ", "                ", "                ", "                ",
    "                ",
};
// A yellow cup with amber handles on a grey foot. The spaces between the handles and the corners
// stay clear, so no square shows around it.
constexpr Picture kTrophy = {
    "                ", "  ############  ", " #oyyyyyyyyyo#  ", "#o#yyyyyyyyy#o# ", "#o#yyyyyyyyy#o# ",
    " ##yyyyyyyyy##  ", "   #yyyyyyy#    ", "    #yyyyy#     ", "     #yyy#      ", "      #y#       ",
    "      #y#       ", "     #yyy#      ", "    #######     ", "   #kkkkkkk#    ", "   #########    ",
    "                ",
};
// A speaker; the voice states differ by what comes out of it. It fills
// most of the square, as the scoreboard draws it only nine pixels wide.
constexpr Picture kVoiceSpeaking = {
    "                ", "        ##      ", "       #s#      ", "      #ss#  g   ", " #####sss#   g  ",
    " #sssssss# g g  ", " #sssssss# g  g ", " #sssssss# g  g ", " #sssssss# g  g ", " #sssssss# g  g ",
    " #####sss# g g  ", "      #ss#   g  ", "       #s#  g   ", "        ##      ", "                ",
    "                ",
};
// The same speaker as in the speaking picture, in the same columns 1 to 9 but without the green
// waves, so it stays in place when the voice state changes. kPictures uses it a second time, in
// grey, for the state without voice.
constexpr Picture kVoiceNotSpeaking = {
    "                ", "        ##      ", "       #s#      ", "      #ss#      ", " #####sss#      ",
    " #sssssss#      ", " #sssssss#      ", " #sssssss#      ", " #sssssss#      ", " #sssssss#      ",
    " #####sss#      ", "      #ss#      ", "       #s#      ", "        ##      ", "                ",
    "                ",
};
// The red stroke runs along the diagonal where x + y = 15, from column 14 of row 1 to column 1 of
// row 14. It replaces the speaker's letters it crosses, such as the right rim in row 6.
constexpr Picture kVoiceBlocked = {
    "                ", "        ##    r ", "       #s#   r  ", "      #ss#  r   ", " #####sss# r    ",
    " #sssssss#r     ", " #sssssssr      ", " #ssssssr#      ", " #sssssrs#      ", " #ssssrss#      ",
    " ####rsss#      ", "    r #ss#      ", "   r   #s#      ", "  r     ##      ", " r              ",
    "                ",
};

// Ties a texture name to a drawing and a colour mode, so that one drawing can serve two textures.
struct StockPicture {
    const char* name;
    // Points at one of the constant drawings above, which live as long as the program. The length
    // of sixteen is lost in the pointer, and PicturePixels takes it for granted.
    const char* const* rows;
    bool grey;
};
// "resource/icon_frame" and "resource/icon_frame_disabled" are also written in the scheme text, as
// the system button's Icon and DisabledIcon, so a new name has to go into both places. The
// disabled one is the same ant's head in grey: its amber becomes 143, 143, 143.
const StockPicture kPictures[] = {
    {"resource/icon_file", kFile, false},
    {"resource/icon_folder", kFolder, false},
    {"resource/icon_folder_selected", kFolderOpen, false},
    {"resource/icon_folderup", kFolderUp, false},
    {"resource/icon_newfolder", kNewFolder, false},
    {"resource/icon_frame", kFrameIcon, false},
    {"resource/icon_frame_disabled", kFrameIcon, true},
    {"icons/skull", kSkull, false},
    {"icons/trophy", kTrophy, false},
    {"icons/voice_speaking", kVoiceSpeaking, false},
    {"icons/voice_not_speaking", kVoiceNotSpeaking, false},
    {"icons/voice_none", kVoiceNotSpeaking, true},
    {"icons/voice_blocked", kVoiceBlocked, false},
};

// The game's own pictures a shipped game brings and the module loads as it
// starts, whatever a scene shows: chat, player-list and music-player icons,
// the map's markers, the HUD's capture and queen sprites. Each is a plain
// badge in a colour of its own, so that a picture shows where one is drawn.
const char* const kBadges[] = {
    "icons/chat_admin", "icons/chat_ant", "icons/chat_dead", "icons/chat_input", "icons/chat_message",
    "icons/chat_spectator", "icons/chat_team", "icons/chat_termite", "icons/chat_unassigned", "icons/chat_wasp",
    "icons/dev_member", "icons/play_list_add", "icons/play_list_move_down", "icons/play_list_move_up",
    "icons/play_list_remove", "icons/player_list_off", "icons/player_list_on", "icons/player_mute_off",
    "icons/player_mute_on", "icons/player_next", "icons/player_pause", "icons/player_play", "icons/player_previous",
    "icons/player_stop", "icons/qm_256", "minimaps/flyer_ant", "minimaps/heavysoldier_ant",
    "minimaps/heavysoldier_termite", "minimaps/icon_resource_captured", "minimaps/icon_resource_locked",
    "minimaps/icon_resource_unlocked", "minimaps/icon_upgrade_captured", "minimaps/icon_upgrade_locked",
    "minimaps/icon_upgrade_unlocked", "minimaps/larva_ant", "minimaps/larva_termite", "minimaps/medic_ant",
    "minimaps/medic_termite", "minimaps/soldier_ant", "minimaps/soldier_termite", "minimaps/telepath_ant",
    "minimaps/worker_ant", "minimaps/worker_termite", "sprites/cp_ant", "sprites/cp_empty", "sprites/cp_termite",
    "sprites/queen_ant", "sprites/queen_termite", "tessel/hud/icon_commentary",
};

// A disc with a dark rim on a clear square, its hue from the name.
std::vector<uint8_t> Badge(const char* name, int side) {
    // The start value and the multiplier below are those of the 32-bit FNV-1a hash. It depends on
    // nothing but the name's bytes, so a badge keeps its colour from run to run, and renaming a
    // picture changes it.
    uint32_t hash = 2166136261u;
    // The cast to an unsigned byte keeps the result the same whether the platform's char is signed
    // or not. The product is meant to wrap at 32 bits, which unsigned arithmetic guarantees.
    for (const char* c = name; *c; ++c) hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    // Each channel takes seven bits from a different byte of the hash, giving 96 + 0 to 96 + 127,
    // that is 96 to 223. No badge is therefore near black or full white, and the sum still fits a
    // byte. Different names can still land on similar colours.
    const uint8_t r = static_cast<uint8_t>(96 + (hash & 0x7F)), g = static_cast<uint8_t>(96 + ((hash >> 8) & 0x7F)),
                  b = static_cast<uint8_t>(96 + ((hash >> 16) & 0x7F));
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 0);
    // One pixel less than half the side leaves a clear margin around the disc: a side of 32 gives
    // a centre of 16 and a radius of 15.
    const float centre = static_cast<float>(side) / 2.0f, radius = centre - 1.0f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Distances are measured from the middle of a pixel, hence the half. At a side of 32,
            // columns 0 and 31 then lie at -15.5 and 15.5, and the disc comes out symmetrical.
            const float dx = static_cast<float>(x) + 0.5f - centre, dy = static_cast<float>(y) + 0.5f - centre;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Pixels outside the disc keep the zeros they were created with. Unlike Corner, the
            // edge is not softened: a pixel is either opaque or clear.
            if (d > radius) continue;
            uint8_t* p = &rgba[static_cast<size_t>(y * side + x) * 4];
            // The outer two units form the rim. In row 16 of a 32-pixel badge, column 28 lies
            // about 12.5 from the centre and gets the full colour, while columns 29 and 30, at
            // about 13.5 and 14.5, are rim.
            const bool rim = d > radius - 2.0f;
            // The rim is a third of the badge's own colour, so 96 to 223 becomes 32 to 74: darker
            // than any fill, yet of the same hue.
            p[0] = rim ? r / 3 : r;
            p[1] = rim ? g / 3 : g;
            p[2] = rim ? b / 3 : b;
            p[3] = 255;
        }
    return rgba;
}

// The HUD's rounded box corners, in the order a panel draws them (top left,
// top right, bottom right, bottom left): a quarter disc in white for the
// box's colour to tint, its edge softened over a pixel.
std::vector<uint8_t> Corner(int side, int corner) {
    // The disc's centre is the tile's corner that faces the box's middle.
    const bool centreRight = corner == 0 || corner == 3;
    const bool centreBelow = corner == 0 || corner == 1;
    // With a side of 8 the centres for corners 0 to 3 are (8, 8), (0, 8), (0, 0) and (8, 0). They
    // lie on the tile's edge, not in a pixel, so the arc meets the straight sides of the box.
    const float cx = centreRight ? static_cast<float>(side) : 0.0f;
    const float cy = centreBelow ? static_cast<float>(side) : 0.0f;
    // Filled with opaque white, and only alpha is changed below. Clear pixels thus stay white as
    // well, so blending between neighbouring pixels brings no dark fringe into the soft edge.
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 255);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            // The distance left to the arc serves as coverage: one unit or more inside is opaque,
            // outside is clear, and between them it fades. For corner 0 at a side of 8, pixel (2,
            // 2) is 5.5 away on both axes, 7.78 in all, which leaves 0.22 and an alpha of 56.
            const float inside = std::clamp(static_cast<float>(side) - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            // The clamp above matters for this cast too: a float outside the range of a byte has
            // no defined conversion. The offset of 3 picks the alpha byte.
            rgba[static_cast<size_t>(y * side + x) * 4 + 3] = static_cast<uint8_t>(inside * 255.0f);
        }
    return rgba;
}


}  // namespace

// The reference stays valid for the rest of the program, so callers need no copy. The string is
// built during static initialisation, so another file's static initialiser must not call this, as
// it might run first. Many settings in the text name an entry of its "Colors" block instead of
// giving numbers: "Frame.BgColor" is "WindowBg", 58 62 74. Renaming a colour there means changing
// the settings that use it, and the border calls that pass "DisabledText".
const std::string& StockSchemeText() { return kStockScheme; }

// Fills a strip with one colour and lets only its alpha run in a straight line, from 0 at one end
// to the colour's own alpha at the other. `vertical` picks the axis, and `fullAtStart` puts the
// opaque end at the left or the top. Sizes must not be negative, since they are converted to an
// unsigned size; a zero size gives an empty result.
std::vector<uint8_t> GradientStrip(int32_t wide, int32_t tall, bool vertical, bool fullAtStart, Rgba colour) {
    std::vector<uint8_t> rgba(static_cast<size_t>(wide) * static_cast<size_t>(tall) * 4);
    const int32_t length = vertical ? tall : wide;
    for (int32_t y = 0; y < tall; ++y)
        for (int32_t x = 0; x < wide; ++x) {
            const int32_t along = vertical ? y : x;
            // Counts from the clear end, whichever side that is: for a length of 256 with
            // fullAtStart, position 0 gives step 255 and position 255 gives step 0.
            const int32_t step = fullAtStart ? length - 1 - along : along;
            uint8_t* p = &rgba[static_cast<size_t>(y * wide + x) * 4];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            // Multiplying before dividing keeps the integer ramp: step 32 of a length of 64 at
            // alpha 255 gives 32 * 255 / 63 = 129, where dividing first would give 0. Using length
            // - 1 makes the last step reach the full alpha exactly. A strip one pixel long would
            // divide by zero, so it takes the full alpha instead.
            p[3] = static_cast<uint8_t>(length > 1 ? step * colour.a / (length - 1) : colour.a);
        }
    return rgba;
}

// Registers the drawings, badges, corners and strips with the surface. The result is true only if
// all were accepted, but a refusal does not stop the rest from being added.
bool AddStockImages(GuiSurface& surface) {
    bool ok = true;
    // The call stands before `&& ok` on purpose. Written the other way round, the first failure
    // would short-circuit and skip all the pictures after it. The lines below keep the same order.
    for (const StockPicture& p : kPictures) ok = surface.AddGeneratedTexture(p.name, 16, 16, PicturePixels(p.rows, p.grey)) && ok;
    constexpr int kBadgeSide = 32;
    for (const char* name : kBadges) ok = surface.AddGeneratedTexture(name, kBadgeSide, kBadgeSide, Badge(name, kBadgeSide)) && ok;
    constexpr int kCornerSide = 8;
    // The order has to match Corner's numbering: index 0, the top left, goes with the name ending
    // in 1, and index 3, the bottom left, with the one ending in 4. Swapping two names would turn
    // the curves the wrong way.
    static const char* const kCorners[4] = {"tessel/hud/800corner1", "tessel/hud/800corner2", "tessel/hud/800corner3",
                                            "tessel/hud/800corner4"};
    for (int i = 0; i < 4; ++i)
        ok = surface.AddGeneratedTexture(kCorners[i], kCornerSide, kCornerSide, Corner(kCornerSide, i)) && ok;
    // The dark strips behind a line of the death notices and the chat fade
    // out across the line, so light text reads over them; the health
    // panel's runs down it in white for its colour to tint.
    constexpr uint8_t kDark = 0, kWhite = 255;
    // Clear at the left and opaque at the right. At 256 pixels the alpha equals the column, 0 to
    // 255, so the fade has no visible steps.
    ok = surface.AddGeneratedTexture("hud/gradiant_line_tb", 256, 16, GradientStrip(256, 16, false, false, {kDark, kDark, kDark, 255})) && ok;
    // The mirror image of the strip above: opaque at the left, clear at the right.
    ok = surface.AddGeneratedTexture("hud/gradiant_line_bt", 256, 16, GradientStrip(256, 16, false, true, {kDark, kDark, kDark, 255})) && ok;
    // Runs down 64 rows, from clear at the top to opaque white at the bottom; all 16 columns are
    // alike.
    ok = surface.AddGeneratedTexture("tessel/hud/gradiant_line_v_bt", 16, 64, GradientStrip(16, 64, true, false, {kWhite, kWhite, kWhite, 255})) && ok;
    // The same drawn through the material system, which looks under
    // "materials/".
    ok = surface.AddGeneratedTexture("materials/tessel/hud/gradiant_line_v_bt", 16, 64,
                                     GradientStrip(16, 64, true, false, {kWhite, kWhite, kWhite, 255})) &&
         ok;
    return ok;
}

}  // namespace host
