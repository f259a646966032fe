/*
 * Keeps named text messages in a map and hands out pointers to their records. Both ways of adding
 * go through Make, which owns the strings and the text buffer that a record points to.
 */
#include "host/textmessages.h"

#include <algorithm>

namespace host {

TextMessageStore::TextMessageStore() { AddChannels(); }

void TextMessageStore::AddChannels() {
    for (int32_t i = 1; i <= ClientTextMessage::kNetMessageChannels; ++i)
        Make("__NETMESSAGE__" + std::to_string(i), "__NETMESSAGE__" + std::to_string(i), "",
             ClientTextMessage::kNetMessageTextBytes);
}

TextMessageStore::Stored& TextMessageStore::Make(const std::string& name, const std::string& title,
                                                 const std::string& text, size_t capacity) {
    Stored& stored = m_messages[name];
    // Replacing the whole entry first keeps an old font or effect from surviving under a reused
    // name.
    stored = Stored{};
    stored.title = title;
    // Text "abc" with capacity 0 gets 4 bytes; an empty channel gets its full fixed size, all
    // zero.
    stored.text.assign(std::max(capacity, text.size() + 1), '\0');
    std::copy(text.begin(), text.end(), stored.text.begin());
    // The record points into the map node, which never moves.
    stored.record.title = stored.title.c_str();
    stored.record.text = stored.text.data();
    return stored;
}

void TextMessageStore::Add(const std::string& name, const std::string& title, int32_t effect,
                           const std::string& text) {
    Make(name, title, text, 0).record.effect = effect;
}

ClientTextMessage* TextMessageStore::AddMessage(const std::string& name, const std::string& text,
                                                const std::string& font) {
    Stored& stored = Make(name, name, text, 0);
    stored.font = font;
    // The pointer is taken from the stored copy, not from the caller's string; without a font the
    // record's default stays.
    if (!font.empty()) stored.record.pFont = stored.font.c_str();
    return &stored.record;
}

void TextMessageStore::Clear() {
    // Channels go too, so they must be made again at once.
    m_messages.clear();
    AddChannels();
}

ClientTextMessage* TextMessageStore::Find(const char* name) {
    if (!name) return nullptr;
    auto it = m_messages.find(name);
    return it == m_messages.end() ? nullptr : &it->second.record;
}

const ClientTextMessage* TextMessageStore::Find(const char* name) const {
    return const_cast<TextMessageStore*>(this)->Find(name);
}

}  // namespace host
