// Voice status: the ban file read and written back, muting through the
// server's audible mask and the mute exports, what reaches the server and
// when, the two voice messages, and whose talking sets what.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/cdll_client_int.h"
#include "frame/engineinterfaces.h"
#include "frame/gameclientexports.h"
#include "frame/levelstate.h"
#include "frame/usermessages.h"
#include "host/fakeengine.h"
#include "hud/voicebanlist.h"
#include "hud/voicestatus.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "support/filesandbox.h"

// Shared by the whole program, so TearDown puts its default back after a test has switched it.
extern ConVar voice_modenable;

namespace {

using Id = std::vector<uint8_t>;

// Ids whose byte sums fall in buckets 64, 32 and 5: the file written back
// is in bucket order, the reverse of this one.
Id MakeId(uint8_t fill, uint8_t first) {
    // The sum of an id's bytes is 31 * fill + first, because the first byte replaces one of the 32
    // filled ones. For kIdA that is 31 * 2 + 2 = 64.
    Id id(32, fill);
    id[0] = first;
    return id;
}
const Id kIdA = MakeId(2, 2);  // sum 64
const Id kIdB = MakeId(1, 1);  // sum 32
const Id kIdC = MakeId(0, 5);  // sum 5

// Views the vector's bytes as the fixed array the ban list takes. The id must hold at least
// kIdBytes bytes and outlive the reference.
const uint8_t (&Raw(const Id& id))[CVoiceBanList::kIdBytes] {
    return *reinterpret_cast<const uint8_t(*)[CVoiceBanList::kIdBytes]>(id.data());
}

// Builds the file as the list reads it: a four-byte version, lowest byte first, then the bare ids
// with no count before them. The tail lets a test add bytes that form no whole id.
std::string BanFile(uint32_t version, const std::vector<Id>& ids, const std::string& tail = "") {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((version >> shift) & 0xff));
    for (const Id& id : ids) bytes.append(id.begin(), id.end());
    return bytes + tail;
}

class VoiceStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        materials = &m_engine.materialSystem;
        m_engine.engineClient.SetGameDirectory(m_sandbox.Root().string());
        // Ten seconds past time 0, so the first Frame call is already due to compare its state
        // with the server's.
        m_engine.globals.curtime = 10.0f;
        g_bLevelInitialized = true;
        // The object is shared by the program, so each test begins by dropping any that is left.
        // Tests then choose when the new one is made and reads its ban file.
        VoiceStatus_Delete();
    }
    void TearDown() override {
        // Comes before the pointers are cleared, because deleting writes the ban file to the game
        // directory and gives the icon material back.
        VoiceStatus_Delete();
        voice_modenable.SetString(voice_modenable.GetDefault());
        g_bLevelInitialized = false;
        materials = nullptr;
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
    }

    // A player in a slot with that id.
    void AddPlayer(int32_t slot, const Id& id) {
        PlayerInfo info;
        std::memcpy(info.uniqueId, id.data(), id.size());
        m_engine.engineClient.SetPlayerInfo(slot, info);
    }

    CVoiceStatus* Start() {
        CVoiceStatus* voice = Get_VoiceStatus();
        voice->Init(nullptr, 7);
        return voice;
    }

    // "VoiceMask" through the message registry.
    void SendVoiceMask(const uint32_t (&audible)[3], const uint32_t (&banned)[3], uint32_t enable) {
        // The message is three pairs of 32-bit words, audible before banned, and one byte for the
        // switch: 3 * 8 + 1 = 25 bytes, the length given to the reader below.
        uint8_t buffer[32] = {};
        CBitStreamWriter writer(buffer, sizeof(buffer));
        for (int i = 0; i < 3; ++i) {
            writer.WriteUnsigned(audible[i], 32);
            writer.WriteUnsigned(banned[i], 32);
        }
        writer.WriteUnsigned(enable, 8);
        CBitStreamReader reader(buffer, 25);
        CUserMessages* messages = Get_UserMessages();
        messages->DispatchUserMessage(messages->Lookup("VoiceMask"), reader);
    }
    void SendRequestState() {
        // This message has no body, so the reader is given a length of zero.
        uint8_t none = 0;
        CBitStreamReader reader(&none, 0);
        CUserMessages* messages = Get_UserMessages();
        messages->DispatchUserMessage(messages->Lookup("RequestState"), reader);
    }

    // A missing file gives an empty string, the same as an empty file.
    std::string FileBytes() const {
        std::ifstream in(m_sandbox.Root() / "voice_ban.dt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::vector<std::string>& Sent() const { return m_engine.engineClient.ServerCommands(); }

    host::FakeEngine m_engine;
    qmtest::FileSandbox m_sandbox{"qm_voice_"};
};

// Loading and deleting without a change still rewrites the file. The ids come back by bucket, 5,
// 32 and 64, and the four loose bytes are gone.
TEST_F(VoiceStatusTest, TheBanFileLoadsWholeIdsAndIsWrittenBackInBucketOrder) {
    m_sandbox.Write("voice_ban.dt", BanFile(1, {kIdA, kIdB, kIdC}, "tail"));
    AddPlayer(2, kIdB);
    AddPlayer(3, MakeId(9, 9));
    CVoiceStatus* voice = Start();
    EXPECT_EQ(voice->BanList().Count(), 3) << "four trailing bytes are no id";
    EXPECT_TRUE(voice->GetPlayerBlockedState(2));
    EXPECT_FALSE(voice->GetPlayerBlockedState(3));
    EXPECT_FALSE(voice->GetPlayerBlockedState(4)) << "no player there";

    VoiceStatus_Delete();
    EXPECT_EQ(FileBytes(), BanFile(1, {kIdC, kIdB, kIdA}));
}

TEST_F(VoiceStatusTest, ABanFileThatIsNotAVersionOneListGivesAnEmptyList) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another version", BanFile(2, {kIdA})},
        {"shorter than its version", std::string("\x01\x00", 2)},
        {"a version and no whole id", BanFile(1, {}, std::string(31, 'x'))},
    };
    // The two-byte text is given its length because a zero byte would otherwise end it. In the
    // last case 31 bytes follow the version, one short of an id.
    for (const Case& c : cases) {
        m_sandbox.Write("voice_ban.dt", c.bytes);
        CVoiceBanList list;
        // Without an entry beforehand, a count of 0 could not show that a rejected file also
        // clears the list.
        list.Add(Raw(kIdA));  // a load replaces what was there
        list.Load();
        EXPECT_EQ(list.Count(), 0) << c.what;
    }
    std::filesystem::remove(m_sandbox.Root() / "voice_ban.dt");
    CVoiceBanList missing;
    missing.Load();
    EXPECT_EQ(missing.Count(), 0);
}

TEST_F(VoiceStatusTest, AtMostFourThousandNinetySixIdsAreRead) {
    // Three more than the limit and all the same id, so the count also shows that loading does not
    // merge duplicates.
    std::vector<Id> ids(CVoiceBanList::kMaxLoadedIds + 3, kIdA);
    m_sandbox.Write("voice_ban.dt", BanFile(1, ids));
    CVoiceBanList list;
    list.Load();
    EXPECT_EQ(list.Count(), CVoiceBanList::kMaxLoadedIds);
}

TEST_F(VoiceStatusTest, WithoutAGameDirectoryNothingIsLoadedOrSaved) {
    m_sandbox.Write("voice_ban.dt", BanFile(1, {kIdA}));
    m_engine.engineClient.SetGameDirectory("");
    m_engine.fileSystem.SetRoot("");
    CVoiceStatus* voice = Start();
    EXPECT_EQ(voice->BanList().Count(), 0);
    // Removing the file lets the last check notice a save, since writing would bring it back.
    std::filesystem::remove(m_sandbox.Root() / "voice_ban.dt");
    VoiceStatus_Delete();
    EXPECT_FALSE(std::filesystem::exists(m_sandbox.Root() / "voice_ban.dt"));
}

// Muting takes effect only for a player whose bit is set in the audible mask; before the first
// mask arrives the request is dropped and nothing is sent.
TEST_F(VoiceStatusTest, OnlyPlayersTheServerLetsUsHearAreMutedAndTheServerIsTold) {
    AddPlayer(1, kIdA);
    // Slot n sits at bit (n - 1) % 32 of word (n - 1) / 32, so 34 gives 33 / 32 = word 1 and 33 %
    // 32 = bit 1, the value 0x2 used below.
    AddPlayer(34, kIdB);  // second word, bit 1
    CVoiceStatus* voice = Start();
    voice->UpdateServerState(true);
    // Throws away what the forced update sent, so the commands checked from here on come from
    // muting.
    m_engine.engineClient.ClearServerCommands();

    voice->SetPlayerBlockedState(1, true);
    EXPECT_FALSE(voice->GetPlayerBlockedState(1)) << "not audible: nothing changes";
    EXPECT_TRUE(Sent().empty());

    SendVoiceMask({0x1, 0x2, 0}, {0, 0, 0}, 1);
    EXPECT_TRUE(voice->IsPlayerAudible(1));
    EXPECT_TRUE(voice->IsPlayerAudible(34));
    EXPECT_FALSE(voice->IsPlayerAudible(2));
    voice->SetPlayerBlockedState(34, true);
    EXPECT_TRUE(voice->GetPlayerBlockedState(34));
    // The command carries the three ban words in order, so slot 34 shows as a 2 in the second.
    ASSERT_EQ(Sent(), std::vector<std::string>{"vban 0 2 0"});
    EXPECT_FALSE(m_engine.engineClient.ServerCommandReliability()[0]);

    // Muting a muted player keeps one entry; unmuting an unmuted one does
    // nothing.
    voice->SetPlayerBlockedState(34, true);
    voice->SetPlayerBlockedState(1, false);
    EXPECT_EQ(voice->BanList().Count(), 1);
    voice->SetPlayerBlockedState(34, false);
    EXPECT_FALSE(voice->GetPlayerBlockedState(34));
    EXPECT_EQ(voice->BanList().Count(), 0);
    // Slots run from 1 to 80; the numbers just outside answer false instead of reading a
    // neighbouring bit.
    EXPECT_FALSE(voice->IsPlayerAudible(0));
    EXPECT_FALSE(voice->IsPlayerAudible(81));
}

TEST_F(VoiceStatusTest, TheMuteExportsReachTheBanList) {
    AddPlayer(5, kIdC);
    CGameClientExports exports;
    // Asked before the object exists, the export answers that nobody is blocked.
    EXPECT_FALSE(exports.IsPlayerVoiceBlocked(5));
    CVoiceStatus* voice = Start();
    // Slot 5 is bit 4 of the first word, 0x10; without it the mute below would be dropped.
    SendVoiceMask({0x10, 0, 0}, {0, 0, 0}, 1);
    exports.BlockPlayerVoice(5);
    EXPECT_TRUE(exports.IsPlayerVoiceBlocked(5));
    EXPECT_TRUE(voice->GetPlayerBlockedState(5));
    exports.UnblockPlayerVoice(5);
    EXPECT_FALSE(voice->GetPlayerBlockedState(5));
    VoiceStatus_Delete();
    exports.BlockPlayerVoice(5);  // no instance: nothing to reach
    EXPECT_FALSE(exports.IsPlayerVoiceBlocked(5));
}

TEST_F(VoiceStatusTest, TheServerHearsOfChangesOnlyInsideALevel) {
    m_sandbox.Write("voice_ban.dt", BanFile(1, {kIdA}));
    AddPlayer(3, kIdA);
    CVoiceStatus* voice = Start();

    g_bLevelInitialized = false;
    // Even a forced update stays silent while the level flag is clear.
    voice->UpdateServerState(true);
    voice->Frame();
    EXPECT_TRUE(Sent().empty()) << "nothing while the level flag is clear";

    g_bLevelInitialized = true;
    voice->Frame();  // 10 s since time 0
    // The switch goes first and reliably, then the ban words unreliably. Slot 3 holds a banned id
    // and is bit 2, hence the 4.
    ASSERT_EQ(Sent(), (std::vector<std::string>{"VModEnable 1", "vban 4 0 0"}));
    EXPECT_EQ(m_engine.engineClient.ServerCommandReliability(), (std::vector<bool>{true, false}));

    // The server agrees: a quiet second sends nothing.
    SendVoiceMask({0x4, 0, 0}, {0x4, 0, 0}, 1);
    m_engine.engineClient.ClearServerCommands();
    // Half a second after the last check is too soon to look; at 11.5 the check is due but finds
    // the server's answer equal to the local state. Both must be silent.
    m_engine.globals.curtime = 10.5f;
    voice->Frame();
    m_engine.globals.curtime = 11.5f;
    voice->Frame();
    EXPECT_TRUE(Sent().empty());

    // The switch turned off is sent on the next second.
    voice_modenable.SetIntValue(0);
    m_engine.globals.curtime = 13.0f;
    voice->Frame();
    EXPECT_EQ(Sent(), std::vector<std::string>{"VModEnable 0"});

    // "RequestState" sends both at once.
    m_engine.engineClient.ClearServerCommands();
    SendRequestState();
    // The game clock has not moved since the last frame and the server already knows the ban word,
    // yet both are sent, so a request skips the timing and the comparison.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"VModEnable 0", "vban 4 0 0"}));
}

TEST_F(VoiceStatusTest, TheVoiceMaskMessageSetsBothMasksAndTheSwitch) {
    CVoiceStatus* voice = Start();
    // The top bit of the first word is slot 32 and the lowest of the second is slot 33, which
    // checks the step between words. The third word's 0xffff covers slots 65 to 80.
    SendVoiceMask({0x80000000u, 0x1, 0xffff}, {0x12345678, 0, 0x8000}, 0);
    EXPECT_TRUE(voice->IsPlayerAudible(32));
    EXPECT_TRUE(voice->IsPlayerAudible(33));
    EXPECT_TRUE(voice->IsPlayerAudible(80));
    EXPECT_FALSE(voice->IsPlayerAudible(31));
    EXPECT_EQ(voice->ServerBannedWord(0), 0x12345678u);
    EXPECT_EQ(voice->ServerBannedWord(2), 0x8000u);
    EXPECT_EQ(voice->LastServerModEnable(), 0);

    // A message cut short is refused whole, not read as zeros.
    uint8_t cut[24];
    std::memset(cut, 0xff, sizeof(cut));
    CBitStreamReader reader(cut, sizeof(cut));
    voice->HandleVoiceMaskMsg(reader);
    EXPECT_TRUE(voice->IsPlayerAudible(32));
    EXPECT_FALSE(voice->IsPlayerAudible(31));
    EXPECT_EQ(voice->ServerBannedWord(0), 0x12345678u);
    EXPECT_EQ(voice->LastServerModEnable(), 0);

    // Deleted, the hooks reach nothing.
    VoiceStatus_Delete();
    // The messages stay registered after the object is gone, so their handlers must cope with
    // finding none.
    SendVoiceMask({1, 1, 1}, {1, 1, 1}, 1);
    SendRequestState();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(VoiceStatusTest, WhoseTalkingSetsWhat) {
    CVoiceStatus* voice = Get_VoiceStatus();
    // Without Init the report must leave no trace, although the object exists.
    voice->UpdateSpeakerStatus(4, true);
    EXPECT_FALSE(voice->IsPlayerTalking(4)) << "ignored before Init";

    voice->Init(nullptr, 7);
    m_engine.engineClient.ClearCommands();
    voice->UpdateSpeakerStatus(CVoiceStatus::kLocalPlayer, true);
    EXPECT_TRUE(voice->IsLocalPlayerTalking());
    EXPECT_EQ(m_engine.engineClient.Commands(), std::vector<std::string>{"voice_modenable 1"});
    // The local player's talking is kept apart from the slots, so none of the 80 may light up.
    for (int32_t slot = 1; slot <= 80; ++slot) ASSERT_FALSE(voice->IsPlayerTalking(slot)) << slot;

    voice->UpdateSpeakerStatus(CVoiceStatus::kLoopback, true);
    EXPECT_TRUE(voice->IsLoopbackTalking());
    // These slots lie at the edges of the 32-bit words and of the range, where a wrong shift or
    // index would show.
    for (int32_t slot : {1, 32, 33, 80}) {
        voice->UpdateSpeakerStatus(slot, true);
        EXPECT_TRUE(voice->IsPlayerTalking(slot)) << slot;
        voice->UpdateSpeakerStatus(slot, false);
        EXPECT_FALSE(voice->IsPlayerTalking(slot)) << slot;
    }
    // None of these is a player slot. 81 and 96 would still fit in a third 32-bit word, so the
    // limit must be the 80 slots and not the size of the storage.
    for (int32_t slot : {0, 81, 96, 200, -3}) {
        voice->UpdateSpeakerStatus(slot, true);
        EXPECT_FALSE(voice->IsPlayerTalking(slot)) << slot;
    }
    // The engine's call reaches the same object.
    CQXClient_Get()->SetPlayerTalking(12, true);
    EXPECT_TRUE(voice->IsPlayerTalking(12));
    voice->UpdateSpeakerStatus(CVoiceStatus::kLocalPlayer, false);
    EXPECT_FALSE(voice->IsLocalPlayerTalking());
    EXPECT_EQ(m_engine.engineClient.Commands().size(), 1u) << "only starting to talk runs the command";
}

TEST_F(VoiceStatusTest, TheHeadIconIsHeldWhileTheObjectLives) {
    host::FakeMaterial* icon = m_engine.materialSystem.Material("voice/icntlk_pl");
    ASSERT_NE(icon, nullptr);
    CVoiceStatus* voice = Start();
    EXPECT_EQ(voice->GetHeadLabelMaterial(), icon);
    EXPECT_EQ(m_engine.materialSystem.LookupGroups().back(), "TESSEL textures");
    // Counted while the voice object holds the icon, so the drop by one below is the reference
    // that deleting gives back.
    const int refs = icon->References();
    VoiceStatus_Delete();
    EXPECT_EQ(icon->References(), refs - 1);
}

}  // namespace
