// The screens and their layout cache come with the screen code; until then
// the cache is always empty.
#include "entities/tesselscreen.h"

void ClearResourceFileCache() {}
