// Rain, snow and ash falling in the map's weather volumes.
#pragma once

// Draws the weather of every volume, once per view.
void DrawWeather();
