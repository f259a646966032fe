// The combo box, as far as the dialogs need it: a text field that keeps a
// list of items, each with its text and user data. Activating an item puts
// its text into the field and tells the listeners "TextChanged". The
// drop-down menu that lists the items is not drawn yet: a box opens nothing.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"
#include "tessel/textentry.h"

class KeyValues;

namespace tessel {

class ComboBox : public TextEntry {
public:
    // lines: items the drop-down shows at once; editable: whether the field
    // takes typing.
    ComboBox(Panel* parent, const char* name, int32_t lines, bool editable);
    ~ComboBox() override;

    MessageMap* GetMessageMap() override;

    // Adds an item and answers its id (ids count up from 0 and are not
    // reused until RemoveAll). The user data is copied; null keeps none.
    // The item's command is "SetText" {"text"} aimed at the box.
    virtual int32_t AddItem(const char* text, const KeyValues* userData);
    // The field's text becomes the item's and the listeners get
    // "TextChanged". An unknown id changes nothing.
    virtual void ActivateItem(int32_t itemId);
    // -1 when no item is active.
    virtual int32_t GetActiveItem();
    // The active item's data, owned by the box; null when none.
    virtual KeyValues* GetActiveItemUserData();
    virtual KeyValues* GetItemUserData(int32_t itemId);
    // New text for an item; new user data when given (null keeps the old).
    // False for an unknown id.
    virtual bool UpdateItem(int32_t itemId, const char* text, const KeyValues* userData);
    // Removes every item; the field's text stays as it is.
    virtual void RemoveAll();
    virtual int32_t GetItemCount();
    // The item's text, bounded and terminated; empty for an unknown id.
    virtual void GetItemText(int32_t itemId, char* buffer, int32_t bytes);

    int32_t VisibleLines() const { return m_nLines; }

    // The items' command: sets the field's text as a chosen item does.
    void OnSetText(const char* text);

private:
    struct Item {
        int32_t id;
        char* text;       // owned
        KeyValues* data;  // owned, may be null
    };
    int32_t IndexOf(int32_t itemId) const;

    CUtlVector<Item> m_Items;
    int32_t m_nNextId = 0;
    int32_t m_nActive = -1;  // item id
    int32_t m_nLines;
};

}  // namespace tessel
