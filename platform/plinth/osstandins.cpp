// The operating-system stand-ins: media graphs and window services in
// memory, with one log and one clock.
//
// Sections: shared state and the log; media graphs; window services; the
// controls tests and hosts call.
#include "plinth/osstandins.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace os::standin {

namespace {

// ============================================================================
// Shared state and the log
// ============================================================================

#ifdef _WIN32
bool g_selected = false;
#else
bool g_selected = true;  // nothing else to talk to
#endif

// Grows until ClearLog or Reset. Calls on both services append here, so the lines give the order
// of calls across media and windows.
std::vector<std::string> g_log;
// Counts media handles that were null, unknown or already released when used. Bad window handles
// are not counted; they only show as failed in the log.
int32_t g_misuses = 0;
// Moves only in AdvanceClock and wraps at 2^32, so due times are compared by signed difference and
// not by size.
uint32_t g_clock = 0;  // ms

void Log(std::string line) { g_log.push_back(std::move(line)); }

std::string Number(uint64_t value) { return std::to_string(value); }
std::string Signed(int64_t value) { return std::to_string(value); }
std::string WindowText(WindowHandle window) { return Number(reinterpret_cast<uintptr_t>(window)); }

// The text needs 15 bytes at most: 6 for the arrow and 0x, 8 hex digits and the terminator.
std::string FailureText(MediaResult result) {
    char text[24];
    std::snprintf(text, sizeof text, " -> 0x%08x", static_cast<unsigned>(result));
    return text;
}

// Case folded and one separator, so that one file has one key.
std::string PathKey(const char* path) {
    // "Clips/Intro.AVI" becomes "clips\intro.avi"; null gives the empty key. The cast to unsigned
    // char below matters because tolower is undefined for negative values, which bytes above 127
    // can be.
    std::string key = path ? path : "";
    for (char& c : key) {
        if (c == '/') c = '\\';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

// Null folds to the empty string, so a caller that must tell a missing name from an empty one has
// to test the pointer itself.
std::string FoldCase(const char* text) {
    std::string folded = text ? text : "";
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// ============================================================================
// Media graphs
// ============================================================================

constexpr int64_t kDefaultDurationUnits = 60 * kMediaUnitsPerSecond;

struct Graph;

// What a part handle points at: the graph it belongs to.
struct Part {
    // Does not own the graph. CreateGraph sets it once, and it stays right because the Graph is
    // never moved in memory.
    Graph* graph = nullptr;
};

// One playback graph. The addresses of the Graph and of its four parts are the handles given to
// callers, so it must stay at one place on the heap for as long as those handles are registered.
struct Graph {
    int32_t number = 0;
    // Example: CreateGraph gives 1, QueryControl makes it 2, releasing the graph handle makes it 1
    // and both handles still work; releasing the control makes it 0 and both become misuses.
    int32_t references = 1;  // the graph and every part asked for, until released
    // Set by QueryEvents and never cleared; PostGraphEvent uses it to pick a graph that somebody
    // listens to.
    bool eventsAsked = false;
    bool rendered = false;
    std::string path;
    int32_t state = kMediaStopped;
    int64_t position = 0;
    int64_t duration = 0;
    int32_t volume = kMediaVolumeFull;
    WindowHandle notifyWindow = nullptr;
    uint32_t notifyMessage = 0;
    intptr_t notifyParam = 0;
    int32_t notifyFlags = 0;
    // Keeps the completion event to one per arrival at the end. Seeking or rendering clears it, so
    // a replay announces its end again.
    bool completed = false;
    std::deque<MediaEvent> events;
    Part control, eventsPart, seeking, audio;

    // A released graph stays in memory, so a lookup can read this and report a misuse.
    bool Live() const { return references > 0; }
    std::string Name() const {
        std::string name(1, '#');
        name += std::to_string(number);
        return name;
    }
};

struct MediaState {
    // By number; kept until the reset, so stale handles stay readable, or
    // until forgotten once released.
    std::map<int32_t, std::unique_ptr<Graph>> graphs;
    int32_t made = 0;                            // graphs made since the reset, forgotten ones included
    // Checked before a handle is cast, so a pointer that was never given out is not dereferenced.
    // Released handles stay in the set until the reset or until their graph is forgotten.
    std::set<const void*> handles;               // every handle given out
    // Keyed by the call's name as it appears in the log. Success is never stored, because FailCall
    // erases the entry instead.
    std::map<std::string, MediaResult> failures;
    std::map<std::string, int64_t> durations;
    int64_t defaultDuration = kDefaultDurationUnits;
    MediaResult missingFile = kMediaFileNotFound;
    // With no probe set, RenderFile treats every file as missing.
    FileProbe probe = nullptr;
    void* probeContext = nullptr;
};
MediaState g_media;

bool PostToWindow(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The failure chosen for a call, 0 when none.
MediaResult ChosenFailure(const char* call) {
    // A chosen failure is not used up by a call: it repeats until FailCall clears it or Reset
    // runs.
    const auto found = g_media.failures.find(call);
    return found == g_media.failures.end() ? kMediaOk : found->second;
}

// The graph behind a handle, or null (a misuse) for an unknown or released one.
template <typename Handle>
Graph* GraphOfPart(Handle* handle) {
    // The set lookup must come before the cast below, which is only valid for addresses that Query
    // registered.
    if (!handle || !g_media.handles.count(handle)) {
        ++g_misuses;
        return nullptr;
    }
    Graph* graph = reinterpret_cast<Part*>(handle)->graph;
    if (!graph->Live()) {
        ++g_misuses;
        return nullptr;
    }
    return graph;
}

Graph* GraphOf(MediaGraph* handle) {
    if (!handle || !g_media.handles.count(handle)) {
        ++g_misuses;
        return nullptr;
    }
    // Here the handle is the Graph itself, not one of its parts, so it cannot go through
    // GraphOfPart.
    Graph* graph = reinterpret_cast<Graph*>(handle);
    if (!graph->Live()) {
        ++g_misuses;
        return nullptr;
    }
    return graph;
}

// Logs the call and answers its result: a bad handle, a chosen failure, or 0.
MediaResult Enter(const char* call, Graph* graph, const std::string& arguments) {
    std::string line = std::string(call) + " " + (graph ? graph->Name() : std::string("?"));
    if (!arguments.empty()) line += " " + arguments;
    // A null graph is answered before any chosen failure is looked up. Callers rely on this: a
    // result of kMediaOk proves the graph is not null, so they test the result and then use the
    // graph unchecked.
    MediaResult result = graph ? ChosenFailure(call) : kMediaBadPointer;
    if (result != kMediaOk) line += FailureText(result);
    Log(std::move(line));
    return result;
}

// Queues an event and announces it to the notify window.
void QueueEvent(Graph& graph, const MediaEvent& event) {
    if (graph.notifyFlags & 1) return;  // announcements and queueing switched off
    graph.events.push_back(event);
    // The event is queued first, and the result of the post is ignored: if the window is gone,
    // only the announcement is lost and GetEvent can still read the event.
    if (graph.notifyWindow) PostToWindow(graph.notifyWindow, graph.notifyMessage, 0, graph.notifyParam);
}

// Takes null, so Release can pass on a failed lookup, and stops at zero.
void Unreference(Graph* graph) {
    if (graph && graph->references > 0) --graph->references;
}

// Holds no state of its own; everything lives in g_media. Calls resolve the handle, write one log
// line with the result, and change the graph only on success. Most output pointers are optional
// and get a neutral value on failure.
class MediaGraphStandIn final : public IMediaGraphService {
public:
    MediaResult CreateGraph(MediaGraph** out) override {
        if (out) *out = nullptr;
        // Tested before a number is taken, so a refused creation leaves no gap: the next graph
        // made still follows the last one.
        const MediaResult chosen = ChosenFailure("CreateGraph");
        if (chosen != kMediaOk) {
            Log("CreateGraph" + FailureText(chosen));
            return chosen;
        }
        auto graph = std::make_unique<Graph>();
        // Numbers start at 1 after a reset, which lets NewestGraph use 0 for none.
        graph->number = ++g_media.made;
        for (Part* part : {&graph->control, &graph->eventsPart, &graph->seeking, &graph->audio})
            part->graph = graph.get();
        // Only the graph's own address becomes a handle here; each part is registered when Query
        // hands it out.
        g_media.handles.insert(graph.get());
        Log("CreateGraph " + graph->Name());
        if (out) *out = reinterpret_cast<MediaGraph*>(graph.get());
        const int32_t number = graph->number;
        // Moving the unique_ptr does not move the Graph, so the handle and the parts' back
        // pointers set above stay valid.
        g_media.graphs.emplace(number, std::move(graph));
        return kMediaOk;
    }

    MediaResult QueryControl(MediaGraph* graph, MediaControl** out) override {
        return Query("QueryControl", graph, out, &Graph::control);
    }
    MediaResult QueryEvents(MediaGraph* graph, MediaEvents** out) override {
        return Query("QueryEvents", graph, out, &Graph::eventsPart);
    }
    MediaResult QuerySeeking(MediaGraph* graph, MediaSeeking** out) override {
        return Query("QuerySeeking", graph, out, &Graph::seeking);
    }
    MediaResult QueryAudio(MediaGraph* graph, MediaAudio** out) override {
        return Query("QueryAudio", graph, out, &Graph::audio);
    }

    MediaResult SetNotifyWindow(MediaEvents* events, WindowHandle window, uint32_t message,
                                intptr_t param) override {
        Graph* graph = GraphOfPart(events);
        const MediaResult result =
            Enter("SetNotifyWindow", graph, WindowText(window) + " " + Number(message) + " " + Signed(param));
        if (result != kMediaOk) return result;
        // Events queued earlier are not announced to the new window. A null window stops the
        // announcements while events keep queueing.
        graph->notifyWindow = window;
        graph->notifyMessage = message;
        graph->notifyParam = param;
        return kMediaOk;
    }

    MediaResult SetNotifyFlags(MediaEvents* events, int32_t flags) override {
        Graph* graph = GraphOfPart(events);
        const MediaResult result = Enter("SetNotifyFlags", graph, Signed(flags));
        // Bit 0 makes QueueEvent drop new events; those already queued can still be read.
        if (result == kMediaOk) graph->notifyFlags = flags;
        return result;
    }

    MediaResult RenderFile(MediaGraph* handle, const char16_t* path) override {
        Graph* graph = GraphOf(handle);
        // The path narrowed back: the layer widened 8-bit text.
        std::string narrow;
        // Units below 256 keep their value as one byte, so 0x00E9 becomes the byte 0xE9; anything
        // higher becomes a question mark. A null path reads as empty.
        for (const char16_t* c = path; c && *c; ++c) narrow += *c < 256 ? static_cast<char>(*c) : '?';
        // Does not use Enter, because the result also depends on the file probe and must be known
        // before the line is logged. The probe runs only for a good handle with no chosen failure.
        MediaResult result = graph ? ChosenFailure("RenderFile") : kMediaBadPointer;
        if (result == kMediaOk && !(g_media.probe && g_media.probe(narrow.c_str(), g_media.probeContext)))
            result = g_media.missingFile;
        Log("RenderFile " + (graph ? graph->Name() : std::string("?")) + " " + narrow +
            (result != kMediaOk ? FailureText(result) : std::string()));
        if (result != kMediaOk) return result;
        graph->rendered = true;
        graph->path = narrow;
        // The duration is copied now, so SetDuration must be called before the file is rendered.
        // Matching goes by PathKey, so case and slash direction do not matter. The play state is
        // left as it was.
        const auto found = g_media.durations.find(PathKey(narrow.c_str()));
        graph->duration = found != g_media.durations.end() ? found->second : g_media.defaultDuration;
        graph->position = 0;
        graph->completed = false;
        return kMediaOk;
    }

    MediaResult Run(MediaControl* control) override { return SetState("Run", control, kMediaRunning); }
    MediaResult Pause(MediaControl* control) override { return SetState("Pause", control, kMediaPaused); }
    MediaResult Stop(MediaControl* control) override { return SetState("Stop", control, kMediaStopped); }

    MediaResult GetState(MediaControl* control, int32_t timeoutMs, int32_t* state) override {
        Graph* graph = GraphOfPart(control);
        const MediaResult result = Enter("GetState", graph, Signed(timeoutMs));
        // The timeout is only logged: state changes take effect at once, so there is nothing to
        // wait for.
        if (state) *state = result == kMediaOk ? graph->state : kMediaStopped;
        return result;
    }

    MediaResult SetCurrentPosition(MediaSeeking* seeking, int64_t position) override {
        Graph* graph = GraphOfPart(seeking);
        const MediaResult result = Enter("SetCurrentPosition", graph, Signed(position));
        if (result != kMediaOk) return result;
        // Clamped to 0..duration. A graph that has not rendered has duration 0, so every seek on
        // it lands on 0.
        graph->position = position < 0 ? 0 : position > graph->duration ? graph->duration : position;
        // Seeking to the very end also counts as a new arrival: if the graph is running, the next
        // AdvanceClock queues another completion event.
        graph->completed = false;
        return kMediaOk;
    }

    MediaResult GetCurrentPosition(MediaSeeking* seeking, int64_t* position) override {
        Graph* graph = GraphOfPart(seeking);
        const MediaResult result = Enter("GetCurrentPosition", graph, "");
        if (position) *position = result == kMediaOk ? graph->position : 0;
        return result;
    }

    MediaResult GetDuration(MediaSeeking* seeking, int64_t* duration) override {
        Graph* graph = GraphOfPart(seeking);
        MediaResult result = Enter("GetDuration", graph, "");
        if (duration) *duration = result == kMediaOk ? graph->duration : 0;
        return result;
    }

    MediaResult PutVolume(MediaAudio* audio, int32_t volume) override {
        Graph* graph = GraphOfPart(audio);
        // Builds its line by hand, since the range check below can still turn the result into a
        // failure that the same line must show.
        std::string line = "PutVolume " + (graph ? graph->Name() : std::string("?")) + " " + Signed(volume);
        MediaResult result = graph ? ChosenFailure("PutVolume") : kMediaBadPointer;
        // As the system does: a volume outside its range is refused.
        if (result == kMediaOk && (volume > kMediaVolumeFull || volume < kMediaVolumeSilent))
            result = kMediaInvalidArgument;
        if (result != kMediaOk) line += FailureText(result);
        Log(std::move(line));
        // A refused volume leaves the previous one in place.
        if (result == kMediaOk) graph->volume = volume;
        return result;
    }

    MediaResult GetVolume(MediaAudio* audio, int32_t* volume) override {
        Graph* graph = GraphOfPart(audio);
        const MediaResult result = Enter("GetVolume", graph, "");
        if (volume) *volume = result == kMediaOk ? graph->volume : 0;
        return result;
    }

    MediaResult GetEvent(MediaEvents* events, MediaEvent* event, int32_t timeoutMs) override {
        Graph* graph = GraphOfPart(events);
        std::string line = "GetEvent " + (graph ? graph->Name() : std::string("?")) + " " + Signed(timeoutMs);
        MediaResult result = graph ? ChosenFailure("GetEvent") : kMediaBadPointer;
        // Nothing waits on the stand-in's clock: an empty queue times out.
        if (result == kMediaOk && graph->events.empty()) result = kMediaNoEvent;
        // Each call takes one event from the front, so a reader drains the queue by calling until
        // kMediaNoEvent. The event is removed even when the output pointer is null, and on failure
        // the output is left untouched.
        if (result == kMediaOk) {
            if (event) *event = graph->events.front();
            line += " = " + Signed(graph->events.front().code);
            graph->events.pop_front();
        } else {
            line += FailureText(result);
        }
        Log(std::move(line));
        return result;
    }

    MediaResult FreeEventParams(MediaEvents* events, const MediaEvent& event) override {
        // Nothing is freed, as the events queued here carry plain numbers; the call is logged and
        // its handle checked.
        return Enter("FreeEventParams", GraphOfPart(events), Signed(event.code));
    }

    // All five overloads lower the same count, so the order in which a graph and its parts are
    // released does not matter. A bad handle is logged with a question mark and counted as a
    // misuse.
    void Release(MediaGraph* handle) override { Unreference(Released("graph", GraphOf(handle))); }
    void Release(MediaControl* control) override { Unreference(Released("control", GraphOfPart(control))); }
    void Release(MediaEvents* events) override { Unreference(Released("events", GraphOfPart(events))); }
    void Release(MediaSeeking* seeking) override { Unreference(Released("seeking", GraphOfPart(seeking))); }
    void Release(MediaAudio* audio) override { Unreference(Released("audio", GraphOfPart(audio))); }

private:
    // The shared body of the four Query calls; the member pointer picks the part whose address
    // becomes the handle.
    template <typename Handle>
    MediaResult Query(const char* call, MediaGraph* handle, Handle** out, Part Graph::*member) {
        if (out) *out = nullptr;
        Graph* graph = GraphOf(handle);
        const MediaResult result = Enter(call, graph, "");
        if (result != kMediaOk) return result;
        Part* part = &(graph->*member);
        // Asking twice gives the same handle, and the set keeps it once, but each call adds a
        // reference and so needs its own Release.
        g_media.handles.insert(part);
        ++graph->references;
        if (member == &Graph::eventsPart) graph->eventsAsked = true;
        if (out) *out = reinterpret_cast<Handle*>(part);
        return kMediaOk;
    }

    MediaResult SetState(const char* call, MediaControl* control, int32_t state) {
        Graph* graph = GraphOfPart(control);
        const MediaResult result = Enter(call, graph, "");
        if (result != kMediaOk) return result;
        // A graph that never rendered has nothing to run.
        if (!graph->rendered && state != kMediaStopped) return kMediaOk;
        // Only the state changes, not the position, so Run after Stop goes on from where playback
        // stood. On an unrendered graph Run and Pause answer success above, yet GetState keeps
        // reporting stopped.
        graph->state = state;
        return kMediaOk;
    }

    static Graph* Released(const char* part, Graph* graph) {
        Log(std::string("Release ") + part + " " + (graph ? graph->Name() : std::string("?")));
        return graph;
    }
};
MediaGraphStandIn g_mediaStandIn;

// ============================================================================
// Window services
// ============================================================================

// Window handles are numbers, not memory: a run's handles are the same on
// every platform, so logs and atom names can be compared.
constexpr uintptr_t kFirstWindowValue = 0x10010;
constexpr uintptr_t kWindowValueStep = 0x10;
constexpr uint16_t kFirstAtom = 0xC000;  // where the system's string atoms begin

// Records are never removed before the reset, only marked dead. MakeWindow derives new handle
// values from the number of records, so removing one would hand out a value twice.
struct WindowRecord {
    uintptr_t value = 0;
    WindowProcedure procedure = nullptr;
    bool live = true;
};

struct TimerRecord {
    WindowHandle window = nullptr;
    uintptr_t id = 0;
    uint32_t period = 0;
    TimerProcedure procedure = nullptr;
    // The clock value at which the timer is next due; it may have wrapped past zero.
    uint32_t due = 0;
};

struct HotKeyRecord {
    WindowHandle window = nullptr;
    int32_t id = 0;
    uint32_t modifiers = 0;
    uint32_t key = 0;
};

struct PostedMessage {
    WindowHandle window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

// Reset replaces the whole struct, so a new member with a default initializer is reset without
// further code. MediaState is cleared member by member instead, and a new member there needs its
// own line in Reset.
struct WindowState {
    std::map<std::string, WindowProcedure> classes;  // by folded name
    std::vector<WindowRecord> windows;
    std::vector<TimerRecord> timers;
    std::map<std::string, uint16_t> atoms;  // by folded name
    std::vector<HotKeyRecord> hotKeys;
    // Pairs of modifiers and key, in that order, that RegisterHotKey refuses as if another program
    // held them.
    std::set<std::pair<uint32_t, uint32_t>> heldElsewhere;
    std::vector<PostedMessage> posted;
    bool failClasses = false;
    bool failWindows = false;
};
WindowState g_windows;

// Finds live windows only, so a destroyed handle looks the same as an unknown one. The pointer
// goes into a vector, and a later MakeWindow may invalidate it.
WindowRecord* WindowRecordOf(WindowHandle window) {
    for (WindowRecord& record : g_windows.windows)
        if (record.live && reinterpret_cast<WindowHandle>(record.value) == window) return &record;
    return nullptr;
}

bool PostToWindow(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (!WindowRecordOf(window)) return false;
    // Only queued here; the window's procedure runs when DeliverPostedMessages is called.
    g_windows.posted.push_back({window, message, wparam, lparam});
    return true;
}

std::string Outcome(bool ok) { return ok ? std::string() : std::string(" -> failed"); }

// Keeps its state in g_windows and logs calls whether they succeed or fail. Procedures are not run
// from these methods: making or destroying a window sends it no message, and messages and timers
// wait for the pump functions below.
class WindowHostStandIn final : public IWindowHostService {
public:
    bool RegisterWindowClass(const WindowClassDesc& desc) override {
        const std::string key = FoldCase(desc.name);
        // Names are compared folded, so "Main" and "MAIN" collide. A class stays registered until
        // the reset.
        const bool ok =
            !g_windows.failClasses && desc.name && desc.procedure && !g_windows.classes.count(key);
        Log("RegisterWindowClass " + std::string(desc.name ? desc.name : "") + " " + Number(desc.style) +
            " " + (desc.module ? desc.module : "") + " " + (desc.arrowCursor ? "arrow" : "nocursor") + " " +
            (desc.blackBackground ? "black" : "nobrush") + Outcome(ok));
        if (ok) g_windows.classes[key] = desc.procedure;
        return ok;
    }

    WindowHandle MakeWindow(const char* className, const char* caption, uint32_t style, int32_t x, int32_t y,
                            int32_t width, int32_t height, const char* module) override {
        std::string line = "MakeWindow " + std::string(className ? className : "") + " " +
                           (caption ? caption : "") + " " + Number(style) + " " + Signed(x) + " " +
                           Signed(y) + " " + Signed(width) + " " + Signed(height) + " " +
                           (module ? module : "");
        const auto found = g_windows.classes.find(FoldCase(className));
        if (g_windows.failWindows || found == g_windows.classes.end()) {
            Log(line + Outcome(false));
            return nullptr;
        }
        WindowRecord record;
        // The third window gets 0x10010 + 2 * 0x10 = 0x10030, logged in decimal as 65584.
        record.value = kFirstWindowValue + kWindowValueStep * g_windows.windows.size();
        // Copied from the class, so that delivery needs only the window record.
        record.procedure = found->second;
        g_windows.windows.push_back(record);
        Log(line + " = " + Number(record.value));
        return reinterpret_cast<WindowHandle>(record.value);
    }

    bool DestroyWindow(WindowHandle window) override {
        WindowRecord* record = WindowRecordOf(window);
        Log("DestroyWindow " + WindowText(window) + Outcome(record != nullptr));
        if (!record) return false;
        record->live = false;
        // The system drops what belonged to the window.
        std::erase_if(g_windows.timers, [&](const TimerRecord& t) { return t.window == window; });
        std::erase_if(g_windows.hotKeys, [&](const HotKeyRecord& k) { return k.window == window; });
        // Reaches only messages still in the queue. Those that DeliverPostedMessages has already
        // taken out are checked there, one by one.
        std::erase_if(g_windows.posted, [&](const PostedMessage& m) { return m.window == window; });
        return true;
    }

    uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t periodMs,
                       TimerProcedure procedure) override {
        const bool ok = WindowRecordOf(window) != nullptr;
        Log("SetTimer " + WindowText(window) + " " + Number(id) + " " + Number(periodMs) + Outcome(ok));
        if (!ok) return 0;
        // Setting an existing window and id pair replaces the old timer, so its period starts
        // again from the current clock.
        std::erase_if(g_windows.timers,
                      [&](const TimerRecord& t) { return t.window == window && t.id == id; });
        g_windows.timers.push_back({window, id, periodMs, procedure, g_clock + periodMs});
        // Zero means failure to the caller, so a timer set with id 0 answers 1. It is still stored
        // under 0, and KillTimer and HasTimer find it by that id.
        return id != 0 ? id : 1;
    }

    bool KillTimer(WindowHandle window, uintptr_t id) override {
        const size_t removed = std::erase_if(
            g_windows.timers, [&](const TimerRecord& t) { return t.window == window && t.id == id; });
        Log("KillTimer " + WindowText(window) + " " + Number(id) + Outcome(removed != 0));
        return removed != 0;
    }

    uint16_t AddGlobalAtom(const char* name) override {
        uint16_t atom = 0;
        if (name && *name) {
            const std::string key = FoldCase(name);
            const auto found = g_windows.atoms.find(key);
            // The first name gets 0xC000 and the second 0xC001; a name differing only in case gets
            // the existing atom. The size is read before the new key is inserted, because C++17
            // evaluates the right side of an assignment first.
            atom = found != g_windows.atoms.end()
                       ? found->second
                       : (g_windows.atoms[key] = static_cast<uint16_t>(kFirstAtom + g_windows.atoms.size()));
        }
        Log("AddGlobalAtom " + std::string(name ? name : "") +
            (atom ? " = " + Number(atom) : Outcome(false)));
        return atom;
    }

    bool RegisterHotKey(WindowHandle window, int32_t id, uint32_t modifiers, uint32_t virtualKey) override {
        // A combination can be held once in all, so a second registration fails even from the same
        // window.
        bool held = g_windows.heldElsewhere.count({modifiers, virtualKey}) != 0;
        for (const HotKeyRecord& key : g_windows.hotKeys)
            held = held || (key.modifiers == modifiers && key.key == virtualKey);
        // A null window is accepted, but PressHotKey passes over such a key because there is no
        // window to post to.
        const bool ok = !held && (!window || WindowRecordOf(window));
        Log("RegisterHotKey " + WindowText(window) + " " + Signed(id) + " " + Number(modifiers) + " " +
            Number(virtualKey) + Outcome(ok));
        if (ok) g_windows.hotKeys.push_back({window, id, modifiers, virtualKey});
        return ok;
    }

    bool UnregisterHotKey(WindowHandle window, int32_t id) override {
        // Removes every combination registered under this window and id, since RegisterHotKey lets
        // one id hold several.
        const size_t removed = std::erase_if(
            g_windows.hotKeys, [&](const HotKeyRecord& k) { return k.window == window && k.id == id; });
        Log("UnregisterHotKey " + WindowText(window) + " " + Signed(id) + Outcome(removed != 0));
        return removed != 0;
    }

    intptr_t DefaultProcedure(WindowHandle window, uint32_t message, uintptr_t wparam,
                              intptr_t lparam) override {
        Log("DefaultProcedure " + WindowText(window) + " " + Number(message) + " " + Number(wparam) + " " +
            Signed(lparam));
        return 0;
    }
};
WindowHostStandIn g_windowStandIn;

}  // namespace

// ============================================================================
// Controls
// ============================================================================

void Select(bool on) {
#ifdef _WIN32
    g_selected = on;
#else
    (void)on;
#endif
}

bool Selected() { return g_selected; }

// Puts everything back to its starting state except the selection made by Select. The probe and
// chosen failures go too, so set them again after a reset, not before.
void Reset() {
    g_log.clear();
    g_misuses = 0;
    g_clock = 0;
    g_media.graphs.clear();
    g_media.made = 0;
    g_media.handles.clear();
    g_media.failures.clear();
    g_media.durations.clear();
    g_media.defaultDuration = kDefaultDurationUnits;
    g_media.missingFile = kMediaFileNotFound;
    g_media.probe = nullptr;
    g_media.probeContext = nullptr;
    // Window values start over at 0x10010, so a handle kept from before the reset can match a new
    // window.
    g_windows = WindowState();
}

IMediaGraphService& MediaGraphs() { return g_mediaStandIn; }
IWindowHostService& WindowHost() { return g_windowStandIn; }

int32_t LogCount() { return static_cast<int32_t>(g_log.size()); }
// An index out of range gives the empty string. The pointer is good only until the log next
// changes, as adding a line may move the stored strings.
const char* LogLine(int32_t index) {
    return index >= 0 && index < LogCount() ? g_log[static_cast<size_t>(index)].c_str() : "";
}
void ClearLog() { g_log.clear(); }
int32_t Misuses() { return g_misuses; }

// Moves the clock and the running graphs but calls no procedure. Due timers and posted completion
// messages wait for PumpMessages.
void AdvanceClock(uint32_t milliseconds) {
    g_clock += milliseconds;
    const int64_t units = static_cast<int64_t>(milliseconds) * (kMediaUnitsPerSecond / 1000);
    for (const auto& [number, graph] : g_media.graphs) {
        if (!graph->Live() || !graph->rendered || graph->state != kMediaRunning) continue;
        // Compares what is left with the step, so playback stops exactly at the end: with duration
        // 100, position 90 and a step of 30, 10 are left and the position becomes 100.
        graph->position =
            graph->duration - graph->position > units ? graph->position + units : graph->duration;
        // The graph stays in the running state at the end, so without the completed flag each
        // further advance would queue the event again.
        if (graph->position >= graph->duration && !graph->completed) {
            graph->completed = true;
            QueueEvent(*graph, {kMediaEventComplete, 0, 0});
        }
    }
}

uint32_t Clock() { return g_clock; }

void SetFileProbe(FileProbe probe, void* context) {
    // The context is passed back to the probe as it is and is not owned, so it must outlive the
    // probe's use.
    g_media.probe = probe;
    g_media.probeContext = context;
}

// Setting kMediaOk here makes RenderFile succeed for files the probe does not find.
void SetMissingFileResult(MediaResult result) { g_media.missingFile = result; }

void FailCall(const char* call, MediaResult result) {
    // The name must match the method exactly, such as "Run" or "QueryControl". Window calls do not
    // look at this table; they have their own switches.
    if (!call) return;
    if (result == kMediaOk)
        g_media.failures.erase(call);
    else
        g_media.failures[call] = result;
}

void SetDuration(const char* path, int64_t units) {
    // Negative lengths become 0, and a file of length 0 completes on the first AdvanceClock while
    // its graph runs.
    g_media.durations[PathKey(path)] = units < 0 ? 0 : units;
}
void SetDefaultDuration(int64_t units) { g_media.defaultDuration = units < 0 ? 0 : units; }

namespace {
// The map is ordered by number and numbers only grow between resets, so walking backwards meets
// the newest graph first.
Graph* NewestLiveGraph(bool withEvents) {
    for (auto it = g_media.graphs.rbegin(); it != g_media.graphs.rend(); ++it)
        if (it->second->Live() && (!withEvents || it->second->eventsAsked)) return it->second.get();
    return nullptr;
}
}  // namespace

bool PostGraphEvent(int32_t code, intptr_t param1, intptr_t param2) {
    Graph* graph = NewestLiveGraph(true);
    if (!graph) return false;
    // True means that a listening graph was found; if its notify flags switch events off,
    // QueueEvent still drops this one.
    QueueEvent(*graph, {code, param1, param2});
    return true;
}

int32_t GraphsMade() { return g_media.made; }

int32_t LiveGraphs() {
    int32_t live = 0;
    for (const auto& [number, graph] : g_media.graphs) live += graph->Live() ? 1 : 0;
    return live;
}

int32_t NewestGraph() {
    const Graph* graph = NewestLiveGraph(false);
    return graph ? graph->number : 0;
}

bool DescribeGraph(int32_t number, GraphInfo* info) {
    // A released graph can still be described until it is forgotten or reset. On failure the
    // output is not written.
    const auto found = g_media.graphs.find(number);
    if (found == g_media.graphs.end() || !info) return false;
    const Graph& graph = *found->second;
    info->live = graph.Live();
    info->rendered = graph.rendered;
    info->state = graph.state;
    info->position = graph.position;
    info->duration = graph.duration;
    info->volume = graph.volume;
    info->queuedEvents = static_cast<int32_t>(graph.events.size());
    return true;
}

const char* GraphPath(int32_t number) {
    const auto found = g_media.graphs.find(number);
    // Empty both for an unknown number and for a graph that never rendered. The pointer lasts
    // until the graph renders again, is forgotten or is reset.
    return found == g_media.graphs.end() ? "" : found->second->path.c_str();
}

int32_t ForgetReleasedGraphs() {
    int32_t forgotten = 0;
    for (auto it = g_media.graphs.begin(); it != g_media.graphs.end();) {
        Graph* graph = it->second.get();
        if (graph->Live()) {
            ++it;
            continue;
        }
        // The handles are addresses inside the graph, so they must leave the set before it is
        // destroyed; otherwise a later lookup would accept them and read freed memory.
        g_media.handles.erase(graph);
        for (const Part* part : {&graph->control, &graph->eventsPart, &graph->seeking, &graph->audio})
            g_media.handles.erase(part);
        // erase answers the next entry, which is why the loop header has no increment.
        it = g_media.graphs.erase(it);
        ++forgotten;
    }
    return forgotten;
}

void FailWindowClasses(bool fail) { g_windows.failClasses = fail; }
void FailWindows(bool fail) { g_windows.failWindows = fail; }
void HoldKeyElsewhere(uint32_t modifiers, uint32_t virtualKey) {
    // Affects later registrations only; a hot key already registered stays. Nothing but Reset lets
    // the combination go.
    g_windows.heldElsewhere.insert({modifiers, virtualKey});
}

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return PostToWindow(window, message, wparam, lparam);
}

bool PressHotKey(uint32_t modifiers, uint32_t virtualKey) {
    // The message carries the hot key's id in wparam, and in lparam the modifiers in the low half
    // and the key in the high half: modifiers 2 with key 0x70 gives 0x700002.
    for (const HotKeyRecord& key : g_windows.hotKeys)
        if (key.modifiers == modifiers && key.key == virtualKey && key.window)
            return PostToWindow(key.window, kHotKeyMessage, static_cast<uintptr_t>(key.id),
                                static_cast<intptr_t>(modifiers | (virtualKey << 16)));
    return false;
}

int32_t DeliverPostedMessages() {
    std::vector<PostedMessage> batch;
    // Taking the whole queue first means that messages posted by a procedure wait for the next
    // call, so a window that keeps posting to itself cannot hold this loop forever.
    batch.swap(g_windows.posted);
    int32_t delivered = 0;
    for (const PostedMessage& message : batch) {
        // A procedure may have destroyed a window the batch still names.
        const WindowRecord* record = WindowRecordOf(message.window);
        if (!record || !record->procedure) continue;
        // Copied out before the call, since a procedure that makes a window may move the records.
        // Its return value is ignored.
        const WindowProcedure procedure = record->procedure;
        procedure(message.window, message.message, message.wparam, message.lparam);
        ++delivered;
    }
    return delivered;
}

int32_t FireDueTimers() {
    // Snapshot first: a procedure may set or kill timers.
    std::vector<std::pair<WindowHandle, uintptr_t>> due;
    // The signed difference keeps this right across a wrap: with the clock at 5 and due at
    // 0xFFFFFFFB the difference is 10, so the timer is due. It holds while the two are less than
    // 2^31 ms apart.
    for (const TimerRecord& timer : g_windows.timers)
        if (static_cast<int32_t>(g_clock - timer.due) >= 0) due.emplace_back(timer.window, timer.id);
    int32_t fired = 0;
    for (const auto& [window, id] : due) {
        // Looks the timer up again, because an earlier procedure in this round may have killed it
        // or set it anew with a later due time.
        for (TimerRecord& timer : g_windows.timers) {
            if (timer.window != window || timer.id != id || static_cast<int32_t>(g_clock - timer.due) < 0)
                continue;
            // Counted from now and not from the missed time: a 100 ms timer due at 100 and fired
            // at 350 fires once and is next due at 450. A period of 0 is treated as 1 so that it
            // does not stay due at the same clock value. This is done before the call, so the
            // procedure can still change or kill the timer.
            timer.due = g_clock + (timer.period > 0 ? timer.period : 1);
            const TimerProcedure procedure = timer.procedure;
            ++fired;
            if (procedure) procedure(window, kTimerMessage, id, g_clock);
            break;  // the vector may have changed
        }
    }
    return fired;
}

int32_t PumpMessages() {
    // Messages go before timers, so whatever a timer procedure posts waits for the next pump.
    const int32_t delivered = DeliverPostedMessages();
    return delivered + FireDueTimers();
}

int32_t LiveWindows() {
    int32_t live = 0;
    for (const WindowRecord& record : g_windows.windows) live += record.live ? 1 : 0;
    return live;
}

WindowHandle NewestWindow() {
    // Looks only at the last window made: once that one is destroyed the answer is null, even if
    // older windows are alive.
    if (g_windows.windows.empty() || !g_windows.windows.back().live) return nullptr;
    return reinterpret_cast<WindowHandle>(g_windows.windows.back().value);
}

int32_t TimerCount() { return static_cast<int32_t>(g_windows.timers.size()); }

bool HasTimer(WindowHandle window, uintptr_t id) {
    for (const TimerRecord& timer : g_windows.timers)
        if (timer.window == window && timer.id == id) return true;
    return false;
}

bool FindHotKey(uint32_t modifiers, uint32_t virtualKey, WindowHandle* window, int32_t* id) {
    // Also finds keys registered without a window, in which case the window written is null. Both
    // outputs are optional and stay untouched when nothing matches.
    for (const HotKeyRecord& key : g_windows.hotKeys) {
        if (key.modifiers != modifiers || key.key != virtualKey) continue;
        if (window) *window = key.window;
        if (id) *id = key.id;
        return true;
    }
    return false;
}

int32_t HotKeyCount() { return static_cast<int32_t>(g_windows.hotKeys.size()); }

}  // namespace os::standin

os::IMediaGraphService* PlinthStandIn_MediaGraphs() {
    return os::standin::Selected() ? &os::standin::MediaGraphs() : nullptr;
}

os::IWindowHostService* PlinthStandIn_WindowHost() {
    return os::standin::Selected() ? &os::standin::WindowHost() : nullptr;
}
