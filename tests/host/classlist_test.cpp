// "qmhost --classes": the class list printed from the module as loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/classlist.h"
#include "host/hostmodule.h"

namespace {

std::string ListInto(const std::string& binDir, int& result) {
    FILE* out = std::tmpfile();
    result = host::ListClientClasses(binDir, out);
    std::string text;
    std::rewind(out);
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), out)) text += buffer;
    std::fclose(out);
    return text;
}

TEST(ClassListing, PrintsEachClassWithItsTableAndMarksEventClasses) {
    int result = -1;
    const std::string text = ListInto(host::DefaultBinDir(), result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text.rfind("client classes: ", 0), 0u) << text;
    // The base entity's table has its own properties; the dust event has
    // none and is made by its event function.
    EXPECT_NE(text.find("  CBaseEntity                      DT_BaseEntity"), std::string::npos) << text;
    EXPECT_NE(
        text.find("  CTEDust                          DT_TEDust                          4 props, event\n"),
        std::string::npos)
        << text;
}

TEST(ClassListing, AMissingModuleIsReportedWithAFailure) {
    int result = -1;
    const std::string text = ListInto("/nonexistent-folder-of-modules", result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(text.rfind("client module not loaded: ", 0), 0u) << text;
}

}  // namespace
