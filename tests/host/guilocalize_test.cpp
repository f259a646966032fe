// The host's localisation service as the module asks it for a token file:
// the request logged as given, the language put in, and a missing file
// refused without tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/guilocalize.h"
#include "support/filesandbox.h"

namespace {

TEST(GuiLocalizeAddFile, TheModulesRequestIsLoggedAndReadInTheLanguage) {
    qmtest::FileSandbox sandbox;
    sandbox.Write("resource/qm_english.txt", "\"lang\"\n{\n\"Tokens\"\n{\n\"QM_Hive\" \"Hive\"\n}\n}\n");
    host::GuiLocalize localize;
    tessel::ILocalizeService& service = localize;

    EXPECT_TRUE(service.AddFile(&sandbox.files, "resource/qm_%language%.txt", nullptr));
    ASSERT_NE(localize.Find("QM_Hive"), nullptr);
    EXPECT_EQ(std::u16string(localize.Find("QM_Hive")), u"Hive");

    // A file that is not there adds nothing and says so.
    EXPECT_FALSE(service.AddFile(&sandbox.files, "resource/none_%language%.txt", "GAME"));
    EXPECT_FALSE(service.AddFile(nullptr, "resource/qm_%language%.txt", nullptr));
    EXPECT_EQ(localize.TokenCount(), 1);
    EXPECT_EQ(localize.AddFileLog(),
              (std::vector<std::string>{"resource/qm_%language%.txt -", "resource/none_%language%.txt GAME",
                                        "resource/qm_%language%.txt -"}));
}

}  // namespace
