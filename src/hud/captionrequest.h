// A caption asked for by token name: its tokens, found in the loaded caption
// files, wait until the blocks holding their texts have been read; then the
// request's text is complete and can be shown.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hud/captionfile.h"

class AsyncCaptionData_t;
class CAsyncCaptionResourceManager;
class CHudCloseCaption;

struct CaptionToken_t {
    std::string name;
    int32_t dirIndex = -1;  // in the directory of file fileIndex
    int32_t fileIndex = -1;
    bool hasText = false;  // the block has been read and the text copied
    std::u16string text;   // as stored, terminator included
};

class CCaptionRequest {
public:
    enum Flags : uint8_t {
        kStream = 0x1,      // a sentence split into words
        kFromPlayer = 0x2,  // the local player's own
        kDirect = 0x4,      // passes the switch and the lock
    };

    float m_flDuration = 0.0f;  // seconds
    uint8_t m_nFlags = 0;
    std::vector<std::unique_ptr<CaptionToken_t>> m_Tokens;  // word order

    bool IsStream() const { return (m_nFlags & kStream) != 0; }
    bool IsFromPlayer() const { return (m_nFlags & kFromPlayer) != 0; }
    bool IsDirect() const { return (m_nFlags & kDirect) != 0; }
    void SetFlag(uint8_t flag, bool on) {
        m_nFlags = static_cast<uint8_t>(on ? (m_nFlags | flag) : (m_nFlags & ~flag));
    }

    // Appends a token for `name` from the first file whose directory holds
    // its hash and whose entry can be read; nothing when none does.
    void AddToken(const CaptionFileList& files, const char* name);
    // Appends a token for a random entry of a random file, named by its
    // directory index in decimal; nothing without entries.
    void AddRandomToken(const CaptionFileList& files);
    // Asks the manager for the block of every token (RequestBlocks), or of
    // every token still without text (RequestMissingBlocks).
    void RequestBlocks(CAsyncCaptionResourceManager& manager, CHudCloseCaption* target);
    void RequestMissingBlocks(CAsyncCaptionResourceManager& manager, CHudCloseCaption* target);
    // Copies the texts of the tokens waiting for block `block` of file
    // `fileIndex` out of the record.
    void OnBlockLoaded(const CaptionFileList& files, int32_t fileIndex, int32_t block,
                       const AsyncCaptionData_t* record);
    // Gives up the tokens waiting for that block (its read failed).
    void OnBlockFailed(const CaptionFileList& files, int32_t fileIndex, int32_t block);
    // True while some token still waits for block `block` of file `fileIndex`.
    bool WaitsForBlock(const CaptionFileList& files, int32_t fileIndex, int32_t block) const;
    // For a request leaving the pending list without its text: gives the
    // manager back every block its tokens wait for that no request of
    // `others` (the list it leaves) waits for too.
    void ReleaseBlocks(CAsyncCaptionResourceManager& manager,
                       const std::vector<std::unique_ptr<CCaptionRequest>>& others) const;
    // The token texts joined by one space, at most kMaxCaptionCharacters
    // characters; false while some token has no text.
    bool GetText(std::u16string& text) const;
    // The token names joined by one space, within `bytes` bytes.
    void GetTokenNames(char* destination, int32_t bytes) const;

private:
    bool WaitsFor(const CaptionFileList& files, const CaptionToken_t& token, int32_t fileIndex,
                  int32_t block) const;
};
