// The host's data cache and its file system's asynchronous reads: what the
// caption blocks rely on (byte limit, eviction of the least recently used
// unlocked item, notifications that let the client free its records; reads
// that wait for the frame and may fail or come back short).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakedatacache.h"
#include "host/fakeengine.h"
#include "support/filesandbox.h"

namespace {

// Drives host::FakeDataCache through one section and checks what the section's client hears, then
// drives asynchronous reads on a sandboxed file system and on an engine's own. RecordingClient
// keeps the type of each notification and the int its data points at, so the cached items are
// plain ints numbered by index. OnRead does the same for reads, writing into the ReadResult passed
// as the request's context. A read goes from AsyncRead to ServiceAsyncReads or the engine's frame
// pump, and its handle is released last.
class RecordingClient final : public IDataCacheClient {
public:
    bool HandleCacheNotification(const DataCacheNotification& n) override {
        // Reads the item as an int during the call and keeps the value, so whatever is added under
        // this client must be an int still alive when the notice arrives.
        heard.push_back({n.type, *static_cast<const int*>(n.data)});
        return true;
    }
    bool GetItemName(uint32_t, const void*, char*, int32_t) override { return false; }
    struct Heard {
        DataCacheNotifyType type;
        int item;
    };
    std::vector<Heard> heard;
};

TEST(FakeDataCache, EvictsTheLeastRecentlyUsedUnlockedItemAndTellsItsClient) {
    host::FakeDataCache cache;
    RecordingClient client;
    DataCacheLimits limits;
    limits.maxBytes = 300;
    IDataCacheSection* section = cache.AddSection(&client, "Test", limits);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(cache.AddSection(&client, "Test", limits), nullptr) << "one section per name";
    int items[4] = {0, 1, 2, 3};
    DataCacheHandle h[4] = {};
    // Three items of 100 bytes fill the 300-byte limit exactly, so the fourth Add can succeed only
    // by evicting one.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(section->Add(0, &items[i], 100, &h[i]));
    ASSERT_NE(section->Lock(h[0]), nullptr);  // 0 is oldest but locked
    section->Touch(h[1]);                     // 1 used last
    ASSERT_TRUE(section->Add(0, &items[3], 100, &h[3]));
    ASSERT_EQ(client.heard.size(), 1u);
    // With 0 locked and 1 touched after 2 was added, item 2 is the oldest one free to go.
    EXPECT_EQ(client.heard[0].item, 2);
    EXPECT_EQ(client.heard[0].type, kDataCacheNotifyEvicted);
    EXPECT_EQ(section->Lock(h[2]), nullptr) << "an evicted handle names nothing";

    // Everything locked: no room, nothing added.
    for (DataCacheHandle handle : {h[1], h[3]}) section->Lock(handle);
    // Set to some other value first, so that the check below shows a refused Add writing the
    // invalid handle.
    DataCacheHandle none = 99;
    EXPECT_FALSE(section->Add(0, &items[2], 100, &none));
    EXPECT_EQ(none, kDataCacheInvalidHandle);

    // Unlock counts; a flush takes only unlocked items, a removal any.
    EXPECT_EQ(section->Unlock(h[1]), 0);
    section->BreakLock(h[3]);
    // Item 1 was locked and unlocked once and item 3 had its lock broken, so the flush takes those
    // two. Item 0 keeps the lock from the start of the test and stays.
    EXPECT_EQ(section->Flush(true, true), 2);
    EXPECT_EQ(client.heard.back().type, kDataCacheNotifyFlushed);
    EXPECT_TRUE(section->Remove(h[0], true));
    EXPECT_EQ(client.heard.back().item, 0);
    EXPECT_EQ(client.heard.back().type, kDataCacheNotifyRemoved);
    EXPECT_FALSE(section->Remove(h[0], true));

    // A section going tells its client of what it still held.
    ASSERT_TRUE(section->Add(0, &items[1], 10, &h[1]));
    const size_t before = client.heard.size();
    cache.RemoveSection("Test");
    EXPECT_EQ(client.heard.size(), before + 1);
    EXPECT_EQ(cache.FindSection("Test"), nullptr);
}

// No read here reports -1 bytes, but status starts as kFileAsyncOk, so a check of status means
// something only together with calls.
struct ReadResult {
    int32_t bytes = -1;
    FileAsyncStatus status = kFileAsyncOk;
    int calls = 0;
};

void OnRead(const FileAsyncRequest& request, int32_t bytes, FileAsyncStatus status) {
    auto* result = static_cast<ReadResult*>(request.context);
    result->bytes = bytes;
    result->status = status;
    ++result->calls;
}

TEST(FakeFileSystemAsync, ReadsWaitForTheFrameAndMayFailOrComeBackShort) {
    qmtest::FileSandbox sandbox;
    sandbox.Write("data/file.bin", "0123456789");
    char paths[64];
    sandbox.files.GetSearchPath("GAME", true, paths, sizeof(paths));
    EXPECT_STREQ(paths, ".\\");
    sandbox.files.SetSearchPaths("GAME", {"a\\", "b\\"});
    // Four bytes hold three characters and the terminator, so the list is cut after its first
    // separator.
    sandbox.files.GetSearchPath("GAME", true, paths, 4);
    EXPECT_STREQ(paths, "a\\;") << "cut to fit, terminated";

    struct Case {
        const char* what;
        int32_t offset;
        int32_t bytes;
        int32_t limit;  // -1: none
        int32_t got;
        FileAsyncStatus status;
        const char* text;
    };
    // The file has ten bytes: 4 from offset 8 finds only "89" and is short with no limit set,
    // while a limit of 3 cuts a request for 6 that the file could have met.
    const Case cases[] = {
        {"whole", 2, 4, -1, 4, kFileAsyncOk, "2345"},
        {"past the end", 8, 4, -1, 2, kFileAsyncShort, "89"},
        {"made short", 0, 6, 3, 3, kFileAsyncShort, "012"},
        {"made to fail", 0, 6, 0, 0, kFileAsyncFailed, ""},
    };
    for (const Case& c : cases) {
        sandbox.files.SetAsyncReadLimit("data/file.bin", c.limit);
        char buffer[8] = {};
        ReadResult result;
        FileAsyncRequest request;
        // A backslash here and a forward slash in Write and SetAsyncReadLimit must name the same
        // file.
        request.fileName = "data\\file.bin";
        request.data = buffer;
        request.offset = c.offset;
        request.bytes = c.bytes;
        request.callback = &OnRead;
        request.context = &result;
        FileAsyncHandle handle = 0;
        ASSERT_TRUE(sandbox.files.AsyncRead(request, &handle)) << c.what;
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(result.calls, 0) << c.what << ": nothing before the frame";
        EXPECT_EQ(sandbox.files.ServiceAsyncReads(), 1);
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.bytes, c.got) << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(c.got)), c.text) << c.what;
        sandbox.files.AsyncRelease(handle);
    }
    EXPECT_EQ(sandbox.files.LiveAsyncHandles(), 0);

    // An aborted read never calls back.
    char buffer[4];
    ReadResult result;
    FileAsyncRequest request;
    request.fileName = "data/file.bin";
    request.data = buffer;
    request.bytes = 4;
    request.callback = &OnRead;
    request.context = &result;
    FileAsyncHandle handle = 0;
    ASSERT_TRUE(sandbox.files.AsyncRead(request, &handle));
    sandbox.files.AsyncAbort(handle);
    EXPECT_EQ(sandbox.files.ServiceAsyncReads(), 0);
    EXPECT_EQ(result.calls, 0);
    sandbox.files.AsyncRelease(handle);
}

TEST(FakeFileSystemAsync, TheEnginesFramePumpCompletesReads) {
    host::FakeEngine engine;
    qmtest::FileSandbox sandbox;
    sandbox.Write("x.bin", "abc");
    // The read goes through the engine's own file system, as its frame pump is what must complete
    // it; nothing here calls ServiceAsyncReads.
    engine.fileSystem.SetRoot(sandbox.Root().string());
    char buffer[3];
    ReadResult result;
    FileAsyncRequest request;
    request.fileName = "x.bin";
    request.data = buffer;
    request.bytes = 3;
    request.callback = &OnRead;
    request.context = &result;
    FileAsyncHandle handle = 0;
    ASSERT_TRUE(engine.fileSystem.AsyncRead(request, &handle));
    engine.guiPump.RunFrame(16);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.status, kFileAsyncOk);
    engine.fileSystem.AsyncRelease(handle);
}

}  // namespace
