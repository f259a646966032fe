// The host's material fake can log what the client writes into material
// parameters: while a log is attached, float, vector and texture writes to
// the variables of the host's materials append "SetFloat <material>
// <variable> <value>" (SetVector with its components, SetTexture with
// "set" or "none") in order. Null detaches the log.
#pragma once
#include <string>
#include <vector>

namespace host {

void LogMaterialParameterWrites(std::vector<std::string>* log);

}  // namespace host
