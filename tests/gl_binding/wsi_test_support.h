// What the window-system binding tests check of any window system: the flags against the
// extension string it reports, and the slots of every flagged group.
#pragma once

#include "wsi_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace wsi_test {

inline std::set<std::string> Words(const char* list) {
    std::set<std::string> words;
    std::istringstream in(list ? list : "");
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

// Every extension flag is 1 exactly when reported names it; returns how many are 1.
inline int ExpectFlagsMatch(const wsi::Tables& t, const std::set<std::string>& reported) {
    int set = 0;
    for (int i = t.versionCount; i < t.flagCount; ++i) {
        EXPECT_EQ(t.flags[i], reported.count(t.flagNames[i]) ? 1 : 0) << t.flagNames[i];
        set += t.flags[i];
    }
    return set;
}

// Every slot of every group bound (the versions', and the flagged extensions') is non-null, but
// for the names in absent, which the system is known not to export.
inline void ExpectBoundGroupsNonNull(const wsi::Tables& t,
                                     const std::set<std::string>& absent = {}) {
    for (int g = 0; g < t.groupCount; ++g) {
        const wsi::Group& group = t.groups[g];
        if (g >= t.versionCount && !t.flags[group.flag]) continue;
        for (int i = group.first; i < group.first + group.count; ++i) {
            void* slot;
            std::memcpy(&slot, static_cast<char*>(t.slots) + t.lookups[i] * sizeof slot,
                        sizeof slot);
            const char* name = t.names + t.slotNames[t.lookups[i]];
            if (absent.count(name)) continue;
            EXPECT_NE(slot, nullptr) << name << " of " << t.flagNames[group.flag];
        }
    }
}

}  // namespace wsi_test
