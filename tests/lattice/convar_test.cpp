/*
 * Drives console variables and commands against a fake engine console, covering clamping, text
 * forms, change callbacks, registration and the console's own command line. A constructor puts its
 * object on a pending list or, once an accessor is set, hands it straight to that accessor, which
 * passes it to the console. The fixture connects the libraries and installs the global callback
 * before a test body runs, and takes both away afterwards. Callbacks append to two shared vectors,
 * so a test counts entries from an empty start. Passing g_accessor to ConCommandBase_RegisterAll
 * changes how later constructors behave until TearDown passes null.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/enginefactory.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "support/testsupport.h"
#include "trellis/trellis.h"

namespace {

// Built by static initialisers before any test runs, as the module's are.
ConVar g_staticVar("test_static_var", "7", 0x80, "A variable made at load time");
// Set by the callback of g_staticCommand. The registration test checks that it is still false
// after linking, so registering a command is kept apart from running it.
bool g_staticCommandRan = false;
ConCommand g_staticCommand("test_static_cmd", [] { g_staticCommandRan = true; }, "A command made at load time");
// Carries CVFLAG_NOT_LINKED from before an accessor exists, so the registration walk must pass it
// by.
ConVar g_unlinkedStatic("test_unlinked_static", "1", CVFLAG_NOT_LINKED);
// The registration test reads back the default, the flags and the help text, so a change here has
// to be made there as well.
ConVar cl_mouselook("cl_mouselook", "1", 0x400080,
                    "Set to 1 to use mouse for look, 0 for keyboard look. Cannot be set while connected to a server.");

// What the client's accessor does: mark, cut the link, hand to the engine.
class TestAccessor final : public IConCommandBaseAccessor {
public:
    // The flag goes on before the hand-over because the tests later ask the console for these
    // bits, through Describe and UnregisterFlagged. After the call the base no longer leads to the
    // rest of the pending list, so a caller walking that list has to take the next base first.
    bool RegisterConCommandBase(ConCommandBase* base) override {
        ++calls;
        base->OrFlagBits(CVFLAG_CLIENT_MODULE);
        base->SetNext(nullptr);
        g_pCVar->RegisterConCommandBase(base);
        return true;
    }
    // Counts over the life of the process, not per test, so tests compare it with a value saved
    // beforehand.
    int calls = 0;
};

TestAccessor g_accessor;

// One call of a change callback. Both texts are copied, so an entry still tells what was heard
// after later assignments replace the variable's text; var serves to compare identity.
struct Heard {
    ConVar* var;
    std::string old;
    std::string now;
};
// The callbacks are plain function pointers with no context argument, so what they hear has to go
// into globals. SetUp empties both.
std::vector<Heard> g_local, g_global;

// Reads the new text from the variable during the call, which also proves that the value is
// already in place when callbacks run.
void LocalCallback(ConVar* var, const char* old) { g_local.push_back({var, old, var->GetString()}); }
void GlobalCallback(ConVar* var, const char* old) { g_global.push_back({var, old, var->GetString()}); }

class ConVarTest : public ::testing::Test {
protected:
    // The libraries are connected first because GetCVarIF is used to install the global callback.
    // The vectors are emptied before that, so nothing from an earlier test is counted.
    void SetUp() override {
        CreateInterfaceFn factories[] = {&host::EngineFactory};
        ConnectUtilityLibraries(factories, 1);
        g_local.clear();
        g_global.clear();
        GetCVarIF()->InstallGlobalChangeCallback(&GlobalCallback);
    }
    // The callback is removed while the libraries are still connected. Passing null then drops the
    // accessor, so constructors in the next test queue their objects again, and Clear empties the
    // console that the tests share.
    void TearDown() override {
        GetCVarIF()->RemoveGlobalChangeCallback(&GlobalCallback);
        ConCommandBase_RegisterAll(nullptr);
        host::EngineCvar().Clear();
        DisconnectUtilityLibraries();
    }
};

// ---------------------------------------------------------------------------
// Values and clamping

struct TextCase {
    // Shown on failure and also turned into the test's name, so labels must stay distinct after
    // punctuation and spaces become underscores.
    const char* label;
    // A bound counts when its flag is set, whatever its number: "only a min" passes a maximum of 0
    // with hasMax false, and its result of 2 stands.
    bool hasMin;
    float min;
    bool hasMax;
    float max;
    const char* text;
    float expectFloat;
    // Truncated from the clamped float, not from the typed text: "5" with a maximum of 1 gives 1.
    int32_t expectInt;
    // Six decimals when a bound moved the value, so "5" becomes "1.000000"; otherwise the typed
    // spelling, so "0.50" stays "0.50".
    const char* expectText;
};

class ConVarTextTest : public ConVarTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ConVarTextTest, SetStringClampsAndKeepsThreeForms) {
    const TextCase& c = GetParam();
    ConVar var("test_text", "0", 0, "", c.hasMin, c.min, c.hasMax, c.max, &LocalCallback);
    var.SetString(c.text);
    EXPECT_FLOAT_EQ(var.GetFloat(), c.expectFloat) << c.label;
    EXPECT_EQ(var.GetInt(), c.expectInt) << c.label;
    EXPECT_STREQ(var.GetString(), c.expectText) << c.label;
    ASSERT_EQ(g_local.size(), 1u) << c.label;
    // Construction does not clamp, so even "only a min", whose minimum is 2, reports the default
    // "0" as its old text.
    EXPECT_EQ(g_local[0].old, "0");
    EXPECT_EQ(g_local[0].now, c.expectText);
}

// The rows test three stages: clamping against one or both bounds, truncating to an int, and
// reading text that is not wholly a number. "12abc" reads as 12 yet keeps its text, since no bound
// moved the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConVarTextTest,
    ::testing::Values(
        TextCase{"above max", true, 0.0f, true, 1.0f, "5", 1.0f, 1, "1.000000"},
        TextCase{"below min", true, 0.0f, true, 1.0f, "-3", 0.0f, 0, "0.000000"},
        TextCase{"inside keeps text", true, 0.0f, true, 1.0f, "0.50", 0.5f, 0, "0.50"},
        TextCase{"only a max", false, 0.0f, true, 10.0f, "-100", -100.0f, -100, "-100"},
        TextCase{"only a min", true, 2.0f, false, 0.0f, "1", 2.0f, 2, "2.000000"},
        TextCase{"truncates up", false, 0, false, 0, "2.9", 2.9f, 2, "2.9"},
        TextCase{"truncates toward zero", false, 0, false, 0, "-2.9", -2.9f, -2, "-2.9"},
        TextCase{"words read as zero", false, 0, false, 0, "abc", 0.0f, 0, "abc"},
        TextCase{"leading number", false, 0, false, 0, "12abc", 12.0f, 12, "12abc"},
        TextCase{"huge saturates int", false, 0, false, 0, "1e20", 1e20f, INT32_MAX, "1e20"},
        TextCase{"huge negative saturates", false, 0, false, 0, "-1e20", -1e20f, INT32_MIN, "-1e20"},
        TextCase{"empty", false, 0, false, 0, "", 0.0f, 0, ""},
        // Decimal only, as on the 32-bit target's run-time library.
        TextCase{"hex reads its leading zero", false, 0, false, 0, "0x10", 0.0f, 0, "0x10"},
        TextCase{"infinity is a word", false, 0, false, 0, "inf", 0.0f, 0, "inf"}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
        std::string n = info.param.label;
        // Parameterised test names may hold just letters, digits and underscores: "only a max"
        // becomes "only_a_max".
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(ConVarTest, NanTextGivesZeroInt) {
    ConVar var("test_nan", "0", 0);
    var.SetString("nan");
    EXPECT_EQ(var.GetInt(), 0);
    // A NaN compares unequal to everything, so this equality also proves that none was stored.
    EXPECT_EQ(var.GetFloat(), 0.0f);
    EXPECT_STREQ(var.GetString(), "nan");
}

TEST_F(ConVarTest, DefaultOutsideBoundsStaysUntilFirstAssignment) {
    ConVar var("test_default", "50", 0, "", true, 0.0f, true, 10.0f);
    EXPECT_FLOAT_EQ(var.GetFloat(), 50.0f);
    EXPECT_EQ(var.GetInt(), 50);
    EXPECT_STREQ(var.GetString(), "50");
    // The same text as the default, but an assignment goes through the clamp: 50 is above 10, so
    // the value becomes 10 and the text is rewritten.
    var.SetString("50");
    EXPECT_FLOAT_EQ(var.GetFloat(), 10.0f);
    EXPECT_STREQ(var.GetString(), "10.000000");
}

TEST_F(ConVarTest, NumericAssignmentsClampAndFormat) {
    ConVar var("test_numeric", "0", 0, "", true, -1.0f, true, 4.0f, &LocalCallback);
    var.SetFloatValue(2.5f);
    EXPECT_STREQ(var.GetString(), "2.500000");
    EXPECT_EQ(var.GetInt(), 2);
    var.SetFloatValue(9.0f);
    EXPECT_FLOAT_EQ(var.GetFloat(), 4.0f);
    EXPECT_STREQ(var.GetString(), "4.000000");
    // The clamped integer is written without decimals: -7 against the minimum -1 gives "-1", where
    // the float setter would give six decimals.
    var.SetIntValue(-7);
    EXPECT_EQ(var.GetInt(), -1);
    EXPECT_FLOAT_EQ(var.GetFloat(), -1.0f);
    EXPECT_STREQ(var.GetString(), "-1");
    var.SetIntValue(3);
    EXPECT_STREQ(var.GetString(), "3");
    EXPECT_EQ(g_local.size(), 4u);
    // Entry 2 belongs to SetIntValue(-7), and the text it replaced came from the float 9 clamped
    // to 4.
    EXPECT_EQ(g_local[2].old, "4.000000");
}

TEST_F(ConVarTest, EqualNumbersChangeNothingButEqualTextNotifiesAgain) {
    ConVar var("test_equal", "3", 0, "", &LocalCallback);
    // The numeric setters compare with the present value and stop when it is equal. SetString
    // makes no such comparison, so both calls below notify although the text stays "3".
    var.SetIntValue(3);
    var.SetFloatValue(3.0f);
    EXPECT_TRUE(g_local.empty());
    EXPECT_TRUE(g_global.empty());
    var.SetString("3");
    var.SetString("3");
    ASSERT_EQ(g_local.size(), 2u);
    ASSERT_EQ(g_global.size(), 2u);
    EXPECT_EQ(g_global[1].var, &var);
    EXPECT_EQ(g_global[1].old, "3");
}

TEST_F(ConVarTest, BothCallbacksHearTheOldTextInOrder) {
    ConVar var("test_cb", "first", 0, "", &LocalCallback);
    // The old text must be saved before the buffer is replaced, or the callbacks would be handed
    // the new text or a stale pointer.
    var.SetString("a rather longer text than before, so the buffer must grow past its start");
    var.SetString("short");
    // A reset is an assignment like the others: it notifies, with "short" as the old text.
    var.ResetToDefault();
    ASSERT_EQ(g_local.size(), 3u);
    ASSERT_EQ(g_global.size(), 3u);
    EXPECT_EQ(g_local[0].old, "first");
    EXPECT_EQ(g_local[1].old, g_local[0].now);
    EXPECT_EQ(g_local[2].old, "short");
    EXPECT_STREQ(var.GetString(), "first");
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(g_global[i].old, g_local[i].old);
}

TEST_F(ConVarTest, LongOldTextReachesCallbacksWhole) {
    const std::string longText(300, 'x');
    ConVar var("test_long", "", 0, "", &LocalCallback);
    var.SetString(longText.c_str());
    // The first assignment replaced the empty default, so this second one is where 300 characters
    // have to arrive as old text. A shorter fixed-size copy would cut them.
    var.SetString("y");
    ASSERT_EQ(g_local.size(), 2u);
    EXPECT_EQ(g_local[1].old, longText);
}

TEST_F(ConVarTest, AssigningItsOwnTextIsSafe) {
    ConVar var("test_self", "hello", 0, "", &LocalCallback);
    // The argument points into the variable's own buffer, so SetString has to finish reading it
    // before overwriting or releasing that buffer. Equal text still notifies once.
    var.SetString(var.GetString());
    EXPECT_STREQ(var.GetString(), "hello");
    ASSERT_EQ(g_local.size(), 1u);
}

TEST_F(ConVarTest, NumbersOnlyKeepsFirstTextAndNeverNotifies) {
    ConVar var("test_numbers_only", "1.5", CVFLAG_NUMBERS_ONLY, "", &LocalCallback);
    var.SetFloatValue(8.25f);
    EXPECT_FLOAT_EQ(var.GetFloat(), 8.25f);
    var.SetIntValue(4);
    EXPECT_EQ(var.GetInt(), 4);
    // The text is parsed into both numbers, but the stored string remains the "1.5" given at
    // construction.
    var.SetString("6.5");
    EXPECT_FLOAT_EQ(var.GetFloat(), 6.5f);
    EXPECT_EQ(var.GetInt(), 6);
    EXPECT_STREQ(var.GetString(), "1.5");
    EXPECT_TRUE(g_local.empty());
    EXPECT_TRUE(g_global.empty());
}

TEST_F(ConVarTest, NullTextReadsAsEmpty) {
    ConVar var("test_null", nullptr, 0, nullptr);
    EXPECT_STREQ(var.GetDefault(), "");
    EXPECT_STREQ(var.HelpString(), "");
    // A non-zero value first, so that the null assignment visibly brings the number back to 0.
    var.SetString("4");
    var.SetString(nullptr);
    EXPECT_STREQ(var.GetString(), "");
    EXPECT_EQ(var.GetInt(), 0);
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(ConVarTest, RegistrationBeforeAndAfterTheConsoleConnects) {
    host::FakeEngineCvar& console = host::EngineCvar();
    // Load-time objects are on the list and nowhere else yet.
    EXPECT_FALSE(g_staticVar.IsLinked());
    EXPECT_EQ(console.Count(), 0);

    // Made before the accessor, with and without the unlinked flag.
    auto early = std::make_unique<ConVar>("test_early", "2", 0);
    auto earlyUnlinked = std::make_unique<ConVar>("test_early_unlinked", "2", CVFLAG_NOT_LINKED);
    // Made and destroyed before start-up: it must leave the list intact.
    { ConVar gone("test_gone", "0", 0); }

    ConCommandBase_RegisterAll(&g_accessor);
    EXPECT_TRUE(g_staticVar.IsLinked());
    EXPECT_TRUE(g_staticCommand.IsLinked());
    EXPECT_TRUE(cl_mouselook.IsLinked());
    EXPECT_TRUE(early->IsLinked());
    EXPECT_FALSE(earlyUnlinked->IsLinked());
    EXPECT_FALSE(g_unlinkedStatic.IsLinked());
    EXPECT_EQ(console.FindBase("test_gone"), nullptr);
    EXPECT_EQ(console.FindVar("test_early_unlinked"), nullptr);

    host::CvarEntry e;
    ASSERT_TRUE(console.Describe("cl_mouselook", e));
    EXPECT_EQ(e.defaultValue, "1");
    // The variable's own flags with the accessor's bit added by OR; the original bits must
    // survive.
    EXPECT_EQ(e.flags, 0x400080 | CVFLAG_CLIENT_MODULE);
    EXPECT_EQ(e.help,
              "Set to 1 to use mouse for look, 0 for keyboard look. Cannot be set while connected to a server.");
    EXPECT_FALSE(e.isCommand);
    // Asked for in capitals, so this also checks that console names ignore case.
    ASSERT_TRUE(console.Describe("TEST_STATIC_CMD", e));
    EXPECT_TRUE(e.isCommand);
    // The command was made without flags, which leaves the bit set by the accessor.
    EXPECT_EQ(e.flags, CVFLAG_CLIENT_MODULE);
    EXPECT_FALSE(g_staticCommandRan);
    EXPECT_TRUE(console.Execute("test_static_cmd"));
    EXPECT_TRUE(g_staticCommandRan);

    // Made after: registered at once, with or without the unlinked flag.
    const int before = g_accessor.calls;
    ConVar late("test_late", "0.25", 0x100, "Late", true, 0.0f, true, 1.0f);
    ConVar lateUnlinked("test_late_unlinked", "0", CVFLAG_NOT_LINKED);
    EXPECT_EQ(g_accessor.calls, before + 2);
    EXPECT_TRUE(late.IsLinked());
    EXPECT_TRUE(lateUnlinked.IsLinked());
    ASSERT_TRUE(console.Describe("test_late", e));
    EXPECT_EQ(e.defaultValue, "0.25");
    EXPECT_EQ(e.help, "Late");
    EXPECT_EQ(e.flags, 0x100 | CVFLAG_CLIENT_MODULE);
    EXPECT_TRUE(e.hasMin);
    EXPECT_FLOAT_EQ(e.minValue, 0.0f);
    EXPECT_TRUE(e.hasMax);
    EXPECT_FLOAT_EQ(e.maxValue, 1.0f);

    // Running the walk again registers nothing twice.
    ConCommandBase_RegisterAll(&g_accessor);
    EXPECT_EQ(g_accessor.calls, before + 2);
    EXPECT_EQ(console.RefusedCount(), 0);

    console.Unregister(&late);
    console.Unregister(&lateUnlinked);
}

TEST_F(ConVarTest, ConsoleLookupsFollowNamesNotTheAskersPointers) {
    host::FakeEngineCvar console;  // a registry of its own
    // The flag keeps both variables off the pending list, so the test can register them by hand in
    // its own console.
    ConVar a("test_lookup_a", "1", CVFLAG_NOT_LINKED);
    ConVar b("test_lookup_b", "2", CVFLAG_NOT_LINKED);
    console.RegisterConCommandBase(&a);
    console.RegisterConCommandBase(&b);

    const char* literal = "test_lookup_a";
    EXPECT_EQ(console.FindVar(literal), &a);
    // The second question comes with the same pointer, where a lookup that remembers pointers
    // would answer from memory.
    EXPECT_EQ(console.FindVar(literal), &a);
    // One buffer asking for different names in turn gets each its own.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s", "test_lookup_a");
    EXPECT_EQ(console.FindVar(buffer), &a);
    std::snprintf(buffer, sizeof buffer, "%s", "TEST_LOOKUP_B");
    EXPECT_EQ(console.FindVar(buffer), &b);
    std::snprintf(buffer, sizeof buffer, "%s", "test_lookup_c");
    // The buffer's address gave b a moment ago; an answer tied to the address would wrongly give b
    // again.
    EXPECT_EQ(console.FindVar(buffer), nullptr);

    // A found entry that leaves the console is never answered again.
    std::snprintf(buffer, sizeof buffer, "%s", "test_lookup_b");
    EXPECT_EQ(console.FindVar(buffer), &b);
    console.Unregister(&b);
    EXPECT_EQ(console.FindVar(buffer), nullptr);
    EXPECT_EQ(console.FindVar(literal), &a);
    console.Clear();
    EXPECT_EQ(console.FindVar(literal), nullptr);

    host::EngineCvar().Unregister(&a);
    host::EngineCvar().Unregister(&b);
}

TEST_F(ConVarTest, UnlinkedWithoutAccessorIsNeverRegistered) {
    ConVar lonely("test_lonely", "0", CVFLAG_NOT_LINKED);
    EXPECT_EQ(lonely.GetNext(), nullptr);
    // The head alone would not show a variable linked further down, so the whole list is walked.
    for (ConCommandBase* b = ConCommandBase::ListHead(); b; b = b->GetNext()) EXPECT_NE(b, &lonely);
    ConCommandBase_RegisterAll(nullptr);
    EXPECT_FALSE(lonely.IsLinked());
}

TEST_F(ConVarTest, ListIsNewestFirstAndDestroyedBasesLeaveIt) {
    auto a = std::make_unique<ConVar>("test_list_a", "0", 0);
    auto b = std::make_unique<ConVar>("test_list_b", "0", 0);
    auto c = std::make_unique<ConVar>("test_list_c", "0", 0);
    // New bases go in at the head, giving c, b, a. Removing b then tests unlinking from the
    // middle, and removing c tests moving the head.
    EXPECT_EQ(ConCommandBase::ListHead(), c.get());
    EXPECT_EQ(c->GetNext(), b.get());
    EXPECT_EQ(b->GetNext(), a.get());
    b.reset();
    EXPECT_EQ(c->GetNext(), a.get());
    c.reset();
    EXPECT_EQ(ConCommandBase::ListHead(), a.get());
}

// ---------------------------------------------------------------------------
// Commands and the console's command line

std::vector<std::string> g_cmdArgs;
// Argc and Argv describe the command being run, so the arguments are copied here for checking
// after Execute returns. They come from the shared console, which therefore has to be the one
// executing.
void RecordArgs() {
    g_cmdArgs.clear();
    for (int i = 0; i < host::EngineCvar().Argc(); ++i) g_cmdArgs.emplace_back(host::EngineCvar().Argv(i));
}

// Writes one suggestion per row and returns how many rows it filled: "paint" gives "paint red" and
// "paint green". snprintf cuts text that would overrun a row.
int CompleteColours(const char* partial, char out[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH]) {
    snprintf(out[0], COMPLETION_SUGGESTION_LENGTH, "%s red", partial);
    snprintf(out[1], COMPLETION_SUGGESTION_LENGTH, "%s green", partial);
    return 2;
}

TEST_F(ConVarTest, CommandsInvokeCompleteAndRunFromTheConsole) {
    // Sets the accessor first, so the objects made below are registered at once and Execute can
    // find them.
    ConCommandBase_RegisterAll(&g_accessor);
    ConCommand plain("test_cmd_plain", &RecordArgs, "Records arguments");
    ConCommand withCompletion("test_cmd_complete", nullptr, nullptr, 0, &CompleteColours);
    ConVar var("test_cmd_var", "1", 0, "", &LocalCallback);

    EXPECT_TRUE(plain.IsCommandKind());
    EXPECT_FALSE(var.IsCommandKind());
    EXPECT_FALSE(plain.HasCompletion());
    EXPECT_TRUE(withCompletion.HasCompletion());
    EXPECT_STREQ(withCompletion.HelpString(), "");

    char suggestions[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH];
    EXPECT_EQ(plain.Complete("test_cmd_plain", suggestions), 0);
    ASSERT_EQ(withCompletion.Complete("paint", suggestions), 2);
    EXPECT_STREQ(suggestions[1], "paint green");
    withCompletion.Invoke();  // no callback: nothing happens

    host::FakeEngineCvar& console = host::EngineCvar();
    // The quoted pair is one argument and the double space adds no empty one. With the command's
    // name as argument 0 that makes four.
    EXPECT_TRUE(console.Execute("test_cmd_plain one \"two words\"  three"));
    EXPECT_EQ(g_cmdArgs, (std::vector<std::string>{"test_cmd_plain", "one", "two words", "three"}));
    // A variable's name followed by a value assigns it, with the same notification as SetString.
    EXPECT_TRUE(console.Execute("TEST_CMD_VAR 0.5"));
    EXPECT_STREQ(var.GetString(), "0.5");
    EXPECT_EQ(g_local.size(), 1u);
    {
        qmtest::SpewCapture spew;
        EXPECT_FALSE(console.Execute("no_such_thing 1"));
        EXPECT_NE(spew.AllText().find("no_such_thing"), std::string::npos);
    }
    EXPECT_EQ(console.FindVar("test_cmd_plain"), nullptr);
    EXPECT_EQ(console.FindCommand("test_cmd_var"), nullptr);

    // Everything registered here came through the accessor, which marked it, so removing by that
    // flag empties the console.
    console.UnregisterFlagged(CVFLAG_CLIENT_MODULE);
    EXPECT_EQ(console.Count(), 0);
}

// 2147483520 is the largest float below 2^31 and converts exactly. 2147483648 is one more than
// INT32_MAX and saturates, while -2147483648 is INT32_MIN itself.
TEST_F(ConVarTest, TruncationSaturates) {
    struct {
        float in;
        int32_t out;
    } cases[] = {{0.99f, 0},         {-0.99f, 0},       {2147483520.0f, 2147483520},
                 {2147483648.0f, INT32_MAX}, {-2147483648.0f, INT32_MIN}, {-3e9f, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(ConVar_TruncateToInt(c.in), c.out) << c.in;
}

}  // namespace
