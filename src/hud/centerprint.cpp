#include "hud/centerprint.h"

#include "frame/interface.h"

namespace {
CCenterPrint g_CenterPrint;
}

ICenterPrint* Get_CenterPrintInterface() { return &g_CenterPrint; }
CCenterPrint* Get_CenterPrint() { return &g_CenterPrint; }

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CCenterPrint, ICenterPrint, VCENTERPRINT_INTERFACE_VERSION, g_CenterPrint);
