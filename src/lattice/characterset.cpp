/*
 * Builds a character lookup table, indexing by unsigned char so codes above 127 stay in range.
 */
#include "lattice/characterset.h"

#include <cstring>

void CharSet_Build(characterset_t* table, const char* characters) {
    if (!table || !characters) return;
    std::memset(table->set, 0, sizeof table->set);
    for (const char* p = characters; *p; ++p) table->set[static_cast<unsigned char>(*p)] = 1;
}
