// Random bytes as a compiled caption file, then as "CloseCaption" bodies.
// The file goes through the bounded header and directory reader (a broken
// header comes back as a result, never a crash), then every entry's text is
// copied out of its block as the bytes hold it, a cut-off block standing for
// a short read: a copy never reads past the block or what was read, and
// keeps whole characters. The bodies reach the caption element's message
// handler with a few localisation tokens known to it; nothing reads their
// blocks, so every request they make waits, and the pending list must hold
// what it promises: each message queues at most one request, never more
// than kMaxPendingRequests wait, and a full list drops its oldest for the
// newest.
// Input: one byte m, the caption file, then m bodies of 7 bytes taken from
// the end (the first possibly short).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzzreset.h"
#include "hud/captionfile.h"
#include "hud/captionrequest.h"
#include "hud/closecaption.h"
#include "lattice/bitstream.h"
#include "toolkitfuzzworld.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

qmfuzz::ToolkitWorld& World() {
    static qmfuzz::ToolkitWorld s_world;
    return s_world;
}

CHudCloseCaption* Element() {
    static CHudCloseCaption* s_element = [] {
        for (const char* token : {"a", "a_male", "a_female", "Guard.Hello", "b_female"})
            World().engine.localize.AddToken(token, u"text");
        return new CHudCloseCaption;
    }();
    return s_element;
}

constexpr size_t kBodyBytes = 7;

void FuzzFile(const uint8_t* data, size_t size) {
    CaptionFile_t file;
    const int32_t bytes = static_cast<int32_t>(size);
    const CaptionFileStatus status = CaptionFile_ParseHeader(data, bytes, file.header);
    if (status != CaptionFileStatus::Ok) return;
    const int32_t kept =
        CaptionFile_ParseDirectory(data + kCaptionHeaderBytes, bytes - kCaptionHeaderBytes, file);
    Check(kept >= 0 && kept <= file.header.directorySize);
    Check(kept <= (bytes - kCaptionHeaderBytes) / kCaptionEntryBytes);
    for (int32_t i = 1; i < file.directory.Count(); ++i)
        Check(file.directory[i - 1].hash <= file.directory[i].hash);

    std::vector<uint8_t> block(static_cast<size_t>(file.header.blockSize));
    std::u16string text;
    for (int32_t i = 0; i < file.directory.Count(); ++i) {
        const CaptionDirectoryEntry_t& entry = file.directory[i];
        // What a read of this block would deliver from these bytes.
        const int64_t start =
            static_cast<int64_t>(entry.block) * file.header.blockSize + file.header.dataOffset;
        int32_t valid = 0;
        if (entry.block >= 0 && start >= 0 && start < bytes) {
            valid = static_cast<int32_t>(std::min<int64_t>(bytes - start, file.header.blockSize));
            std::copy(data + start, data + start + valid, block.begin());
        }
        if (!CaptionFile_CopyText(file, i, block.data(), valid, text)) continue;
        Check(file.IsEntryUsable(i));
        Check(static_cast<int32_t>(entry.offset) + static_cast<int32_t>(text.size()) * 2 <= valid);
        Check(text.size() == static_cast<size_t>(entry.length / 2));
    }
}

void FuzzMessages(const uint8_t* data, size_t size) {
    CHudCloseCaption* element = Element();
    constexpr int32_t kMost = CHudCloseCaption::kMaxPendingRequests;
    while (size > 0) {
        const size_t n = size % kBodyBytes ? size % kBodyBytes : kBodyBytes;
        CBitStreamReader reader(data, static_cast<int32_t>(n));
        const int32_t before = element->PendingRequestCount();
        const CCaptionRequest* oldest = before > 0 ? &element->PendingRequest(0) : nullptr;
        const CCaptionRequest* second = before > 1 ? &element->PendingRequest(1) : nullptr;
        const CCaptionRequest* newest = before > 0 ? &element->PendingRequest(before - 1) : nullptr;
        element->OnCloseCaptionMessage(reader);
        const int32_t after = element->PendingRequestCount();
        Check(after <= kMost);
        // A queued request is a new object at the end: the old newest is still alive then.
        const bool queued = after > 0 && &element->PendingRequest(after - 1) != newest;
        if (!queued) {
            Check(after == before && (after == 0 || &element->PendingRequest(0) == oldest));
        } else if (before < kMost) {
            Check(after == before + 1 && (before == 0 || &element->PendingRequest(0) == oldest));
        } else {
            Check(after == kMost && &element->PendingRequest(0) == second);
        }
        data += n;
        size -= n;
    }
    element->ClearPendingRequests();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t messages = std::min<size_t>(data[0] * kBodyBytes, size - 1);
    FuzzFile(data + 1, size - 1 - messages);
    FuzzMessages(data + size - messages, messages);
    fuzzworld::Forget(World().engine);
    return 0;
}
