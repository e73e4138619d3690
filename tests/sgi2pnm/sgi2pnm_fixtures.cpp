/*
 * Makes a picture whose values follow from their position, and spells out the PNM bytes expected
 * for a picture, so that a test can compare whole outputs.
 */
#include "sgi2pnm_fixtures.h"

#include "support/pnm.h"

SgiImage Gradient(unsigned w, unsigned h, unsigned channels, unsigned bytesPerValue) {
    SgiImage image = MakeSgiImage(w, h, channels, bytesPerValue);
    for (unsigned z = 0; z < channels; ++z)
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                const std::uint8_t v = std::uint8_t(x + 16 * y + 64 * z);
                // In two bytes, v = 225 becomes 0xE11E.
                SgiAt(image, x, y, z) = bytesPerValue == 2 ? std::uint16_t(v << 8 | (255 - v)) : v;
            }
    return image;
}

std::string ExpectedPnm(const SgiImage& image) {
    const unsigned samples = image.channels >= 3 ? 3 : 1;
    const bool wide = image.bytesPerValue == 2;
    std::string pnm = PnmHeaderText(image.sizeX, image.sizeY, samples, wide ? 65535 : 255);
    for (unsigned y = image.sizeY; y-- > 0;)
        for (unsigned x = 0; x < image.sizeX; ++x)
            for (unsigned z = 0; z < samples; ++z) {
                // Channels lie one whole plane after another, while PNM interleaves them; the high
                // byte goes first.
                const std::uint16_t v = image.planes[(std::size_t(z) * image.sizeY + y) * image.sizeX + x];
                if (wide) pnm += char(v >> 8);
                pnm += char(v);
            }
    return pnm;
}
