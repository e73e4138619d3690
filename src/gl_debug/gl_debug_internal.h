// gl_debug's tables (generated from the registry) and the wrapper every slot gets while a hook
// is set. Internal to the library and its tests.
#pragma once

#include "gl_debug.h"

#include "gl_data.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace gldebug {

// A name and the value it stands for; tables of them are sorted by value.
struct EnumEntry {
    std::uint32_t value;
    std::uint32_t name;  // offset into EnumTable::names
};

// The names of one enum group of the registry: entries[first] to entries[first + count - 1].
struct EnumGroup {
    std::uint32_t first;
    std::uint16_t count;
};

// How a parameter is shown beyond what its C type says.
enum ParamKindCode : std::uint8_t { Plain, Enum, Bitfield, Boolean };
constexpr std::uint16_t NoGroup = 0xFFFF;

struct ParamKind {
    std::uint8_t kind;    // ParamKindCode
    std::uint16_t group;  // index into EnumTable::groups, or NoGroup
};

// A slot's parameters: params[first] to params[first + count - 1].
struct SlotParams {
    std::uint16_t first;
    std::uint8_t count;
};

struct EnumTable {
    const char* names;
    const EnumEntry* all;  // one name per value, by the precedence rule
    int allCount;
    const EnumEntry* groupEntries;
    const EnumGroup* groups;
    int groupCount;
    const ParamKind* params;
    const SlotParams* slots;  // by slot
};
extern const EnumTable Enums;
extern const int BeginSlot;
extern const int EndSlot;
extern const int GetErrorSlot;

// An argument as its C type passed it.
enum class ArgType : std::uint8_t { Signed, Unsigned, Float, Double, Pointer };
struct Arg {
    union {
        std::int64_t i;
        std::uint64_t u;
        float f;
        double d;
        const void* p;
    };
    ArgType type;
};

template <class T>
inline Arg Pack(T value) {
    Arg a;
    if constexpr (std::is_pointer_v<T>) {
        a.p = reinterpret_cast<const void*>(value);
        a.type = ArgType::Pointer;
    } else if constexpr (std::is_same_v<T, float>) {
        a.f = value;
        a.type = ArgType::Float;
    } else if constexpr (std::is_floating_point_v<T>) {
        a.d = value;
        a.type = ArgType::Double;
    } else if constexpr (std::is_signed_v<T>) {
        a.i = value;
        a.type = ArgType::Signed;
    } else {
        a.u = value;
        a.type = ArgType::Unsigned;
    }
    return a;
}

// The driver's addresses, saved when the hook was set, by slot.
extern void* DirectSlots[gldata::SlotCount];

// After the driver's call: the error check, the formatting and the hook.
void AfterCall(int slot, const Arg* args);

// The arguments of a call to slot as the hook gets them, into out (always NUL-terminated).
void FormatArguments(int slot, const Arg* args, char* out, std::size_t size);

// A slot's wrapper: the same prototype, the driver's call, then AfterCall.
template <int Slot, class F>
struct Wrap;
template <int Slot, class R, class... A>
struct Wrap<Slot, R (*)(A...)> {
    static R Call(A... a) {
        const std::array<Arg, sizeof...(A)> args{Pack(a)...};
        R (*direct)(A...);
        std::memcpy(&direct, &DirectSlots[Slot], sizeof direct);
        if constexpr (std::is_void_v<R>) {
            direct(a...);
            AfterCall(Slot, args.data());
        } else {
            R result = direct(a...);
            AfterCall(Slot, args.data());
            return result;
        }
    }
};

// glGetError's wrapper, which hands the program an error a wrapper read before it.
unsigned GetErrorWrapper();

using WrapperAddress = void (*)();
extern const WrapperAddress Wrappers[gldata::SlotCount];  // by slot

}  // namespace gldebug
