// What the prop-data reader writes into a breakable prop and the break code
// reads back from it. The client-side physics prop is the only client class
// that offers it; the operations keep this order.
#pragma once
#include <cstdint>

class IBreakableWithPropData {
public:
    // Damage of each kind is multiplied by these; 1.0 unless prop data say
    // otherwise.
    virtual void SetDmgModBullet(float modifier) = 0;     // 0
    virtual void SetDmgModClub(float modifier) = 0;       // 1
    virtual void SetDmgModExplosive(float modifier) = 0;  // 2
    virtual float GetDmgModBullet() = 0;                  // 3
    virtual float GetDmgModClub() = 0;                    // 4
    virtual float GetDmgModExplosive() = 0;               // 5
    virtual void SetExplosiveRadius(float radius) = 0;    // 6: units
    virtual void SetExplosiveDamage(float damage) = 0;    // 7
    virtual float GetExplosiveRadius() = 0;               // 8
    virtual float GetExplosiveDamage() = 0;               // 9
    // Pooled strings; null for none.
    virtual void SetPhysicsDamageTable(const char* table) = 0;  // 10
    virtual const char* GetPhysicsDamageTable() = 0;            // 11
    virtual void SetBreakableModel(const char* model) = 0;      // 12: a chunk name of "BreakableModels"
    virtual const char* GetBreakableModel() = 0;                // 13
    virtual void SetBreakableSkin(int32_t skin) = 0;            // 14
    virtual int32_t GetBreakableSkin() = 0;                     // 15
    virtual void SetBreakableCount(int32_t count) = 0;          // 16
    virtual int32_t GetBreakableCount() = 0;                    // 17
    // The largest generic chunk index the prop's size allows.
    virtual void SetMaxBreakableSize(int32_t size) = 0;  // 18
    virtual int32_t GetMaxBreakableSize() = 0;           // 19
    // Remember that the value was given and set or clear the entity flag.
    virtual void SetPropDataBlocksLOS(bool blocks) = 0;       // 20
    virtual void SetPropDataIsAIWalkable(bool walkable) = 0;  // 21
    // Bit i: row i of the interaction table (propdata.h).
    virtual void SetInteraction(int32_t interaction) = 0;  // 22
    virtual bool HasInteraction(int32_t interaction) = 0;  // 23
    // Stored only while the mode is still 0.
    virtual void SetPhysicsMode(int32_t mode) = 0;  // 24
    virtual int32_t GetPhysicsMode() = 0;           // 25
    // 1 server, 2 client, 3 both.
    virtual void SetMultiplayerBreakMode(int32_t mode) = 0;  // 26
    virtual int32_t GetMultiplayerBreakMode() const = 0;     // 27
    virtual void SetBasePropData(const char* base) = 0;      // 28: pooled
    virtual const char* GetBasePropData() = 0;               // 29

protected:
    ~IBreakableWithPropData() = default;
};
