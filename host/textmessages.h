// The engine's client text messages (its titles file) in memory: tests add
// messages by name and the engine client answers lookups from here. The six
// network channels "__NETMESSAGE__1" to "__NETMESSAGE__6" are always there,
// each with an empty text buffer of the engine's 512 bytes.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/engineclient.h"

namespace host {

class TextMessageStore {
public:
    TextMessageStore();

    // A second message under the same name replaces the first.
    void Add(const std::string& name, const std::string& title, int32_t effect, const std::string& text);
    // A message named `name` (its title too) with the text and the record's
    // defaults; the answer is writable for the test to set the rest. A font
    // name, when given, is kept with it.
    ClientTextMessage* AddMessage(const std::string& name, const std::string& text, const std::string& font = "");
    // Drops every message the tests added and empties the channels.
    void Clear();
    // Exact, case-sensitive names; null for none. The record stays valid
    // until the name is added again or the store is cleared.
    ClientTextMessage* Find(const char* name);
    const ClientTextMessage* Find(const char* name) const;

private:
    struct Stored {
        std::string title;
        std::vector<char> text;  // terminated; channels hold 512 bytes
        std::string font;
        ClientTextMessage record;
    };
    Stored& Make(const std::string& name, const std::string& title, const std::string& text, size_t capacity);
    void AddChannels();
    std::map<std::string, Stored> m_messages;
};

}  // namespace host
