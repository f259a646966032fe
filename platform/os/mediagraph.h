// The operating system's media playback as the music player needs it: one
// filter graph per song, made by the system's object factory and reached
// through four parts of it (control, events, seeking, audio). Each part and
// the graph itself is released once; the graph goes when all are released.
//
// On Windows the calls are the system's; elsewhere, and wherever the
// platform library's stand-ins are selected (plinth/osstandins.h), an
// in-memory stand-in answers them and logs every call.
#pragma once
#include <cstdint>

#include "os/windowhost.h"

namespace os {

// A result code of the media services: 0 or above succeeds, a negative
// value names the failure.
using MediaResult = int32_t;
constexpr MediaResult kMediaOk = 0;
// Failures the layers answer with.
constexpr MediaResult kMediaFail = static_cast<MediaResult>(0x80004005u);
constexpr MediaResult kMediaBadPointer = static_cast<MediaResult>(0x80004003u);
constexpr MediaResult kMediaNoEvent = static_cast<MediaResult>(0x80004004u);  // the wait ran out
constexpr MediaResult kMediaFileNotFound = static_cast<MediaResult>(0x80070002u);
constexpr MediaResult kMediaInvalidArgument = static_cast<MediaResult>(0x80070057u);

// Media-control states.
constexpr int32_t kMediaStopped = 0;
constexpr int32_t kMediaPaused = 1;
constexpr int32_t kMediaRunning = 2;
// The state query's time-out that waits until the state has settled.
constexpr int32_t kMediaWaitForever = -1;

// Positions and durations count 100-nanosecond units.
constexpr int64_t kMediaUnitsPerSecond = 10000000;
// Audio volume in hundredths of a decibel: 0 is full, -10000 silence; the
// system refuses values outside that range.
constexpr int32_t kMediaVolumeFull = 0;
constexpr int32_t kMediaVolumeSilent = -10000;

// Event codes of the graph.
constexpr int32_t kMediaEventComplete = 1;
constexpr int32_t kMediaEventUserAbort = 2;
constexpr int32_t kMediaEventErrorAbort = 3;

// Opaque parts of one graph.
struct MediaGraph;
struct MediaControl;
struct MediaEvents;
struct MediaSeeking;
struct MediaAudio;

struct MediaEvent {
    int32_t code = 0;
    intptr_t param1 = 0;
    intptr_t param2 = 0;
};

// Wide characters a rendered path may hold, the terminator included.
constexpr int32_t kMediaPathChars = 260;

// Converts an 8-bit path through the system's ANSI code page (precomposed
// characters) into at most `count` wide characters, the last always 0. A
// text that does not fit, or that the code page cannot convert, gives an
// empty path rather than part of one.
void AnsiToWidePath(const char* text, char16_t* out, int32_t count);

class IMediaGraphService {
public:
    // Makes a new filter graph (the graph builder); null on failure.
    virtual MediaResult CreateGraph(MediaGraph** graph) = 0;
    virtual MediaResult QueryControl(MediaGraph* graph, MediaControl** out) = 0;
    virtual MediaResult QueryEvents(MediaGraph* graph, MediaEvents** out) = 0;
    virtual MediaResult QuerySeeking(MediaGraph* graph, MediaSeeking** out) = 0;
    virtual MediaResult QueryAudio(MediaGraph* graph, MediaAudio** out) = 0;

    // Events are announced by posting `message` (with `param` as its lparam)
    // to the window; flags 0 lets the announcements through.
    virtual MediaResult SetNotifyWindow(MediaEvents* events, WindowHandle window, uint32_t message,
                                        intptr_t param) = 0;
    virtual MediaResult SetNotifyFlags(MediaEvents* events, int32_t flags) = 0;
    // Builds the graph that plays the file (no play list).
    virtual MediaResult RenderFile(MediaGraph* graph, const char16_t* path) = 0;

    virtual MediaResult Run(MediaControl* control) = 0;
    virtual MediaResult Pause(MediaControl* control) = 0;
    virtual MediaResult Stop(MediaControl* control) = 0;
    // The state after waiting up to `timeoutMs` for it to settle.
    virtual MediaResult GetState(MediaControl* control, int32_t timeoutMs, int32_t* state) = 0;

    // Seeks to an absolute position, the stop position left as it is.
    virtual MediaResult SetCurrentPosition(MediaSeeking* seeking, int64_t position) = 0;
    virtual MediaResult GetCurrentPosition(MediaSeeking* seeking, int64_t* position) = 0;
    virtual MediaResult GetDuration(MediaSeeking* seeking, int64_t* duration) = 0;

    virtual MediaResult PutVolume(MediaAudio* audio, int32_t volume) = 0;
    virtual MediaResult GetVolume(MediaAudio* audio, int32_t* volume) = 0;

    // The next queued event after waiting up to `timeoutMs`; a failure when
    // none came. Each fetched event's parameters are freed once.
    virtual MediaResult GetEvent(MediaEvents* events, MediaEvent* event, int32_t timeoutMs) = 0;
    virtual MediaResult FreeEventParams(MediaEvents* events, const MediaEvent& event) = 0;

    virtual void Release(MediaGraph* graph) = 0;
    virtual void Release(MediaControl* control) = 0;
    virtual void Release(MediaEvents* events) = 0;
    virtual void Release(MediaSeeking* seeking) = 0;
    virtual void Release(MediaAudio* audio) = 0;

protected:
    ~IMediaGraphService() = default;
};

// The service in use: the stand-in when selected (always off Windows), else
// the system's.
IMediaGraphService& MediaGraphService();

}  // namespace os
