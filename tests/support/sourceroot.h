// Where the source tree is, for tests that read or refresh files kept in it
// (fuzz seeds). ctest hands every test program the data folder; a program
// started by hand from the tree's top finds it relative to there. Compiler
// file names are no guide: a compiler cache may make them relative.
#pragma once
#include <cstdlib>
#include <string>

namespace qmtest {

inline std::string SourceRoot() {
    if (const char* data = std::getenv("QM_TEST_DATA")) return std::string(data) + "/../..";
    return ".";
}

}  // namespace qmtest
