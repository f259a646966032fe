/*
 * Decodes a TGA picture held in memory into RGBA rows stored top down. The header is checked
 * first, then the identifier and colour map are stepped over, and the pixels are read either raw
 * or as run-length packets. Both paths hand their pixels in file order to one lambda, which works
 * out where each belongs. The image's size is set only on success, and each refusal leaves the
 * image empty with a reason in the error text.
 */
#include "host/tgareader.h"

namespace host {

namespace {

constexpr size_t kHeaderBytes = 18;

enum : uint8_t {
    kTrueColour = 2,
    kGrey = 3,
    kRleTrueColour = 10,
    kRleGrey = 11,
};

// One source pixel of `bytes` bytes (BGR, BGRA or grey) to RGBA.
void ToRgba(const uint8_t* p, uint32_t bytes, uint8_t* out) {
    // A grey value is copied to all three colours and made opaque.
    if (bytes == 1) {
        out[0] = out[1] = out[2] = p[0];
        out[3] = 255;
        return;
    }
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
    out[3] = bytes == 4 ? p[3] : 255;
}

}  // namespace

bool ReadTga(const uint8_t* data, size_t size, TgaImage& image, std::string& error) {
    image = {};
    if (!data || size < kHeaderBytes) {
        error = "shorter than a header";
        return false;
    }
    const uint8_t idLength = data[0];
    const uint8_t colourMapType = data[1];
    const uint8_t type = data[2];
    const uint16_t mapLength = static_cast<uint16_t>(data[5] | data[6] << 8);
    const uint8_t mapEntryBits = data[7];
    // Sizes are stored low byte first: bytes 0x40 and 0x01 give 64 + 256 = 320.
    const int32_t wide = data[12] | data[13] << 8;
    const int32_t tall = data[14] | data[15] << 8;
    const uint8_t bits = data[16];
    const uint8_t descriptor = data[17];

    if (type != kTrueColour && type != kGrey && type != kRleTrueColour && type != kRleGrey) {
        error = "image type " + std::to_string(type) + " is not read";
        return false;
    }
    const bool grey = type == kGrey || type == kRleGrey;
    if ((grey && bits != 8) || (!grey && bits != 24 && bits != 32)) {
        error = std::to_string(bits) + " bits a pixel is not read for this type";
        return false;
    }
    if (colourMapType > 1) {
        error = "bad colour map type";
        return false;
    }
    // A picture of 4096 x 4096 is exactly kMaxTgaPixels and is still accepted.
    if (wide <= 0 || tall <= 0 || wide > kMaxTgaSide || tall > kMaxTgaSide ||
        static_cast<int64_t>(wide) * tall > kMaxTgaPixels) {
        error = "size " + std::to_string(wide) + " x " + std::to_string(tall) + " out of range";
        return false;
    }
    // A colour map the pixels do not use is skipped over.
    const size_t mapBytes =
        colourMapType == 1 ? static_cast<size_t>(mapLength) * ((mapEntryBits + 7u) / 8u) : 0;
    // Map entries are rounded up to whole bytes: 256 entries of 15 bits take 256 * 2 = 512 bytes.
    size_t at = kHeaderBytes + idLength + mapBytes;
    if (at > size) {
        error = "identifier or colour map runs past the end";
        return false;
    }
    const uint32_t bytes = bits / 8u;
    const size_t pixels = static_cast<size_t>(wide) * static_cast<size_t>(tall);
    if (type == kTrueColour || type == kGrey) {
        // The earlier check keeps at from passing size, so the subtraction cannot wrap. Dividing
        // counts whole pixels: 11 bytes left at 3 bytes a pixel hold 3, too few for a 2 x 2
        // picture.
        if ((size - at) / bytes < pixels) {
            error = "pixels run past the end";
            return false;
        }
    }
    image.rgba.resize(pixels * 4);
    // Bit 5 of the descriptor: rows top down; otherwise bottom up.
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    size_t n = 0;
    auto put = [&](const uint8_t* p) {
        // The running count n gives the place in file order. In a 2 x 2 picture stored bottom up
        // and left to right, the first pixel has row 0, so y is 1 and it lands at byte (1 * 2 + 0)
        // * 4 = 8.
        const size_t row = n / static_cast<size_t>(wide), column = n % static_cast<size_t>(wide);
        const size_t y = topDown ? row : static_cast<size_t>(tall) - 1 - row;
        const size_t x = rightToLeft ? static_cast<size_t>(wide) - 1 - column : column;
        ToRgba(p, bytes, &image.rgba[(y * static_cast<size_t>(wide) + x) * 4]);
        ++n;
    };
    if (type == kTrueColour || type == kGrey) {
        while (n < pixels) {
            put(data + at);
            at += bytes;
        }
    } else {
        while (n < pixels) {
            if (at >= size) {
                error = "run-length data ends early";
                image = {};
                return false;
            }
            const uint8_t header = data[at++];
            // The low seven bits hold the count less one: 0x82 repeats one pixel 3 times, and 0x02
            // is followed by 3 separate pixels. A packet may run on into the next row, since only
            // the total is limited.
            const size_t count = (header & 0x7Fu) + 1u;
            // A packet may not spill past the picture: that is where a
            // careless reader writes beyond its buffer.
            if (count > pixels - n) {
                error = "run-length packet past the picture";
                image = {};
                return false;
            }
            if (header & 0x80u) {
                if (size - at < bytes) {
                    error = "run-length data ends early";
                    image = {};
                    return false;
                }
                for (size_t i = 0; i < count; ++i) put(data + at);
                // The repeated pixel is stored once, so the position moves on by one pixel
                // whatever the count.
                at += bytes;
            } else {
                if ((size - at) / bytes < count) {
                    error = "run-length data ends early";
                    image = {};
                    return false;
                }
                for (size_t i = 0; i < count; ++i) {
                    put(data + at);
                    at += bytes;
                }
            }
        }
    }
    image.wide = wide;
    image.tall = tall;
    return true;
}

}  // namespace host
