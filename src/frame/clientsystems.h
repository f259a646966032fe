// Client-wide game systems of the frame that start-up adds by hand: the
// game string pool and the client think list (the tool framework and the
// client-effect precache registry have their own files).
#pragma once
#include "frame/clientthinklist.h"
#include "frame/gamestringpool.h"
#include "frame/gamesystem.h"
