// Enum names, argument formatting and the hook's wrappers.
#include "gl_debug_internal.h"

#include <algorithm>
#include <charconv>

namespace gldebug {

// Stands between the program's GL calls and the driver while a hook is set. SetGLCallHook saves
// the driver's addresses in DirectSlots and puts wrappers in the slots. After a call, AfterCall
// reads the driver's error, has the arguments turned into text from the enum tables, and passes
// both to the hook. Errors read this way are kept in PendingError until the program's own
// glGetError asks for them. The state is process-wide and unlocked.
void* DirectSlots[gldata::SlotCount];

namespace {

GLCallHook Hook = nullptr;
void* HookUser = nullptr;
bool InsideBeginEnd = false;
// True while the hook runs. GL calls the hook makes then skip reporting, which prevents endless
// recursion and keeps ArgumentText intact while the hook reads it.
bool InHook = false;
// The first error a wrapper read and the program has not yet asked for.
unsigned PendingError = 0;
// Big enough for any command's arguments; a longer text is cut, never overrun.
char ArgumentText[8192];

// Binary search, so the entries must be sorted by ascending value. Of several entries with an
// equal value the first one wins.
const char* FindName(const EnumEntry* first, int count, std::uint32_t value) {
    const EnumEntry* last = first + count;
    const EnumEntry* e = std::lower_bound(
        first, last, value, [](const EnumEntry& entry, std::uint32_t v) { return entry.value < v; });
    return e != last && e->value == value ? Enums.names + e->name : nullptr;
}

const EnumGroup* GroupOf(const ParamKind& kind) {
    return kind.group == NoGroup ? nullptr : &Enums.groups[kind.group];
}

// Appends to a bounded buffer; what does not fit is dropped, and the text stays terminated.
struct Out {
    char* at;
    char* end;  // one before the buffer's end, kept for the NUL

    void Put(const char* text, std::size_t length) {
        const std::size_t room = std::size_t(end - at);
        if (length > room) length = room;
        std::memcpy(at, text, length);
        at += length;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    template <class T>
    void Number(T value) {
        char digits[64];
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        Put(digits, std::size_t(r.ptr - digits));
    }
    // Pads with zeros to at least width digits, in upper case: 0xDE1 with width 4 gives 0x0DE1.
    void Hex(std::uint64_t value, int width) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, value, 16);
        const int length = int(r.ptr - digits);
        Put("0x", 2);
        for (int i = length; i < width; ++i) Put("0", 1);
        for (char* c = digits; c < r.ptr; ++c)
            if (*c >= 'a') *c = char(*c - 'a' + 'A');
        Put(digits, std::size_t(length));
    }
};

void PutEnum(Out& out, const ParamKind& kind, std::uint32_t value) {
    const char* name = nullptr;
    if (const EnumGroup* g = GroupOf(kind))
        name = FindName(Enums.groupEntries + g->first, g->count, value);
    // A value foreign to the parameter's group may still have a name in the full table; only a
    // value unknown to both is printed in hex.
    if (!name) name = GLEnumName(value);
    if (name)
        out.Put(name);
    else
        out.Hex(value, 4);
}

void PutBitfield(Out& out, const ParamKind& kind, std::uint32_t value) {
    const EnumGroup* g = GroupOf(kind);
    if (value == 0 || !g) {
        if (value == 0)
            out.Put("0", 1);
        else
            out.Hex(value, 1);
        return;
    }
    const EnumEntry* entries = Enums.groupEntries + g->first;
    // A name for the exact value goes first, so a mask with its own name is not split into bits.
    if (const char* whole = FindName(entries, g->count, value)) {
        out.Put(whole);
        return;
    }
    std::uint32_t left = value;
    bool first = true;
    for (int i = 0; i < g->count; ++i) {
        const std::uint32_t bit = entries[i].value;
        // Skips zero and multi-bit entries, and bits already named, so two names for one bit print
        // once. For example, 0x4001 in glClear's mask gives GL_COLOR_BUFFER_BIT and leaves 1,
        // printed as |0x1.
        if (bit == 0 || (bit & (bit - 1)) != 0 || !(left & bit)) continue;
        if (!first) out.Put("|", 1);
        out.Put(Enums.names + entries[i].name);
        left &= ~bit;
        first = false;
    }
    if (left) {
        if (!first) out.Put("|", 1);
        out.Hex(left, 1);
    }
}

void PutPlain(Out& out, const Arg& a) {
    switch (a.type) {
        case ArgType::Signed: out.Number(a.i); break;
        case ArgType::Unsigned: out.Number(a.u); break;
        case ArgType::Float: out.Number(a.f); break;
        case ArgType::Double: out.Number(a.d); break;
        case ArgType::Pointer:
            if (a.p)
                out.Hex(reinterpret_cast<std::uintptr_t>(a.p), 1);
            else
                out.Put("NULL", 4);
            break;
    }
}

}  // namespace

// size must be at least 1, since the last byte is reserved for the NUL. args needs one entry per
// parameter of the slot and may be null for a command with none.
void FormatArguments(int slot, const Arg* args, char* text, std::size_t size) {
    Out out{text, text + size - 1};
    const SlotParams& s = Enums.slots[slot];
    for (int i = 0; i < s.count; ++i) {
        if (i) out.Put(", ", 2);
        const ParamKind& kind = Enums.params[s.first + i];
        const Arg& a = args[i];
        // An enum, bitfield or boolean is an unsigned C type; its value is the low 32 bits.
        const auto value = std::uint32_t(a.u);
        switch (kind.kind) {
            case Enum: PutEnum(out, kind, value); break;
            case Bitfield: PutBitfield(out, kind, value); break;
            case Boolean:
                if (value <= 1)
                    out.Put(value ? "GL_TRUE" : "GL_FALSE");
                else
                    out.Number(value);
                break;
            default: PutPlain(out, a);
        }
    }
    *out.at = '\0';
}

namespace {

// Calls the driver's address rather than the slot, which holds GetErrorWrapper while a hook is
// set.
unsigned DirectGetError() {
    unsigned (*get)();
    std::memcpy(&get, &DirectSlots[GetErrorSlot], sizeof get);
    return get ? get() : 0;
}

void Report(int slot, const Arg* args, unsigned error) {
    FormatArguments(slot, args, ArgumentText, sizeof ArgumentText);
    InHook = true;
    Hook(gldata::Names + gldata::SlotNames[slot], ArgumentText, error, HookUser);
    InHook = false;
}

}  // namespace

void AfterCall(int slot, const Arg* args) {
    if (InHook || !Hook) return;
    unsigned error = 0;
    if (slot == BeginSlot) {
        InsideBeginEnd = true;
    } else {
        // Cleared before the test below, so glEnd itself reads the error of the whole primitive.
        if (slot == EndSlot) InsideBeginEnd = false;
        if (!InsideBeginEnd) {
            error = DirectGetError();
            // Only the first unread error is kept; later ones still reach the hook.
            if (error && !PendingError) PendingError = error;
        }
    }
    Report(slot, args, error);
}

// The pending error is handed out before the driver is asked, so a newer driver error waits for
// the next call. The result is settled before the hook runs, so a glGetError made there cannot
// take it. The hook is told 0, because the value returned belongs to an earlier call.
unsigned GetErrorWrapper() {
    if (InHook || !Hook || InsideBeginEnd) return DirectGetError();
    unsigned error = PendingError;
    PendingError = 0;
    if (!error) error = DirectGetError();
    Report(GetErrorSlot, nullptr, 0);
    return error;
}

}  // namespace gldebug

using namespace gldebug;

const char* GLEnumName(unsigned value) {
    return FindName(Enums.all, Enums.allCount, value);
}

void SetGLCallHook(GLCallHook hook, void* user) {
    // The slots are one function pointer each, in slot order (gl_data.h).
    unsigned char* const slots = reinterpret_cast<unsigned char*>(&glslot);
    for (int i = 0; i < gldata::SlotCount; ++i) {
        void* current;
        void* wrapper;
        std::memcpy(&current, slots + i * sizeof current, sizeof current);
        std::memcpy(&wrapper, &Wrappers[i], sizeof wrapper);
        void* want;
        if (hook) {
            // A slot already holding its wrapper keeps the saved address; saving the wrapper there
            // would make it call itself. Any other content, such as a fresh binding's address,
            // replaces the saved one, and a null slot stays null.
            if (current != wrapper) DirectSlots[i] = current;
            want = DirectSlots[i] ? wrapper : nullptr;
        } else {
            // A slot refilled by a binding since the hook was set already holds a direct address
            // and is left alone.
            want = current == wrapper ? DirectSlots[i] : current;
        }
        std::memcpy(slots + i * sizeof want, &want, sizeof want);
    }
    // Swapping one hook for another keeps the glBegin state and the pending error; only switching
    // hooks on or off resets them.
    if (!hook || !Hook) {
        InsideBeginEnd = false;
        PendingError = 0;
    }
    Hook = hook;
    HookUser = user;
}
