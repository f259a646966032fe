// The engine's client text messages (its titles file) in memory: tests add
// messages by name and the engine client answers lookups from here.
#pragma once
#include <map>
#include <string>

#include "engine/engineclient.h"

namespace host {

class TextMessageStore {
public:
    // A second message under the same name replaces the first.
    void Add(const std::string& name, const std::string& title, int32_t effect, const std::string& text);
    void Clear() { m_messages.clear(); }
    // Exact, case-sensitive names; null for none. The record stays valid
    // until the name is added again or the store is cleared.
    const ClientTextMessage* Find(const char* name) const;

private:
    struct Stored {
        std::string title;
        std::string text;
        ClientTextMessage record;
    };
    std::map<std::string, Stored> m_messages;
};

}  // namespace host
