// The engine's part in saving the client's share of a game and loading it
// back: it asks the client for its save data, runs the save phases in order,
// keeps the written bytes and the name tokens in a file of the host's own
// layout, and later loads that file into fresh save data and runs the
// restore phases.
//
// File layout (little-endian): the magic "QMSG", a 32-bit version (1), the
// 32-bit offset of the block headers, the 32-bit byte count and the bytes, the 32-bit token-table size, the
// 32-bit number of stored tokens, then per token its 32-bit slot and its 32-bit length followed by the text
// without terminator.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class IBaseClientDLL;
class IClientEntityList;
class CSaveRestoreBuffer;

namespace host {

class FakeEngine;

// A save as the engine holds it between writing and reading: the data
// bytes and the token table by slot (empty text: an empty slot).
struct SavedClientGame {
    int32_t headerOffset = 0;  // where the block headers start in `data`
    std::vector<uint8_t> data;
    std::vector<std::string> tokens;
};

// What one load brought back.
struct ClientRestoreCounts {
    int entityEntries = 0;     // entries of the entity table read back
    int entitiesRestored = 0;  // entries whose entity came back
};

// The size of the save data the host asks the client for: far more than
// the session's level writes.
constexpr int32_t kHostSaveBytes = 256 * 1024;

// Runs prepare, save blocks and write headers against new save data of
// kHostSaveBytes, copies bytes and tokens out and drops the save data.
// False when the client gives no save data or the save overflowed.
bool SaveClientGame(IBaseClientDLL* client, FakeEngine& engine, SavedClientGame& saved, std::string* error);

// Writes and reads the host's save file; false with a reason on any
// mismatch (a file that is not a save, a count past the file's end).
bool WriteSaveFile(const std::string& path, const SavedClientGame& saved, std::string* error);
bool ReadSaveFile(const std::string& path, SavedClientGame& saved, std::string* error);
// The same check over a file's bytes already in memory.
bool ReadSaveBytes(const std::vector<uint8_t>& bytes, SavedClientGame& saved, std::string* error,
                   const std::string& name = "the save");

// Loads the saved game into new save data: bytes and tokens copied in, the
// header read, every entity the engine still has at its saved index named
// for restore (as the engine does for the entities it re-created), the
// blocks restored, the restored entities told, then the save data dropped.
bool RestoreClientGame(IBaseClientDLL* client, FakeEngine& engine, IClientEntityList* entities,
                       const SavedClientGame& saved, ClientRestoreCounts& counts, std::string* error);

// Hands every block of the save data back to the engine's save memory: the
// entity table, the token table and the buffer itself.
void DropSaveData(FakeEngine& engine, CSaveRestoreBuffer* buffer);

}  // namespace host
