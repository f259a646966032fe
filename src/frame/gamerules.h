// The rules of the running game on the client. Exactly one rules object
// exists at a time; the server names its class in the string table
// "GameRulesCreation" and the client builds it from a registered factory.
// Code that consults the rules must cope with there being none.
#pragma once
#include <cstdint>

#include "frame/gamesystem.h"
#include "math/vector.h"

class C_BaseEntity;
class C_BaseCombatCharacter;
class C_BaseCombatWeapon;
class INetworkStringTable;
class INetworkStringTableContainer;
class KeyValues;

// The hull sizes and eye heights movement uses (units, relative to the
// entity's origin at its feet).
struct GameRulesViewVectors {
    Vector m_vView;  // standing eye offset
    Vector m_vHullMin;
    Vector m_vHullMax;
    Vector m_vDuckHullMin;
    Vector m_vDuckHullMax;
    Vector m_vDuckView;    // duck eye offset
    Vector m_vObsHullMin;  // observer hull
    Vector m_vObsHullMax;
    Vector m_vDeadViewHeight;
};

class C_GameRules : public CAutoGameSystemPerFrame {
public:
    C_GameRules();
    ~C_GameRules() override;
    C_GameRules(const C_GameRules&) = delete;
    C_GameRules& operator=(const C_GameRules&) = delete;

    // ---- game system, slots 0-14 ----
    const char* Name() override { return "CGameRules"; }
    bool Init() override { return true; }

    // ---- slots 15-24 ----
    virtual const char* GetRulesClassName() const { return "C_GameRules"; }  // 15
    virtual bool QueryEntityRecord(C_BaseEntity* entity, KeyValues* out);    // 16
    virtual int32_t QueryMenu(const char* menu, KeyValues* record);          // 17
    // Whether objects of two collision groups collide; the order of the two
    // does not matter.
    virtual bool GroupsCollide(int32_t group0, int32_t group1);  // 18
    virtual int32_t GetDefaultValue90() const { return 90; }     // 19
    virtual const GameRulesViewVectors* GetHullTable() const;    // 20
    // Damage of one bullet of the ammunition type: the table's player damage
    // when a player fired it, its non-player damage otherwise.
    virtual int32_t AmmoDamageFor(C_BaseEntity* attacker, C_BaseEntity* victim,
                                  int32_t ammoType);    // 21
    virtual float GetScaleOne() const { return 1.0f; }  // 22
    virtual bool IsMultiplayerGame() = 0;               // 23
    // Weapon scripts are read as plain text: no key.
    virtual const unsigned char* GetWeaponScriptKey() { return nullptr; }  // 24

    // Added after the rules' own slots for the weapon that gives up when
    // empty: moves the character to its next best weapon; true when it
    // switched. The base rules never switch.
    virtual bool SwitchToNextBestWeapon(C_BaseCombatCharacter* character, C_BaseCombatWeapon* current) {
        return false;
    }
};

class C_MultiplayRules : public C_GameRules {
public:
    const char* GetRulesClassName() const override { return "CMultiplayRules"; }
    bool IsMultiplayerGame() override { return true; }
};

// Team play sits between the multiplayer rules and a team game's own; the
// client needs nothing of it beyond the place in the hierarchy.
class C_TeamplayRules : public C_MultiplayRules {};

// The rules object of the running game; null when the server has named none.
C_GameRules* GameRules();

// Makes a rules object of one class; the object installs itself as the
// current rules when constructed.
using GameRulesFactoryFn = void (*)();

// A static registration of a rules class under its server class name; the
// newest registration is found first.
class CGameRulesRegister {
public:
    CGameRulesRegister(const char* className, GameRulesFactoryFn factory);

    // The registration of `className` (letter case ignored); null when none.
    static CGameRulesRegister* Find(const char* className);

    const char* m_pszClassName;
    GameRulesFactoryFn m_pfnFactory;
    CGameRulesRegister* m_pNext;
};

// Finds the engine's "GameRulesCreation" table once and hooks its changes.
void InstallGameRulesTableHook(INetworkStringTableContainer* tables);
// The table's change callback: replaces the rules by the class it names.
// The class name is read from the entry's user data in the table, never
// past the length the table stores.
void OnGameRulesCreationStringChanged(void* object, INetworkStringTable* table, int32_t index,
                                      const char* newString, const void* newData);

// Module shutdown: deletes the rules object and forgets the hooked table,
// which the engine drops with its connection.
void GameRules_ModuleShutdown();
