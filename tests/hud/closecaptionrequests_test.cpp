// Caption requests against compiled caption files in a sandbox: loading over
// the search paths, blocks brought in through the data-cache section and the
// file system's asynchronous reads (failed and short ones included), the
// pending list's order, the no-repeat rules, the "CloseCaption" message, the
// commands and the caption language.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "host/fakeengine.h"
#include "hud/captionmanager.h"
#include "hud/captionrequest.h"
#include "hud/captionvars.h"
#include "hud/closecaption.h"
#include "hud/hudmanager.h"
#include "lattice/bitstream.h"
#include "lattice/checksum_crc.h"
#include "host/captionfilewriter.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"

namespace {

// Written with '/' and without a search path: tests use it to write the file and to count its
// reads. Tests with several search paths put the path's folder in front of it.
constexpr const char kEnglishFile[] = "resource/closecaption_english.dat";
// As the loader opens it: the search path ".\\" joined on, '\\' separators.
constexpr const char kEnglishPath[] = ".\\resource\\closecaption_english.dat";

// Hashes the bytes as given, without the terminator and without folding letter case. A caller that
// wants the hash of a token must therefore pass lower case: "guard.hello" finds the token
// registered as "Guard.Hello".
uint32_t Crc(const char* text) {
    CRC32_t crc;
    CRC32_Start(&crc);
    CRC32_Update(&crc, text, static_cast<int32_t>(std::strlen(text)));
    CRC32_Finish(&crc);
    return crc;
}

// A NUL inside the text becomes '|', so a comparison with a plain string shows it. Other
// characters keep just their low byte, which is enough for the ASCII texts used here.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c ? static_cast<char>(c) : '|';
    return out;
}

// Puts the fake engine behind the global interface pointers, so the real caption code runs against
// files in the sandbox and a data cache with a fixed size. A test writes its files and search
// paths first, then calls Make(), queues captions and drives them with Frame(). Reads never finish
// by themselves: they wait for ServiceAsyncReads(), which lets a test look at the state between a
// request and its block.
class CaptionRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        g_pDataCache = &m_engine.dataCache;
        // Kept because TearDown puts the earlier console pointer back, while the other three
        // pointers simply become null.
        m_savedCvar = g_pCVar;
        g_pCVar = &m_engine.console;
        m_engine.engineClient.AttachConsole(&m_engine.console);
        // ClientCmd() in the tests goes through this console, so a command must be registered here
        // to be found. "cc_showblocks" is not in the list; the test that needs it registers it
        // itself.
        for (ConCommandBase* base :
             std::initializer_list<ConCommandBase*>{&closecaption, &cc_lang, &cc_sentencecaptionnorepeat,
                                                    &english, &cc_emit, &cc_random, &cc_flush})
            m_engine.console.RegisterConCommandBase(base);
        m_engine.globals.curtime = 100.0f;
        m_engine.globals.tickcount = 10;
        // An element left in the HUD manager from before would still be tied to the old state, so
        // the manager is emptied before the caption manager starts.
        g_HudManager.Shutdown();
        ASSERT_TRUE(Get_CaptionResourceManager().Init());
        closecaption.SetIntValue(1);
        // The repeat tests depend on a known interval; a sentence asked for again within these 4
        // seconds is dropped.
        cc_sentencecaptionnorepeat.SetFloatValue(4.0f);
    }
    void TearDown() override {
        // The element goes first, while the caption manager and the engine pointers it works with
        // are still in place. After this call m_caption must not be used.
        g_HudManager.Shutdown();
        Get_CaptionResourceManager().Shutdown();
        // The caption manager is shared by the whole process, so its file list is emptied or the
        // next test would start with this test's files.
        Get_CaptionResourceManager().SetFiles(CaptionFileList());
        closecaption.SetIntValue(0);
        cc_lang.ResetToDefault();
        m_engine.engineClient.AttachConsole(nullptr);
        g_pCVar = m_savedCvar;
        g_pDataCache = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // The element, made after the test wrote its files.
    CHudCloseCaption* Make() {
        // The caption files are loaded by the time Make() returns, and tests look at
        // CaptionFiles() right after it. Files and search paths set up later are not seen without
        // another LoadCaptionFiles() or a language change.
        m_caption = new CHudCloseCaption;
        g_HudManager.AddElement(m_caption);
        return m_caption;
    }
    // A frame: reads finish, then the tick's request pass.
    void Frame() {
        // Reads are finished before the pass, so a read that the pass itself starts stays open
        // until the next Frame(). That is why a block that is first requested inside a pass needs
        // two frames to show.
        m_sandbox.files.ServiceAsyncReads();
        m_caption->ProcessPendingRequests();
        // The plain no-repeat rule works per tick, so the counter must move or a caption repeated
        // in the next frame would count as a repeat within the same tick.
        ++m_engine.globals.tickcount;
    }
    // The text of pending request i as it stands ("" when incomplete).
    std::string PendingText(int32_t i) const {
        std::u16string text;
        // GetText() fails while a token still lacks its block. The marker keeps that state apart
        // from a request that is complete but has no text.
        if (!m_caption->PendingRequest(i).GetText(text)) return "<waiting>";
        return Narrow(text);
    }
    // Gives the tokens in the order their texts are joined. Words that no file holds have no token
    // and so do not appear.
    std::vector<std::string> TokenNames(int32_t i) const {
        std::vector<std::string> names;
        for (const auto& token : m_caption->PendingRequest(i).m_Tokens) names.push_back(token->name);
        return names;
    }
    host::FakeDataCacheSection* Section() { return m_engine.dataCache.Section("Captions"); }
    // Finished reads stay in the log, so its size counts the reads started so far and back() is
    // the newest one. Tests compare sizes to prove that a block was, or was not, read again.
    const std::vector<host::FakeFileSystem::AsyncReadRecord>& Reads() const {
        return m_sandbox.files.AsyncReads();
    }

    // Declared before m_gui, which is built from it; members are built in this order and destroyed
    // in reverse.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    qmtest::FileSandbox m_sandbox{"qm_captions_"};
    // Null until Make() runs.
    CHudCloseCaption* m_caption = nullptr;  // owned by the HUD manager
    ICvar* m_savedCvar = nullptr;
};

// Two blocks of 64 bytes: "hello" and "bye" in block 0, "later" in block 1.
std::string TwoBlockFile(const std::u16string& hello = u"Hello there") {
    // At two bytes a character "Hello there" and "Bye" take 28 bytes, and the twenty L's another
    // 40. Together that is 68, more than the 64 of a block, so "later" has to start block 1. A
    // longer hello text must leave room for "Bye" or the block numbers the tests use will shift.
    host::CaptionFileWriter writer(64);
    writer.Add("hello", hello);
    writer.Add("bye", u"Bye");
    writer.Add("later", std::u16string(20, u'L'));
    return writer.Bytes();
}

// ---- Loading -----------------------------------------------------------------

TEST_F(CaptionRequestTest, FileLoadsSortedAndTheSameNameInAnyCaseIsNotReadAgain) {
    host::CaptionFileWriter writer;
    // The names are out of alphabetical order, but what counts below is the order of their hashes.
    for (const char* token : {"zeta", "alpha", "mid", "omega", "beta"}) writer.Add(token, u"x");
    m_sandbox.Write(kEnglishFile, writer.Bytes());
    Make();
    ASSERT_EQ(m_caption->CaptionFiles().size(), 1u);
    const CaptionFile_t& file = *m_caption->CaptionFiles()[0];
    ASSERT_EQ(file.directory.Count(), 5);
    EXPECT_FALSE(file.directory.NeedsSort());
    // Strictly rising hashes prove both that the directory is sorted and that the five tokens got
    // five different hashes.
    for (int32_t i = 1; i < 5; ++i) EXPECT_LT(file.directory[i - 1].hash, file.directory[i].hash);
    EXPECT_STREQ(file.path.String(), kEnglishPath);
    EXPECT_EQ(m_sandbox.files.ReadsOf(kEnglishFile), 1);
    // The manager holds its own copy, block maps empty.
    ASSERT_EQ(Get_CaptionResourceManager().Files().size(), 1u);
    EXPECT_EQ(Get_CaptionResourceManager().Files()[0]->directory.Count(), 5);

    // Same file with other letter case and '/' for '\\': the loader must see that it already has
    // it, so the read count stays at 1.
    m_caption->LoadCaptionFiles("RESOURCE/CloseCaption_English.DAT");
    EXPECT_EQ(m_sandbox.files.ReadsOf(kEnglishFile), 1);
    EXPECT_EQ(m_sandbox.files.OpenFiles(), 0);
}

TEST_F(CaptionRequestTest, BrokenHeadersStopWithTheirMessagesAndCloseTheFile) {
    Make();
    struct Case {
        const char* file;
        size_t offset;  // SIZE_MAX: cut the file to `value` bytes
        uint32_t value;
        const char* message;
    };
    // The offsets show the header's layout: id at 0, version at 4, directory size at 16. The
    // 20-byte file still begins with a good id, version and directory size, yet it reports a bad
    // id, because a header that cannot be read whole is refused at the first check. The directory
    // size is signed, so 0xFFFFFFFF is reported as -1; 65537 is one more than the largest size
    // accepted.
    const Case cases[] = {
        {"resource/short.dat", SIZE_MAX, 20, "Invalid file id for .\\resource\\short.dat\n"},
        {"resource/badid.dat", 0, 0x12345678u, "Invalid file id for .\\resource\\badid.dat\n"},
        {"resource/badversion.dat", 4, 2, "Invalid file version for .\\resource\\badversion.dat\n"},
        {"resource/big.dat", 16, 65537, "Invalid directory size 65537 for .\\resource\\big.dat\n"},
        {"resource/negative.dat", 16, 0xFFFFFFFFu,
         "Invalid directory size -1 for .\\resource\\negative.dat\n"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh valid file, so the one change made to it is the sole cause
        // of the message.
        std::string bytes = TwoBlockFile();
        if (c.offset == SIZE_MAX)
            bytes.resize(c.value);
        else
            host::CaptionFileWriter::Patch32(bytes, c.offset, c.value);
        m_sandbox.Write(c.file, bytes);
        // The fatal error leaves the loader half way through, so the next check makes sure the
        // file handle was closed on that way out too.
        EXPECT_FATAL_ERROR(m_caption->LoadCaptionFiles(c.file), c.message);
        EXPECT_EQ(m_sandbox.files.OpenFiles(), 0) << c.file;
    }
}

TEST_F(CaptionRequestTest, DirectorySizesZeroAndTheLimitLoad) {
    Make();
    std::string empty = TwoBlockFile();
    // Sets the directory size at offset 16 to zero. The file still loads and keeps its record,
    // just with no tokens to find.
    host::CaptionFileWriter::Patch32(empty, 16, 0);
    m_sandbox.Write("resource/empty.dat", empty);
    m_caption->LoadCaptionFiles("resource/empty.dat");
    ASSERT_EQ(m_caption->CaptionFiles().size(), 1u);
    EXPECT_EQ(m_caption->CaptionFiles()[0]->directory.Count(), 0);

    // 65536 entries claimed, three present: the whole ones are kept.
    qmtest::SpewCapture spew;
    std::string claimed = TwoBlockFile();
    host::CaptionFileWriter::Patch32(claimed, 16, 65536);
    m_sandbox.Write("resource/claimed.dat", claimed);
    m_caption->LoadCaptionFiles("resource/claimed.dat");
    // Still one record: a load replaces the list of files and does not add to it, so the one for
    // empty.dat has gone.
    ASSERT_EQ(m_caption->CaptionFiles().size(), 1u);
    // A lower bound, not an exact count: the loader trusts the claimed size until the file ends,
    // so bytes behind the three real entries can be taken for entries too.
    EXPECT_GE(m_caption->CaptionFiles()[0]->directory.Count(), 3);
    EXPECT_NE(spew.Text(SpewType::Warning).find("of 65536 directory entries"), std::string::npos);
}

TEST_F(CaptionRequestTest, TwoSearchPathsGiveTwoRecordsAndTheFirstWins) {
    // The order given here is the order of the records, so "first" becomes file index 0 and
    // "second" index 1.
    m_sandbox.files.SetSearchPaths("GAME", {"first\\", "second\\"});
    m_sandbox.Write(std::string("first/") + kEnglishFile, TwoBlockFile(u"From the first"));
    m_sandbox.Write(std::string("second/") + kEnglishFile, TwoBlockFile(u"From the second"));
    Make();
    ASSERT_EQ(m_caption->CaptionFiles().size(), 2u);
    EXPECT_STREQ(m_caption->CaptionFiles()[1]->path.String(), "second\\resource\\closecaption_english.dat");
    m_caption->ProcessCaption("hello", false, 2.0f, false, false);
    ASSERT_EQ(m_caption->PendingRequestCount(), 1);
    EXPECT_EQ(m_caption->PendingRequest(0).m_Tokens[0]->fileIndex, 0);
    // Both files hold "hello", but the search stops at the first one that has it, so the second
    // file's block is not read.
    ASSERT_EQ(Reads().size(), 1u);
    EXPECT_EQ(Reads()[0].fileName, "first\\resource\\closecaption_english.dat");
    // A finished read does not fill a request by itself; RequestBlock() finds the block ready and
    // hands it to the waiting requests. Frame() is not used here because its pass would take the
    // completed request off the list before its text could be checked.
    m_sandbox.files.ServiceAsyncReads();
    Get_CaptionResourceManager().RequestBlock(m_caption, 0, 0);
    EXPECT_EQ(PendingText(0), "From the first");
}

TEST_F(CaptionRequestTest, ABlockSizeNoSectionHoldsGivesNoCaptionsFromThatFileOnly) {
    m_sandbox.files.SetSearchPaths("GAME", {"first\\", "second\\"});
    std::string bad = TwoBlockFile(u"Never");
    // Offset 12 holds the block size, here one byte over the limit.
    host::CaptionFileWriter::Patch32(bad, 12, kCaptionMaxBlockBytes + 1);
    m_sandbox.Write(std::string("first/") + kEnglishFile, bad);
    m_sandbox.Write(std::string("second/") + kEnglishFile, TwoBlockFile(u"Second"));
    qmtest::SpewCapture spew;
    Make();
    // The refused file keeps its record with an empty directory. That leaves the file after it at
    // index 1, the index its tokens carry.
    ASSERT_EQ(m_caption->CaptionFiles().size(), 2u);
    EXPECT_EQ(m_caption->CaptionFiles()[0]->directory.Count(), 0);
    EXPECT_NE(spew.Text(SpewType::Warning).find("no captions from this file"), std::string::npos);
    m_caption->ProcessCaption("hello", false, 2.0f, false, false);
    ASSERT_EQ(m_caption->PendingRequest(0).m_Tokens.size(), 1u);
    EXPECT_EQ(m_caption->PendingRequest(0).m_Tokens[0]->fileIndex, 1);
}

TEST_F(CaptionRequestTest, NoFileAnywhereMeansRequestsWithoutTokensThatShowNothing) {
    Make();
    EXPECT_TRUE(m_caption->CaptionFiles().empty());
    m_caption->ProcessCaption("hello", false, 2.0f, false, false);
    // A caption that no file knows is still queued. With no token to wait for it counts as
    // complete, so the next pass removes it and it cannot hold back others.
    ASSERT_EQ(m_caption->PendingRequestCount(), 1);
    EXPECT_TRUE(m_caption->PendingRequest(0).m_Tokens.empty());
    Frame();
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
    EXPECT_TRUE(Reads().empty());
}

// ---- Blocks ------------------------------------------------------------------

TEST_F(CaptionRequestTest, AnUnreadBlockStartsOneReadAndFillsWhenItCompletes) {
    m_sandbox.Write(kEnglishFile, TwoBlockFile());
    Make();
    const CaptionFileHeader_t& header = m_caption->CaptionFiles()[0]->header;
    m_caption->ProcessCaption("later", false, 2.0f, false, false);
    // The same token in the same tick still makes a second request: the no-repeat rules are not
    // applied when a caption is queued.
    m_caption->ProcessCaption("later", false, 2.0f, false, false);
    ASSERT_EQ(Reads().size(), 1u) << "one read per block, however many wait";
    const host::FakeFileSystem::AsyncReadRecord& read = Reads()[0];
    EXPECT_EQ(read.fileName, kEnglishPath);
    EXPECT_EQ(read.pathId, "GAME");
    EXPECT_EQ(read.priority, -1);
    EXPECT_EQ(read.flags, 8u);
    EXPECT_EQ(read.specificFile, 0xFFFF);
    // The block number times the block size, counted from the start of the data: for block 1 that
    // is 64 plus dataOffset. The read takes a whole block even though the text fills only part of
    // it.
    EXPECT_EQ(read.offset, 1 * header.blockSize + header.dataOffset);
    EXPECT_EQ(read.bytes, header.blockSize);

    // The first flag means that the block has been asked for, not that its text is in memory.
    // Block 0 lies in the same file but nobody wanted it, so it is unknown below, while block 1 is
    // known and being read.
    bool present = false, reading = false, readDone = false;
    Get_CaptionResourceManager().GetBlockState(0, 1, present, reading, readDone);
    EXPECT_TRUE(present && reading && !readDone);
    Get_CaptionResourceManager().GetBlockState(0, 0, present, reading, readDone);
    EXPECT_FALSE(present);

    m_caption->ProcessPendingRequests();  // still reading: both wait
    EXPECT_EQ(m_caption->PendingRequestCount(), 2);
    // The read is finished and the block handed over by separate calls, without a pass, so that
    // both requests stay on the list and their texts can be compared. One delivery fills both.
    m_sandbox.files.ServiceAsyncReads();
    Get_CaptionResourceManager().RequestBlock(m_caption, 0, 1);
    EXPECT_EQ(PendingText(0), std::string(20, 'L'));
    EXPECT_EQ(PendingText(1), std::string(20, 'L'));
    Get_CaptionResourceManager().GetBlockState(0, 1, present, reading, readDone);
    EXPECT_TRUE(present && !reading && readDone);
    EXPECT_EQ(Section()->LockCount(1), 0) << "a delivered block may be evicted";
    Frame();
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
    EXPECT_EQ(Reads().size(), 1u);
}

TEST_F(CaptionRequestTest, ACachedBlockFillsAtOnceAndFlushOrEvictionReadsItAgain) {
    // Blocks of 6000 bytes: two fit the 16384-byte section, a third evicts.
    host::CaptionFileWriter writer(6000);
    // 2900 characters are 5800 bytes, so two texts cannot share a block of 6000 and each token
    // gets its own. Two blocks take 12000 of the section's 16384 bytes, three would take 18000.
    writer.Add("a", std::u16string(2900, u'a'));
    writer.Add("b", std::u16string(2900, u'b'));
    writer.Add("c", std::u16string(2900, u'c'));
    ASSERT_EQ(writer.BlockCount(), 3);
    m_sandbox.Write(kEnglishFile, writer.Bytes());
    Make();

    m_caption->ProcessCaption("a", false, 1.0f, false, false);
    Frame();
    Frame();
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
    m_caption->ProcessCaption("a", false, 1.0f, false, false);
    // No read was serviced since the request was queued, so the text can only have come from the
    // cache.
    EXPECT_NE(PendingText(0), "<waiting>") << "a cached block fills at once";
    EXPECT_EQ(Reads().size(), 1u);
    Frame();

    // Flush drops the delivered block: the next caption reads it again.
    m_engine.engineClient.ClientCmd("cc_flush");
    EXPECT_EQ(Section()->ItemCount(), 0);
    m_caption->ProcessCaption("a", false, 1.0f, false, false);
    // The block is gone from the section, so the request has to wait for a read as it did the
    // first time.
    EXPECT_EQ(PendingText(0), "<waiting>");
    EXPECT_EQ(Reads().size(), 2u);
    Frame();
    Frame();

    // b and c fill the section; a, used least recently, goes.
    for (const char* token : {"b", "c"}) {
        m_caption->ProcessCaption(token, false, 1.0f, false, false);
        Frame();
        Frame();
    }
    EXPECT_EQ(Section()->Evictions(), 1);
    bool present = false, reading = false, readDone = false;
    Get_CaptionResourceManager().GetBlockState(0, 0, present, reading, readDone);
    EXPECT_TRUE(present && !reading && !readDone) << "evicted: known, neither reading nor read";
    m_caption->ProcessCaption("a", false, 1.0f, false, false);
    // The five reads are a, a again after the flush, b, c, and now a once more after its eviction.
    EXPECT_EQ(Reads().size(), 5u);
    EXPECT_EQ(Reads().back().offset, writer.DataOffset());
    Frame();
    Frame();
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
}

TEST_F(CaptionRequestTest, TheBlockDisplayShowsEveryBlockOfTheFileInItsState) {
    // 41 blocks of 64 bytes, one token each.
    host::CaptionFileWriter writer(64);
    // Twenty characters take 40 bytes, so two texts would need 80 and cannot share a block of 64.
    // Token "t" plus i is therefore in block i.
    for (int32_t i = 0; i < 41; ++i) writer.Add("t" + std::to_string(i), std::u16string(20, u'x'));
    ASSERT_EQ(writer.BlockCount(), 41);
    m_sandbox.Write(kEnglishFile, writer.Bytes());
    Make();
    m_caption->SetDimensions(424, 300);
    // The command is looked up by name in the list of all console commands and registered with the
    // fake console, which SetUp did not do for it.
    for (ConCommandBase* b = ConCommandBase::ListHead(); b; b = b->GetNext())
        if (std::strcmp(b->NameText(), "cc_showblocks") == 0) m_engine.console.RegisterConCommandBase(b);
    m_engine.engineClient.ClientCmd("cc_showblocks");
    ASSERT_TRUE(m_caption->IsBlockDisplayOn());

    // Block 0 read and then flushed, block 2 read, block 1 being read.
    m_caption->ProcessCaption("t0", false, 1.0f, false, false);
    Frame();
    Frame();
    m_engine.engineClient.ClientCmd("cc_flush");
    // The flush came before this caption, so block 2 stays in the cache while block 0 has lost its
    // data.
    m_caption->ProcessCaption("t2", false, 1.0f, false, false);
    Frame();
    Frame();
    // No Frame() follows, so this read is still running when the display is painted.
    m_caption->ProcessCaption("t1", false, 1.0f, false, false);

    m_engine.surface.BeginFrame();
    m_caption->Paint();
    std::vector<host::SurfaceOp> squares;
    // The squares are told from the rest of the drawing by their alpha of 127 and are collected in
    // drawing order, so the index in this list is the block number.
    for (const host::SurfaceOp& op : m_engine.surface.Log())
        if (op.kind == host::SurfaceOp::Kind::Fill && op.colour.a == 127) squares.push_back(op);
    ASSERT_EQ(squares.size(), 41u);
    // Squares are 8 wide with a step of 9, starting at x = 50. Block 38 lands at 50 + 38 * 9 =
    // 392; block 39 would be at 401, past 400, so it starts the next row at x = 50, y = 9.
    const struct {
        size_t block;
        int32_t x, y;
        uint8_t r, g, b;
    } expected[] = {
        {0, 50, 0, 255, 255, 0},  // known but gone from the cache
        {1, 59, 0, 0, 0, 255},    // being read
        {2, 68, 0, 0, 255, 0},    // read
        {3, 77, 0, 0, 0, 0},      // never asked for
        {38, 392, 0, 0, 0, 0},    // 39 squares fit before x reaches 400
        {39, 50, 9, 0, 0, 0},    {40, 59, 9, 0, 0, 0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.block);
        const host::SurfaceOp& op = squares[e.block];
        EXPECT_EQ(op.x0, e.x);
        EXPECT_EQ(op.y0, e.y);
        EXPECT_EQ(op.x1 - op.x0, 8);
        EXPECT_EQ(op.y1 - op.y0, 8);
        EXPECT_EQ(op.colour.r, e.r);
        EXPECT_EQ(op.colour.g, e.g);
        EXPECT_EQ(op.colour.b, e.b);
    }

    // Off again: no squares.
    m_engine.engineClient.ClientCmd("cc_showblocks");
    m_engine.surface.BeginFrame();
    m_caption->Paint();
    // The width is checked as well, so another fill that happens to have the same alpha does not
    // fail the test.
    for (const host::SurfaceOp& op : m_engine.surface.Log())
        EXPECT_FALSE(op.kind == host::SurfaceOp::Kind::Fill && op.colour.a == 127 && op.x1 - op.x0 == 8);
}

TEST_F(CaptionRequestTest, ABlockWithNoRoomBesideRunningReadsWaitsForTheNextTick) {
    host::CaptionFileWriter writer(6000);
    writer.Add("a", std::u16string(2900, u'a'));
    writer.Add("b", std::u16string(2900, u'b'));
    writer.Add("c", std::u16string(2900, u'c'));
    m_sandbox.Write(kEnglishFile, writer.Bytes());
    Make();
    // Two reads running hold their blocks locked: the third has no room.
    for (const char* token : {"a", "b", "c"}) m_caption->ProcessCaption(token, false, 1.0f, false, false);
    // The blocks of a and b hold 12000 of 16384 bytes and are locked while their reads run. The
    // one for c needs 6000 more and can push neither out, so no read starts for it.
    EXPECT_EQ(Reads().size(), 2u);
    EXPECT_EQ(Section()->Evictions(), 0) << "blocks being read are never evicted";
    bool present = false, reading = false, readDone = false;
    Get_CaptionResourceManager().GetBlockState(0, 2, present, reading, readDone);
    // The block for c is known but idle, which is the state from which a later pass can ask for it
    // again.
    EXPECT_TRUE(present && !reading && !readDone);
    // Once delivered, the first two may go, and the third is read.
    Frame();
    Frame();
    EXPECT_EQ(Reads().size(), 3u);
    // Block 2 begins two blocks of 6000 bytes after the start of the data.
    EXPECT_EQ(Reads().back().offset, writer.DataOffset() + 2 * 6000);
    // The third read was started inside one of the passes above, so it needs further frames to
    // finish and be delivered.
    Frame();
    Frame();
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
}

TEST_F(CaptionRequestTest, AFailedOrShortReadShowsNothingAndHoldsBackNoLaterCaption) {
    m_sandbox.files.SetSearchPaths("GAME", {"lost\\", "good\\"});
    host::CaptionFileWriter lost(64);
    // "gone" is found only in the file whose reads fail, and "hello" only in the other, so the
    // outcome of each caption depends on a different file.
    lost.Add("gone", u"Never shown");
    m_sandbox.Write(std::string("lost/") + kEnglishFile, lost.Bytes());
    m_sandbox.Write(std::string("good/") + kEnglishFile, TwoBlockFile());
    Make();
    struct Case {
        const char* what;
        int32_t limit;
    };
    // A limit of 0 makes the read fail outright; 10 lets through 10 of the block's 64 bytes, which
    // must be treated as a failure and not shown as a cut text.
    for (const Case& c : {Case{"failed", 0}, Case{"short", 10}}) {
        m_engine.engineClient.ClientCmd("cc_flush");  // nothing cached from the case before
        m_sandbox.files.SetAsyncReadLimit("lost\\resource\\closecaption_english.dat", c.limit);
        const size_t readsBefore = Reads().size();
        // "gone" is queued first on purpose. The list is worked through in order, so if its failed
        // block kept it waiting, "hello" would never be shown.
        m_caption->ProcessCaption("gone", false, 1.0f, false, false);
        m_caption->ProcessCaption("hello", false, 1.0f, false, false);
        ASSERT_EQ(m_caption->PendingRequestCount(), 2) << c.what;
        Frame();
        Frame();
        // The request whose block failed is given up and leaves the list without text, which frees
        // the one behind it.
        EXPECT_EQ(m_caption->PendingRequestCount(), 0) << c.what << ": the later caption is not held back";
        bool present = false, reading = false, readDone = false;
        Get_CaptionResourceManager().GetBlockState(0, 0, present, reading, readDone);
        EXPECT_FALSE(reading || readDone) << c.what << ": the failed block is not kept";
        // Asked again, the block is read again.
        m_sandbox.files.SetAsyncReadLimit("lost\\resource\\closecaption_english.dat", -1);
        // The limit of -1 set above lets reads run to the end again, so this request shows that a
        // failure leaves nothing behind that blocks a new read.
        m_caption->ProcessCaption("gone", false, 1.0f, false, false);
        EXPECT_GT(Reads().size(), readsBefore + 1) << c.what;
        m_sandbox.files.ServiceAsyncReads();
        Get_CaptionResourceManager().RequestBlock(m_caption, 0, 0);
        EXPECT_EQ(PendingText(0), "Never shown") << c.what;
        // Takes the completed request off the list so that the next case starts with an empty one.
        Frame();
    }
}

TEST_F(CaptionRequestTest, ABlockFillsEveryWaitingRequestButNotTokensOfAnotherFile) {
    m_sandbox.files.SetSearchPaths("GAME", {"one\\", "two\\"});
    host::CaptionFileWriter one(64), two(64);
    // Each file has a single block, so both tokens are in a block 0. Only the file index tells the
    // two blocks apart.
    one.Add("x", u"X one");
    two.Add("y", u"Y two");
    m_sandbox.Write(std::string("one/") + kEnglishFile, one.Bytes());
    m_sandbox.Write(std::string("two/") + kEnglishFile, two.Bytes());
    Make();
    m_caption->ProcessCaption("x", false, 1.0f, false, false);
    m_caption->ProcessCaption("y", false, 1.0f, false, false);
    m_caption->ProcessCaption("x", false, 1.0f, false, false);
    // Finishes both files' reads, but the call below hands over just the block of file 0, so y
    // keeps waiting although its data has arrived.
    m_sandbox.files.ServiceAsyncReads();
    Get_CaptionResourceManager().RequestBlock(m_caption, 0, 0);
    EXPECT_EQ(PendingText(0), "X one");
    EXPECT_EQ(PendingText(1), "<waiting>") << "block 0 of the other file";
    EXPECT_EQ(PendingText(2), "X one");
    // The tick asks for the other file's block, whose read finished too.
    m_caption->ProcessPendingRequests();
    // One pass is enough for the whole list: x is complete, the block for y is handed over as the
    // pass reaches it, and the second x follows.
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
}

TEST_F(CaptionRequestTest, TheOldestIncompleteRequestHoldsLaterOnesInOrder) {
    m_sandbox.Write(kEnglishFile, TwoBlockFile());
    Make();
    // Brings block 0 into the cache and lets "hello" leave the list, so that "bye" below is
    // complete as soon as it is queued.
    m_caption->ProcessCaption("hello", false, 1.0f, false, false);
    Frame();
    Frame();
    m_caption->ProcessCaption("later", false, 1.0f, false, false);  // block 1: unread
    m_caption->ProcessCaption("bye", false, 1.0f, false, false);    // block 0: cached
    EXPECT_EQ(PendingText(1), "Bye");
    // Called without finishing any read, so "later" is still incomplete at the head of the list
    // and the pass stops there, even though "bye" has its text.
    m_caption->ProcessPendingRequests();
    EXPECT_EQ(m_caption->PendingRequestCount(), 2) << "bye waits behind later";
    // Now the read finishes, "later" completes, and "bye" leaves behind it in the same pass.
    Frame();
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
}

TEST_F(CaptionRequestTest, SentenceWordsBecomeTokensWhoseTextsJoinWithinAnItemsLength) {
    // A block of 8000 bytes holds all three texts, since the long one takes 4080 bytes, so one
    // delivery fills each token of the sentence.
    host::CaptionFileWriter writer(8000);
    writer.Add("one", u"One");
    writer.Add("two", u"Two");
    writer.Add("long", std::u16string(2040, u'z'));
    m_sandbox.Write(kEnglishFile, writer.Bytes());
    Make();
    // The first word names the sentence; a word no file holds adds nothing.
    m_caption->ProcessSentenceCaption("greeting one missing two long one");
    ASSERT_EQ(m_caption->PendingRequestCount(), 1);
    EXPECT_TRUE(m_caption->PendingRequest(0).IsStream());
    // "greeting" is only the sentence's name and "missing" is in no file, so neither gives a
    // token. "one" appears twice because each word gets its own token.
    EXPECT_EQ(TokenNames(0), (std::vector<std::string>{"one", "two", "long", "one"}));
    m_sandbox.files.ServiceAsyncReads();
    Get_CaptionResourceManager().RequestBlock(m_caption, 0, 0);
    // 4 + 4 characters, then the long text would pass 2048: the rest is cut.
    EXPECT_EQ(PendingText(0), "One Two");
    char names[512];
    m_caption->PendingRequest(0).GetTokenNames(names, sizeof(names));
    // The list of names is not cut where the text was: the long word and the last "one" are still
    // there.
    EXPECT_STREQ(names, "one two long one");
    // Room for seven characters and the terminator, exactly "one two"; the names after that are
    // dropped.
    char small[8];
    m_caption->PendingRequest(0).GetTokenNames(small, sizeof(small));
    EXPECT_STREQ(small, "one two");

    // Words stop at the first empty one; a one-word sentence has no tokens.
    m_engine.globals.curtime += 10.0f;
    m_caption->ProcessSentenceCaption("other one  two");
    EXPECT_EQ(TokenNames(1), (std::vector<std::string>{"one"}));
    // The only word is the name, so nothing is left to show, but the request is queued all the
    // same.
    m_caption->ProcessSentenceCaption("lonely");
    ASSERT_EQ(m_caption->PendingRequestCount(), 3);
    EXPECT_TRUE(m_caption->PendingRequest(2).m_Tokens.empty());
}

// ---- Repeats -----------------------------------------------------------------

TEST_F(CaptionRequestTest, RepeatsOfOneCaptionFollowTheTickAndTheFirstNoRepeatInterval) {
    Make();
    // No tag: once per tick.
    EXPECT_TRUE(m_caption->AddTextUnlessRepeated(u"Plain", 1.0f, "plain", false, false));
    // The return value tells whether the text was added; this second call comes within the same
    // tick and is refused.
    EXPECT_FALSE(m_caption->AddTextUnlessRepeated(u"Plain", 1.0f, "plain", false, false));
    ++m_engine.globals.tickcount;
    EXPECT_TRUE(m_caption->AddTextUnlessRepeated(u"Plain", 1.0f, "plain", false, false));

    // "norepeat" 10: held back for 10 seconds by the interval stored first,
    // whatever interval a later text names.
    EXPECT_TRUE(m_caption->AddTextUnlessRepeated(u"<norepeat:10>Once", 1.0f, "once", false, false));
    m_engine.globals.curtime += 5.0f;
    ++m_engine.globals.tickcount;
    // Five seconds after the first showing an interval of 2 would have run out, but the stored 10
    // still counts.
    EXPECT_FALSE(m_caption->AddTextUnlessRepeated(u"<norepeat:2>Once", 1.0f, "once", false, false));
    EXPECT_FALSE(m_caption->AddTextUnlessRepeated(u"<norepeat:10>Once", 1.0f, "once", false, false));
    // Now 10.5 seconds after the first showing. The two refused calls in between did not restart
    // the interval, or this would be only 5.5 seconds into a new one.
    m_engine.globals.curtime += 5.5f;
    EXPECT_TRUE(m_caption->AddTextUnlessRepeated(u"<norepeat:10>Once", 1.0f, "once", false, false));
    // Keyed by the names as given: other letter case is another caption.
    EXPECT_TRUE(m_caption->AddTextUnlessRepeated(u"<norepeat:10>Once", 1.0f, "ONCE", false, false));
    // Level start forgets.
    m_caption->ClearNoRepeat();
    EXPECT_TRUE(m_caption->AddTextUnlessRepeated(u"<norepeat:10>Once", 1.0f, "once", false, false));

    // A tag's name ends at any C-locale space, \v and \f too, as the caption
    // box's own tag reader ends it: these still name "norepeat".
    for (const char16_t* text : {u"<norepeat\v>Vt", u"<norepeat\f>Vt"}) {
        m_caption->ClearNoRepeat();
        EXPECT_TRUE(m_caption->AddTextUnlessRepeated(u"<norepeat:10>Vt", 1.0f, "vt", false, false));
        // A caption without the tag may come back on the next tick. The refusal that follows
        // therefore shows that the tag was recognised, not just that the tick was the same.
        ++m_engine.globals.tickcount;
        EXPECT_FALSE(m_caption->AddTextUnlessRepeated(text, 1.0f, "vt", false, false));
    }
}

TEST_F(CaptionRequestTest, ASentenceRepeatedWithinItsIntervalIsDropped) {
    Make();
    struct Case {
        float setting;
        float dropAfter;  // seconds: still dropped
        float showAfter;  // seconds: shown again
    };
    // A setting of 4 is used as it is. With 0 the sentence is still dropped after 0.05 seconds and
    // shown after 0.15, so a small minimum applies; with 100 it is shown after 61 seconds but not
    // after 59, so there is a maximum near a minute.
    const Case cases[] = {{4.0f, 3.9f, 4.1f}, {0.0f, 0.05f, 0.15f}, {100.0f, 59.0f, 61.0f}};
    int32_t n = 0;
    for (const Case& c : cases) {
        cc_sentencecaptionnorepeat.SetFloatValue(c.setting);
        // A new name for each case, so no interval left from an earlier setting can affect it.
        const std::string sentence = "sentence" + std::to_string(n++) + " word";
        const float start = m_engine.globals.curtime;
        // No pass runs in this test, so requests pile up and each case counts from where the last
        // one ended.
        const int32_t before = m_caption->PendingRequestCount();
        m_caption->ProcessSentenceCaption(sentence.c_str());
        m_engine.globals.curtime = start + c.dropAfter;
        m_caption->ProcessSentenceCaption(sentence.c_str());
        EXPECT_EQ(m_caption->PendingRequestCount(), before + 1) << c.setting;
        // Measured from the first showing, not from the dropped attempt, so the repeat that was
        // refused must not have extended the interval.
        m_engine.globals.curtime = start + c.showAfter;
        m_caption->ProcessSentenceCaption(sentence.c_str());
        EXPECT_EQ(m_caption->PendingRequestCount(), before + 2) << c.setting;
        // Moves time well beyond the longest interval, so it only ever runs forward from one case
        // to the next.
        m_engine.globals.curtime = start + 1000.0f;
    }
}

// ---- Message, commands, language ---------------------------------------------

void SendCloseCaption(CHudCloseCaption* caption, uint32_t hash, int32_t tenths, uint32_t flags) {
    // The body is 32 bits of hash, 16 bits of signed duration in tenths of a second and 8 bits of
    // flags: 56 bits, which is 7 bytes exactly. The order of the writes must match the order in
    // which the handler reads.
    uint8_t body[7];
    CBitStreamWriter writer(body, sizeof(body));
    writer.WriteUnsigned(hash, 32);
    writer.WriteSigned(tenths, 16);
    writer.WriteUnsigned(flags, 8);
    CBitStreamReader reader(body, sizeof(body));
    // Calls the handler directly, without going through the message registry; the flood test below
    // takes the registry's way.
    caption->OnCloseCaptionMessage(reader);
}

TEST_F(CaptionRequestTest, TheMessageFindsItsTokenByHashAndPrefersTheMaleVariant) {
    // The message carries only a hash, so the name has to come from the localization tokens. They
    // are added before Make() so that the element's table of hashes contains them.
    for (const char* token : {"Guard.Hello", "Guard.Hello_male", "Guard.Hello_female", "Other"})
        m_engine.localize.AddToken(token, u"text");
    host::CaptionFileWriter writer;
    for (const char* token : {"guard.hello", "guard.hello_male", "guard.hello_female"})
        writer.Add(token, u"x");
    m_sandbox.Write(kEnglishFile, writer.Bytes());
    Make();
    EXPECT_GE(m_caption->TokenHashCount(), 4);
    // Taken from the lower-case name, while the requests below carry the name as it was
    // registered, "Guard.Hello".
    const uint32_t hash = Crc("guard.hello");
    struct Case {
        uint32_t flags;
        const char* token;
        bool fromPlayer;
    };
    // Flag 0x2 marks the player as the source, 0x4 asks for the "_male" token and 0x8 for the
    // "_female" one. With both set, 0xC, the male token is taken.
    const Case cases[] = {
        {0x0, "Guard.Hello", false},      {0x2, "Guard.Hello", true},
        {0x4, "Guard.Hello_male", false}, {0x8, "Guard.Hello_female", false},
        {0xC, "Guard.Hello_male", false},
    };
    for (const Case& c : cases) {
        // Leaves the new request alone at index 0, where the checks look for it.
        m_caption->ClearPendingRequests();
        SendCloseCaption(m_caption, hash, 25, c.flags);
        ASSERT_EQ(m_caption->PendingRequestCount(), 1) << c.flags;
        ASSERT_EQ(m_caption->PendingRequest(0).m_Tokens.size(), 1u) << c.flags;
        EXPECT_EQ(m_caption->PendingRequest(0).m_Tokens[0]->name, c.token) << c.flags;
        // 25 tenths in the message become 2.5 seconds.
        EXPECT_FLOAT_EQ(m_caption->PendingRequest(0).m_flDuration, 2.5f);
        EXPECT_EQ(m_caption->PendingRequest(0).IsFromPlayer(), c.fromPlayer);
        EXPECT_FALSE(m_caption->PendingRequest(0).IsDirect());
    }
    // An unknown hash asks the server only when the message says so.
    m_caption->ClearPendingRequests();
    m_engine.engineClient.ClearCommands();
    SendCloseCaption(m_caption, 0xDEADBEEFu, 10, 0x0);
    EXPECT_TRUE(m_engine.engineClient.Commands().empty());
    SendCloseCaption(m_caption, 0xDEADBEEFu, 10, 0x1);
    ASSERT_EQ(m_engine.engineClient.Commands().size(), 1u);
    // The hash is printed as an unsigned decimal number: 0xDEADBEEF is 3735928559, which a signed
    // print would show as negative.
    EXPECT_EQ(m_engine.engineClient.Commands()[0], "cc_lookup_crc 3735928559\n");
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
    // A body cut short is ignored.
    uint8_t cut[3] = {1, 2, 3};
    CBitStreamReader reader(cut, sizeof(cut));
    m_caption->OnCloseCaptionMessage(reader);
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
}

// A server that floods "CloseCaption" while a block is being read: past
// sixty-four waiting requests the oldest goes for the newest, with one
// warning per level, and the newest show once the block is in.
TEST_F(CaptionRequestTest, AFloodOfCaptionMessagesKeepsTheNewestSixtyFourWithOneWarningPerLevel) {
    EXPECT_EQ(CHudCloseCaption::kMaxPendingRequests, 64);
    m_engine.localize.AddToken("Later", u"text");
    m_sandbox.Write(kEnglishFile, TwoBlockFile());
    Make();
    // These messages go through the registry, so the test also covers that "CloseCaption" is
    // registered and leads to the element.
    CUserMessages* registry = Get_UserMessages();
    const int32_t type = registry->Lookup("CloseCaption");
    ASSERT_GE(type, 0);
    // Each message's duration in tenths tells the requests apart.
    const auto send = [&](int32_t tenths) {
        uint8_t body[7];
        CBitStreamWriter writer(body, sizeof(body));
        writer.WriteUnsigned(Crc("later"), 32);
        writer.WriteSigned(tenths, 16);
        writer.WriteUnsigned(0, 8);
        CBitStreamReader reader(body, sizeof(body));
        EXPECT_TRUE(registry->DispatchUserMessage(type, reader));
    };
    const auto durations = [&] {
        std::vector<float> out;
        for (int32_t i = 0; i < m_caption->PendingRequestCount(); ++i)
            out.push_back(m_caption->PendingRequest(i).m_flDuration);
        return out;
    };
    const std::string kWarning =
        "CHudCloseCaption: 64 waiting captions already; the oldest are dropped\n";

    qmtest::SpewCapture spew;
    for (int32_t tenths = 1; tenths <= 64; ++tenths) send(tenths);
    EXPECT_EQ(m_caption->PendingRequestCount(), 64);
    EXPECT_EQ(spew.Count(SpewType::Warning), 0) << "a full list is no overflow yet";
    // The 36 extra messages push out durations 1 to 36, which leaves 37 to 100, again 64 requests.
    for (int32_t tenths = 65; tenths <= 100; ++tenths) send(tenths);
    ASSERT_EQ(m_caption->PendingRequestCount(), 64);
    std::vector<float> want;
    // The lists are compared exactly, so the expected values are computed in floats as tenths
    // times 0.1f; writing them as plain decimals could differ in the last bit.
    for (int32_t tenths = 37; tenths <= 100; ++tenths) want.push_back(static_cast<float>(tenths) * 0.1f);
    EXPECT_EQ(durations(), want) << "the newest 64, oldest first";
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_EQ(spew.Text(SpewType::Warning), kWarning);

    // A new level starts with an empty list and warns again.
    g_HudManager.LevelInit();
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
    // One message more than the list holds, so there is one overflow and the warning count goes
    // from 1 to 2.
    for (int32_t tenths = 1; tenths <= 65; ++tenths) send(tenths);
    EXPECT_EQ(m_caption->PendingRequestCount(), 64);
    EXPECT_EQ(spew.Count(SpewType::Warning), 2);

    // Once the block is read the waiting requests leave the list.
    Frame();
    Frame();
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
}

// A request dropped before its text came, by a full list or a new level,
// gives back the blocks whose reads it started: nobody asks for them again,
// and blocks held for good fill the section until no caption shows.
TEST_F(CaptionRequestTest, DroppedRequestsGiveBackTheirBlocksSoLaterCaptionsShow) {
    // Blocks of 1000 bytes, 1024 in the section: sixteen fill it. "hello" in
    // block 0, then one flood token per block.
    constexpr int32_t kFlood = 100;
    host::CaptionFileWriter writer(1000);
    writer.Add("hello", u"Hello there");
    // 495 characters take 990 of a block's 1000 bytes, so no other text fits beside one. "hello"
    // has block 0 to itself and flood token i is in block i + 1.
    for (int32_t i = 0; i < kFlood; ++i) writer.Add("f" + std::to_string(i), std::u16string(495, u'f'));
    ASSERT_EQ(writer.BlockCount(), kFlood + 1);
    m_sandbox.Write(kEnglishFile, writer.Bytes());
    Make();
    // Every flood token asked for once, within one tick.
    const auto flood = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            m_caption->ProcessCaption(("f" + std::to_string(i)).c_str(), false, 1.0f, false, false);
    };
    const auto helloShows = [&] {
        m_caption->ProcessCaption("hello", false, 1.0f, false, false);
        // Requests leave in order, so "hello" must wait for the flood requests ahead of it, and
        // only sixteen of their blocks fit the section at once. Twenty frames leave room for those
        // rounds; the shown items are checked after each one.
        for (int32_t frame = 0; frame < 20; ++frame) {
            Frame();
            for (int32_t i = 0; i < m_caption->ItemCount(); ++i)
                if (std::u16string(m_caption->ItemAt(i)->m_szText) == u"Hello there") return true;
        }
        return false;
    };

    // The first sixteen requests, f0 to f15, start reads and fill the section. By the end 36
    // requests, f0 to f35, have been dropped, among them those sixteen. If their blocks stayed
    // locked, nothing could be read again and "hello" would not show.
    flood(kFlood);
    EXPECT_EQ(m_caption->PendingRequestCount(), 64);
    EXPECT_TRUE(helloShows()) << "after the full list dropped the oldest";

    // Empties the element and the cache, so the second part starts with a section that has room
    // for sixteen new blocks.
    m_caption->Reset();
    m_engine.engineClient.ClientCmd("cc_flush");
    const size_t readsBefore = Reads().size();
    // Twenty requests stay below the limit of 64, so here it is the level start and not a full
    // list that drops them, while their reads are still running.
    flood(20);
    EXPECT_EQ(Reads().size(), readsBefore + 16) << "a full section starts no more reads";
    g_HudManager.LevelInit();
    EXPECT_TRUE(helloShows()) << "after a level start dropped them all";
}

TEST_F(CaptionRequestTest, EmitTakesExactlyOneTokenAndRandomQueuesEntriesByIndex) {
    host::CaptionFileWriter writer;
    for (const char* token : {"a", "b", "c"}) writer.Add(token, u"x");
    m_sandbox.Write(kEnglishFile, writer.Bytes());
    Make();
    qmtest::SpewCapture spew;
    m_engine.engineClient.ClientCmd("cc_emit a b");
    // Two arguments are refused with the usage text and nothing is queued, not even the first
    // token.
    EXPECT_EQ(spew.AllText(), "usage:  cc_emit tokenname\n");
    EXPECT_EQ(m_caption->PendingRequestCount(), 0);
    m_engine.engineClient.ClientCmd("cc_emit b");
    ASSERT_EQ(m_caption->PendingRequestCount(), 1);
    EXPECT_EQ(TokenNames(0), (std::vector<std::string>{"b"}));
    EXPECT_FLOAT_EQ(m_caption->PendingRequest(0).m_flDuration, 5.0f);

    m_caption->ClearPendingRequests();
    m_engine.engineClient.ClientCmd("cc_random 3");
    ASSERT_EQ(m_caption->PendingRequestCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const CCaptionRequest& request = m_caption->PendingRequest(i);
        ASSERT_EQ(request.m_Tokens.size(), 1u);
        // These tokens are picked by their position in the directory, and the position, printed as
        // a number, serves as the name.
        EXPECT_EQ(request.m_Tokens[0]->name, std::to_string(request.m_Tokens[0]->dirIndex));
        EXPECT_GE(request.m_flDuration, 1.0f);
        EXPECT_LE(request.m_flDuration, 3.0f);
    }
    m_engine.engineClient.ClientCmd("cc_random -2");
    // A negative count still queues one caption, so the three from before become four.
    EXPECT_EQ(m_caption->PendingRequestCount(), 4);
}

TEST_F(CaptionRequestTest, DirectCaptionsTurnBackslashNIntoLineFeeds) {
    host::CaptionFileWriter writer;
    // The token's name contains a real line feed. A name that no file holds gives no token, so the
    // caption below is found only if the conversion happens before the lookup.
    writer.Add("line one\nline two", u"x");
    m_sandbox.Write(kEnglishFile, writer.Bytes());
    Make();
    // In the source "\\n" is a backslash followed by the letter n, two characters; the expected
    // name has a single line feed in their place.
    m_caption->ProcessCaptionDirect("line one\\nline two", 3.0f, true);
    ASSERT_EQ(m_caption->PendingRequestCount(), 1);
    EXPECT_EQ(TokenNames(0), (std::vector<std::string>{"line one\nline two"}));
    EXPECT_TRUE(m_caption->PendingRequest(0).IsDirect());
    EXPECT_TRUE(m_caption->PendingRequest(0).IsFromPlayer());
}

TEST_F(CaptionRequestTest, LanguageTakesPlainNamesOnlyAndLoadsThatLanguagesFile) {
    host::CaptionFileWriter writer;
    writer.Add("bonjour", u"Bonjour");
    m_sandbox.Write("resource/closecaption_french.dat", writer.Bytes());
    m_sandbox.Write(kEnglishFile, TwoBlockFile());
    Make();
    EXPECT_EQ(english.GetInt(), 1);
    EXPECT_STREQ(m_caption->CaptionFileName(), "resource/closecaption_english.dat");

    qmtest::SpewCapture spew;
    // Setting the variable is enough to load the new language's files; no other call is needed.
    cc_lang.SetString("french");
    EXPECT_STREQ(m_caption->CaptionFileName(), "resource/closecaption_french.dat");
    // Only the .dat file was written for French, so the missing .txt is reported and the English
    // one named in its place, while the .dat name still changes to French.
    EXPECT_NE(spew.AllText().find("resource/closecaption_french.txt not found\n"), std::string::npos);
    EXPECT_NE(spew.AllText().find("resource/closecaption_english.txt will be used\n"), std::string::npos);
    // One record, not two: the French file has replaced the English one.
    ASSERT_EQ(m_caption->CaptionFiles().size(), 1u);
    EXPECT_GE(m_caption->CaptionFiles()[0]->FindHash(Caption_HashToken("bonjour")), 0);

    // Each of these fails for a different reason: path characters, a space, a percent sign, and a
    // length of 64, one more than the 63 accepted below.
    for (const std::string& bad :
         {std::string("../../etc"), std::string("fr ench"), std::string("fr%sench"), std::string(64, 'x')}) {
        spew.Clear();
        cc_lang.SetString(bad.c_str());
        // A refused name does not stay in the variable: the last good value is put back, and the
        // loaded caption file remains in use.
        EXPECT_STREQ(cc_lang.GetString(), "french") << bad;
        EXPECT_STREQ(m_caption->CaptionFileName(), "resource/closecaption_french.dat") << bad;
        EXPECT_EQ(spew.Count(SpewType::Warning), 1) << bad;
    }
    EXPECT_TRUE(Caption_IsValidLanguage(std::string(63, 'x').c_str()));
    // Empty: the interface's language again.
    cc_lang.SetString("");
    EXPECT_STREQ(m_caption->CaptionFileName(), "resource/closecaption_english.dat");
}

}  // namespace
