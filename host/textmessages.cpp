#include "host/textmessages.h"

namespace host {

void TextMessageStore::Add(const std::string& name, const std::string& title, int32_t effect,
                           const std::string& text) {
    Stored& stored = m_messages[name];
    stored.title = title;
    stored.text = text;
    // The record points into the map node, which never moves.
    stored.record.title = stored.title.c_str();
    stored.record.effect = effect;
    stored.record.text = stored.text.c_str();
}

const ClientTextMessage* TextMessageStore::Find(const char* name) const {
    if (!name) return nullptr;
    auto it = m_messages.find(name);
    return it == m_messages.end() ? nullptr : &it->second.record;
}

}  // namespace host
