// The client scene "weapons": the weapon menu open on a bucket of three
// weapons, its second weapon highlighted with its name under it, and two of
// them listed by the pickup history at the right edge.
#pragma once
#include "host/clientscenes.h"

namespace host::weaponsscene {

ClientScene Scene();

}  // namespace host::weaponsscene
