// The part of every entity that the entity list hands its handle to.
#pragma once
#include "entities/ehandle.h"

class IHandleEntity {
public:
    virtual ~IHandleEntity() = default;
    virtual void SetOwnHandle(const EHandle& handle) = 0;
    virtual const EHandle& GetOwnHandle() const = 0;
};
