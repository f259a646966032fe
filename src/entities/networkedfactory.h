// The create function a networked entity class hands the engine: a new
// entity in the slot, or none when the list refuses the slot.
#pragma once
#include <cstdint>

class IClientNetworkable;

template <class T>
IClientNetworkable* CreateNetworkedEntity(int32_t entityIndex, int32_t serial) {
    T* entity = new T;
    if (!entity) return nullptr;
    if (!entity->InitNetworked(entityIndex, serial)) {
        delete entity;
        return nullptr;
    }
    return entity;
}
