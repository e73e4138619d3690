// bitmap_font: the info line's 8 x 13 characters for the platforms that have no GLUT to draw
// them. The glyphs are the project's own table (X11's public-domain misc-fixed 8x13 font,
// converted once): printable ASCII, each glyph a cell of 8 x 13 pixels whose baseline lies 2 rows
// above its bottom, as GLUT's GLUT_BITMAP_8_BY_13 draws the same characters.
//
//     glWindowPos2i(10, 10);
//     DrawBitmapText("V-6  60 FPS  Immediate mode");  // glBitmap a character, 8 pixels apart
#pragma once

#include <cstdint>

inline constexpr int GlyphWidth = 8;    // pixels, also the advance
inline constexpr int GlyphHeight = 13;  // rows
inline constexpr int GlyphDescent = 2;  // rows below the baseline
inline constexpr int FirstGlyph = ' ';
inline constexpr int LastGlyph = '~';

// Row r of character c, bottom row first (r = 0), leftmost pixel in the top bit; null for a
// character outside FirstGlyph to LastGlyph.
const uint8_t* GlyphRows(unsigned char c);

// Draws `text` from the current raster position with glBitmap, one character after the other;
// a character without a glyph is skipped without moving the raster position. Leaves the pixel
// unpacking state as it found it.
void DrawBitmapText(const char* text);
