// The pictures the converter's tests convert, and what they must become.
#pragma once

#include "sgi_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// A picture whose every value tells its column, row and channel apart, with two-byte values
// whose low byte differs from the high byte.
SgiImage Gradient(unsigned w, unsigned h, unsigned channels, unsigned bytesPerValue = 1);

// The PNM an image must become: top row first; grey for one or two channels, red green blue
// otherwise; maxval 255 with one byte per value, or 65535 with two.
std::string ExpectedPnm(const SgiImage& image);
