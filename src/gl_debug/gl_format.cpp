// A call's record from the registry's description, and its text: enum names, the lengths of
// arrays, image data by size and hash.
#include "gl_binding.h"

#include "gl_debug_internal.h"

#include <algorithm>
#include <charconv>

namespace gldebug {

namespace {

// Binary search in a table sorted by ascending value. Where a value occurs twice, lower_bound
// lands on the first of its entries, so the table's order decides which name wins. The result
// points into Enums.names and is not to be freed.
const char* FindName(const EnumEntry* first, int count, std::uint32_t value) {
    const EnumEntry* last = first + count;
    const EnumEntry* e = std::lower_bound(
        first, last, value, [](const EnumEntry& entry, std::uint32_t v) { return entry.value < v; });
    // lower_bound stops at the first entry not below value, which may be past the end or a larger
    // value, so both are ruled out before the entry counts as a match.
    return e != last && e->value == value ? Enums.names + e->name : nullptr;
}

// Turns a GLValue's group number into its descriptor. -1 (no group) and numbers outside the table
// give null, which the callers take as "no names of its own".
const EnumGroup* GroupOf(int group) {
    return group < 0 || group >= Enums.groupCount ? nullptr : &Enums.groups[group];
}

// The arrays that a pname decides, for glLight*, glMaterial*, glTexParameter*, glTexEnv*,
// glTexGen*, glFog*, glLightModel*, glPixelStore*, glGet* and their kin: how many values, and
// whether they are enums. A pname not listed has one value.
struct PnameRow {
    std::uint32_t pname;
    // Number of elements the array has, which bounds how far PutValue reads through the caller's
    // pointer. A count that is too large for its pname would read past the caller's array.
    std::uint8_t count;
    // Makes SetLength name the elements of an integer array instead of printing them in decimal.
    // Float arrays stay numbers even when this is set.
    bool enums;
};
// clang-format off
constexpr PnameRow PnameRows[] = {
    // glLight*, glMaterial*, glLightModel*
    {GL_AMBIENT, 4, false}, {GL_DIFFUSE, 4, false}, {GL_SPECULAR, 4, false},
    {GL_POSITION, 4, false}, {GL_SPOT_DIRECTION, 3, false}, {GL_EMISSION, 4, false},
    {GL_AMBIENT_AND_DIFFUSE, 4, false}, {GL_COLOR_INDEXES, 3, false},
    {GL_LIGHT_MODEL_AMBIENT, 4, false}, {GL_LIGHT_MODEL_COLOR_CONTROL, 1, true},
    // glTexParameter*, glTexEnv*, glTexGen*
    {GL_TEXTURE_MIN_FILTER, 1, true}, {GL_TEXTURE_MAG_FILTER, 1, true},
    {GL_TEXTURE_WRAP_S, 1, true}, {GL_TEXTURE_WRAP_T, 1, true}, {GL_TEXTURE_WRAP_R, 1, true},
    {GL_TEXTURE_BORDER_COLOR, 4, false}, {GL_TEXTURE_COMPARE_MODE, 1, true},
    {GL_TEXTURE_COMPARE_FUNC, 1, true}, {GL_DEPTH_TEXTURE_MODE, 1, true},
    {GL_TEXTURE_SWIZZLE_R, 1, true}, {GL_TEXTURE_SWIZZLE_G, 1, true},
    {GL_TEXTURE_SWIZZLE_B, 1, true}, {GL_TEXTURE_SWIZZLE_A, 1, true},
    {GL_TEXTURE_SWIZZLE_RGBA, 4, true}, {GL_GENERATE_MIPMAP, 1, true},
    {GL_TEXTURE_ENV_MODE, 1, true}, {GL_TEXTURE_ENV_COLOR, 4, false},
    {GL_COMBINE_RGB, 1, true}, {GL_COMBINE_ALPHA, 1, true},
    {GL_SRC0_RGB, 1, true}, {GL_SRC1_RGB, 1, true}, {GL_SRC2_RGB, 1, true},
    {GL_SRC0_ALPHA, 1, true}, {GL_SRC1_ALPHA, 1, true}, {GL_SRC2_ALPHA, 1, true},
    {GL_OPERAND0_RGB, 1, true}, {GL_OPERAND1_RGB, 1, true}, {GL_OPERAND2_RGB, 1, true},
    {GL_OPERAND0_ALPHA, 1, true}, {GL_OPERAND1_ALPHA, 1, true}, {GL_OPERAND2_ALPHA, 1, true},
    {GL_TEXTURE_GEN_MODE, 1, true}, {GL_OBJECT_PLANE, 4, false}, {GL_EYE_PLANE, 4, false},
    // glFog*
    {GL_FOG_MODE, 1, true}, {GL_FOG_COLOR, 4, false}, {GL_FOG_COORD_SRC, 1, true},
    // glGet*: the state the fixed-function programs read back
    {GL_VIEWPORT, 4, false}, {GL_SCISSOR_BOX, 4, false}, {GL_DEPTH_RANGE, 2, false},
    {GL_MODELVIEW_MATRIX, 16, false}, {GL_PROJECTION_MATRIX, 16, false},
    {GL_TEXTURE_MATRIX, 16, false}, {GL_COLOR_MATRIX, 16, false},
    {GL_TRANSPOSE_MODELVIEW_MATRIX, 16, false}, {GL_TRANSPOSE_PROJECTION_MATRIX, 16, false},
    {GL_TRANSPOSE_TEXTURE_MATRIX, 16, false},
    {GL_COLOR_CLEAR_VALUE, 4, false}, {GL_ACCUM_CLEAR_VALUE, 4, false},
    {GL_CURRENT_COLOR, 4, false}, {GL_CURRENT_SECONDARY_COLOR, 4, false},
    {GL_CURRENT_NORMAL, 3, false}, {GL_CURRENT_TEXTURE_COORDS, 4, false},
    {GL_CURRENT_RASTER_POSITION, 4, false}, {GL_CURRENT_RASTER_COLOR, 4, false},
    {GL_CURRENT_RASTER_TEXTURE_COORDS, 4, false}, {GL_BLEND_COLOR, 4, false},
    {GL_COLOR_WRITEMASK, 4, false}, {GL_MAX_VIEWPORT_DIMS, 2, false},
    {GL_POINT_SIZE_RANGE, 2, false}, {GL_LINE_WIDTH_RANGE, 2, false},
    {GL_ALIASED_POINT_SIZE_RANGE, 2, false}, {GL_ALIASED_LINE_WIDTH_RANGE, 2, false},
    {GL_POLYGON_MODE, 2, true}, {GL_MAP1_GRID_DOMAIN, 2, false}, {GL_MAP2_GRID_DOMAIN, 4, false},
    {GL_MAP2_GRID_SEGMENTS, 2, false},
    {GL_MATRIX_MODE, 1, true}, {GL_SHADE_MODEL, 1, true}, {GL_FRONT_FACE, 1, true},
    {GL_CULL_FACE_MODE, 1, true}, {GL_DEPTH_FUNC, 1, true}, {GL_ALPHA_TEST_FUNC, 1, true},
    {GL_BLEND_SRC, 1, true}, {GL_BLEND_DST, 1, true}, {GL_BLEND_EQUATION, 1, true},
    {GL_BLEND_SRC_RGB, 1, true}, {GL_BLEND_DST_RGB, 1, true}, {GL_BLEND_SRC_ALPHA, 1, true},
    {GL_BLEND_DST_ALPHA, 1, true}, {GL_LOGIC_OP_MODE, 1, true}, {GL_STENCIL_FUNC, 1, true},
    {GL_STENCIL_FAIL, 1, true}, {GL_STENCIL_PASS_DEPTH_FAIL, 1, true},
    {GL_STENCIL_PASS_DEPTH_PASS, 1, true}, {GL_DRAW_BUFFER, 1, true}, {GL_READ_BUFFER, 1, true},
    {GL_COLOR_MATERIAL_FACE, 1, true}, {GL_COLOR_MATERIAL_PARAMETER, 1, true},
    {GL_FOG_HINT, 1, true}, {GL_LINE_SMOOTH_HINT, 1, true}, {GL_POINT_SMOOTH_HINT, 1, true},
    {GL_POLYGON_SMOOTH_HINT, 1, true}, {GL_PERSPECTIVE_CORRECTION_HINT, 1, true},
    {GL_RENDER_MODE, 1, true}, {GL_ACTIVE_TEXTURE, 1, true}, {GL_CLIENT_ACTIVE_TEXTURE, 1, true},
};
// clang-format on

// Appends to a bounded buffer; what does not fit is dropped, and the text stays terminated.
struct Out {
    // Next free byte. It never passes end, so at minus the start of the text is the length
    // written, and a final NUL always has room.
    char* at;
    char* end;  // one before the buffer's end, kept for the NUL

    // Every other member writes through this one, so the bound is kept in one place. Once the
    // buffer is full, room is 0 and later calls copy nothing, so the formatters can run on without
    // checking for space.
    void Put(const char* text, std::size_t length) {
        const std::size_t room = std::size_t(end - at);
        if (length > room) length = room;
        std::memcpy(at, text, length);
        at += length;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Put(char c) { Put(&c, 1); }
    template <class T>
    void Number(T value) {
        // 64 characters hold any 64-bit integer (at most 20) and the shortest form of a double (at
        // most 24), so the conversion cannot run out of room and its error code is not read.
        char digits[64];
        // to_chars without a precision gives the shortest digits that read back as the same float
        // or double, and it ignores the locale, so a decimal comma cannot get into the text.
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        Put(digits, std::size_t(r.ptr - digits));
    }
    // Writes "0x" and upper-case digits, padded with zeros to at least width; a longer value is
    // not cut. Hex(0xDE1, 4) gives 0x0DE1, and Hex(0x12345, 4) gives 0x12345.
    void Hex(std::uint64_t value, int width) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, value, 16);
        const int length = int(r.ptr - digits);
        Put("0x", 2);
        for (int i = length; i < width; ++i) Put('0');
        // to_chars writes a to f in lower case; only the digits are raised, so the "0x" put before
        // them stays as it is.
        for (char* c = digits; c < r.ptr; ++c)
            if (*c >= 'a') *c = char(*c - 'a' + 'A');
        Put(digits, std::size_t(length));
    }
};

// Looks in the value's own group first, since small values are shared by unrelated enums: 1 as a
// primitive mode is GL_LINES, while the table of all names would say GL_TRUE. The wider table is
// the second choice and four-digit hex the last.
void PutEnum(Out& out, int group, std::uint32_t value) {
    const char* name = nullptr;
    if (const EnumGroup* g = GroupOf(group))
        name = FindName(Enums.groupEntries + g->first, g->count, value);
    if (!name) name = GLEnumName(value);
    if (name)
        out.Put(name);
    else
        out.Hex(value, 4);
}

// Splits a mask into its group's names. There is no second try in the table of all names, because
// a mask's bits mean something only within their group; without a group the whole value is written
// in hex.
void PutBitfield(Out& out, int group, std::uint32_t value) {
    const EnumGroup* g = GroupOf(group);
    if (value == 0 || !g) {
        if (value == 0)
            out.Put('0');
        else
            out.Hex(value, 1);
        return;
    }
    const EnumEntry* entries = Enums.groupEntries + g->first;
    // An exact match goes first, so that a name standing for several bits at once, such as
    // GL_ALL_ATTRIB_BITS, is written whole. The loop below uses single-bit names only and would
    // spell it out bit by bit.
    if (const char* whole = FindName(entries, g->count, value)) {
        out.Put(whole);
        return;
    }
    // Bits not yet named. With the clear-buffer names, 0x4101 takes GL_DEPTH_BUFFER_BIT (0x100)
    // first, as entries ascend by value, then GL_COLOR_BUFFER_BIT (0x4000), and leaves 0x1:
    // GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT|0x1.
    std::uint32_t left = value;
    bool first = true;
    for (int i = 0; i < g->count; ++i) {
        const std::uint32_t bit = entries[i].value;
        // bit & (bit - 1) is 0 only for 0 and powers of two, so zero and multi-bit entries are
        // passed over. The test against left also skips a second name for a bit already written.
        if (bit == 0 || (bit & (bit - 1)) != 0 || !(left & bit)) continue;
        if (!first) out.Put('|');
        out.Put(Enums.names + entries[i].name);
        left &= ~bit;
        first = false;
    }
    if (left) {
        if (!first) out.Put('|');
        out.Hex(left, 1);
    }
}

// Quotes a string on one line, so that a shader source with line breaks cannot split a line of the
// trace. A negative limit reads up to the NUL; otherwise reading stops at limit or the NUL,
// whichever comes first.
void PutString(Out& out, const char* s, long long limit) {
    out.Put('"');
    // The limit is tested before s[i] is read, so a buffer of exactly limit characters without a
    // NUL is not read past its end.
    for (long long i = 0; (limit < 0 || i < limit) && s[i]; ++i) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control
        // characters below; they are written unchanged, which keeps UTF-8 text whole.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out.Put("\\\"", 2); break;
            case '\\': out.Put("\\\\", 2); break;
            case '\n': out.Put("\\n", 2); break;
            case '\t': out.Put("\\t", 2); break;
            case '\r': out.Put("\\r", 2); break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    // Always three octal digits, so a digit that follows in the string cannot be
                    // read as part of the escape: 0x1B becomes \033 and 0x7F becomes \177.
                    char esc[5] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)),
                                   char('0' + (c & 7)), 0};
                    out.Put(esc, 4);
                } else {
                    out.Put(char(c));
                }
        }
    }
    out.Put('"');
}

// One scalar of type type (size bytes) at p.
GLValue Element(const GLValue& array, const unsigned char* p) {
    GLValue e{};
    e.type = array.element;
    e.group = array.group;
    // Unknown length: a string element is then read up to its NUL, and a pointer element is
    // written as an address and not followed. Arrays are therefore never nested deeper than one
    // level.
    e.length = -1;
    switch (array.element) {
        case GLValueFloat: std::memcpy(&e.v.f, p, 4); break;
        case GLValueDouble: std::memcpy(&e.v.d, p, 8); break;
        case GLValueInt:
            switch (array.elementSize) {
                case 1: e.v.i = *reinterpret_cast<const signed char*>(p); break;
                // memcpy rather than a cast, since the caller's array need not be aligned for its
                // type; the signed temporary then extends the sign into the 64-bit field.
                case 2: { std::int16_t x; std::memcpy(&x, p, 2); e.v.i = x; break; }
                case 8: std::memcpy(&e.v.i, p, 8); break;
                default: { std::int32_t x; std::memcpy(&x, p, 4); e.v.i = x; }
            }
            break;
        case GLValuePointer:
        case GLValueString: std::memcpy(&e.v.p, p, sizeof(void*)); break;
        // Unsigned integers, enums, bitfields and booleans are all widened with zeros, so the low
        // 32 bits that PutValue takes are the element itself.
        default:
            switch (array.elementSize) {
                case 1: e.v.u = *p; break;
                case 2: { std::uint16_t x; std::memcpy(&x, p, 2); e.v.u = x; break; }
                case 8: std::memcpy(&e.v.u, p, 8); break;
                default: { std::uint32_t x; std::memcpy(&x, p, 4); e.v.u = x; }
            }
    }
    if (e.type == GLValuePointer) e.element = GLValueNone;
    return e;
}

// Hashes image data so that two traces can be compared without holding the pixels. Each byte is
// XORed in before the multiplication, which wraps modulo 2^64; with n at 0 the result is the
// starting value.
std::uint64_t Fnv1a(const unsigned char* p, long long n) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (long long i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Arrays are written in full up to this many values.
constexpr long long MaxElements = 4096;

// Writes any value and calls itself for array elements. after tells whether the driver's call has
// been made: before it, what an output pointer points at is not read, as it may be uninitialised.
void PutValue(Out& out, const GLValue& v, bool after) {
    switch (v.type) {
        case GLValueNone: break;
        case GLValueInt: out.Number(v.v.i); break;
        case GLValueUInt: out.Number(v.v.u); break;
        case GLValueFloat: out.Number(v.v.f); break;
        case GLValueDouble: out.Number(v.v.d); break;
        // An enum, bitfield or boolean is its low 32 bits, whatever C type passed it.
        case GLValueEnum: PutEnum(out, v.group, std::uint32_t(v.v.u)); break;
        case GLValueBitfield: PutBitfield(out, v.group, std::uint32_t(v.v.u)); break;
        case GLValueBoolean:
            if (std::uint32_t(v.v.u) <= 1)
                out.Put(v.v.u ? "GL_TRUE" : "GL_FALSE");
            else
                out.Number(std::uint32_t(v.v.u));
            break;
        case GLValueString:
            if (!v.v.p)
                out.Put("NULL");
            else if (v.output && !after)
                out.Put("\"\"");
            else
                PutString(out, static_cast<const char*>(v.v.p), v.length);
            break;
        case GLValuePointer: {
            const auto* p = static_cast<const unsigned char*>(v.v.p);
            if (!p) {
                out.Put("NULL");
            } else if (v.length < 0 || (v.output && !after)) {
                out.Hex(reinterpret_cast<std::uintptr_t>(p), 1);
            } else if (v.image || v.element == GLValueNone) {
                // Image lengths are already in bytes, while the length of an untyped array counts
                // elements and has to be scaled by their size.
                const long long bytes = v.image ? v.length : v.length * v.elementSize;
                out.Put("blob(");
                out.Number(bytes);
                out.Put(", ");
                out.Hex(Fnv1a(p, bytes), 16);
                out.Put(')');
            } else if (v.length == 1) {
                out.Put('&');
                PutValue(out, Element(v, p), after);
            } else {
                out.Put('{');
                const long long n = std::min(v.length, MaxElements);
                for (long long i = 0; i < n; ++i) {
                    if (i) out.Put(", ", 2);
                    PutValue(out, Element(v, p + i * v.elementSize), after);
                }
                if (v.length > n) out.Put(", ...");
                out.Put('}');
            }
            break;
        }
    }
}

// The pixel-store state that decides how many bytes image data takes.
struct PixelStore {
    // The defaults are GL's own initial values (rows aligned to 4 bytes, no skips, no buffer
    // bound), so they hold whenever the state cannot be asked for.
    GLint alignment = 4, rowLength = 0, imageHeight = 0, skipRows = 0, skipPixels = 0,
          skipImages = 0, buffer = 0;
};

// Asks the driver for the pack state (GL writes to the program's memory) or the unpack state (GL
// reads from it). ImageBytes calls it for each image, so it follows changes the program makes
// between calls.
PixelStore ReadPixelStore(bool pack) {
    PixelStore s;
    const int id = GLCommandId("glGetIntegerv");
    // The saved driver address is called instead of the slot, so the query passes no wrapper and
    // is not itself reported or checked.
    void* p = id >= 0 ? DirectSlots[id] : nullptr;
    // glGetIntegerv is an error between glBegin and glEnd, so the query is made only when no
    // primitive is known to be open; State.primitive at Unknown counts as open. Otherwise the
    // defaults are returned.
    if (!p || State.primitive != Outside) return s;
    void (*get)(GLenum, GLint*);
    std::memcpy(&get, &p, sizeof p);
    get(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, &s.alignment);
    get(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, &s.rowLength);
    get(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, &s.skipRows);
    get(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, &s.skipPixels);
    // Older contexts do not know these names and would raise GL_INVALID_ENUM, an error the program
    // never caused. The fields then keep their default of 0.
    if (Has_GL_VERSION_1_2) {
        get(pack ? GL_PACK_IMAGE_HEIGHT : GL_UNPACK_IMAGE_HEIGHT, &s.imageHeight);
        get(pack ? GL_PACK_SKIP_IMAGES : GL_UNPACK_SKIP_IMAGES, &s.skipImages);
    }
    if (Has_GL_VERSION_2_1)
        get(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &s.buffer);
    // The alignment is a divisor in ImageBytes, so it must not be 0.
    if (s.alignment < 1) s.alignment = 1;
    return s;
}

// Values per pixel for types that store each component on its own. Formats with one component, and
// those not listed, count as 1.
int Components(std::uint32_t format) {
    switch (format) {
        case GL_LUMINANCE_ALPHA: case GL_RG: case GL_RG_INTEGER: case GL_DEPTH_STENCIL: return 2;
        case GL_RGB: case GL_BGR: case GL_RGB_INTEGER: case GL_BGR_INTEGER: return 3;
        case GL_RGBA: case GL_BGRA: case GL_RGBA_INTEGER: case GL_BGRA_INTEGER: case GL_ABGR_EXT:
            return 4;
        default: return 1;
    }
}

// Bytes of one pixel; 0 for GL_BITMAP, whose pixels are bits.
int PixelBytes(std::uint32_t format, std::uint32_t type) {
    switch (type) {
        case GL_BITMAP: return 0;
        case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV: return 1;
        case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV:
        case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV:
        case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV: return 2;
        case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV:
        case GL_UNSIGNED_INT_10_10_10_2: case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_24_8: case GL_UNSIGNED_INT_10F_11F_11F_REV:
        case GL_UNSIGNED_INT_5_9_9_9_REV: return 4;
        case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return 8;
        case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_HALF_FLOAT: return 2 * Components(format);
        case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: return 4 * Components(format);
        default: return Components(format);
    }
}

// Bytes GL reads (or writes) for an image of width x height x depth pixels; -1 when the
// pointer is an offset into a pixel buffer object.
long long ImageBytes(int bytesPerPixel, long long width, long long height, long long depth,
                     bool pack) {
    // An empty image touches no memory, so it is answered before the driver is asked for anything.
    if (width <= 0 || height <= 0 || depth <= 0) return 0;
    const PixelStore s = ReadPixelStore(pack);
    if (s.buffer) return -1;
    // The row length sets the distance between rows, for cutting a piece out of a wider image. It
    // does not change how many pixels of each row are used, which is why last is worked out from
    // width.
    const long long pixels = s.rowLength > 0 ? s.rowLength : width;
    // GL_BITMAP: a row is its bits in bytes.
    const long long raw = bytesPerPixel ? pixels * bytesPerPixel : (pixels + 7) / 8;
    // Rounds a row up to the alignment. Three GL_RGB pixels of bytes are 9 bytes, and with
    // alignment 4 the row takes (9 + 3) / 4 * 4 = 12.
    const long long row = (raw + s.alignment - 1) / s.alignment * s.alignment;
    const long long image = (s.imageHeight > 0 ? s.imageHeight : height) * row;
    // The final row counts without its padding, as the caller need not have allocated it. The 3 x
    // 2 GL_RGB image above takes 12 + 9 = 21 bytes, not 24; hashing 24 could read past the array.
    const long long last = bytesPerPixel ? width * bytesPerPixel : (width + 7) / 8;
    return s.skipImages * image + s.skipRows * row + s.skipPixels * std::max(bytesPerPixel, 1) +
           (depth - 1) * image + (height - 1) * row + last;
}

// A count or size from another argument. Signed values keep their sign, so that a negative count
// can be seen and clamped; the others are taken as their low 32 bits.
long long IntegerOf(const GLValue& v) {
    return v.type == GLValueInt ? v.v.i : static_cast<long long>(v.v.u & 0xFFFFFFFFu);
}

}  // namespace

// Builds the value from its own description alone. The length stays -1 until SetLength sees the
// other arguments, so a pointer is not followed before then.
GLValue MakeValue(const ParamInfo& info, Arg raw) {
    GLValue v{};
    v.type = GLValueType(info.type);
    v.element = GLValueType(info.element);
    v.elementSize = info.size;
    v.group = info.group == NoGroup ? -1 : info.group;
    v.length = -1;
    v.output = (info.flags & Output) != 0;
    v.image = (info.flags & Image) != 0;
    switch (v.type) {
        case GLValueFloat: v.v.f = raw.f; break;
        case GLValueDouble: v.v.d = raw.d; break;
        case GLValuePointer:
        case GLValueString: v.v.p = raw.p; break;
        case GLValueNone: break;
        default:
            // Integers keep the width of their C type: narrower ones arrive extended.
            if (info.size < 8) {
                // Clears what lies above the C type's width, so an enum passed as a negative GLint
                // does not carry 32 extra one bits into its value.
                const std::uint64_t mask = (std::uint64_t(1) << (8 * info.size)) - 1;
                v.v.u = raw.u & mask;
                // Puts the sign back for signed integers. A GLshort of -1 is masked to 0xFFFF; its
                // bit 15 is set, so the upper 48 bits are filled again and v.i reads -1.
                if (v.type == GLValueInt && (v.v.u >> (8 * info.size - 1)))
                    v.v.u |= ~mask;
            } else {
                v.v.u = raw.u;
            }
    }
    return v;
}

namespace {

// Works out the length from the call's other arguments, or -1 when it cannot. Image, bitmap and
// typed lengths come back in bytes, the others in elements.
long long PointerLength(const ParamInfo& info, const GLValue* args, int count) {
    auto arg = [&](int k) -> const GLValue* {
        // NoParam (0xFF) fails the test against count, so a parameter the table leaves out comes
        // back as null and is not read from beyond args.
        return k < count && info.at[k] < count ? &args[info.at[k]] : nullptr;
    };
    switch (info.length) {
        case LenConst: return info.value;
        case LenParam: {
            const GLValue* n = arg(0);
            if (!n) return -1;
            long long length = IntegerOf(*n);
            // A count of 3 with value 4 gives 12 elements; a size of 16 with value -4 gives 16 / 4
            // = 4.
            length = info.value < 0 ? length / -info.value : length * info.value;
            // A negative count is the program's mistake, which GL answers with an error; here it
            // becomes an empty array, as -1 would mean "unknown".
            return std::max(length, 0LL);
        }
        case LenPname: {
            int n = 1;
            bool enums = false;
            if (const GLValue* pname = arg(0)) PnameValues(std::uint32_t(pname->v.u), &n, &enums);
            return n;
        }
        case LenImage: {
            const GLValue* format = arg(0);
            const GLValue* type = arg(1);
            const GLValue* width = arg(2);
            if (!format || !type || !width) return -1;
            const GLValue* height = info.at[3] != NoParam ? arg(3) : nullptr;
            const GLValue* depth = info.at[4] != NoParam ? arg(4) : nullptr;
            // A missing height or depth counts as 1, so 1D, 2D and 3D images share one
            // calculation. Output images are written under the pack state, input images under the
            // unpack state.
            return ImageBytes(PixelBytes(std::uint32_t(format->v.u), std::uint32_t(type->v.u)),
                              IntegerOf(*width), height ? IntegerOf(*height) : 1,
                              depth ? IntegerOf(*depth) : 1, (info.flags & Output) != 0);
        }
        case LenBitmap: {
            const GLValue* width = arg(0);
            const GLValue* height = arg(1);
            if (!width || !height) return -1;
            // 0 bytes per pixel selects the one-bit rows, and the unpack state applies because GL
            // reads a bitmap from the program.
            return ImageBytes(0, IntegerOf(*width), IntegerOf(*height), 1, false);
        }
        case LenTyped: {
            const GLValue* n = arg(0);
            const GLValue* type = arg(1);
            if (!n || !type) return -1;
            int size;
            switch (std::uint32_t(type->v.u)) {
                case GL_BYTE: case GL_UNSIGNED_BYTE: size = 1; break;
                case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_2_BYTES: size = 2; break;
                case GL_3_BYTES: size = 3; break;
                case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: case GL_4_BYTES: size = 4; break;
                default: return -1;
            }
            return std::max(IntegerOf(*n), 0LL) * size;
        }
        default: return -1;
    }
}

}  // namespace

// Second step after MakeValue. It reads other arguments, so all of args must have been made before
// it is called for any of them. It may also change the element type and size where a pname or type
// argument decides them.
void SetLength(const ParamInfo& info, GLValue& v, const GLValue* args, int count) {
    v.length = PointerLength(info, args, count);
    if (v.length < 0) {
        v.image = 0;  // an offset into a buffer object, or a length nobody knows
        return;
    }
    if (v.element == GLValueString && info.length == LenParam && info.at[1] != NoParam &&
        args[info.at[1]].v.p) {
        // Strings with their lengths given need not end in a NUL: not read, only their addresses.
        v.element = GLValuePointer;
    } else if (info.length == LenPname && (v.element == GLValueInt || v.element == GLValueUInt)) {
        // The elements of an integer array that the pname fills with enums are named.
        int n;
        bool enums;
        // The row's count already went into v.length through PointerLength; only the enum flag
        // matters here.
        PnameValues(std::uint32_t(args[info.at[0]].v.u), &n, &enums);
        if (enums) v.element = GLValueEnum;
    } else if (info.length == LenTyped) {
        // glCallLists: count names of the given type.
        switch (std::uint32_t(args[info.at[1]].v.u)) {
            case GL_BYTE: case GL_SHORT: case GL_INT:
                v.element = GLValueInt;
                v.elementSize = std::uint32_t(args[info.at[1]].v.u) == GL_BYTE ? 1 :
                                std::uint32_t(args[info.at[1]].v.u) == GL_SHORT ? 2 : 4;
                // PointerLength gave bytes, and the text needs elements: 3 lists of GL_SHORT came
                // as 6 bytes and become 6 / 2 = 3 values.
                v.length /= v.elementSize;
                break;
            case GL_UNSIGNED_BYTE: case GL_UNSIGNED_SHORT: case GL_UNSIGNED_INT:
                v.element = GLValueUInt;
                v.elementSize = std::uint32_t(args[info.at[1]].v.u) == GL_UNSIGNED_BYTE ? 1 :
                                std::uint32_t(args[info.at[1]].v.u) == GL_UNSIGNED_SHORT ? 2 : 4;
                v.length /= v.elementSize;
                break;
            case GL_FLOAT:
                v.element = GLValueFloat;
                v.elementSize = 4;
                v.length /= 4;
                break;
            default: break;  // GL_2_BYTES and its kin: bytes
        }
    }
}

// Both outputs are set even for a pname that is not listed (one value, not an enum), so callers
// may ignore the return value, which only tells whether a row was found.
bool PnameValues(std::uint32_t pname, int* count, bool* enums) {
    for (const PnameRow& row : PnameRows)
        if (row.pname == pname) {
            *count = row.count;
            *enums = row.enums;
            return true;
        }
    *count = 1;
    *enums = false;
    return false;
}

}  // namespace gldebug

using namespace gldebug;

const char* GLEnumName(unsigned value) {
    return FindName(Enums.all, Enums.allCount, value);
}

// The error group is asked first because 0 in the table of all names is GL_FALSE. An error outside
// the group still gets its general name, and a value without any name gives null.
const char* GLErrorName(unsigned error) {
    const EnumGroup* g = GroupOf(ErrorGroup);
    const char* name = g ? FindName(Enums.groupEntries + g->first, g->count, error) : nullptr;
    return name ? name : GLEnumName(error);
}

size_t FormatGLValue(const GLValue* value, int after, char* text, size_t size) {
    // With no room even for the NUL, text is left untouched, so it may be null when size is 0.
    if (size == 0) return 0;
    // The last byte is held back for the NUL: a size of 1 yields an empty string and a returned
    // length of 0.
    Out out{text, text + size - 1};
    PutValue(out, *value, after != 0);
    *out.at = '\0';
    return std::size_t(out.at - text);
}

size_t FormatGLCall(const GLCall* call, char* text, size_t size) {
    if (size == 0) return 0;
    Out out{text, text + size - 1};
    out.Put(call->name);
    out.Put('(');
    for (int i = 0; i < call->argumentCount; ++i) {
        if (i) out.Put(", ", 2);
        // call->after decides for every argument whether output arrays are read, so the same
        // record shows addresses before the call and contents after it.
        PutValue(out, call->arguments[i], call->after != 0);
    }
    out.Put(')');
    // A void command has no result to show. Before the call the result holds nothing yet, so it is
    // left out then too.
    if (call->after && call->result.type != GLValueNone) {
        out.Put(" = ", 3);
        PutValue(out, call->result, true);
    }
    *out.at = '\0';
    return std::size_t(out.at - text);
}
