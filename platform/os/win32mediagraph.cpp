// Media playback through the system's filter graph (Windows only).
#include <dshow.h>
#include <windows.h>

#include "os/win32media.h"

namespace os {

namespace {

// The methods below hand the system's result codes back unconverted, so both types must have the
// same width.
static_assert(sizeof(HRESULT) == sizeof(MediaResult), "result codes are 32-bit");
static_assert(sizeof(LONG_PTR) == sizeof(intptr_t), "event parameters are pointer-sized");

// The opaque handles are the COM interface pointers themselves under another type; nothing is
// wrapped or looked up. A handle must therefore go back to the interface it was obtained as: one
// object's interfaces can have different addresses and method tables, so a control pointer cast to
// an events pointer would call the wrong functions.
IGraphBuilder* AsGraph(MediaGraph* graph) { return reinterpret_cast<IGraphBuilder*>(graph); }
IMediaControl* AsControl(MediaControl* control) { return reinterpret_cast<IMediaControl*>(control); }
IMediaEventEx* AsEvents(MediaEvents* events) { return reinterpret_cast<IMediaEventEx*>(events); }
IMediaSeeking* AsSeeking(MediaSeeking* seeking) { return reinterpret_cast<IMediaSeeking*>(seeking); }
IBasicAudio* AsAudio(MediaAudio* audio) { return reinterpret_cast<IBasicAudio*>(audio); }

// Common path of the four Query methods. `out` is cleared before the graph is checked, so a caller
// that passed a valid `out` finds null there after any failure. On success QueryInterface has
// added a reference, which the caller gives back through the matching Release.
template <typename Part>
MediaResult QueryPart(MediaGraph* graph, REFIID id, Part** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!graph) return E_POINTER;
    // QueryInterface writes through a void pointer. The cast to `Part` keeps the address as it is,
    // which is what the As... helpers rely on when they cast it back.
    void* part = nullptr;
    const HRESULT result = AsGraph(graph)->QueryInterface(id, &part);
    if (SUCCEEDED(result)) *out = static_cast<Part*>(part);
    return result;
}

class Win32MediaGraphService final : public IMediaGraphService {
public:
    MediaResult CreateGraph(MediaGraph** graph) override {
        if (!graph) return E_POINTER;
        void* made = nullptr;
        // COM must already be initialised on the calling thread, or this fails and the caller gets
        // a null graph with the error code. The new graph arrives with one reference, owned by the
        // caller.
        const HRESULT result =
            ::CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &made);
        *graph = SUCCEEDED(result) ? static_cast<MediaGraph*>(made) : nullptr;
        return result;
    }
    MediaResult QueryControl(MediaGraph* graph, MediaControl** out) override {
        return QueryPart(graph, IID_IMediaControl, out);
    }
    MediaResult QueryEvents(MediaGraph* graph, MediaEvents** out) override {
        return QueryPart(graph, IID_IMediaEventEx, out);
    }
    MediaResult QuerySeeking(MediaGraph* graph, MediaSeeking** out) override {
        return QueryPart(graph, IID_IMediaSeeking, out);
    }
    MediaResult QueryAudio(MediaGraph* graph, MediaAudio** out) override {
        return QueryPart(graph, IID_IBasicAudio, out);
    }

    MediaResult SetNotifyWindow(MediaEvents* events, WindowHandle window, uint32_t message,
                                intptr_t param) override {
        if (!events) return E_POINTER;
        // OAHWND is an integer that holds a window handle, hence the reinterpret_cast. The graph
        // posts `message` to the window when events are waiting, with `param` as its lParam; the
        // events themselves are then fetched with GetEvent.
        return AsEvents(events)->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<long>(message),
                                                 static_cast<LONG_PTR>(param));
    }
    MediaResult SetNotifyFlags(MediaEvents* events, int32_t flags) override {
        return events ? AsEvents(events)->SetNotifyFlags(flags) : E_POINTER;
    }
    MediaResult RenderFile(MediaGraph* graph, const char16_t* path) override {
        if (!graph || !path) return E_POINTER;
        // Windows wide characters are 16 bits, so the cast leaves the UTF-16 text unchanged. The
        // second argument is reserved by the system and must be null.
        return AsGraph(graph)->RenderFile(reinterpret_cast<LPCWSTR>(path), nullptr);
    }

    // Run and Pause can return S_FALSE while filters are still changing state. That is a success
    // code with the value 1, so callers must test for a negative result, not for a non-zero one.
    MediaResult Run(MediaControl* control) override {
        return control ? AsControl(control)->Run() : E_POINTER;
    }
    MediaResult Pause(MediaControl* control) override {
        return control ? AsControl(control)->Pause() : E_POINTER;
    }
    MediaResult Stop(MediaControl* control) override {
        return control ? AsControl(control)->Stop() : E_POINTER;
    }
    MediaResult GetState(MediaControl* control, int32_t timeoutMs, int32_t* state) override {
        if (!control || !state) return E_POINTER;
        // Waits up to `timeoutMs` for a pending change of state to finish. The state is copied out
        // whatever the result, starting from stopped, so the result code tells whether it is
        // settled.
        OAFilterState current = State_Stopped;
        const HRESULT result = AsControl(control)->GetState(timeoutMs, &current);
        *state = static_cast<int32_t>(current);
        return result;
    }

    MediaResult SetCurrentPosition(MediaSeeking* seeking, int64_t position) override {
        if (!seeking) return E_POINTER;
        // SetPositions takes its positions by pointer and may write to them, so it gets a local
        // copy. Only the current position moves; the stop position is left alone by the
        // NoPositioning flag. In the graph's default time format the unit is 100 nanoseconds, so
        // one second is 10000000.
        LONGLONG current = position;
        return AsSeeking(seeking)->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                                AM_SEEKING_NoPositioning);
    }
    MediaResult GetCurrentPosition(MediaSeeking* seeking, int64_t* position) override {
        if (!seeking || !position) return E_POINTER;
        // The local starts at 0, so a call that fails without writing gives the caller position 0
        // along with the error code.
        LONGLONG current = 0;
        const HRESULT result = AsSeeking(seeking)->GetCurrentPosition(&current);
        *position = current;
        return result;
    }
    MediaResult GetDuration(MediaSeeking* seeking, int64_t* duration) override {
        if (!seeking || !duration) return E_POINTER;
        LONGLONG length = 0;
        const HRESULT result = AsSeeking(seeking)->GetDuration(&length);
        *duration = length;
        return result;
    }

    MediaResult PutVolume(MediaAudio* audio, int32_t volume) override {
        // The system's scale is hundredths of a decibel, from -10000 (silence) to 0 (full volume);
        // -600 is 6 dB below full. The value is passed on without clamping.
        return audio ? AsAudio(audio)->put_Volume(volume) : E_POINTER;
    }
    MediaResult GetVolume(MediaAudio* audio, int32_t* volume) override {
        if (!audio || !volume) return E_POINTER;
        long current = 0;
        const HRESULT result = AsAudio(audio)->get_Volume(&current);
        *volume = static_cast<int32_t>(current);
        return result;
    }

    MediaResult GetEvent(MediaEvents* events, MediaEvent* event, int32_t timeoutMs) override {
        if (!events || !event) return E_POINTER;
        // The system writes a long and two pointer-sized values, so locals receive them before
        // they go into the event record. When no event arrives within `timeoutMs` the call fails,
        // and the record is still overwritten; check the result before using it.
        long code = 0;
        LONG_PTR first = 0, second = 0;
        const HRESULT result = AsEvents(events)->GetEvent(&code, &first, &second, timeoutMs);
        event->code = static_cast<int32_t>(code);
        event->param1 = first;
        event->param2 = second;
        return result;
    }
    // To be called once for each event that GetEvent delivered, with the record unchanged: some
    // event codes carry strings or interface pointers in the parameters, and this is what frees
    // them.
    MediaResult FreeEventParams(MediaEvents* events, const MediaEvent& event) override {
        if (!events) return E_POINTER;
        return AsEvents(events)->FreeEventParams(event.code, event.param1, event.param2);
    }

    // The Release overloads are chosen by the handle's type, and each drops one reference. The
    // graph and the parts queried from it are counted references to the same object, so each
    // handle obtained needs its own Release; null is ignored.
    void Release(MediaGraph* graph) override {
        if (graph) AsGraph(graph)->Release();
    }
    void Release(MediaControl* control) override {
        if (control) AsControl(control)->Release();
    }
    void Release(MediaEvents* events) override {
        if (events) AsEvents(events)->Release();
    }
    void Release(MediaSeeking* seeking) override {
        if (seeking) AsSeeking(seeking)->Release();
    }
    void Release(MediaAudio* audio) override {
        if (audio) AsAudio(audio)->Release();
    }
};

}  // namespace

// Built on the first call and kept until the program ends, so the reference may be stored.
IMediaGraphService& Win32MediaGraphs() {
    static Win32MediaGraphService s_service;
    return s_service;
}

}  // namespace os
