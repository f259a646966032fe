// Saved games: the engine-owned save buffer, the writer and reader bound to
// it, and the block set whose handlers each write and read one named block.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"

struct datadesc_t;
struct fielddesc_t;

// The engine-owned buffer a save is written into and read back from.
class CSaveRestoreBuffer;

// Creates the client's save data of the given size.
CSaveRestoreBuffer* SaveRestoreBuffer_Create(int32_t size);

// Writer and reader, each bound to one buffer for the length of one call.
class CSave {
public:
    explicit CSave(CSaveRestoreBuffer* buffer) : m_pBuffer(buffer) {}
    int32_t WriteFieldSet(const char* name, void* object, datadesc_t* dataDesc, fielddesc_t* fields,
                          int32_t count);

protected:
    CSaveRestoreBuffer* m_pBuffer;
};

class CRestore {
public:
    explicit CRestore(CSaveRestoreBuffer* buffer) : m_pBuffer(buffer) {}
    int32_t ReadFieldSet(const char* name, void* object, datadesc_t* dataDesc, fielddesc_t* fields,
                         int32_t count);

protected:
    CSaveRestoreBuffer* m_pBuffer;
};

class ISaveRestoreBlockHandler {
public:
    virtual const char* GetBlockName() = 0;
    virtual void PreSave(CSaveRestoreBuffer* buffer) = 0;
    virtual void Save(CSave* save) = 0;
    virtual void WriteSaveHeaders(CSave* save) = 0;
    virtual void PostSave() = 0;
    virtual void PreRestore() = 0;
    virtual void ReadRestoreHeaders(CRestore* restore) = 0;
    virtual void Restore(CRestore* restore, bool createPlayers) = 0;
    virtual void PostRestore() = 0;

protected:
    ~ISaveRestoreBlockHandler() = default;
};

class CDefSaveRestoreBlockHandler : public ISaveRestoreBlockHandler {
public:
    void PreSave(CSaveRestoreBuffer*) override {}
    void Save(CSave*) override {}
    void WriteSaveHeaders(CSave*) override {}
    void PostSave() override {}
    void PreRestore() override {}
    void ReadRestoreHeaders(CRestore*) override {}
    void Restore(CRestore*, bool) override {}
    void PostRestore() override {}
};

class ISaveRestoreBlockSet : public ISaveRestoreBlockHandler {
public:
    virtual void AddBlockHandler(ISaveRestoreBlockHandler* handler) = 0;
    virtual void RemoveBlockHandler(ISaveRestoreBlockHandler* handler) = 0;

protected:
    ~ISaveRestoreBlockSet() = default;
};

// The block set "Game": keeps its handlers in the order they were added. The
// save and restore phases over the handlers arrive with the save code.
class CSaveRestoreBlockSet : public ISaveRestoreBlockSet {
public:
    const char* GetBlockName() override { return "Game"; }
    void PreSave(CSaveRestoreBuffer*) override {}
    void Save(CSave*) override {}
    void WriteSaveHeaders(CSave*) override {}
    void PostSave() override {}
    void PreRestore() override {}
    void ReadRestoreHeaders(CRestore*) override {}
    void Restore(CRestore*, bool) override {}
    void PostRestore() override {}
    void AddBlockHandler(ISaveRestoreBlockHandler* handler) override { m_Handlers.Append(handler); }
    void RemoveBlockHandler(ISaveRestoreBlockHandler* handler) override { m_Handlers.RemoveFirstEqual(handler); }

private:
    CUtlVector<ISaveRestoreBlockHandler*> m_Handlers;
};

// The module's block set; code reaches it only through this pointer.
extern ISaveRestoreBlockSet* g_pGameSaveRestoreBlockSet;

// The entity handler ("Entities") and the physics handler ("Physics").
ISaveRestoreBlockHandler* EntitySaveBlockHandler();
ISaveRestoreBlockHandler* PhysicsSaveBlockHandler();
