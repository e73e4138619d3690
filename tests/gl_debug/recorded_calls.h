// What a hook was told, for the tests.
#pragma once

#include "gl_debug.h"

#include <string>
#include <vector>

struct RecordedCall {
    std::string command;
    std::string arguments;  // as FormatGLCall writes them, without the name and parentheses
    unsigned error;
    unsigned errorBefore = 0;
    std::string result = "";  // after " = ", when there is one
    bool after = true;
};

// The arguments and result of a call as text.
inline RecordedCall Recorded(const GLCall* call) {
    RecordedCall r{call->name, "", call->error, call->errorBefore, "", call->after != 0};
    char text[8192];
    for (int i = 0; i < call->argumentCount; ++i) {
        FormatGLValue(&call->arguments[i], call->after, text, sizeof text);
        r.arguments += (i ? ", " : "") + std::string(text);
    }
    if (call->after && call->result.type != GLValueNone) {
        FormatGLValue(&call->result, 1, text, sizeof text);
        r.result = text;
    }
    return r;
}

// A GLCallHook that appends to the std::vector<RecordedCall> given as user.
inline void RecordCall(const GLCall* call, void* user) {
    static_cast<std::vector<RecordedCall>*>(user)->push_back(Recorded(call));
}

// A call's record as the wrappers make it, with one enum argument or none.
struct Call {
    GLValue argument{};
    GLCall call{};
    Call(const Call&) = delete;
    Call(const char* name, int count, unsigned value, unsigned error = 0, unsigned before = 0) {
        argument.type = GLValueEnum;
        argument.v.u = value;
        argument.group = -1;
        call.name = name;
        call.after = 1;
        call.argumentCount = count;
        call.arguments = &argument;
        call.result.type = GLValueNone;
        call.error = error;
        call.errorBefore = before;
    }
};
