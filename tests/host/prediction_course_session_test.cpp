// The session's prediction course, run through the whole host the way
// qmhost runs it, on a copy of the module of its own: the report says which
// entity the client made predicted from the local player's id.
#include <gtest/gtest.h>

#include <string>

#include "host/session.h"
#include "sessioncopy.h"

namespace {

class PredictionCourseSession : public hosttest::SessionCopyTest {};

TEST_F(PredictionCourseSession, ReportsThePlayerPredictedFromItsId) {
    host::SessionOptions options;
    options.frames = 30;  // the level before the course is not what is tested
    int rc = -1;
    const std::string report = Run(options, rc);
    EXPECT_EQ(rc, 0) << report;
    // Right after the course's summary: the player in slot 1 carries slot 0,
    // spawned before any command, the spawn's hash (FNV-1a of "player spawn"
    // folded to 12 bits), the first instance, acknowledged on arrival.
    const char* const lines[] = {
        "prediction: ",
        "client stands where the server's player: as expected\n"
        "prediction: entity 1 predicted from the local player's id (player slot 0, command 0, hash 2920, "
        "instance 0, acknowledged): as expected\n",
        "session finished: ok",
    };
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = report.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << report;
        at = found;
    }
}

}  // namespace
