// Everything of the platform base library in one include.
#pragma once
#include "plinth/commandline.h"
#include "plinth/cpu.h"
#include "plinth/dbg.h"
#include "plinth/memalloc.h"
#include "plinth/platform.h"
#include "plinth/profile.h"
#include "plinth/threadtools.h"
