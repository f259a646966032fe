// Client-wide game systems of the frame that start-up adds by hand: the
// game string pool, the tool framework and the client think list (the
// client-effect precache registry has its own file).
#pragma once
#include "frame/clientthinklist.h"
#include "frame/gamestringpool.h"
#include "frame/gamesystem.h"

class CToolFrameworkClient : public CBaseGameSystemPerFrame {};

IGameSystem* GetToolFrameworkClient();
