// Index:
//   Symbols and tables       the shared pool, keywords, alignment names
//   Construction             maps, the shared controller
//   Loading and parsing      UseScriptFile, LoadScript, ParseScript
//   Position values          ParsePositionValue, AnchorOffset
//   Running                  StartEvent, RunCommand, AdvanceTime, queues, steps
//   Variables                ReadVariable, WriteVariable, interpolation
#include "tessel/animationcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "engine/filesystem.h"
#include "lattice/keyvalues.h"
#include "lattice/keyvalues_text.h"
#include "lattice/strtools.h"
#include "lattice/tokenizer.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "tessel/toolkit.h"
#include "trellis/trellis.h"

namespace tessel {

// ---- Symbols and tables --------------------------------------------------------

namespace {

// Made when the module loads and shared by every controller. The first
// controller interns "position" first, so symbol 0 is "position": the event
// symbol code-started animations carry.
CUtlSymbolPool s_Symbols(0, 128, true);

// Passed by address to the three map-linking calls below, so they share one class name.
const char* ControllerClassName() { return "AnimationController"; }

// One row of a word table. FindKeyword scans such tables, so the order of rows matters only if two
// rows hold the same word.
struct Keyword {
    const char* text;
    int32_t code;
};

// The words allowed inside an event's braces. ParseScript gives up on the whole text at any other
// word, so a new command needs a row here, an operand count in ParseScript and a case in
// RunCommand or ExecuteQueued.
constexpr Keyword kCommands[] = {
    {"animate", AnimationController::CMD_ANIMATE},
    {"runevent", AnimationController::CMD_RUNEVENT},
    {"stopevent", AnimationController::CMD_STOPEVENT},
    {"stopanimation", AnimationController::CMD_STOPANIMATION},
    {"StopPanelAnimations", AnimationController::CMD_STOPPANELANIMATIONS},
    {"SetFont", AnimationController::CMD_SETFONT},
    {"SetTexture", AnimationController::CMD_SETTEXTURE},
    {"SetString", AnimationController::CMD_SETSTRING},
};

// There is no row for linear: ParseScript turns a word missing from this table, "Linear" included,
// into INTERPOLATOR_LINEAR without a warning.
constexpr Keyword kInterpolators[] = {
    {"Accel", AnimationController::INTERPOLATOR_ACCEL},
    {"Deaccel", AnimationController::INTERPOLATOR_DEACCEL},
    {"Spline", AnimationController::INTERPOLATOR_SPLINE},
    {"Pulse", AnimationController::INTERPOLATOR_PULSE},
    {"Flicker", AnimationController::INTERPOLATOR_FLICKER},
};

// Anchor points of a panel, by code 0-8: long and short names.
constexpr const char* kAlignments[9][2] = {
    {"northwest", "nw"}, {"north", "n"},   {"northeast", "ne"}, {"west", "w"},      {"center", "c"},
    {"east", "e"},       {"southwest", "sw"}, {"south", "s"},   {"southeast", "se"},
};

// Compares without regard to case, so the mixed spellings in the tables make no difference to
// scripts. Returns -1 when nothing matches; callers test for a negative result, so codes in the
// tables must not be negative.
int32_t FindKeyword(const Keyword* table, size_t count, const char* token) {
    for (size_t i = 0; i < count; ++i)
        if (V_CompareNoCase(table[i].text, token) == 0) return table[i].code;
    return -1;
}

// The index in kAlignments is the code, and AnchorOffset splits it into column and row, so the
// rows must keep their order. "e" gives 5. An unknown or empty name gives 0, the northwest corner.
int32_t AlignmentCode(const char* name) {
    for (int32_t i = 0; i < 9; ++i)
        if (V_CompareNoCase(kAlignments[i][0], name) == 0 || V_CompareNoCase(kAlignments[i][1], name) == 0)
            return i;
    return 0;
}

// Script numbers: decimal text, anything else reads 0.
float TokenFloat(const char* token) { return static_cast<float>(kvtext::AtoF(token)); }

// Floats to ints truncate toward zero and saturate; script values are
// outside data, so a huge or NaN value must not become undefined.
int32_t Trunc(float value) { return kvtext::TruncateToInt(static_cast<double>(value)); }

// Colours travel through animations as four floats in the order red, green, blue, alpha; a
// fraction left by interpolation is cut, so 127.9 becomes 127.
Color ColorOf(const AnimationController::AnimValue& v) { return Color(Trunc(v.a), Trunc(v.b), Trunc(v.c), Trunc(v.d)); }

// Reads tokens of one text under the script rules: at the end of the text
// every further token is empty.
class ScriptTokens {
public:
    // Keeps the pointer and copies nothing, so the text must outlive this object.
    explicit ScriptTokens(const char* text) : m_pText(text) {}
    // False, with an empty token, at the end of the text.
    bool Next(char* token, int32_t bytes) {
        // Emptied first, so a caller that ignores the result still finds an empty word and not the
        // one before it. ParseScript relies on this when operands are missing: numbers then read 0
        // and names become the empty string.
        token[0] = '\0';
        if (!m_pText) return false;
        m_pText = Text_ParseTokenDefault(m_pText, token, bytes, nullptr);
        // The parser signals the end with a null pointer. Keeping that null in m_pText is what
        // makes later calls stop at the check above.
        if (!m_pText) {
            token[0] = '\0';
            return false;
        }
        return true;
    }

private:
    const char* m_pText;
};

}  // namespace

// ---- Construction -----------------------------------------------------------------

AnimationController::AnimationController(Panel* parent) : Panel(parent, nullptr) {
    // Called for their effect: the first controller made builds the class's three maps and links
    // them to the ones of Panel.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetShown(false);
    SetProportionalMode(true);
    // Must stay the first string interned. StartAnimation writes 0 as the event of its animations
    // and counts on that being this symbol. The members hold symbols so that variables are
    // compared as numbers while animations run.
    m_Position = s_Symbols.AddString("position");
    m_Size = s_Symbols.AddString("size");
    m_FgColor = s_Symbols.AddString("fgcolor");
    m_BgColor = s_Symbols.AddString("bgcolor");
    m_XPos = s_Symbols.AddString("xpos");
    m_YPos = s_Symbols.AddString("ypos");
    m_Wide = s_Symbols.AddString("wide");
    m_Tall = s_Symbols.AddString("tall");
}

AnimationController::~AnimationController() = default;

// The map is built once, on the first call, and shared by all controllers; the lambda uses the
// calling object just to reach the member functions. Naming Panel:: explicitly fetches the base
// map, where a plain virtual call would come back here.
MessageMap* AnimationController::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("AnimationController");
        LinkMessageMap(m, Panel::GetMessageMap(), &ControllerClassName);
        return m;
    }();
    return map;
}

// Follows the pattern of GetMessageMap, for the map of animation variables.
AnimationVarMap* AnimationController::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("AnimationController");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &ControllerClassName);
        return m;
    }();
    return map;
}

// Follows the pattern of GetMessageMap, for key bindings.
KeyBindingMap* AnimationController::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("AnimationController");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &ControllerClassName);
        return m;
    }();
    return map;
}

const char* AnimationController::SymbolText(UtlSymId_t symbol) const { return s_Symbols.String(symbol); }

// Looks up without interning, so asking about an unknown name does not grow the pool; the answer
// is then UTL_INVAL_SYMBOL.
UtlSymId_t AnimationController::FindSymbol(const char* text) { return s_Symbols.Find(text); }

// Panels made before the toolkit connects have no handle and could never be
// shown or found, so the shared controller waits for the connection. It is
// never deleted: panels fading through it may live until the module goes.
AnimationController* GetSharedAnimationController() {
    // Stays null while either service is missing, so an early call returns null and a later one
    // tries again.
    static AnimationController* s_pShared = nullptr;
    if (!s_pShared && GetToolkitService() && GetPanelService()) s_pShared = new AnimationController(nullptr);
    return s_pShared;
}

// ---- Loading and parsing -------------------------------------------------------

bool AnimationController::UseScriptFile(PanelHandle sizingPanel, const char* fileName, bool wipe) {
    // The sizing panel and file name are stored before anything can fail, because ReloadScript
    // repeats the load from these two members, even after a failed attempt.
    m_hSizingPanel = sizingPanel;
    m_ScriptFile = s_Symbols.AddString(fileName ? fileName : "");
    // Loaded events are dropped in either case. Without wipe, running animations and queued
    // commands carry on: they hold copies of what they need from the script, not pointers into
    // m_Events.
    m_Events.clear();
    if (wipe) {
        m_Running.RemoveAll();
        m_Queued.RemoveAll();
    }
    // Must come before the load: ParseAnimateValue turns positions such as "r10" into pixels with
    // the bounds stored here.
    RefreshScreenBounds();
    return LoadScript(fileName ? fileName : "");
}

// Does nothing until a script has been named. Work in progress is kept, since wipe is false.
void AnimationController::ReloadScript() {
    if (m_ScriptFile == UTL_INVAL_SYMBOL) return;
    const char* name = s_Symbols.String(m_ScriptFile);
    if (!*name) return;
    UseScriptFile(m_hSizingPanel, name, false);
}

// Reads the whole file into memory and parses it there. Returns false when the file cannot be
// opened, exceeds kMaxScriptBytes or does not parse. UseScriptFile has already cleared the old
// events by then, so a failure does not bring them back.
bool AnimationController::LoadScript(const char* fileName) {
    IFileSystem* files = GetFileService();
    FsHandle file = files ? files->Open(fileName, "rt") : nullptr;
    if (!file) {
        Warning("Couldn't find script file %s\n", fileName);
        return false;
    }
    const uint32_t size = files->Size(file);
    // Checked before the buffer is allocated, so the file's size cannot ask for more than the
    // limit plus one byte.
    if (size > kMaxScriptBytes) {
        files->Close(file);
        Warning("Script file %s is too large (%u bytes, at most %u)\n", fileName, size, kMaxScriptBytes);
        return false;
    }
    // One byte more than the file, for the terminator that the parser needs.
    std::unique_ptr<char[]> buffer(new char[size + 1]);
    const int32_t read = files->Read(buffer.get(), static_cast<int32_t>(size), file);
    // The terminator goes after the bytes actually read, which may be fewer than the size
    // reported. A failed or empty read leaves an empty text, which ParseScript accepts as a script
    // with no events.
    buffer[read > 0 ? static_cast<size_t>(read) : 0] = '\0';
    files->Close(file);
    return ParseScript(buffer.get());
}

// Reads a sequence of: event name { commands }. Stops at the first word that does not fit and
// returns false; events and commands stored before that point stay in m_Events and can still be
// started. An empty text is valid.
bool AnimationController::ParseScript(const char* text) {
    ScriptTokens tokens(text);
    char token[kTokenBytes];
    for (;;) {
        if (!tokens.Next(token, sizeof token)) return true;
        if (V_CompareNoCase(token, "event") != 0) {
            Warning("Couldn't parse script file: expected 'event', found '%s'\n", token);
            return false;
        }
        tokens.Next(token, sizeof token);
        if (!*token) {
            Warning("Couldn't parse script file: expected <event name>, found nothing\n");
            return false;
        }
        // Stored before its body is read, so commands go straight into the list's own event. A
        // name used twice makes two entries, and StartEvent takes the first.
        m_Events.push_back(std::make_unique<ScriptEvent>());
        ScriptEvent& event = *m_Events.back();
        event.name = s_Symbols.AddString(token);
        const char* eventName = s_Symbols.String(event.name);

        tokens.Next(token, sizeof token);
        if (V_CompareNoCase(token, "{") != 0) {
            Warning("Couldn't parse script sequence '%s': expected '{', found '%s'\n", eventName, token);
            return false;
        }
        for (;;) {
            // The end of the text inside a block also counts as success, and the commands read so
            // far are kept.
            if (!tokens.Next(token, sizeof token)) return true;
            if (V_CompareNoCase(token, "}") == 0) break;
            const int32_t code = FindKeyword(kCommands, std::size(kCommands), token);
            if (code < 0) {
                Warning("Couldn't parse script sequence '%s': expected <anim command>, found '%s'\n", eventName,
                        token);
                return false;
            }
            ScriptCommand command;
            command.code = code;
            // Names per code: how many come before the delay.
            int32_t names = 0;
            switch (code) {
                // Operand order: panel, variable, value, curve, an extra number for Pulse and
                // Flicker, start offset, duration. For "animate Box xpos r10 Pulse 2 0.5 1" the
                // parameter is 2, the offset 0.5 and the duration 1. The value is a single token,
                // so one with several numbers has to be quoted.
                case CMD_ANIMATE: {
                    tokens.Next(token, sizeof token);
                    command.names[0] = s_Symbols.AddString(token);
                    tokens.Next(token, sizeof token);
                    command.names[1] = s_Symbols.AddString(token);
                    tokens.Next(token, sizeof token);
                    // The variable's symbol must be known before this call, as it decides how the
                    // value is read.
                    ParseAnimateValue(command.names[1], token, command);
                    tokens.Next(token, sizeof token);
                    const int32_t curve = FindKeyword(kInterpolators, std::size(kInterpolators), token);
                    command.interpolator = curve < 0 ? INTERPOLATOR_LINEAR : curve;
                    // Only these two curves take a parameter. Reading one for another curve would
                    // swallow the start offset and shift the operands after it.
                    if (curve == INTERPOLATOR_PULSE || curve == INTERPOLATOR_FLICKER) {
                        tokens.Next(token, sizeof token);
                        command.parameter = TokenFloat(token);
                    }
                    tokens.Next(token, sizeof token);
                    command.startOffset = TokenFloat(token);
                    tokens.Next(token, sizeof token);
                    command.duration = TokenFloat(token);
                    event.commands.Append(command);
                    // Continues the command loop, skipping the name and delay steps below, which
                    // serve the other commands.
                    continue;
                }
                // One name: the event to run or stop, or the panel whose animations stop.
                case CMD_RUNEVENT:
                case CMD_STOPEVENT:
                case CMD_STOPPANELANIMATIONS: names = 1; break;
                // Two names: the panel and the variable.
                case CMD_STOPANIMATION: names = 2; break;
                // SetFont, SetTexture and SetString take three: panel, variable and the text to
                // assign.
                default: names = 3; break;
            }
            for (int32_t i = 0; i < names; ++i) {
                tokens.Next(token, sizeof token);
                command.names[i] = s_Symbols.AddString(token);
            }
            // For these commands the delay comes last. RunCommand adds it to the current time when
            // the event starts.
            tokens.Next(token, sizeof token);
            command.delay = TokenFloat(token);
            event.commands.Append(command);
        }
    }
}

// Converts the value word once, while the script loads, into the numbers an animation ends on.
// Positions depend on the screen size and sizes on proportional scaling, which is why AdvanceTime
// reloads the script when the bounds change.
void AnimationController::ParseAnimateValue(UtlSymId_t variable, const char* value, ScriptCommand& command) {
    const int32_t screenWide = m_ScreenBounds[2], screenTall = m_ScreenBounds[3];
    if (variable == m_Position) {
        // Given the whole value but reads only the leading number, so "c-50 r20" yields x from
        // "c-50" here and y from "r20" below.
        command.target.a = ParsePositionValue(value, screenWide, command.anchor);
        // The y word is the value's second token; a longer one is cut.
        ScriptTokens words(value);
        char word[kPositionWordBytes];
        // Read twice on purpose: the first word is x, already handled, and the second replaces it.
        // With no second word the buffer is empty and y is parsed from an empty string.
        words.Next(word, sizeof word);
        words.Next(word, sizeof word);
        // An anchor named in the y word is discarded; the one from the x word serves both axes.
        AnchorSpec ignored;
        command.target.b = ParsePositionValue(word, screenTall, ignored);
        return;
    }
    if (variable == m_XPos) {
        command.target.a = ParsePositionValue(value, screenWide, command.anchor);
        return;
    }
    if (variable == m_YPos) {
        command.target.a = ParsePositionValue(value, screenTall, command.anchor);
        return;
    }
    // Any other variable takes up to four numbers, and missing ones stay 0: "64 32" gives 64, 32,
    // 0, 0. Reading stops at the first text that is not a number.
    float parts[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t count = 0;
    const char* p = value;
    while (count < 4) {
        int consumed = 0;
        const double number = kvtext::ParseFloat(p, kTokenBytes, &consumed);
        if (consumed <= 0) break;
        parts[count++] = static_cast<float>(number);
        p += consumed;
    }
    // No leading number means the value is taken as a colour name from the controller's scheme. A
    // name the scheme does not know, or no scheme at all, gives 0 0 0 0.
    if (count == 0) {
        ISchemeService* schemes = GetSchemeService();
        IScheme* scheme = schemes ? schemes->GetIScheme(GetScheme()) : nullptr;
        const Color colour = scheme ? scheme->GetColor(value, Color(0, 0, 0, 0)) : Color(0, 0, 0, 0);
        parts[0] = static_cast<float>(colour.r());
        parts[1] = static_cast<float>(colour.g());
        parts[2] = static_cast<float>(colour.b());
        parts[3] = static_cast<float>(colour.a());
    }
    command.target = AnimValue{parts[0], parts[1], parts[2], parts[3]};
    // Sizes are scaled here, while positions were scaled inside ParsePositionValue. Colours and
    // other variables must stay as written, so they are left out.
    if (IsProportional()) {
        if (variable == m_Size) {
            command.target.a = static_cast<float>(ScaleProportional(Trunc(command.target.a)));
            command.target.b = static_cast<float>(ScaleProportional(Trunc(command.target.b)));
        } else if (variable == m_Wide || variable == m_Tall) {
            command.target.a = static_cast<float>(ScaleProportional(Trunc(command.target.a)));
        }
    }
}

// Scales by the controller's own scheme, not the animated panel's. Without a scheme service the
// value passes through unchanged.
int32_t AnimationController::ScaleProportional(int32_t value) {
    ISchemeService* schemes = GetSchemeService();
    return schemes ? schemes->GetProportionalScaledValueEx(GetScheme(), value) : value;
}

// ---- Position values ----------------------------------------------------------

float AnimationController::ParsePositionValue(const char* text, int32_t dimension, AnchorSpec& anchor) {
    // Reads one coordinate: an optional prefix, then a whole number. With a dimension of 640 and
    // no scaling, "10" gives 10, "r10" gives 630 and "c-50" gives 270. The anchor is written only
    // when the text names a panel, so the caller's value stands otherwise.
    if (!text) return 0.0f;
    enum { ABSOLUTE, RIGHT, CENTRE } relative = ABSOLUTE;
    const char* p = text;
    // "(c:Title)10" splits into alignment "c", code 4, and panel "Title", and leaves "10" as the
    // number. The panel is stored by name and looked up later by AnchorOffset, so it need not
    // exist yet. A parenthesis without a colon or panel name is skipped and sets no anchor.
    if (p[0] == '(' && std::strchr(p, ')')) {
        // At most 255 characters of the parenthesis are looked at.
        char inner[256];
        V_CopyN(inner, p + 1, sizeof inner);
        if (char* colon = std::strchr(inner, ':')) {
            *colon = '\0';
            char* name = colon + 1;
            if (char* close = std::strchr(name, ')')) *close = '\0';
            if (*name) {
                anchor.valid = true;
                anchor.panel = s_Symbols.AddString(name);
                anchor.alignment = AlignmentCode(inner);
            }
        }
        // Continues in the original text, not in the cut copy. The r and c prefixes belong to the
        // other branches, so they are not recognised after a parenthesis.
        p = std::strchr(p, ')') + 1;
    } else if (p[0] == '(') {
        ++p;
    } else if (p[0] == 'r' || p[0] == 'R') {
        relative = RIGHT;
        ++p;
    } else if (p[0] == 'c' || p[0] == 'C') {
        relative = CENTRE;
        ++p;
    }
    int32_t value = kvtext::AtoI(p);
    // Only the written offset is scaled. The dimension is already in real pixels, so scaling must
    // come before the two are combined.
    if (IsProportional()) value = ScaleProportional(value);
    // Values are screen pixels, far inside 32 bits; 64-bit sums keep a
    // hostile number from overflowing before it is stored.
    int64_t result = value;
    if (relative == RIGHT) result = static_cast<int64_t>(dimension) - value;
    if (relative == CENTRE) result = static_cast<int64_t>(value) + dimension / 2;
    return static_cast<float>(result);
}

// Gives the pixel coordinate of the anchor point on one axis, 0 for x and any other value for y.
// It is worked out afresh on each call, so an animation follows an anchor panel that moves. No
// anchor, no parent or no such panel gives 0, which makes the value absolute.
int32_t AnimationController::AnchorOffset(const AnchorSpec& anchor, int32_t axis) {
    if (!anchor.valid) return 0;
    Panel* parent = GetParent();
    Panel* panel = parent ? parent->LookupChild(s_Symbols.String(anchor.panel), true) : nullptr;
    if (!panel) return 0;
    int32_t x = 0, y = 0, w = 0, t = 0;
    panel->GetRect(x, y, w, t);
    // The middle is (x + w) / 2, not x + w / 2: layouts depend on it.
    const int32_t column = anchor.alignment % 3, row = anchor.alignment / 3;
    // With code 5, east, the column is 2 and the row 1. A panel at 100,40 sized 50 by 20 gives x =
    // 100 + 50 = 150 and y = (40 + 20) / 2 = 30. The 64-bit sum cannot overflow before it is
    // clamped.
    const int64_t start = axis == 0 ? x : y, extent = axis == 0 ? w : t;
    const int32_t along = axis == 0 ? column : row;
    return ClampToInt32(along == 0 ? start : along == 1 ? (start + extent) / 2 : start + extent);
}

// ---- Running -----------------------------------------------------------------------

void AnimationController::RemoveEventWork(UtlSymId_t event) {
    // Both loops run from the back, so removing an entry does not make the loop miss one it has
    // yet to visit.
    for (int32_t i = m_Queued.Count(); i-- > 0;)
        if (m_Queued[i].event == event) m_Queued.RemoveAt(i);
    for (int32_t i = m_Running.Count(); i-- > 0;)
        if (m_Running[i].event == event) m_Running.RemoveAt(i);
}

bool AnimationController::StartEvent(const char* eventName) {
    // Has to precede the search, because reloading replaces the contents of m_Events.
    if (m_bReloadOnStart) ReloadScript();
    const UtlSymId_t symbol = s_Symbols.Find(eventName);
    if (symbol == UTL_INVAL_SYMBOL) return false;
    // Restarting an event first drops what its earlier run left queued or running, so two runs of
    // it do not overlap.
    RemoveEventWork(symbol);
    for (const auto& event : m_Events) {
        if (event->name != symbol) continue;
        // Times are counted from m_flCurrentTime, the time given to the last AdvanceTime, so all
        // commands of the event share one starting point.
        for (const ScriptCommand& command : event->commands) RunCommand(symbol, command);
        return true;
    }
    return false;
}

// Animate commands go straight to the running list with their own start time; the rest wait in the
// queue, even with a delay of 0, until ProcessQueuedCommands picks them up.
void AnimationController::RunCommand(UtlSymId_t owner, const ScriptCommand& command) {
    if (command.code == CMD_ANIMATE) {
        Panel* parent = GetParent();
        Panel* panel = parent ? parent->LookupChild(s_Symbols.String(command.names[0]), true) : nullptr;
        // The panel is looked up when the event starts, not when the animation begins. If it is
        // missing at that moment, this one command is dropped and the event goes on.
        if (!panel) return;
        RunningAnimation animation;
        // A handle is kept in place of the pointer, so StepAnimations can notice that the panel
        // has gone in the meantime.
        animation.panel = GetToolkitService()->PanelToHandle(panel->GetHandle());
        animation.event = owner;
        animation.variable = command.names[1];
        animation.targetValue = command.target;
        animation.interpolator = command.interpolator;
        animation.parameter = command.parameter;
        // At time 10 with offset 0.5 and duration 2, the animation runs from 10.5 to 12.5. Other
        // animations of the same variable are left in place, so one event can chain several with
        // growing offsets.
        animation.startTime = m_flCurrentTime + command.startOffset;
        animation.endTime = animation.startTime + command.duration;
        animation.anchor = command.anchor;
        m_Running.Append(animation);
        return;
    }
    QueuedCommand queued;
    queued.code = command.code;
    queued.event = owner;
    for (int32_t i = 0; i < 3; ++i) queued.names[i] = command.names[i];
    queued.fireTime = m_flCurrentTime + command.delay;
    m_Queued.Append(queued);
}

// Stores the sizing panel's position and size, or 0, 0 and the screen size when there is none, and
// tells whether any of the four numbers changed. A sizing panel that merely moves therefore counts
// as a change too. Without the needed service the bounds are all 0.
bool AnimationController::RefreshScreenBounds() {
    int32_t bounds[4] = {0, 0, 0, 0};
    if (m_hSizingPanel) {
        if (IPanelService* panels = GetPanelService()) {
            panels->GetPos(m_hSizingPanel, bounds[0], bounds[1]);
            panels->GetSize(m_hSizingPanel, bounds[2], bounds[3]);
        }
    } else if (ISurfaceService* surface = GetSurfaceService()) {
        surface->GetScreenSize(bounds[2], bounds[3]);
    }
    const bool changed = std::memcmp(bounds, m_ScreenBounds, sizeof bounds) != 0;
    std::memcpy(m_ScreenBounds, bounds, sizeof bounds);
    return changed;
}

void AnimationController::AdvanceTime(float time) {
    m_flCurrentTime = time;
    // A new screen means new positions: what runs is completed, then the
    // script is read again against the new size.
    if (RefreshScreenBounds() && m_ScriptFile != UTL_INVAL_SYMBOL) {
        ProcessQueuedCommands(true);
        StepAnimations(true);
        ReloadScript();
    }
    // Commands run before animations, so an event fired now has its due animations stepped in this
    // same call.
    ProcessQueuedCommands(false);
    StepAnimations(false);
}

// Runs the commands that are due, or all of them when flush is set, including those added by
// events started along the way. They run in list order, not by fire time: if entries for 1.0 and
// 0.5 are both due and stand in that order, the one for 1.0 goes first.
void AnimationController::ProcessQueuedCommands(bool flush) {
    m_StartedInPass.RemoveAll();
    for (;;) {
        int32_t due = -1;
        // The search restarts from the front after each command, because executing one can add or
        // remove queue entries and would make a remembered index wrong.
        for (int32_t i = 0; i < m_Queued.Count(); ++i) {
            if (flush || m_Queued[i].fireTime <= m_flCurrentTime) {
                due = i;
                break;
            }
        }
        if (due < 0) break;
        // Copied and removed before it runs, since the list may change during execution and the
        // entry must not be found again.
        const QueuedCommand command = m_Queued[due];
        m_Queued.RemoveAt(due);
        ExecuteQueued(command);
    }
    m_StartedInPass.RemoveAll();
}

void AnimationController::ExecuteQueued(const QueuedCommand& command) {
    switch (command.code) {
        case CMD_RUNEVENT: {
            // An event that runs itself with no delay would loop forever in
            // one pass; its second start in the pass is dropped.
            if (m_StartedInPass.FindIndexOf(command.names[0]) >= 0) return;
            // Recorded before the start. As StartEvent only queues further commands, each event is
            // run at most once per pass and the loop in ProcessQueuedCommands comes to an end,
            // even when flushing.
            m_StartedInPass.Append(command.names[0]);
            StartEvent(s_Symbols.String(command.names[0]));
            return;
        }
        case CMD_STOPEVENT: RemoveEventWork(command.names[0]); return;
        case CMD_STOPANIMATION: {
            Panel* panel = LookupSibling(s_Symbols.String(command.names[0]));
            if (!panel) return;
            const ToolkitHandle handle = GetToolkitService()->PanelToHandle(panel->GetHandle());
            for (int32_t i = 0; i < m_Running.Count(); ++i) {
                const RunningAnimation& a = m_Running[i];
                // Removes only the first match. Animations of the event that issued the command
                // are spared, so an event can stop others' work on a variable and animate it
                // itself.
                if (a.panel == handle && a.variable == command.names[1] && a.event != command.event) {
                    m_Running.RemoveAt(i);
                    return;
                }
            }
            return;
        }
        case CMD_STOPPANELANIMATIONS: {
            Panel* panel = LookupSibling(s_Symbols.String(command.names[0]));
            if (!panel) return;
            const ToolkitHandle handle = GetToolkitService()->PanelToHandle(panel->GetHandle());
            // Unlike stopanimation this covers all variables of the panel, again sparing the
            // issuing event's own animations.
            for (int32_t i = m_Running.Count(); i-- > 0;)
                if (m_Running[i].panel == handle && m_Running[i].event != command.event) m_Running.RemoveAt(i);
            return;
        }
        case CMD_SETFONT:
        case CMD_SETTEXTURE:
        case CMD_SETSTRING: {
            const char* name = s_Symbols.String(command.names[0]);
            Panel* panel = nullptr;
            if (command.code == CMD_SETFONT) {
                Panel* parent = GetParent();
                panel = parent ? parent->LookupChild(name, true) : nullptr;
            } else {
                panel = LookupSibling(name);
            }
            if (!panel) return;
            const char* variable = s_Symbols.String(command.names[1]);
            // The message carries the variable's name both as its own name and as the key of the
            // text. It is destroyed as soon as AssignValues returns, so a panel must not hold on
            // to it.
            KeyValues* message = new KeyValues(variable);
            message->SetString(variable, s_Symbols.String(command.names[2]));
            panel->AssignValues(message);
            message->Destroy();
            return;
        }
        default: return;
    }
}

// Moves each running animation to the current time. With finish set, every animation whose panel
// still exists jumps to its target and leaves the list, including those that have not begun.
void AnimationController::StepAnimations(bool finish) {
    for (int32_t i = 0; i < m_Running.Count();) {
        RunningAnimation& animation = m_Running[i];
        // Not begun yet: the panel is left untouched until the start time arrives.
        if (!finish && m_flCurrentTime < animation.startTime) {
            ++i;
            continue;
        }
        Panel* panel = Panel::FromToolkitHandle(animation.panel);
        if (!panel) {
            // The index stays put after a removal, since the next entry has moved into this place.
            m_Running.RemoveAt(i);
            continue;
        }
        // The start value is read on the first step after the start time, not when the animation
        // was created, so it begins from wherever earlier animations have left the panel. A
        // finishing pass needs no start value.
        if (!animation.started && !finish) {
            animation.startValue = ReadVariable(panel, animation.variable, animation.anchor);
            animation.started = true;
        }
        const bool running = !finish && m_flCurrentTime < animation.endTime;
        // The last step writes the target itself, not an interpolated value, so Pulse and Flicker
        // also end exactly there. A duration of 0 goes straight to this.
        const AnimValue value = running ? InterpolateValue(animation) : animation.targetValue;
        // Writing may run panel code; take what is needed before the list
        // can change under it.
        const UtlSymId_t variable = animation.variable;
        const AnchorSpec anchor = animation.anchor;
        WriteVariable(panel, variable, value, anchor);
        if (running)
            ++i;
        else
            m_Running.RemoveAt(i);
    }
}

void AnimationController::FinishAll() {
    // Commands go first, as they can start events whose animations the second call then has to
    // complete.
    ProcessQueuedCommands(true);
    StepAnimations(true);
}

// Panels stay as the last step left them, and the loaded events can still be started.
void AnimationController::CancelAll() {
    m_Running.RemoveAll();
    m_Queued.RemoveAll();
}

// Shared by both AnimateVariable overloads. The target is used as given: proportional scaling and
// anchors are matters of script values and are not applied here.
void AnimationController::StartAnimation(Panel* panel, UtlSymId_t variable, const AnimValue& target, float delay,
                                         float duration, int32_t interpolator, float parameter) {
    IToolkitService* toolkit = GetToolkitService();
    if (!panel || !toolkit) return;
    const ToolkitHandle handle = toolkit->PanelToHandle(panel->GetHandle());
    // Replaces the first running animation of the same panel and variable, whichever event it
    // belongs to, so the two do not write the variable in turn.
    for (int32_t i = 0; i < m_Running.Count(); ++i) {
        if (m_Running[i].panel == handle && m_Running[i].variable == variable) {
            m_Running.RemoveAt(i);
            break;
        }
    }
    RunningAnimation animation;
    animation.panel = handle;
    animation.event = 0;  // the symbol of "position", as for every code-started animation
    animation.variable = variable;
    animation.targetValue = target;
    animation.interpolator = interpolator;
    animation.parameter = parameter;
    animation.startTime = m_flCurrentTime + delay;
    animation.endTime = animation.startTime + duration;
    m_Running.Append(animation);
}

void AnimationController::AnimateVariable(Panel* panel, const char* variable, float target, float delay,
                                          float duration, int32_t interpolator, float parameter) {
    // The number goes in the first part and the others are 0, which makes WriteVariable send a
    // custom variable as a float. A null name is treated as the empty string.
    StartAnimation(panel, s_Symbols.AddString(variable ? variable : ""), AnimValue{target, 0.0f, 0.0f, 0.0f},
                   delay, duration, interpolator, parameter);
}

void AnimationController::AnimateVariable(Panel* panel, const char* variable, Color target, float delay,
                                          float duration, int32_t interpolator, float parameter) {
    // Same channel order as ColorOf, which turns the parts back into a colour on writing.
    const AnimValue value{static_cast<float>(target.r()), static_cast<float>(target.g()),
                          static_cast<float>(target.b()), static_cast<float>(target.a())};
    StartAnimation(panel, s_Symbols.AddString(variable ? variable : ""), value, delay, duration, interpolator,
                   parameter);
}

// ---- Variables ---------------------------------------------------------------------

AnimationController::AnimValue AnimationController::ReadVariable(Panel* panel, UtlSymId_t variable,
                                                                 const AnchorSpec& anchor) {
    AnimValue v;
    int32_t x = 0, y = 0, wide = 0, tall = 0;
    if (variable == m_Position || variable == m_XPos || variable == m_YPos) {
        // The anchor's offset is taken off so that start and target are measured from the same
        // point; WriteVariable adds it back. A panel at x 300 with its anchor at 250 reads as 50.
        panel->GetPosition(x, y);
        if (variable == m_Position) {
            v.a = static_cast<float>(int64_t{x} - AnchorOffset(anchor, 0));
            v.b = static_cast<float>(int64_t{y} - AnchorOffset(anchor, 1));
        } else if (variable == m_XPos) {
            v.a = static_cast<float>(int64_t{x} - AnchorOffset(anchor, 0));
        } else {
            // A single coordinate always travels in the first part, even when it is y.
            v.a = static_cast<float>(int64_t{y} - AnchorOffset(anchor, 1));
        }
    } else if (variable == m_Size || variable == m_Wide || variable == m_Tall) {
        panel->GetDimensions(wide, tall);
        if (variable == m_Size) {
            v.a = static_cast<float>(wide);
            v.b = static_cast<float>(tall);
        } else {
            v.a = static_cast<float>(variable == m_Wide ? wide : tall);
        }
    } else if (variable == m_FgColor || variable == m_BgColor) {
        const Color c = variable == m_FgColor ? panel->GetForegroundColor() : panel->GetBackgroundColor();
        v = AnimValue{static_cast<float>(c.r()), static_cast<float>(c.g()), static_cast<float>(c.b()),
                      static_cast<float>(c.a())};
    } else {
        // Variables the controller does not know are asked of the panel by name. Only float and
        // colour answers are read; if the panel does not answer or answers with another type, v
        // keeps its default.
        const char* name = s_Symbols.String(variable);
        KeyValues* query = new KeyValues(name);
        if (panel->QueryValues(query)) {
            if (KeyValues* key = query->FindKey(name)) {
                if (key->GetValueType() == KeyValues::TYPE_FLOAT) {
                    v.a = key->GetFloat();
                } else if (key->GetValueType() == KeyValues::TYPE_COLOR) {
                    const Color c = key->GetColor();
                    v = AnimValue{static_cast<float>(c.r()), static_cast<float>(c.g()), static_cast<float>(c.b()),
                                  static_cast<float>(c.a())};
                }
            }
        }
        query->Destroy();
    }
    return v;
}

// Counterpart of ReadVariable: the branches must agree on which part holds what, or an animation
// would start from one quantity and write another.
void AnimationController::WriteVariable(Panel* panel, UtlSymId_t variable, const AnimValue& value,
                                        const AnchorSpec& anchor) {
    int32_t x = 0, y = 0, wide = 0, tall = 0;
    // Adds the anchor's current offset in 64 bits and clamps, so a saturated script value cannot
    // overflow the sum.
    auto anchored = [&](int32_t axis, float a) {
        return ClampToInt32(int64_t{AnchorOffset(anchor, axis)} + Trunc(a));
    };
    if (variable == m_Position) {
        panel->SetPosition(anchored(0, value.a), anchored(1, value.b));
    } else if (variable == m_XPos) {
        // The other coordinate is read and written back unchanged, as the setter takes both. The
        // same holds for ypos, wide and tall below.
        panel->GetPosition(x, y);
        panel->SetPosition(anchored(0, value.a), y);
    } else if (variable == m_YPos) {
        panel->GetPosition(x, y);
        panel->SetPosition(x, anchored(1, value.a));
    } else if (variable == m_Size) {
        panel->SetDimensions(Trunc(value.a), Trunc(value.b));
    } else if (variable == m_Wide) {
        panel->GetDimensions(wide, tall);
        panel->SetDimensions(Trunc(value.a), tall);
    } else if (variable == m_Tall) {
        panel->GetDimensions(wide, tall);
        panel->SetDimensions(wide, Trunc(value.a));
    } else if (variable == m_FgColor) {
        panel->SetForegroundColor(ColorOf(value));
    } else if (variable == m_BgColor) {
        panel->SetBackgroundColor(ColorOf(value));
    } else {
        const char* name = s_Symbols.String(variable);
        KeyValues* message = new KeyValues(name);
        // An AnimValue does not record its kind, so it is chosen by content: 0.5, 0, 0, 0 goes out
        // as a float, and 255, 0, 0, 255 as a colour.
        if (value.b == 0.0f && value.c == 0.0f && value.d == 0.0f)
            message->SetFloat(name, value.a);
        else
            message->SetColor(name, ColorOf(value));
        panel->AssignValues(message);
        message->Destroy();
    }
}

AnimationController::AnimValue AnimationController::InterpolateValue(const RunningAnimation& animation) const {
    const float span = animation.endTime - animation.startTime;
    // A span of 0 or less counts as complete, which also avoids dividing by zero.
    const float p = span > 0.0f ? (m_flCurrentTime - animation.startTime) / span : 1.0f;
    float f = p;
    switch (animation.interpolator) {
        case INTERPOLATOR_ACCEL: f = p * p; break;
        case INTERPOLATOR_DEACCEL: f = std::sqrt(p > 0.0f ? p : 0.0f); break;
        case INTERPOLATOR_PULSE:
            // The parameter is the number of full swings. The cosine begins at 1, so a pulse
            // starts at the target: with parameter 1 it is back at the start value at p = 0.5 and
            // at the target again at p = 1.
            f = 0.5f * (1.0f + std::cos(2.0f * 3.14159265358979f * animation.parameter * p));
            break;
        // Drawn anew on each step and independent of p: the parameter is the chance of showing the
        // target, so 0.25 shows it in about a quarter of the steps and the start value in the
        // rest.
        case INTERPOLATOR_FLICKER: f = RandomFloat(0.0f, 1.0f) < animation.parameter ? 1.0f : 0.0f; break;
        case INTERPOLATOR_SPLINE: f = 3.0f * p * p - 2.0f * p * p * p; break;
        default: break;
    }
    const AnimValue& s = animation.startValue;
    const AnimValue& t = animation.targetValue;
    return AnimValue{s.a + f * (t.a - s.a), s.b + f * (t.b - s.b), s.c + f * (t.c - s.c), s.d + f * (t.d - s.d)};
}

}  // namespace tessel
