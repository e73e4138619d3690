// What a hook was told, for the tests.
#pragma once

#include <string>
#include <vector>

struct RecordedCall {
    std::string command;
    std::string arguments;
    unsigned error;
};

// A GLCallHook that appends to the std::vector<RecordedCall> given as user.
inline void RecordCall(const char* command, const char* arguments, unsigned error, void* user) {
    static_cast<std::vector<RecordedCall>*>(user)->push_back({command, arguments, error});
}
