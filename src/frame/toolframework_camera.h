// Whether the tools hold the view in a third-person camera. The tools'
// camera comes with the rest of the tool framework; until then it never does.
#pragma once

bool ToolFramework_IsThirdPersonCamera();
