/*
 * Resolves caption token names to directory entries by hash, drives the block reads those entries
 * need and joins the finished texts into one string. AddToken fixes a token's file and entry;
 * RequestBlocks passes the entry's block number to the manager; OnBlockLoaded fills in texts and
 * OnBlockFailed removes tokens, until GetText finds none without text. Tokens hold indices, not
 * pointers, into the manager's file list, so they are checked against that list before being
 * followed.
 */
#include "hud/captionrequest.h"

#include <cstdio>

#include "hud/captionmanager.h"
#include "hud/closecaption.h"
#include "lattice/strtools.h"
#include "math/crtrand.h"

// Files are tried in list order, and the first directory that knows the hash decides. A null name,
// or one found nowhere, adds nothing.
void CCaptionRequest::AddToken(const CaptionFileList& files, const char* name) {
    if (!name) return;
    const uint32_t hash = Caption_HashToken(name);
    for (size_t f = 0; f < files.size(); ++f) {
        const int32_t index = files[f]->FindHash(hash);
        if (index < 0) continue;
        // An entry pointing outside its file's blocks is broken data: no
        // token waits for a block that cannot hold its text.
        if (!files[f]->IsEntryUsable(index)) return;
        auto token = std::make_unique<CaptionToken_t>();
        token->name = name;
        token->dirIndex = index;
        token->fileIndex = static_cast<int32_t>(f);
        m_Tokens.push_back(std::move(token));
        return;
    }
}

void CCaptionRequest::AddRandomToken(const CaptionFileList& files) {
    if (files.empty()) return;
    const int32_t f = static_cast<int32_t>(CRT_Rand() % static_cast<int32_t>(files.size()));
    const CaptionFile_t& file = *files[static_cast<size_t>(f)];
    const int32_t count = file.directory.Count();
    if (count <= 0) return;
    // Two draws: the directory may hold more entries than one draw spans.
    // The high bits are drawn first, in a statement of their own: the two
    // operands of one expression are drawn in the compiler's order.
    const int64_t high = CRT_Rand();
    const int64_t low = CRT_Rand();
    // Example: high 3 and low 5 make 3 * 32768 + 5 = 98309, which in a directory of 1000 entries
    // picks 309.
    const int32_t index = static_cast<int32_t>(((high << 15) | low) % static_cast<int64_t>(count));
    if (!file.IsEntryUsable(index)) return;
    auto token = std::make_unique<CaptionToken_t>();
    char name[16];
    std::snprintf(name, sizeof(name), "%d", index);
    token->name = name;
    token->dirIndex = index;
    token->fileIndex = f;
    m_Tokens.push_back(std::move(token));
}

void CCaptionRequest::RequestBlocks(CAsyncCaptionResourceManager& manager, CHudCloseCaption* target) {
    const CaptionFileList& files = manager.Files();
    // Delivery may drop tokens of this request (a failed block), so the
    // list is walked by index, read afresh each time.
    for (size_t i = 0; i < m_Tokens.size(); ++i) {
        // The reference holds only until RequestBlock is called, since that call may erase the
        // token; nothing below it may use token.
        const CaptionToken_t& token = *m_Tokens[i];
        if (token.fileIndex < 0 || token.fileIndex >= static_cast<int32_t>(files.size())) continue;
        const CaptionFile_t& file = *files[static_cast<size_t>(token.fileIndex)];
        if (!file.directory.IsValidIndex(token.dirIndex)) continue;
        const size_t before = m_Tokens.size();
        manager.RequestBlock(target, token.fileIndex, file.directory[token.dirIndex].block);
        // The loop's ++i wraps this to 0. Restarting cannot go on for ever, because each restart
        // needs the list to have become shorter.
        if (m_Tokens.size() < before) i = static_cast<size_t>(-1);  // start over: tokens went
    }
}

void CCaptionRequest::RequestMissingBlocks(CAsyncCaptionResourceManager& manager, CHudCloseCaption* target) {
    const CaptionFileList& files = manager.Files();
    for (size_t i = 0; i < m_Tokens.size(); ++i) {
        const CaptionToken_t& token = *m_Tokens[i];
        if (token.hasText) continue;
        if (token.fileIndex < 0 || token.fileIndex >= static_cast<int32_t>(files.size())) continue;
        const CaptionFile_t& file = *files[static_cast<size_t>(token.fileIndex)];
        if (!file.directory.IsValidIndex(token.dirIndex)) continue;
        const size_t before = m_Tokens.size();
        manager.RequestBlock(target, token.fileIndex, file.directory[token.dirIndex].block);
        if (m_Tokens.size() < before) i = static_cast<size_t>(-1);
    }
}

// The one test for "still waiting" that loading, failing and releasing share. A token that has its
// text never matches, so a block delivered twice does not overwrite it.
bool CCaptionRequest::WaitsFor(const CaptionFileList& files, const CaptionToken_t& token, int32_t fileIndex,
                               int32_t block) const {
    if (token.hasText || token.fileIndex != fileIndex) return false;
    if (fileIndex < 0 || fileIndex >= static_cast<int32_t>(files.size())) return false;
    const CaptionFile_t& file = *files[static_cast<size_t>(fileIndex)];
    return file.directory.IsValidIndex(token.dirIndex) && file.directory[token.dirIndex].block == block;
}

// Several tokens may have their texts in the same block, so the loop goes on after a match. A
// token whose copy fails stays without text.
void CCaptionRequest::OnBlockLoaded(const CaptionFileList& files, int32_t fileIndex, int32_t block,
                                    const AsyncCaptionData_t* record) {
    if (!record) return;
    for (std::unique_ptr<CaptionToken_t>& token : m_Tokens) {
        if (!WaitsFor(files, *token, fileIndex, block)) continue;
        const CaptionFile_t& file = *files[static_cast<size_t>(fileIndex)];
        // A block of another size than the file's cannot be trusted for the
        // entry's offsets.
        if (record->m_nBlockSize != file.header.blockSize) continue;
        if (CaptionFile_CopyText(file, token->dirIndex, record->Data(), record->BytesRead(), token->text))
            token->hasText = true;
    }
}

void CCaptionRequest::OnBlockFailed(const CaptionFileList& files, int32_t fileIndex, int32_t block) {
    // The index moves on only when nothing was erased, as erasing brings the next token to the
    // same place.
    for (size_t i = 0; i < m_Tokens.size();) {
        if (WaitsFor(files, *m_Tokens[i], fileIndex, block))
            m_Tokens.erase(m_Tokens.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

bool CCaptionRequest::WaitsForBlock(const CaptionFileList& files, int32_t fileIndex, int32_t block) const {
    for (const std::unique_ptr<CaptionToken_t>& token : m_Tokens)
        if (WaitsFor(files, *token, fileIndex, block)) return true;
    return false;
}

// A block counts as wanted when a token of another request waits for it. The request itself may
// still be in the list, so it is skipped; otherwise its own tokens would keep their blocks.
void CCaptionRequest::ReleaseBlocks(CAsyncCaptionResourceManager& manager,
                                    const std::vector<std::unique_ptr<CCaptionRequest>>& others) const {
    const CaptionFileList& files = manager.Files();
    for (const std::unique_ptr<CaptionToken_t>& token : m_Tokens) {
        if (token->hasText) continue;
        if (token->fileIndex < 0 || token->fileIndex >= static_cast<int32_t>(files.size())) continue;
        const CaptionFile_t& file = *files[static_cast<size_t>(token->fileIndex)];
        if (!file.directory.IsValidIndex(token->dirIndex)) continue;
        const int32_t block = file.directory[token->dirIndex].block;
        bool wanted = false;
        for (const std::unique_ptr<CCaptionRequest>& other : others)
            if (other.get() != this && other->WaitsForBlock(files, token->fileIndex, block)) {
                wanted = true;
                break;
            }
        if (!wanted) manager.ReleaseBlock(token->fileIndex, block);
    }
}

// Text is cleared before the check, so it is empty when false is returned. A request without
// tokens gives true and an empty text.
bool CCaptionRequest::GetText(std::u16string& text) const {
    text.clear();
    for (const std::unique_ptr<CaptionToken_t>& token : m_Tokens)
        if (!token->hasText) return false;
    // Each text is charged its length plus one for the joining space: texts of 5 and 3 characters
    // use 6 + 4 = 10.
    int32_t used = 0;
    bool first = true;
    for (const std::unique_ptr<CaptionToken_t>& token : m_Tokens) {
        size_t length = 0;
        while (length < token->text.size() && token->text[length] != 0) ++length;
        if (used + static_cast<int32_t>(length) + 1 > kMaxCaptionCharacters) {
            // One over-long text still shows, cut to what an item holds.
            if (first) text.append(token->text.data(), static_cast<size_t>(kMaxCaptionCharacters));
            // A text that would pass the limit is left out whole, with those after it, so the line
            // ends at a token's end.
            break;
        }
        if (!first) text += u' ';
        first = false;
        text.append(token->text.data(), length);
        used += static_cast<int32_t>(length) + 1;
    }
    return true;
}

void CCaptionRequest::GetTokenNames(char* destination, int32_t bytes) const {
    if (!destination || bytes <= 0) return;
    // The names are appended, so the buffer must start as an empty string; it also stays one when
    // there are no tokens.
    destination[0] = '\0';
    for (size_t i = 0; i < m_Tokens.size(); ++i) {
        if (i) V_ConcatN(destination, " ", bytes);
        V_ConcatN(destination, m_Tokens[i]->name.c_str(), bytes);
    }
}
