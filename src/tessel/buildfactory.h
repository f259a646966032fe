// The build factories: a creator registered under a class name at module
// load, found later by name (without regard to case) to make a control.
#pragma once

namespace tessel {
class Panel;
}

class CBuildFactoryHelper {
public:
    using Creator = tessel::Panel* (*)();

    // Registers at load; the helper is a static object of the class's file.
    CBuildFactoryHelper(const char* className, Creator creator);
    CBuildFactoryHelper(const CBuildFactoryHelper&) = delete;
    CBuildFactoryHelper& operator=(const CBuildFactoryHelper&) = delete;

    const char* ClassName() const { return m_pClassName; }

    // A new control of the class, owned by the caller; null for a name no
    // creator has.
    static tessel::Panel* InstancePanel(const char* className);
    static bool HasFactory(const char* className);

private:
    static CBuildFactoryHelper* Find(const char* className);

    const char* m_pClassName;  // static text
    Creator m_pCreator;
    CBuildFactoryHelper* m_pNext;
    static CBuildFactoryHelper* s_pHead;
};
