// The build factories: a create function registered under a class name at
// module load, found later by name (without regard to case) to make a
// control for a layout file. Every registration of the module lives in
// buildfactory.cpp, in one fixed order, so the list does not depend on the
// order the linker puts the controls' files in.
#pragma once
#include "lattice/utlvector.h"

namespace tessel {
class Panel;
}

class CBuildFactoryHelper {
public:
    using CreateFunc = tessel::Panel* (*)();

    // Registers the class; a name already registered is a fatal error. The
    // name is kept, not copied: it must be a constant text. A helper is a
    // static object that lives for the whole run.
    CBuildFactoryHelper(const char* className, CreateFunc createFunc);
    CBuildFactoryHelper(const CBuildFactoryHelper&) = delete;
    CBuildFactoryHelper& operator=(const CBuildFactoryHelper&) = delete;

    const char* ClassName() const { return m_pClassName; }

    static bool HasFactory(const char* className);
    // A new control of the class without parent, name or build group, owned
    // by the caller; null for a name no helper has, or a helper without a
    // create function.
    static tessel::Panel* CreateControl(const char* className);
    // Empties `names`, then appends every registered name, the latest
    // registration first.
    static void ListNames(CUtlVector<const char*>& names);

private:
    static CBuildFactoryHelper* Find(const char* className);

    CBuildFactoryHelper* m_pNext;  // the registration before this one
    CreateFunc m_pCreateFunc;
    const char* m_pClassName;  // static text
    static CBuildFactoryHelper* s_pHead;
};
