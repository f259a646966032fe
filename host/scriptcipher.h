// The engine's tools encipher a game's weapon scripts into ".ctx" files; the
// host does the same to make its test data, under a key its test rules hold.
// The module itself only ever deciphers.
#pragma once
#include <string>

namespace host {

// The 8-byte key block cipher of the scripts (one key unit, eight rounds),
// enciphering whole 8-byte blocks in place; a short tail stays as it is,
// as the module's reader expects.
std::string EncipherScript(const std::string& plain, const unsigned char key[8]);

// One 8-byte block; in and out may be the same memory.
void EncipherScriptBlock(const unsigned char key[8], const unsigned char* in, unsigned char* out);

}  // namespace host
