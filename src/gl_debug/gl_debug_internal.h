// gl_debug's tables (generated from the registry), the wrapper every slot gets while a hook is
// set and the stand-in a null slot gets while an unresolved-call hook is set. Internal to the
// library and its tests.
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
    std::uint32_t name;  // the group's own name, an offset into EnumTable::names
};
constexpr std::uint16_t NoGroup = 0xFFFF;
constexpr std::uint8_t NoParam = 0xFF;

enum ParamFlag : std::uint8_t {
    Output = 1,   // the call writes what the pointer points at
    Image = 2,    // image data: its size follows the pixel-store state
    ByPname = 4,  // a scalar whose meaning follows the pname parameter (glTexParameteri)
};

// How many elements a pointer points at, from the registry's len attribute.
enum LengthKind : std::uint8_t {
    LenUnknown,
    LenConst,   // value
    LenParam,   // parameter at[0] times value (negative: divided by -value); for strings,
                // at[1] may name their lengths (glShaderSource)
    LenPname,   // by the pname parameter at[0] (PnameCount)
    LenImage,   // format at[0], type at[1], width at[2], height at[3], depth at[4]
    LenBitmap,  // width at[0], height at[1]: one bit a pixel
    LenTyped,   // count at[0] elements of the GL type at[1]
};

// A parameter or a result, as the registry describes it.
struct ParamInfo {
    std::uint8_t type;     // GLValueType
    std::uint8_t element;  // GLValueType of the elements
    std::uint8_t size;     // bytes of the value, or of each element
    std::uint8_t flags;    // ParamFlag
    std::uint16_t group;   // index into EnumTable::groups, or NoGroup
    std::uint8_t length;   // LengthKind
    std::uint8_t at[5];    // parameter indices for the length, NoParam past the last
    std::int16_t value;
};

enum SlotFlag : unsigned {
    InPrimitive = 1,  // allowed between glBegin and glEnd
    IsBegin = 2,
    IsEnd = 4,
};

// A slot's parameters (ParamLists[first] to [first + count - 1], indices into Params), its
// result and its SlotFlag.
struct SlotInfo {
    std::uint16_t first;
    std::uint8_t count;
    std::uint16_t result;
    std::uint8_t flags;
};

struct EnumTable {
    const char* names;
    const EnumEntry* all;  // one name per value, by the precedence rule
    int allCount;
    const EnumEntry* groupEntries;
    const EnumGroup* groups;
    int groupCount;
    const ParamInfo* params;
    const std::uint16_t* paramLists;
    const SlotInfo* slots;  // by slot
};
extern const EnumTable Enums;
extern const int GetErrorSlot;
extern const int ErrorGroup;

// An argument as its C type passed it.
union Arg {
    std::int64_t i;
    std::uint64_t u;
    float f;
    double d;
    const void* p;
};

template <class T>
inline Arg Pack(T value) {
    Arg a;
    if constexpr (std::is_pointer_v<T>) {
        a.p = reinterpret_cast<const void*>(value);
    } else if constexpr (std::is_same_v<T, float>) {
        a.f = value;
    } else if constexpr (std::is_floating_point_v<T>) {
        a.d = value;
    } else if constexpr (std::is_signed_v<T>) {
        a.i = value;
    } else {
        a.u = value;
    }
    return a;
}

// The driver's addresses, saved when the hook was set, by slot.
extern void* DirectSlots[gldata::SlotCount];

// The state the wrappers read on every call, together.
struct HookState {
    bool hooked;        // a call hook is set
    bool inHook;        // the hook (or the formatter) is running: its calls pass through
    bool hookCalledGL;  // ... and it made a GL call
    bool check;         // glGetError before and after each call
    std::uint8_t primitive;  // Primitive
};
enum Primitive : std::uint8_t { Outside, Inside, Unknown };
extern HookState State;

// Before the driver's call (false: the call is not to be made, a hook's call GL forbids here);
// after it, with the result. A hook's own calls pass both unreported.
bool BeforeCall(int slot, unsigned flags, const Arg* args);
void AfterCall(int slot, unsigned flags, const Arg* args, Arg result);
void CallUnresolved(int slot);
// The hook's first GL call: an error the program's calls left, unread, is kept for the program.
void HookCallsGL();

// A call's arguments or result as a GLValue.
GLValue MakeValue(const ParamInfo& info, Arg raw);
// How many elements a pointer or string points at (length -1 when that is unknown), and of
// which type where other arguments decide it. args are the call's.
void SetLength(const ParamInfo& info, GLValue& value, const GLValue* args, int count);
// Pname-driven parameters: the count a pname's array has and whether its values are enums.
bool PnameValues(std::uint32_t pname, int* count, bool* enums);

// A slot's wrapper: the same prototype, the driver's call between BeforeCall and AfterCall.
template <int Slot, unsigned Flags, class F>
struct Wrap;
template <int Slot, unsigned Flags, class R, class... A>
struct Wrap<Slot, Flags, R (*)(A...)> {
    static R Call(A... a) {
        R (*direct)(A...);
        std::memcpy(&direct, &DirectSlots[Slot], sizeof direct);
        const std::array<Arg, sizeof...(A) + 1> args{Pack(a)..., Arg{}};
        if (!BeforeCall(Slot, Flags, args.data())) return R();
        if constexpr (std::is_void_v<R>) {
            direct(a...);
            AfterCall(Slot, Flags, args.data(), Arg{});
        } else {
            R result = direct(a...);
            AfterCall(Slot, Flags, args.data(), Pack(result));
            return result;
        }
    }
};

// What a slot the binding left null holds while an unresolved-call hook is set.
template <int Slot, unsigned Flags, class F>
struct StandIn;
template <int Slot, unsigned Flags, class R, class... A>
struct StandIn<Slot, Flags, R (*)(A...)> {
    static R Call(A...) {
        CallUnresolved(Slot);
        return R();
    }
};

// glGetError's wrapper, which hands the program an error a wrapper read before it.
unsigned GetErrorWrapper();

using WrapperAddress = void (*)();
extern const WrapperAddress Wrappers[gldata::SlotCount];  // by slot
extern const WrapperAddress StandIns[gldata::SlotCount];  // by slot

}  // namespace gldebug
