// Start-up under a user whose region writes "1,5": the toolkit takes the
// user's conventions for characters, time, sorting and money, yet the
// module's numbers still read and print with ".".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/keyvalues_text.h"
#include "tessel/toolkit.h"

namespace {

// `make test` generates it (tools/ensure-tools.sh); without it this test
// fails rather than passing on a machine that cannot show the fault.
constexpr const char* kCommaLocale = "de_DE.UTF-8";

std::string Category(int category) {
    const char* name = std::setlocale(category, nullptr);
    return name ? name : "";
}

TEST(ToolkitLocaleTest, StartUpTakesTheUsersLocaleButNotItsNumbers) {
    // The machine must really have a comma-decimal locale.
    ASSERT_NE(std::setlocale(LC_NUMERIC, kCommaLocale), nullptr)
        << kCommaLocale << " is not installed; run tools/ensure-tools.sh as root";
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    std::setlocale(LC_ALL, "C");

    setenv("LC_ALL", kCommaLocale, 1);
    host::FakeEngine engine;
    CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
    tessel::ConnectInterfaces("CLIENT", factories, 1);

    for (const int category : {LC_CTYPE, LC_TIME, LC_COLLATE, LC_MONETARY})
        EXPECT_EQ(Category(category), kCommaLocale) << "category " << category;
    EXPECT_EQ(Category(LC_NUMERIC), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");

    KeyValues* settings = new KeyValues("settings", "scale", "1.5");
    EXPECT_EQ(settings->GetFloat("scale"), 1.5f);
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    EXPECT_STREQ(printed, "1.5");

    // Even when something else in the process switches the numeric
    // category, the module's own reader keeps ".".
    ASSERT_NE(std::setlocale(LC_NUMERIC, kCommaLocale), nullptr);
    settings->SetString("scale", "2.25");
    EXPECT_EQ(settings->GetFloat("scale"), 2.25f);
    EXPECT_EQ(kvtext::AtoF("-1.5e2"), -150.0);
    settings->Destroy();

    // The switch is the process's, made once: a second start-up leaves the
    // locale as it finds it.
    std::setlocale(LC_ALL, "C");
    tessel::ConnectInterfaces("CLIENT", factories, 1);
    EXPECT_EQ(Category(LC_CTYPE), "C");

    unsetenv("LC_ALL");
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
}

}  // namespace
