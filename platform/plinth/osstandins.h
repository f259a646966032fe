// In-memory stand-ins for the operating system's media playback and window
// services (os/mediagraph.h, os/windowhost.h). They live in this shared
// library so that a module and the program that loads it reach one
// instance: the module's platform layer calls them, and the host or a test
// drives them as the system would: it advances their clock, delivers posted
// messages, fires due timers, posts graph events and chooses failures.
//
// Every call the stand-ins answer is logged as one line, in order:
//   media:  "CreateGraph #1", "QueryControl #1", "SetNotifyWindow #1 65552 33469 0",
//           "RenderFile #1 sound\music\a.mp3", "PutVolume #1 -5000", "Release graph #1", ...
//   window: "RegisterWindowClass Quellmark 0 client.dll arrow black",
//           "MakeWindow Quellmark Quellmark 13238272 -2147483648 -2147483648 32 32 client.dll = 65552",
//           "SetTimer 65552 0 1", "AddGlobalAtom qm_input_hotkey_655520179 = 49152",
//           "RegisterHotKey 65552 49152 0 179", "DefaultProcedure 65552 786 49152 0", ...
// A call that fails ends in " -> 0x%08x" (media) or " -> failed" (window).
//
// Windows programs use the system's services unless they select the
// stand-ins; elsewhere the stand-ins are always in use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "os/mediagraph.h"
#include "os/windowhost.h"
#include "plinth/platform.h"

namespace os::standin {

// Routes the platform layer of every module to the stand-ins (Windows; a
// no-op elsewhere, where they are always routed).
PLINTH_API void Select(bool on);
PLINTH_API bool Selected();
// Forgets every graph, window, class, timer, atom, hot key, posted message
// and failure, empties the log and sets the clock to 0. Handles given out
// before are unknown afterwards: using one is counted as a misuse.
PLINTH_API void Reset();

PLINTH_API IMediaGraphService& MediaGraphs();
PLINTH_API IWindowHostService& WindowHost();

// ---- Log -----------------------------------------------------------------
PLINTH_API int32_t LogCount();
PLINTH_API const char* LogLine(int32_t index);  // "" outside the log
PLINTH_API void ClearLog();
// Calls on a handle the stand-ins never gave out, or on a released one.
PLINTH_API int32_t Misuses();

// ---- Clock ---------------------------------------------------------------
// Milliseconds since the last reset. Advancing it moves every running,
// rendered graph on (a graph that reaches its end stays running at the end
// and queues event 1 once, announced to its notify window); timers fall due.
PLINTH_API void AdvanceClock(uint32_t milliseconds);
PLINTH_API uint32_t Clock();

// ---- Media controls --------------------------------------------------------
// Answers whether a path (as the layer renders it, narrowed back to 8 bits)
// names a file. Without a probe no file exists.
using FileProbe = bool (*)(const char* path, void* context);
PLINTH_API void SetFileProbe(FileProbe probe, void* context);
// What rendering a missing file answers (kMediaFileNotFound at first).
PLINTH_API void SetMissingFileResult(MediaResult result);
// Every later call of that name ("CreateGraph", "QueryAudio", "RenderFile",
// "GetDuration", ...) fails with `result` after being logged; 0 lifts it.
PLINTH_API void FailCall(const char* call, MediaResult result);
// Durations by rendered path (either separator, any case); others last the
// default, 60 s at first.
PLINTH_API void SetDuration(const char* path, int64_t units);
PLINTH_API void SetDefaultDuration(int64_t units);
// Queues an event on the newest live graph whose events part was asked for
// and posts its notify message when a window is set (and its flags allow).
// False when there is no such graph.
PLINTH_API bool PostGraphEvent(int32_t code, intptr_t param1 = 0, intptr_t param2 = 0);
// Graphs made since the reset, and those not yet fully released.
PLINTH_API int32_t GraphsMade();
PLINTH_API int32_t LiveGraphs();
// The newest live graph's number (0 when none) and its state.
PLINTH_API int32_t NewestGraph();
struct GraphInfo {
    bool live = false;
    bool rendered = false;
    int32_t state = kMediaStopped;
    int64_t position = 0;
    int64_t duration = 0;
    int32_t volume = kMediaVolumeFull;
    int32_t queuedEvents = 0;
};
// False for a number never made or forgotten.
PLINTH_API bool DescribeGraph(int32_t graph, GraphInfo* info);
// The path the graph rendered, "" when none.
PLINTH_API const char* GraphPath(int32_t graph);
// Forgets every fully released graph, for a program that makes graphs
// without end: its numbers are no longer described, and its handles count
// as never given out (a later graph may come to the same address, though,
// so a stale handle is then no longer told apart). Answers how many went.
PLINTH_API int32_t ForgetReleasedGraphs();

// ---- Window controls -------------------------------------------------------
PLINTH_API void FailWindowClasses(bool fail);
PLINTH_API void FailWindows(bool fail);
// Holds a key as another program would: registering it fails.
PLINTH_API void HoldKeyElsewhere(uint32_t modifiers, uint32_t virtualKey);
// Queues a message for a window; false for a window that does not exist.
PLINTH_API bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Posts the hot-key message for a registered key to its window (wparam the
// key's identifier); false when no window holds the key.
PLINTH_API bool PressHotKey(uint32_t modifiers, uint32_t virtualKey);
// Hands every message queued before the call to its window's procedure, in
// order; messages posted meanwhile wait for the next call. Returns how many.
PLINTH_API int32_t DeliverPostedMessages();
// Calls each timer that is due on the clock once and sets it due again a
// period later. Returns how many fired.
PLINTH_API int32_t FireDueTimers();
// One turn of the engine's message loop between frames: the posted
// messages, then the due timers. Returns the calls made.
PLINTH_API int32_t PumpMessages();
PLINTH_API int32_t LiveWindows();
// The window made last, while it lives; null otherwise.
PLINTH_API WindowHandle NewestWindow();
PLINTH_API int32_t TimerCount();
PLINTH_API bool HasTimer(WindowHandle window, uintptr_t id);
// The registration of a key: its window and identifier; false when none.
PLINTH_API bool FindHotKey(uint32_t modifiers, uint32_t virtualKey, WindowHandle* window, int32_t* id);
PLINTH_API int32_t HotKeyCount();

// The log as texts, built on the caller's side; from line `first` on.
inline std::vector<std::string> LogLines(int32_t first = 0) {
    std::vector<std::string> lines;
    for (int32_t i = first < 0 ? 0 : first; i < LogCount(); ++i) lines.emplace_back(LogLine(i));
    return lines;
}

}  // namespace os::standin

// What the platform layer of a Windows module looks up by name, so that a
// module does not depend on these exports: the stand-ins while they are
// selected, else null.
extern "C" {
PLINTH_API os::IMediaGraphService* PlinthStandIn_MediaGraphs();
PLINTH_API os::IWindowHostService* PlinthStandIn_WindowHost();
}
