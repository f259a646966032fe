// Every math test starts from the routines the client chooses at start-up.
#include "mathtest.h"

namespace {

class MathEnvironment : public ::testing::Environment {
public:
    void SetUp() override { mathtest::InitProductionMath(); }
};

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new MathEnvironment);

}  // namespace
