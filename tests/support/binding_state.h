// The binding's slots and flags as values, for tests that compare them before and after a bind.
#pragma once

#include "gl_binding_internal.h"

#include <cstring>
#include <vector>

inline std::vector<void*> SlotValues() {
    std::vector<void*> values(gltables::SlotCount);
    for (int i = 0; i < gltables::SlotCount; ++i) {
        std::memcpy(&values[i], gltables::SlotAddresses[i], sizeof(void*));
    }
    return values;
}

inline std::vector<int> FlagValues() {
    std::vector<int> values;
    for (const auto& f : gltables::Flags) values.push_back(*f.value);
    return values;
}
