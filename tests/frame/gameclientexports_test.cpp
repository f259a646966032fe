// The small objects the engine asks for beside the client object: the mute
// exports, the list of engine-side modules, and the console accessor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gameclientexports.h"
#include "engine/icvar.h"
#include "engine/interface.h"
#include "frame/convaraccessor.h"
#include "frame/gameclientexports.h"
#include "frame/interface.h"
#include "lattice/libconnect.h"

namespace {

TEST(SharedAppSystems, ListsSonnetThenRavelin) {
    // Starting from -1 lets the check below show that CreateInterface wrote the code itself.
    int32_t code = -1;
    auto* systems =
        static_cast<IClientDLLSharedAppSystems*>(CreateInterface("VClientDllSharedAppSystems001", &code));
    ASSERT_NE(systems, nullptr);
    EXPECT_EQ(code, IFACE_OK);
    ASSERT_EQ(systems->Count(), 2);
    EXPECT_STREQ(systems->GetDllName(0), "sonnet.dll");
    EXPECT_STREQ(systems->GetInterfaceName(0), "VSoundEmitter002");
    EXPECT_STREQ(systems->GetDllName(1), "ravelin.dll");
    EXPECT_STREQ(systems->GetInterfaceName(1), "Ravelin001");
    // One past the end and a negative index both have to give null, so a caller that runs off
    // either side reads no stray entry.
    EXPECT_EQ(systems->GetDllName(2), nullptr);
    EXPECT_EQ(systems->GetInterfaceName(-1), nullptr);
}

// The lambdas below capture nothing, so they reach the test's log through this global. It points
// at a local vector and is valid only while that test runs.
std::vector<std::string>* g_VoiceLog = nullptr;

TEST(GameClientExports, MuteSwitchReachesTheBanList) {
    auto* exports = static_cast<IGameClientExports*>(CreateInterface("GameClientExports001", nullptr));
    ASSERT_NE(exports, nullptr);
    // Before the voice status starts nobody is blocked and nothing breaks.
    EXPECT_FALSE(exports->IsPlayerVoiceBlocked(3));
    exports->BlockPlayerVoice(3);

    std::vector<std::string> log;
    g_VoiceLog = &log;
    VoiceBanAccess access;
    access.m_pfnGetPlayerBlockedState = [](int32_t i) {
        g_VoiceLog->push_back("get " + std::to_string(i));
        return i == 4;
    };
    access.m_pfnSetPlayerBlockedState = [](int32_t i, bool b) {
        g_VoiceLog->push_back("set " + std::to_string(i) + (b ? " on" : " off"));
    };
    GameClientExports_SetVoiceBanAccess(access);
    EXPECT_TRUE(exports->IsPlayerVoiceBlocked(4));
    EXPECT_FALSE(exports->IsPlayerVoiceBlocked(5));
    exports->BlockPlayerVoice(6);
    exports->UnblockPlayerVoice(7);
    // Blocking arrives as true and unblocking as false, each with its index unchanged. The two
    // calls made before the access was set leave no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"get 4", "get 5", "set 6 on", "set 7 off"}));
    // An empty access replaces the lambdas before g_VoiceLog goes null, because a later call
    // through them would dereference that pointer.
    GameClientExports_SetVoiceBanAccess(VoiceBanAccess());
    g_VoiceLog = nullptr;
}

class RecordingCvar : public ICvar {
public:
    // Keeps the order of arrival and leaves the base itself untouched, so the flag and link checks
    // below see only what the accessor did.
    void RegisterConCommandBase(ConCommandBase* base) override { registered.push_back(base); }
    ConVar* FindVar(const char*) override { return nullptr; }
    std::vector<ConCommandBase*> registered;
};

void Nothing() {}

TEST(ConVarAccessor, MarksUnlinksAndHandsToTheEngine) {
    RecordingCvar console;
    // The console pointer is shared by the whole program, so it is kept here and put back at the
    // end.
    ICvar* saved = g_pCVar;
    g_pCVar = &console;
    ConCommand a("qm_test_accessor_a", Nothing, "first");
    ConCommand b("qm_test_accessor_b", Nothing, "second");
    ASSERT_EQ(b.GetNext(), &a);  // the newest base heads the registration list
    ConCommandBase_RegisterAll(&g_ConVarAccessor);
    for (ConCommandBase* base : {static_cast<ConCommandBase*>(&a), static_cast<ConCommandBase*>(&b)}) {
        EXPECT_TRUE(base->HasFlagBits(0x8)) << base->NameText();
        EXPECT_EQ(base->GetNext(), nullptr) << base->NameText();
    }
    ASSERT_GE(console.registered.size(), 2u);
    EXPECT_EQ(console.registered[0], &b);
    EXPECT_EQ(console.registered[1], &a);

    // Without the engine's console it still answers true.
    g_pCVar = nullptr;
    ConCommand c("qm_test_accessor_c", Nothing, "third", CVFLAG_NOT_LINKED);
    EXPECT_TRUE(g_ConVarAccessor.RegisterConCommandBase(&c));
    EXPECT_TRUE(c.HasFlagBits(0x8));
    ConCommandBase_RegisterAll(nullptr);
    g_pCVar = saved;
}

}  // namespace
