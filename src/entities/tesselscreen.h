// In-world GUI screens.
#pragma once

// Deletes every cached screen layout.
void ClearResourceFileCache();
