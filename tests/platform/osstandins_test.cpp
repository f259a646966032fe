// The platform library's stand-ins for the system's media graphs and window
// services: what they answer, what they log, and how the clock, posted
// messages, timers and hot keys behave when a host drives them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "plinth/osstandins.h"

namespace standin = os::standin;
using Lines = std::vector<std::string>;

namespace {

class StandIns : public ::testing::Test {
protected:
    void SetUp() override {
        standin::Reset();
        // The probe gets the address of m_files, so rendering asks the set as it stands at that
        // moment, not a copy.
        standin::SetFileProbe(&Probe, &m_files);
    }
    void TearDown() override { standin::Reset(); }

    // Matches the path exactly, case and backslashes included. The context must be the set passed
    // along with the probe.
    static bool Probe(const char* path, void* context) {
        return static_cast<std::set<std::string>*>(context)->count(path) != 0;
    }
    // A graph with every part, rendered from `path`.
    struct Song {
        os::MediaGraph* graph = nullptr;
        os::MediaControl* control = nullptr;
        os::MediaEvents* events = nullptr;
        os::MediaSeeking* seeking = nullptr;
        os::MediaAudio* audio = nullptr;
        os::MediaResult rendered = os::kMediaFail;
    };
    // Makes the calls in a fixed order, which the log tests spell out line by line. The notify
    // window is set before rendering, and only if one is given; only the result of rendering is
    // kept for the caller.
    Song Open(const char* path, os::WindowHandle window = nullptr) {
        os::IMediaGraphService& graphs = standin::MediaGraphs();
        Song song;
        graphs.CreateGraph(&song.graph);
        graphs.QueryControl(song.graph, &song.control);
        graphs.QueryEvents(song.graph, &song.events);
        graphs.QuerySeeking(song.graph, &song.seeking);
        graphs.QueryAudio(song.graph, &song.audio);
        if (window) graphs.SetNotifyWindow(song.events, window, 33469, 0);
        song.rendered = graphs.RenderFile(song.graph, Wide(path).c_str());
        return song;
    }
    // Releases the parts in a fixed order with the graph last. The song is left as it was, so
    // tests can go on to use its stale handles on purpose.
    void Release(const Song& song) {
        os::IMediaGraphService& graphs = standin::MediaGraphs();
        graphs.Release(song.seeking);
        graphs.Release(song.control);
        graphs.Release(song.events);
        graphs.Release(song.audio);
        graphs.Release(song.graph);
    }
    // Widens each byte to one unit. The step through unsigned char keeps bytes above 127 from
    // being sign-extended into large values.
    static std::u16string Wide(const char* text) {
        std::u16string wide;
        for (const char* c = text; *c; ++c) wide += static_cast<char16_t>(static_cast<unsigned char>(*c));
        return wide;
    }
    // Graphs are named by their creation number, starting at 1 after a reset.
    static standin::GraphInfo Info(int32_t graph) {
        standin::GraphInfo info;
        standin::DescribeGraph(graph, &info);
        return info;
    }

    std::set<std::string> m_files{"sound\\music\\a.mp3", "sound\\music\\b.mp3"};
};

// ---- Media graphs ----------------------------------------------------------

TEST_F(StandIns, AGraphLogsEveryCallWithItsArgumentsAndGoesWhenAllPartsAreReleased) {
    // 0x10010 is 65552 in the log. No such window was made, and setting it as the notify window is
    // still no misuse.
    os::WindowHandle window = reinterpret_cast<os::WindowHandle>(uintptr_t{0x10010});
    Song song = Open("sound\\music\\a.mp3", window);
    ASSERT_EQ(song.rendered, os::kMediaOk);
    os::IMediaGraphService& graphs = standin::MediaGraphs();
    graphs.SetNotifyFlags(song.events, 0);
    graphs.PutVolume(song.audio, -5000);
    EXPECT_EQ(standin::LiveGraphs(), 1);
    Release(song);
    EXPECT_EQ(standin::LogLines(),
              (Lines{"CreateGraph #1", "QueryControl #1", "QueryEvents #1", "QuerySeeking #1",
                     "QueryAudio #1", "SetNotifyWindow #1 65552 33469 0", "RenderFile #1 sound\\music\\a.mp3",
                     "SetNotifyFlags #1 0", "PutVolume #1 -5000", "Release seeking #1", "Release control #1",
                     "Release events #1", "Release audio #1", "Release graph #1"}));
    // The graph stops being live once its last part is released, but GraphsMade still counts it.
    EXPECT_EQ(standin::LiveGraphs(), 0);
    EXPECT_EQ(standin::GraphsMade(), 1);
    EXPECT_EQ(standin::Misuses(), 0);
}

// In the table a chosen result of 0 goes with no forced failure. The last case uses a file that
// exists, so its error can only come from the failing call.
TEST_F(StandIns, RenderingFailsForAMissingFileOrAChosenStep) {
    struct Case {
        const char* path;
        const char* failingCall;  // or null
        os::MediaResult chosen;
        os::MediaResult missing;  // what a missing file answers
        os::MediaResult expected;
    } cases[] = {
        {"sound\\music\\a.mp3", nullptr, 0, os::kMediaFileNotFound, os::kMediaOk},
        {"sound\\music\\gone.mp3", nullptr, 0, os::kMediaFileNotFound, os::kMediaFileNotFound},
        {"sound\\music\\gone.mp3", nullptr, 0, static_cast<os::MediaResult>(0x80040216u),
         static_cast<os::MediaResult>(0x80040216u)},
        {"sound\\music\\a.mp3", "RenderFile", static_cast<os::MediaResult>(0x80040265u),
         os::kMediaFileNotFound, static_cast<os::MediaResult>(0x80040265u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both settings must be in place before Open, because the file is rendered in there.
        standin::SetMissingFileResult(c.missing);
        if (c.failingCall) standin::FailCall(c.failingCall, c.chosen);
        const Song song = Open(c.path);
        EXPECT_EQ(song.rendered, c.expected);
        // A result of 0 switches the forced failure off again, so that it does not reach later
        // cases.
        if (c.failingCall) standin::FailCall(c.failingCall, 0);
        Release(song);
    }
    // A failing call is logged with its code.
    Lines renders;
    // Keeps the lines that start with RenderFile. Nothing is reset between cases, so the graphs
    // are numbered 1 to 4.
    for (const std::string& line : standin::LogLines())
        if (line.rfind("RenderFile", 0) == 0) renders.push_back(line);
    EXPECT_EQ(renders, (Lines{"RenderFile #1 sound\\music\\a.mp3",
                              "RenderFile #2 sound\\music\\gone.mp3 -> 0x80070002",
                              "RenderFile #3 sound\\music\\gone.mp3 -> 0x80040216",
                              "RenderFile #4 sound\\music\\a.mp3 -> 0x80040265"}));
}

TEST_F(StandIns, AChosenFailureOfAQueryLeavesThePartNullAndIsLogged) {
    standin::FailCall("QueryAudio", os::kMediaFail);
    os::IMediaGraphService& graphs = standin::MediaGraphs();
    os::MediaGraph* graph = nullptr;
    // Starting from a non-null value shows that the failing query itself writes null, and does not
    // merely leave the pointer alone.
    os::MediaAudio* audio = reinterpret_cast<os::MediaAudio*>(uintptr_t{1});
    ASSERT_EQ(graphs.CreateGraph(&graph), os::kMediaOk);
    EXPECT_EQ(graphs.QueryAudio(graph, &audio), os::kMediaFail);
    EXPECT_EQ(audio, nullptr);
    // The argument skips that many lines from the start, here the one for CreateGraph.
    EXPECT_EQ(standin::LogLines(1), (Lines{"QueryAudio #1 -> 0x80004005"}));
    standin::FailCall("CreateGraph", os::kMediaFail);
    os::MediaGraph* second = reinterpret_cast<os::MediaGraph*>(uintptr_t{1});
    EXPECT_EQ(graphs.CreateGraph(&second), os::kMediaFail);
    EXPECT_EQ(second, nullptr);
    // A creation that fails uses up no number and is not counted.
    EXPECT_EQ(standin::GraphsMade(), 1);
}

TEST_F(StandIns, DurationsComeFromTheTableByPathInAnyCaseAndSeparator) {
    // The table entry differs from the opened path in case and separators and still applies to it;
    // b.mp3 has no entry and gets the default of 7 seconds.
    standin::SetDuration("Sound/Music/A.MP3", 42 * os::kMediaUnitsPerSecond);
    standin::SetDefaultDuration(7 * os::kMediaUnitsPerSecond);
    const Song a = Open("sound\\music\\a.mp3");
    const Song b = Open("sound\\music\\b.mp3");
    int64_t duration = 0;
    standin::MediaGraphs().GetDuration(a.seeking, &duration);
    EXPECT_EQ(duration, 42 * os::kMediaUnitsPerSecond);
    standin::MediaGraphs().GetDuration(b.seeking, &duration);
    EXPECT_EQ(duration, 7 * os::kMediaUnitsPerSecond);
    EXPECT_STREQ(standin::GraphPath(1), "sound\\music\\a.mp3");
}

TEST_F(StandIns, TheClockMovesOnlyRunningGraphsAndTheEndQueuesOneCompletionAnnounced) {
    os::IWindowHostService& windows = standin::WindowHost();
    std::vector<std::string> seen;
    static std::vector<std::string>* s_seen = nullptr;
    // The window procedure is a plain function that cannot capture locals, so it reaches the
    // test's list through this static pointer.
    s_seen = &seen;
    struct Procedure {
        static intptr_t OS_CALLBACK Call(os::WindowHandle, uint32_t message, uintptr_t wparam,
                                         intptr_t lparam) {
            s_seen->push_back(std::to_string(message) + " " + std::to_string(wparam) + " " +
                              std::to_string(lparam));
            return 0;
        }
    };
    os::WindowClassDesc desc;
    desc.name = "c";
    desc.procedure = &Procedure::Call;
    ASSERT_TRUE(windows.RegisterWindowClass(desc));
    os::WindowHandle window = windows.MakeWindow("c", "", 0, 0, 0, 1, 1, "m");
    standin::SetDuration("sound\\music\\a.mp3", os::kMediaUnitsPerSecond);

    const Song running = Open("sound\\music\\a.mp3", window);
    Open("sound\\music\\b.mp3", window);  // stays stopped
    standin::MediaGraphs().Run(running.control);
    // The clock counts milliseconds and positions count 100-nanosecond units, so 400 ms are
    // 4000000. The second graph was never run and stays at 0.
    standin::AdvanceClock(400);
    EXPECT_EQ(Info(1).position, 4000000);
    EXPECT_EQ(Info(2).position, 0);
    // 400 + 700 = 1100 ms would overshoot the one-second song, so the position is held at
    // 10000000.
    standin::AdvanceClock(700);  // past the end: held at it, still running
    EXPECT_EQ(Info(1).position, os::kMediaUnitsPerSecond);
    EXPECT_EQ(Info(1).state, os::kMediaRunning);
    standin::AdvanceClock(100);
    // More time at the end adds no second completion. The one event also posted one message to the
    // window, with the number and parameter given to SetNotifyWindow.
    EXPECT_EQ(Info(1).queuedEvents, 1);
    EXPECT_EQ(standin::DeliverPostedMessages(), 1);
    EXPECT_EQ(seen, (Lines{"33469 0 0"}));

    os::MediaEvent event;
    EXPECT_EQ(standin::MediaGraphs().GetEvent(running.events, &event, 0), os::kMediaOk);
    EXPECT_EQ(event.code, os::kMediaEventComplete);
    EXPECT_EQ(standin::MediaGraphs().GetEvent(running.events, &event, 0), os::kMediaNoEvent);
    // Seeking back lets the song end once more.
    standin::MediaGraphs().SetCurrentPosition(running.seeking, 0);
    // The first completion was taken from the queue above, so the one counted here is new.
    standin::AdvanceClock(1000);
    EXPECT_EQ(Info(1).queuedEvents, 1);
}

TEST_F(StandIns, PostedEventsGoToTheNewestGraphWithEventsUnlessItsFlagsSilenceThem) {
    // With no graph to receive it, the event is refused.
    EXPECT_FALSE(standin::PostGraphEvent(2));
    Open("sound\\music\\a.mp3");
    const Song second = Open("sound\\music\\b.mp3");
    EXPECT_TRUE(standin::PostGraphEvent(3, 11, 12));
    EXPECT_EQ(Info(2).queuedEvents, 1);
    EXPECT_EQ(Info(1).queuedEvents, 0);
    os::MediaEvent event;
    standin::MediaGraphs().GetEvent(second.events, &event, 0);
    EXPECT_EQ(event.code, 3);
    EXPECT_EQ(event.param1, 11);
    EXPECT_EQ(event.param2, 12);
    standin::MediaGraphs().SetNotifyFlags(second.events, 1);
    // The call still reports success, since a graph was found, but the flag keeps the event out of
    // its queue.
    EXPECT_TRUE(standin::PostGraphEvent(1));
    EXPECT_EQ(Info(2).queuedEvents, 0);
    Release(second);
    EXPECT_TRUE(standin::PostGraphEvent(1));
    // With the second graph released, the first becomes the newest one with events. Its count of 1
    // also shows that the silenced event was not passed on to it.
    EXPECT_EQ(Info(1).queuedEvents, 1);
}

TEST_F(StandIns, VolumesOutsideTheSystemsRangeAreRefusedAndKeepTheOldOne) {
    const Song song = Open("sound\\music\\a.mp3");
    os::IMediaGraphService& graphs = standin::MediaGraphs();
    EXPECT_EQ(graphs.PutVolume(song.audio, -2500), os::kMediaOk);
    EXPECT_EQ(graphs.PutVolume(song.audio, -15000), os::kMediaInvalidArgument);
    EXPECT_EQ(graphs.PutVolume(song.audio, 1), os::kMediaInvalidArgument);
    int32_t volume = 0;
    graphs.GetVolume(song.audio, &volume);
    EXPECT_EQ(volume, -2500);
    // Opening the song writes six lines: the creation, four queries and the rendering. Skipping
    // them leaves the volume calls, with refused values logged along with their error code.
    EXPECT_EQ(standin::LogLines(6), (Lines{"PutVolume #1 -2500", "PutVolume #1 -15000 -> 0x80070057",
                                           "PutVolume #1 1 -> 0x80070057", "GetVolume #1"}));
}

TEST_F(StandIns, ReleasedAndUnknownHandlesAreMisusesNotCrashes) {
    const Song song = Open("sound\\music\\a.mp3");
    Release(song);
    os::IMediaGraphService& graphs = standin::MediaGraphs();
    EXPECT_EQ(graphs.Run(song.control), os::kMediaBadPointer);
    // The address of a local is one the service never handed out, so it stands for an unknown
    // handle.
    int unknown = 0;
    EXPECT_EQ(graphs.PutVolume(reinterpret_cast<os::MediaAudio*>(&unknown), 0), os::kMediaBadPointer);
    graphs.Release(song.graph);
    // The three are Run on a released control, PutVolume on the unknown handle and a second
    // release of the graph.
    EXPECT_EQ(standin::Misuses(), 3);
    // After a reset the old handles are unknown.
    const Song again = Open("sound\\music\\a.mp3");
    standin::Reset();
    EXPECT_EQ(standin::MediaGraphs().Stop(again.control), os::kMediaBadPointer);
    // The reset also cleared the earlier count, so only this last call shows.
    EXPECT_EQ(standin::Misuses(), 1);
}

// Forgetting drops only fully released graphs; numbers go on counting, and
// a forgotten graph's handles are unknown from then on.
TEST_F(StandIns, ForgettingDropsReleasedGraphsAndKeepsTheLiveOnes) {
    const Song gone = Open("sound\\music\\a.mp3");
    const Song kept = Open("sound\\music\\b.mp3");
    Release(gone);
    // Only the fully released graph is dropped, so a second call finds nothing more to forget.
    EXPECT_EQ(standin::ForgetReleasedGraphs(), 1);
    EXPECT_EQ(standin::ForgetReleasedGraphs(), 0);
    EXPECT_EQ(standin::GraphsMade(), 2);
    EXPECT_EQ(standin::LiveGraphs(), 1);
    standin::GraphInfo info;
    EXPECT_FALSE(standin::DescribeGraph(1, &info));
    // An unknown number gives an empty string, not null.
    EXPECT_STREQ(standin::GraphPath(1), "");
    EXPECT_TRUE(Info(2).live);
    EXPECT_STREQ(standin::GraphPath(2), "sound\\music\\b.mp3");
    EXPECT_EQ(standin::NewestGraph(), 2);

    const Song next = Open("sound\\music\\a.mp3");
    // The number freed by forgetting graph 1 is not used again.
    EXPECT_EQ(standin::NewestGraph(), 3);
    EXPECT_EQ(standin::Misuses(), 0);
    Release(next);
    Release(kept);
    EXPECT_EQ(standin::ForgetReleasedGraphs(), 2);
    EXPECT_EQ(standin::LiveGraphs(), 0);
    // Zero means that no graph is left, as numbers start at 1.
    EXPECT_EQ(standin::NewestGraph(), 0);
}

TEST_F(StandIns, StatesChangeOnlyOnARenderedGraph) {
    // The file is missing, so the graph exists but has nothing rendered, and Run leaves it
    // stopped.
    Song empty = Open("sound\\music\\gone.mp3");
    standin::MediaGraphs().Run(empty.control);
    // -1 is none of the states, so a call that wrote nothing would be noticed.
    int32_t state = -1;
    standin::MediaGraphs().GetState(empty.control, os::kMediaWaitForever, &state);
    EXPECT_EQ(state, os::kMediaStopped);
    const Song song = Open("sound\\music\\a.mp3");
    for (int32_t wanted : {os::kMediaRunning, os::kMediaPaused, os::kMediaStopped}) {
        if (wanted == os::kMediaRunning) standin::MediaGraphs().Run(song.control);
        if (wanted == os::kMediaPaused) standin::MediaGraphs().Pause(song.control);
        if (wanted == os::kMediaStopped) standin::MediaGraphs().Stop(song.control);
        standin::MediaGraphs().GetState(song.control, os::kMediaWaitForever, &state);
        EXPECT_EQ(state, wanted);
    }
    // The logged -1 is the timeout, kMediaWaitForever, not the state that was returned.
    EXPECT_EQ(standin::LogLines().back(), "GetState #2 -1");
}

// ---- Window services -------------------------------------------------------

struct Recorder {
    // The callbacks are plain functions without a context, so the calls are collected in a static
    // list. It outlives each test and must be cleared in SetUp.
    static inline std::vector<std::string> calls;
    static intptr_t OS_CALLBACK Procedure(os::WindowHandle window, uint32_t message, uintptr_t wparam,
                                          intptr_t lparam) {
        calls.push_back("proc " + std::to_string(reinterpret_cast<uintptr_t>(window)) + " " +
                        std::to_string(message) + " " + std::to_string(wparam));
        // Posting from inside a delivery lets a test see whether the new message joins the current
        // round or the next.
        if (message == 1) standin::PostWindowMessage(window, 2, 0, 0);  // waits for the next delivery
        return 0;
    }
    static void OS_CALLBACK Timer(os::WindowHandle window, uint32_t message, uintptr_t id, uint32_t time) {
        calls.push_back("timer " + std::to_string(id) + " " + std::to_string(message) + " " +
                        std::to_string(time));
        // Timer 7 removes itself while the pump is calling it, so the pump must cope with its
        // timers changing meanwhile.
        if (id == 7) standin::WindowHost().KillTimer(window, 7);
    }
};

class WindowStandIn : public StandIns {
protected:
    void SetUp() override {
        StandIns::SetUp();
        Recorder::calls.clear();
        os::WindowClassDesc desc;
        desc.name = "Quellmark";
        desc.procedure = &Recorder::Procedure;
        desc.module = "client.dll";
        desc.arrowCursor = true;
        desc.blackBackground = true;
        ASSERT_TRUE(Windows().RegisterWindowClass(desc));
        // The class is named in another case than it was registered with, so each test here also
        // relies on lookup without case.
        m_window = Windows().MakeWindow("quellmark", "Quellmark", 13238272, os::kDefaultWindowPosition,
                                        os::kDefaultWindowPosition, 32, 32, "client.dll");
        ASSERT_NE(m_window, nullptr);
    }
    static os::IWindowHostService& Windows() { return standin::WindowHost(); }
    os::WindowHandle m_window = nullptr;
};

TEST_F(WindowStandIn, ClassesAndWindowsAreLoggedAndHandlesAreTheSameEveryRun) {
    EXPECT_EQ(
        standin::LogLines(),
        (Lines{"RegisterWindowClass Quellmark 0 client.dll arrow black",
               "MakeWindow quellmark Quellmark 13238272 -2147483648 -2147483648 32 32 client.dll = 65552"}));
    os::WindowClassDesc again;
    again.name = "QUELLMARK";
    again.procedure = &Recorder::Procedure;
    // A class name that differs only in case is already taken.
    EXPECT_FALSE(Windows().RegisterWindowClass(again));
    EXPECT_EQ(Windows().MakeWindow("nothing", "", 0, 0, 0, 1, 1, ""), nullptr);
    // The first window has handle 0x10010 and the next 0x10020. The failed attempt in between did
    // not use up a value.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Windows().MakeWindow("Quellmark", "", 0, 0, 0, 1, 1, "")),
              0x10020u);
    standin::FailWindows(true);
    EXPECT_EQ(Windows().MakeWindow("Quellmark", "", 0, 0, 0, 1, 1, ""), nullptr);
    // The empty title and module still take their places in the line, hence the double spaces.
    EXPECT_EQ(standin::LogLines().back(), "MakeWindow Quellmark  0 0 0 1 1  -> failed");
    EXPECT_EQ(standin::LiveWindows(), 2);
}

TEST_F(WindowStandIn, PostedMessagesArriveInOrderAndThosePostedMeanwhileWait) {
    standin::PostWindowMessage(m_window, 1, 5, 0);
    standin::PostWindowMessage(m_window, 3, 6, 0);
    // Handling message 1 posts message 2, yet the count is 2 and not 3: a round delivers only what
    // was waiting when it began. Message 2 arrives in the next round.
    EXPECT_EQ(standin::DeliverPostedMessages(), 2);
    EXPECT_EQ(Recorder::calls, (Lines{"proc 65552 1 5", "proc 65552 3 6"}));
    EXPECT_EQ(standin::DeliverPostedMessages(), 1);
    EXPECT_EQ(Recorder::calls.back(), "proc 65552 2 0");
    // A destroyed window's messages are dropped; it takes no new ones.
    standin::PostWindowMessage(m_window, 4, 0, 0);
    Windows().DestroyWindow(m_window);
    EXPECT_EQ(standin::DeliverPostedMessages(), 0);
    // Posting to the destroyed window is refused outright, while the message queued before its
    // destruction was dropped without being delivered.
    EXPECT_FALSE(standin::PostWindowMessage(m_window, 4, 0, 0));
}

TEST_F(WindowStandIn, DueTimersFireOncePerPumpOnTheClockUntilKilled) {
    // A timer needs a window, so a null one is refused with 0. An id of 0 is accepted and still
    // answers with a nonzero value.
    EXPECT_EQ(Windows().SetTimer(nullptr, 0, 1, &Recorder::Timer), 0u);
    EXPECT_NE(Windows().SetTimer(m_window, 0, 1, &Recorder::Timer), 0u);
    EXPECT_NE(Windows().SetTimer(m_window, 7, 40, &Recorder::Timer), 0u);
    EXPECT_EQ(standin::PumpMessages(), 0);  // nothing due at time 0
    standin::AdvanceClock(15);
    // Fifteen periods of 1 ms have passed, but the timer fires once and not 15 times.
    EXPECT_EQ(standin::PumpMessages(), 1);
    EXPECT_EQ(standin::PumpMessages(), 0);  // once per turn, not once per period missed
    standin::AdvanceClock(30);
    // At 15 + 30 = 45 ms the 40 ms timer is due as well. The callbacks receive the current clock,
    // 45, not the time at which they fell due.
    EXPECT_EQ(standin::PumpMessages(), 2);
    EXPECT_EQ(Recorder::calls, (Lines{"timer 0 275 15", "timer 0 275 45", "timer 7 275 45"}));
    EXPECT_FALSE(standin::HasTimer(m_window, 7));  // it killed itself
    EXPECT_TRUE(Windows().KillTimer(m_window, 0));
    EXPECT_FALSE(Windows().KillTimer(m_window, 0));
    EXPECT_EQ(standin::LogLines().back(), "KillTimer 65552 0 -> failed");
    // Destroying the window ends its timers.
    Windows().SetTimer(m_window, 1, 1, &Recorder::Timer);
    Windows().DestroyWindow(m_window);
    // Timer 7 killed itself and timer 0 was killed above, so the one just set is the last, and it
    // goes with its window.
    EXPECT_EQ(standin::TimerCount(), 0);
}

TEST_F(WindowStandIn, AtomsAreOnePerNameAndHotKeysOnePerKey) {
    const uint16_t atom = Windows().AddGlobalAtom("qm_input_hotkey_655520179");
    // Atoms count up from 0xC000, and the same name in another case returns the same atom. An
    // empty name gets 0, which stands for failure.
    EXPECT_EQ(atom, 0xC000);
    EXPECT_EQ(Windows().AddGlobalAtom("QM_INPUT_HOTKEY_655520179"), atom);
    EXPECT_EQ(Windows().AddGlobalAtom("other"), 0xC001);
    EXPECT_EQ(Windows().AddGlobalAtom(""), 0);

    EXPECT_TRUE(Windows().RegisterHotKey(m_window, atom, 0, 0xB3));
    EXPECT_FALSE(Windows().RegisterHotKey(m_window, 0xC001, 0, 0xB3));  // already held
    // A hot key is held per pair of key and modifiers, so the same key with other modifiers is
    // free.
    EXPECT_TRUE(Windows().RegisterHotKey(m_window, 0xC001, 2, 0xB3));   // other modifiers
    // Marks the key as taken by another program, so registering it fails although no window here
    // holds it.
    standin::HoldKeyElsewhere(0, 0xAD);
    EXPECT_FALSE(Windows().RegisterHotKey(m_window, 0xC002, 0, 0xAD));
    EXPECT_EQ(standin::LogLines().back(), "RegisterHotKey 65552 49154 0 173 -> failed");

    os::WindowHandle window = nullptr;
    int32_t id = 0;
    ASSERT_TRUE(standin::FindHotKey(0, 0xB3, &window, &id));
    EXPECT_EQ(window, m_window);
    EXPECT_EQ(id, atom);
    EXPECT_TRUE(standin::PressHotKey(0, 0xB3));
    // Nobody here registered this key, so pressing it posts nothing.
    EXPECT_FALSE(standin::PressHotKey(0, 0xAD));
    standin::DeliverPostedMessages();
    // The press is only posted and reaches the procedure on delivery, with the id as its
    // parameter: 49152 is 0xC000.
    EXPECT_EQ(Recorder::calls, (Lines{"proc 65552 786 49152"}));

    EXPECT_TRUE(Windows().UnregisterHotKey(m_window, atom));
    EXPECT_FALSE(Windows().UnregisterHotKey(m_window, atom));
    EXPECT_TRUE(Windows().RegisterHotKey(m_window, atom, 0, 0xB3));  // free again
    // The two are the key registered again without modifiers and the one with modifiers 2; the
    // failed attempts left nothing behind.
    EXPECT_EQ(standin::HotKeyCount(), 2);
}

TEST_F(WindowStandIn, TheDefaultProcedureIsLoggedWithItsMessage) {
    // The log shows window, message and both parameters, with the last one signed, so -1 appears
    // as it was passed.
    EXPECT_EQ(Windows().DefaultProcedure(m_window, 786, 3, -1), 0);
    EXPECT_EQ(standin::LogLines().back(), "DefaultProcedure 65552 786 3 -1");
}

}  // namespace
