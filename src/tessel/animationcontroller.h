// The toolkit's panel animation controller: a hidden panel that changes
// variables of other panels over time. Changes come from event scripts (a
// text file of named events, each a list of timed commands) or from code
// (AnimateVariable). The viewport keeps one that runs
// "scripts/HudAnimations.txt"; the toolkit keeps a shared one for code.
//
// Every name (events, panels, variables, fonts, texts, the script file) is
// a symbol of one case-insensitive pool all controllers share, so steps
// compare 16-bit symbols, never strings.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "lattice/color.h"
#include "lattice/utlsymbol.h"
#include "lattice/utlvector.h"
#include "tessel/panel.h"

namespace tessel {

class AnimationController : public Panel {
public:
    // Interpolation curves.
    enum Interpolator : int32_t {
        INTERPOLATOR_LINEAR = 0,
        INTERPOLATOR_ACCEL = 1,
        INTERPOLATOR_DEACCEL = 2,
        INTERPOLATOR_PULSE = 3,    // parameter: swings over the duration
        INTERPOLATOR_FLICKER = 4,  // parameter: chance of the target per step
        INTERPOLATOR_SPLINE = 5,
    };

    // Command codes of a script line.
    enum CommandCode : int32_t {
        CMD_ANIMATE = 0,
        CMD_RUNEVENT = 1,
        CMD_STOPEVENT = 2,
        CMD_STOPANIMATION = 3,
        CMD_STOPPANELANIMATIONS = 4,
        CMD_SETFONT = 5,
        CMD_SETTEXTURE = 6,
        CMD_SETSTRING = 7,
    };

    // Script files larger than this are refused with a warning before any
    // byte is read: the largest scripts shipped are tens of kilobytes.
    static constexpr uint32_t kMaxScriptBytes = 1024u * 1024u;
    // Bytes of the token buffer, terminator included; longer tokens are cut.
    static constexpr int32_t kTokenBytes = 512;
    // Bytes of a "position" value's y word, terminator included.
    static constexpr int32_t kPositionWordBytes = 32;

    // Four floats: a only for scalar variables, (x, y) or (wide, tall) for
    // "position" and "size", r, g, b, a on 0-255 for colours.
    struct AnimValue {
        float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    };

    // Which panel a coordinate is relative to; not valid means absolute.
    struct AnchorSpec {
        bool valid = false;
        UtlSymId_t panel = UTL_INVAL_SYMBOL;
        int32_t alignment = 0;  // 0-8, see ParsePositionValue
    };

    // One line of an event. names[] holds, by code: animate (panel,
    // variable); runevent and stopevent (event); stopanimation (panel,
    // variable); StopPanelAnimations (panel); SetFont, SetTexture, SetString
    // (panel, variable, font / texture / text).
    struct ScriptCommand {
        int32_t code = CMD_ANIMATE;
        UtlSymId_t names[3] = {UTL_INVAL_SYMBOL, UTL_INVAL_SYMBOL, UTL_INVAL_SYMBOL};
        AnimValue target;
        int32_t interpolator = INTERPOLATOR_LINEAR;
        float parameter = 0.0f;
        float startOffset = 0.0f;  // seconds
        float duration = 0.0f;     // seconds
        AnchorSpec anchor;
        float delay = 0.0f;  // seconds, for the queued commands
    };

    struct ScriptEvent {
        UtlSymId_t name = UTL_INVAL_SYMBOL;
        CUtlVector<ScriptCommand> commands;
    };

    struct RunningAnimation {
        ToolkitHandle panel = kInvalidToolkitHandle;  // resolved on every step
        UtlSymId_t event = UTL_INVAL_SYMBOL;          // 0 for code-started ones
        UtlSymId_t variable = UTL_INVAL_SYMBOL;
        bool started = false;  // start value captured
        AnimValue startValue;
        AnimValue targetValue;
        int32_t interpolator = INTERPOLATOR_LINEAR;
        float parameter = 0.0f;
        float startTime = 0.0f;  // controller seconds
        float endTime = 0.0f;
        AnchorSpec anchor;
    };

    struct QueuedCommand {
        int32_t code = CMD_RUNEVENT;
        UtlSymId_t event = UTL_INVAL_SYMBOL;  // the event whose script posted it
        UtlSymId_t names[3] = {UTL_INVAL_SYMBOL, UTL_INVAL_SYMBOL, UTL_INVAL_SYMBOL};
        float fireTime = 0.0f;  // controller seconds
    };

    // Hidden and proportional; interns the built-in variable names.
    explicit AnimationController(Panel* parent);
    ~AnimationController() override;

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;

    // Keeps the sizing panel (0: the whole screen) and the file, drops the
    // loaded events (and with `wipe` the running animations and queued
    // commands, without writing their targets), measures the screen and
    // loads the file. False when the file was missing, too large or not
    // fully parsed; what was read before an error stays loaded.
    bool UseScriptFile(PanelHandle sizingPanel, const char* fileName, bool wipe);
    // Loads the stored script again, keeping what runs.
    void ReloadScript();
    // With the flag, every StartEvent reloads the script first.
    void SetReloadOnStart(bool state) { m_bReloadOnStart = state; }
    // Starts the first loaded event of the name, after removing what an
    // earlier start of it queued and animates. False for no such event.
    bool StartEvent(const char* eventName);
    // The per-frame update; only differences between the times matter.
    void AdvanceTime(float time);
    // A code-started animation of a float variable or a colour variable:
    // replaces the panel's first running animation of that variable.
    void AnimateVariable(Panel* panel, const char* variable, float target, float delay, float duration,
                         int32_t interpolator, float parameter = 0.0f);
    void AnimateVariable(Panel* panel, const char* variable, Color target, float delay, float duration,
                         int32_t interpolator, float parameter = 0.0f);
    // Runs every queued command now and writes every animation's target.
    void FinishAll();
    // Drops every animation and queued command, writing nothing.
    void CancelAll();

    // The position rule: "(alignment:panel)" sets the anchor, a leading "r"
    // counts from the far edge, "c" from the middle; the number is scaled
    // proportionally.
    float ParsePositionValue(const char* text, int32_t dimension, AnchorSpec& anchor);
    // The anchor's coordinate on an axis (0 x, 1 y); 0 without a valid anchor
    // or when its panel is not among the parent's descendants.
    int32_t AnchorOffset(const AnchorSpec& anchor, int32_t axis);

    float CurrentTime() const { return m_flCurrentTime; }
    int32_t EventCount() const { return static_cast<int32_t>(m_Events.size()); }
    int32_t RunningCount() const { return m_Running.Count(); }
    int32_t QueuedCount() const { return m_Queued.Count(); }
    const RunningAnimation& RunningAt(int32_t index) const { return m_Running[index]; }
    const QueuedCommand& QueuedAt(int32_t index) const { return m_Queued[index]; }
    const ScriptEvent* EventAt(int32_t index) const { return m_Events[static_cast<size_t>(index)].get(); }
    const char* SymbolText(UtlSymId_t symbol) const;
    static UtlSymId_t FindSymbol(const char* text);

private:
    bool LoadScript(const char* fileName);
    bool ParseScript(const char* text);
    // Reads one animate command after its keyword; false never (missing
    // parameters read as empty tokens).
    const char* ParseAnimate(const char* text, ScriptCommand& command);
    void ParseAnimateValue(UtlSymId_t variable, const char* value, ScriptCommand& command);
    // True when the rectangle differs from the one stored.
    bool RefreshScreenBounds();
    void RunCommand(UtlSymId_t owner, const ScriptCommand& command);
    void ProcessQueuedCommands(bool flush);
    void ExecuteQueued(const QueuedCommand& command);
    void StepAnimations(bool finish);
    AnimValue ReadVariable(Panel* panel, UtlSymId_t variable, const AnchorSpec& anchor);
    void WriteVariable(Panel* panel, UtlSymId_t variable, const AnimValue& value, const AnchorSpec& anchor);
    AnimValue InterpolateValue(const RunningAnimation& animation) const;
    void RemoveEventWork(UtlSymId_t event);
    void StartAnimation(Panel* panel, UtlSymId_t variable, const AnimValue& target, float delay, float duration,
                        int32_t interpolator, float parameter);
    int32_t ScaleProportional(int32_t value);

    float m_flCurrentTime = 0.0f;  // seconds
    bool m_bReloadOnStart = false;
    std::vector<std::unique_ptr<ScriptEvent>> m_Events;  // file order
    CUtlVector<RunningAnimation> m_Running;              // insertion order: the last written wins
    CUtlVector<QueuedCommand> m_Queued;                  // insertion order
    CUtlVector<UtlSymId_t> m_StartedInPass;              // events run by "runevent" in one pass
    UtlSymId_t m_ScriptFile = UTL_INVAL_SYMBOL;
    PanelHandle m_hSizingPanel = 0;  // 0: the whole screen
    int32_t m_ScreenBounds[4] = {-1, -1, -1, -1};  // x, y, wide, tall
    // The built-in variables' symbols, in the order interned.
    UtlSymId_t m_Position, m_Size, m_FgColor, m_BgColor, m_XPos, m_YPos, m_Wide, m_Tall;
};

// The controller every client panel shares, made on the first call once the
// toolkit is connected (null before) and kept until the module unloads.
AnimationController* GetSharedAnimationController();

}  // namespace tessel
