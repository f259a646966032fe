// The session's ragdoll step, run through the whole host the way qmhost runs
// it, on a copy of the module of its own: the report pins what the ragdolls
// did, and the session's end checks that they gave back what they took.
#include <gtest/gtest.h>

#include <string>

#include "host/ragdollsession.h"
#include "host/session.h"
#include "sessioncopy.h"

namespace {

class RagdollSession : public hosttest::SessionCopyTest {};

TEST_F(RagdollSession, OneRagdollSleepsAndRetirementTakesTheOldestFirst) {
    host::SessionOptions options;
    options.frames = 30;  // the level before the step is not what is tested
    options.verbose = true;
    int rc = -1;
    const std::string report = Run(options, rc);
    EXPECT_EQ(rc, 0) << report;
    static_assert(host::kSessionRagdolls == 4 && host::kSessionRagdollLimit == 2);
    // In order, after the prediction course and before the level ends. The
    // five elements start 10 units apart from z 32 and fall at 800 units/s²
    // onto the ground plane, where the boxes' bottoms rest (z 2). The four
    // that are not the root sleep 20 still steps after landing; the root is
    // woken on every think while its joint friction runs from 20 up to 80
    // and back down (0.5 s in, 1 s held, 2 s out), and then sleeps 20 steps
    // later. A ragdoll fades at 600 a second, 9 a frame: from 255 it is at 0
    // after 29 thinks and is released at the next.
    const char* const lines[] = {
        "prediction: ",
        "ragdoll: entity 2020 of \"models/ants/fallen.mdl\" with render effect 23 became a client ragdoll of "
        "5 "
        "elements (5 physics objects, 4 constraints), taking over the entity's model instance; the entity no "
        "longer draws\n",
        "ragdoll: its elements fell (z 31.82 to 71.82 after the first step) and lay on the ground at z 2.00 "
        "27 "
        "frames on; its joint friction went from 20 up to 80 and back to 20\n",
        "ragdoll: all 5 elements asleep 254 frames (3.81 s) after it became a ragdoll\n",
        "ragdoll: \"g_ragdoll_maxcount\" 2, then 3 more ragdolls one after another\n",
        "ragdoll:   ragdoll 1: retired 1 frame(s) after ragdoll 3 was made, faded out in 29 frames and "
        "released itself; physics objects left: 0\n",
        "ragdoll:   ragdoll 2: retired 1 frame(s) after ragdoll 4 was made, faded out in 29 frames and "
        "released itself; physics objects left: 0\n",
        "ragdoll:   ragdoll 3: kept\n",
        "ragdoll:   ragdoll 4: kept\n",
        "ragdoll: \"g_ragdoll_maxcount\" 0: 2 of the 2 left retired at the next update, faded out in 29 "
        "frames "
        "and released themselves; physics objects left: 0\n",
        "ragdoll: 4 of 4 ragdolls released themselves; the physics module's objects, constraints and groups "
        "as "
        "before, the model renderer's instances as before\n",
        "client: level ended",
        "session finished: ok",
    };
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = report.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << report;
        at = found;
    }

    // Per frame, in order: the fall, then the view's blend of each ragdoll
    // in the order made. The oldest starts fading a frame after the third is
    // made, the second a frame after the fourth, 9 a frame each; a limit of
    // none takes the last two at once.
    at = 0;
    for (const char* line :
         {"  ragdoll:   27 frames on: elements from z 2.00 to 2.00, 0 of 5 asleep\n",
          "  ragdoll:  254 frames on: elements from z 2.00 to 2.00, 5 of 5 asleep\n",
          ": blends 255 255 255\n", ": blends 246 255 255\n", ": blends 237 255 255 255\n",
          ": blends 228 246 255 255\n", ": blends 3 21 255 255\n", ": blends 0 12 255 255\n",
          ": blends gone 3 255 255\n", ": blends gone 0 255 255\n", ": blends gone gone 255 255\n",
          ": blends gone gone 246 246\n", ": blends gone gone 0 0\n", ": blends gone gone gone gone\n"}) {
        const size_t found = report.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
    // No ragdoll left a module message behind, and no line of the step
    // reported a failure.
    EXPECT_EQ(report.find("  ragdoll: client:"), std::string::npos) << report;
    for (size_t line = report.find("ragdoll:"); line != std::string::npos;
         line = report.find("ragdoll:", line + 1)) {
        const std::string text = report.substr(line, report.find('\n', line) - line);
        EXPECT_EQ(text.find("FAIL"), std::string::npos) << text;
        EXPECT_EQ(text.find("NOT"), std::string::npos) << text;
        EXPECT_EQ(text.find("LEFT BEHIND"), std::string::npos) << text;
    }
}

}  // namespace
