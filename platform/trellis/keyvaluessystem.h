// The key-value system: memory for key-value nodes and the symbols that name
// them. A name's symbol ignores case, and the first spelling seen is the one
// its symbol gives back, so "Alpha" and "ALPHA" share one symbol whose text
// is whichever came first. Symbols live as long as the process.
#pragma once
#include "trellis/trellis.h"

#define KEYSYMBOL_NONE (-1)
// Every node fits a slot of this many bytes.
#define KEYVALUES_NODE_MAX_SIZE 80

class IKeyValuesSystem {
public:
    virtual void* AllocNode(size_t size) = 0;
    virtual void FreeNode(void* node) = 0;
    // The symbol of a name. Without `create`, a name not seen before gives
    // KEYSYMBOL_NONE; so does a null name.
    virtual int32_t SymbolForName(const char* name, bool create = true) = 0;
    // The text of a symbol; "" for KEYSYMBOL_NONE or an unknown symbol.
    virtual const char* NameForSymbol(int32_t symbol) = 0;
    // Nodes allocated and not yet freed.
    virtual int32_t LiveNodeCount() = 0;

protected:
    ~IKeyValuesSystem() = default;
};

TRELLIS_API IKeyValuesSystem* KeyValuesSystem();
