// The map's resource, upgrade and burrow spots as far as the nest-site rules
// need them: each kind keeps its spots in one list, so that other code can
// walk every spot of a kind. The networked spots (their tables, team states
// and icons) are not here yet; until they are, the lists hold whatever
// spots are made.
#pragma once
#include "entities/c_baseentity.h"
#include "lattice/utlvector.h"

class resource_spot : public C_BaseEntity {
public:
    resource_spot();
    ~resource_spot() override;
    const char* GetClassTypeName() const override { return "c_resource_spot"; }
    const char* GetTypeLabel() const override { return "resource_spot"; }
};

class upgrade_spot : public C_BaseEntity {
public:
    upgrade_spot();
    ~upgrade_spot() override;
    const char* GetClassTypeName() const override { return "c_upgrade_spot"; }
    const char* GetTypeLabel() const override { return "upgrade_spot"; }
};

class burrow_spot : public C_BaseEntity {
public:
    burrow_spot();
    ~burrow_spot() override;
    const char* GetClassTypeName() const override { return "c_burrow_spot"; }
    const char* GetTypeLabel() const override { return "burrow_spot"; }
};

// Every spot of a kind in creation order; borrowed.
extern CUtlVector<resource_spot*> g_resource_spots;
extern CUtlVector<upgrade_spot*> g_upgrade_spots;
extern CUtlVector<burrow_spot*> g_burrow_spots;
