/*
 * Carries a client's save data between three forms: the client's live CSaveRestoreBuffer, a
 * SavedClientGame in memory, and a file. Saving runs the client's phases from position 0, copies
 * bytes and tokens out and frees the buffer; WriteSaveFile serialises that copy and ReadSaveBytes
 * parses it back, checking the counts before it uses them. Restoring fills a new buffer, reads the
 * headers first although they lie behind the blocks, then goes back to position 0 for the blocks.
 * Both directions end in DropSaveData once they hold a buffer, on failure too.
 */
#include "host/savegame.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "frame/saverestore.h"
#include "host/fakeengine.h"
#include "host/littleendian.h"

namespace host {

namespace {

constexpr char kSaveMagic[4] = {'Q', 'M', 'S', 'G'};
constexpr uint32_t kSaveVersion = 1;
// Token texts longer than this are no names the client writes.
constexpr uint32_t kMaxTokenBytes = 4096;

// A null `error` means the caller wants no reason; the false return alone then reports the
// failure.
void Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// A bounded reader over the file's bytes.
class FileReader {
public:
    explicit FileReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool U32(uint32_t& value) {
        if (Left() < 4) return false;
        value = 0;
        // Lowest byte first, whatever the host's own byte order: 01 02 00 00 reads as 0x0201,
        // which is 513.
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(m_bytes[m_at + i]) << (8 * i);
        m_at += 4;
        return true;
    }
    bool Bytes(void* out, size_t n) {
        if (Left() < n) return false;
        // An empty vector's data() may be null, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (n) std::memcpy(out, m_bytes.data() + m_at, n);
        m_at += n;
        return true;
    }
    size_t Left() const { return m_bytes.size() - m_at; }

private:
    // Held by reference, so the vector must outlive the reader and keep its size meanwhile.
    const std::vector<uint8_t>& m_bytes;
    // Never past the end: both readers compare with Left() before they advance, so the unsigned
    // subtraction in Left() cannot wrap.
    size_t m_at = 0;
};

// The engine moves the position between the client's calls; the buffer
// record's layout is the engine's.
void SetPosition(CSaveRestoreBuffer* buffer, int32_t pos) {
    // The offset and the pointer describe the same place, so they have to move together.
    buffer->m_nSize = pos;
    buffer->m_pCurrentData = buffer->m_pBaseData + pos;
}

}  // namespace

bool SaveClientGame(IBaseClientDLL* client, FakeEngine& engine, SavedClientGame& saved, std::string* error) {
    CSaveRestoreBuffer* buffer = client->BeginSave(kHostSaveBytes);
    if (!buffer) {
        Fail(error, "the client made no save data");
        return false;
    }
    SetPosition(buffer, 0);
    client->PrepareSave(buffer);
    client->SaveBlocks(buffer);
    // The headers follow the blocks, so this position is both the end of the block data and the
    // place a restore must seek to.
    const int32_t headers = buffer->GetPos();
    client->WriteBlockHeaders(buffer);
    const int32_t used = buffer->GetPos();
    // Taken before DropSaveData frees the buffer. The copies below are made for an overflowed save
    // too, so `saved` has changed even when the result is false.
    const bool overflowed = buffer->HasFailed();
    saved.headerOffset = headers;
    saved.data.assign(buffer->m_pBaseData, buffer->m_pBaseData + used);
    // One entry per slot, empty ones included: a token is known by its slot, and RestoreClientGame
    // compares this count with the new buffer's.
    saved.tokens.assign(static_cast<size_t>(buffer->m_nTokenCount), std::string());
    for (int32_t i = 0; i < buffer->m_nTokenCount; ++i)
        if (const char* token = buffer->m_pTokens[i]) saved.tokens[static_cast<size_t>(i)] = token;
    DropSaveData(engine, buffer);
    if (overflowed) {
        Fail(error, "the save overflowed its data");
        return false;
    }
    return true;
}

bool WriteSaveFile(const std::string& path, const SavedClientGame& saved, std::string* error) {
    std::vector<uint8_t> out;
    out.insert(out.end(), kSaveMagic, kSaveMagic + 4);
    PutU32(out, kSaveVersion);
    PutU32(out, static_cast<uint32_t>(saved.headerOffset));
    PutU32(out, static_cast<uint32_t>(saved.data.size()));
    out.insert(out.end(), saved.data.begin(), saved.data.end());
    PutU32(out, static_cast<uint32_t>(saved.tokens.size()));
    // Only filled slots get a record. Four slots holding "", "a", "", "b" give a table size of 4,
    // a stored count of 2 and records for slots 1 and 3.
    uint32_t stored = 0;
    for (const std::string& token : saved.tokens) stored += token.empty() ? 0 : 1;
    PutU32(out, stored);
    for (size_t i = 0; i < saved.tokens.size(); ++i) {
        if (saved.tokens[i].empty()) continue;
        PutU32(out, static_cast<uint32_t>(i));
        PutU32(out, static_cast<uint32_t>(saved.tokens[i].size()));
        out.insert(out.end(), saved.tokens[i].begin(), saved.tokens[i].end());
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        Fail(error, "cannot create " + path);
        return false;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose stands first so that the file is closed after a short write too, and because a
    // buffered write may not fail until it is flushed there.
    return std::fclose(file) == 0 && ok ? true : (Fail(error, "cannot write " + path), false);
}

bool ReadSaveFile(const std::string& path, SavedClientGame& saved, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        Fail(error, "cannot open " + path);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return ReadSaveBytes(bytes, saved, error, path);
}

// Each count is checked before a vector is sized by it, so a corrupt file cannot ask for a huge
// allocation. `saved` is filled as parsing goes on, so after a false return it may hold part of
// the new file. Bytes behind the last token record are ignored.
bool ReadSaveBytes(const std::vector<uint8_t>& bytes, SavedClientGame& saved, std::string* error,
                   const std::string& path) {
    FileReader in(bytes);
    char magic[4];
    uint32_t version = 0, headerOffset = 0, dataBytes = 0, tokenSlots = 0, stored = 0;
    if (!in.Bytes(magic, 4) || std::memcmp(magic, kSaveMagic, 4) != 0 || !in.U32(version) ||
        version != kSaveVersion) {
        Fail(error, path + " is no host save");
        return false;
    }
    // Both fields are read before Left() is asked, so it counts only what follows them. A header
    // offset equal to the byte count is accepted.
    if (!in.U32(headerOffset) || !in.U32(dataBytes) || dataBytes > in.Left() || headerOffset > dataBytes) {
        Fail(error, path + ": data past the end of the file");
        return false;
    }
    saved.headerOffset = static_cast<int32_t>(headerOffset);
    saved.data.resize(dataBytes);
    // Cannot fall short, as dataBytes was compared with Left() above.
    in.Bytes(saved.data.data(), dataBytes);
    // Each stored token takes at least its slot and length.
    if (!in.U32(tokenSlots) || !in.U32(stored) || tokenSlots > 0xFFFF || stored > tokenSlots ||
        stored > in.Left() / 8) {
        Fail(error, path + ": a token table that does not fit the file");
        return false;
    }
    // Slots without a record in the file stay empty.
    saved.tokens.assign(tokenSlots, std::string());
    for (uint32_t i = 0; i < stored; ++i) {
        uint32_t slot = 0, length = 0;
        if (!in.U32(slot) || !in.U32(length) || slot >= tokenSlots || length == 0 ||
            length > kMaxTokenBytes || length > in.Left()) {
            Fail(error, path + ": a bad token record");
            return false;
        }
        std::string text(length, '\0');
        in.Bytes(text.data(), length);
        // The restore hands the text out through c_str(), where a zero byte inside would cut it
        // short.
        if (text.find('\0') != std::string::npos) {
            Fail(error, path + ": a token with a terminator inside");
            return false;
        }
        // If a slot occurs twice, the later record wins.
        saved.tokens[slot] = std::move(text);
    }
    return true;
}

bool RestoreClientGame(IBaseClientDLL* client, FakeEngine& engine, IClientEntityList* entities,
                       const SavedClientGame& saved, ClientRestoreCounts& counts, std::string* error) {
    counts = ClientRestoreCounts{};
    CSaveRestoreBuffer* buffer = client->BeginSave(kHostSaveBytes);
    if (!buffer) {
        Fail(error, "the client made no save data");
        return false;
    }
    // The data must be smaller than the capacity, not equal to it. The slot counts must agree
    // exactly, since each text goes back under the slot number it was saved from.
    if (static_cast<int64_t>(saved.data.size()) >= buffer->m_nCapacity ||
        static_cast<int64_t>(saved.tokens.size()) != buffer->m_nTokenCount) {
        DropSaveData(engine, buffer);
        Fail(error, "the saved game does not fit the client's save data");
        return false;
    }
    std::memcpy(buffer->m_pBaseData, saved.data.data(), saved.data.size());
    // The texts stay with `saved` for as long as the save data lives.
    for (size_t i = 0; i < saved.tokens.size(); ++i)
        buffer->m_pTokens[i] = saved.tokens[i].empty() ? nullptr : saved.tokens[i].c_str();

    SetPosition(buffer, saved.headerOffset);
    client->ReadBlockHeaders(buffer);
    // The engine names the entities it re-created: every networked entity
    // still at its saved index.
    SaveGameInfo* info = buffer->GameInfo();
    auto* table = static_cast<entitytable_t*>(info->pTable);
    counts.entityEntries = info->tableCount;
    for (int32_t i = 0; i < info->tableCount; ++i) {
        const int32_t index = table[i].saveentityindex;
        // An entry whose entity is not found keeps the restoreentityindex it had.
        if (index >= 0 && entities && entities->GetClientEntity(index)) table[i].restoreentityindex = index;
    }
    SetPosition(buffer, 0);
    client->RestoreBlocks(buffer, false);
    // Counted after the blocks are restored and before DropSaveData frees the table.
    for (int32_t i = 0; i < info->tableCount; ++i) counts.entitiesRestored += table[i].hEnt.IsValid() ? 1 : 0;
    client->NotifyRestoredEntities();
    DropSaveData(engine, buffer);
    return true;
}

void DropSaveData(FakeEngine& engine, CSaveRestoreBuffer* buffer) {
    if (!buffer) return;
    FakeEngineClient& memory = engine.engineClient;
    // The two tables are reached through the buffer, so the buffer itself is freed last. Only the
    // token table is freed, not the texts its slots point to.
    memory.SaveFreeMemory(buffer->GameInfo()->pTable);
    memory.SaveFreeMemory(static_cast<void*>(buffer->m_pTokens));
    // Cleared only when it names this buffer, so the globals keep no pointer to the freed block
    // and other save data stays set.
    if (engine.globals.pSaveData == buffer) engine.globals.pSaveData = nullptr;
    memory.SaveFreeMemory(buffer);
}

}  // namespace host
