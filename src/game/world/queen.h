// Each team's queens, as far as the nest-site rules need them: where a
// queen stands and the name of the place it is in. The networked queen (its
// table, health and minimap icon) is not here yet; until it is, the lists
// hold whatever queens are made.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "lattice/utlvector.h"

class c_queen : public C_BaseEntity {
public:
    static constexpr int32_t kLocationBytes = 24;

    // Joins the queen list of `team` (0..4; another number joins none) and
    // leaves it again on destruction.
    explicit c_queen(int32_t team);
    ~c_queen() override;

    const char* GetClassTypeName() const override { return "c_queen"; }
    const char* GetTypeLabel() const override { return "queen"; }

    char m_location_name2[kLocationBytes] = "not defined";

private:
    int32_t m_list_team;
};

// Team numbers 0 to 4 index the lists.
constexpr int32_t kTeamQueenLists = 5;
// Each team's queens in creation order; borrowed.
extern CUtlVector<c_queen*> g_team_queens[kTeamQueenLists];
