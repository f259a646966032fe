// The rope manager.
#pragma once

// Clears the per-frame counters (render start).
void Rope_ResetCounters();
