/*
 * Turns one or more images of the same size into the bytes of a GIF89a file. Each image is first
 * flattened to pixels that are either opaque or fully clear: alpha below the threshold becomes
 * clear and partial alpha is blended over the matte colour. quantise then builds one palette
 * shared by all frames, exact when the colours fit and reduced by median cut when they do not,
 * with extra slots for the key colour and for transparency, and maps every pixel to an index.
 * encode writes the header, the colour table, an optional loop block and, for each frame, a
 * control block, an image descriptor and LZW data packed by BitWriter and split into sub-blocks.
 * An empty list, a zero or oversized canvas, or frames of differing sizes give an empty array.
 */
#include "gifwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

// Flattened pixels: opaque 0xFFrrggbb, or 0 for transparent.
constexpr QRgb kClear = 0;

std::vector<QRgb> flatten(const QImage &image, const GifOptions &o)
{
    // Converting to ARGB32 gives straight (not premultiplied) 32-bit pixels, so each scan line can
    // be read as QRgb values.
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    const int mr = qRed(o.matte), mg = qGreen(o.matte), mb = qBlue(o.matte);
    std::vector<QRgb> out;
    out.reserve(size_t(src.width()) * size_t(src.height()));
    for (int y = 0; y < src.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            // Alpha below the threshold, or zero when the threshold is zero or lower, becomes
            // fully clear.
            if (a < o.alphaThreshold || a == 0) {
                out.push_back(kClear);
            } else if (a == 255) {
                // Fully opaque pixels keep their colour and get alpha forced to 0xFF.
                out.push_back(p | 0xFF000000u);
            } else {
                // Partial alpha is blended over the matte with rounding: red 200 at alpha 128 over
                // a matte red of 255 gives (25600 + 32385 + 127) / 255 = 227.
                auto mix = [a](int c, int m) { return (c * a + m * (255 - a) + 127) / 255; };
                out.push_back(qRgb(mix(qRed(p), mr), mix(qGreen(p), mg), mix(qBlue(p), mb)));
            }
        }
    }
    return out;
}

// One histogram entry: an opaque colour and the number of pixels that use it.
struct Colour
{
    QRgb rgb;
    int count;
};

int channel(QRgb c, int ch)
{
    return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c);
}

// Median cut over the colour histogram; returns at most `budget` colours.
std::vector<QRgb> medianCut(std::vector<Colour> colours, int budget)
{
    // A box is the slice [begin, end) of the colours vector; count is its pixel total, widest the
    // channel with the largest spread and range that spread.
    struct Box
    {
        size_t begin, end;
        long count;
        int widest, range;
    };
    // Recomputes a box's pixel total and its widest channel; on ties the earlier channel (red,
    // then green) wins.
    auto measure = [&colours](Box &b) {
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        b.count = 0;
        for (size_t i = b.begin; i < b.end; ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                lo[ch] = std::min(lo[ch], channel(colours[i].rgb, ch));
                hi[ch] = std::max(hi[ch], channel(colours[i].rgb, ch));
            }
            b.count += colours[i].count;
        }
        b.widest = 0;
        for (int ch = 1; ch < 3; ++ch)
            if (hi[ch] - lo[ch] > hi[b.widest] - lo[b.widest])
                b.widest = ch;
        b.range = hi[b.widest] - lo[b.widest];
    };

    // Starts with a single box holding every colour; each pass splits one box until the budget is
    // reached.
    std::vector<Box> boxes{{0, colours.size(), 0, 0, 0}};
    measure(boxes[0]);
    while (int(boxes.size()) < budget) {
        // Split the box whose colours spread most, weighted by its pixels.
        int pick = -1;
        double best = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // A box with one colour, or no spread, cannot be split.
            if (boxes[i].end - boxes[i].begin < 2 || boxes[i].range == 0)
                continue;
            const double score = boxes[i].range * std::sqrt(double(boxes[i].count));
            if (score > best) {
                best = score;
                pick = int(i);
            }
        }
        // When no box can be split, the loop stops early and the palette has fewer than budget
        // entries.
        if (pick < 0)
            break;
        Box b = boxes[size_t(pick)];
        const int ch = b.widest;
        // Only the picked box's slice is sorted, on its widest channel, so the other boxes' slices
        // stay intact.
        std::sort(colours.begin() + long(b.begin), colours.begin() + long(b.end),
                  [ch](const Colour &l, const Colour &r) { return channel(l.rgb, ch) < channel(r.rgb, ch); });
        long seen = 0;
        // The cut falls after the first colour at which the running pixel total reaches half the
        // box's total. The loop stops before the last colour, so both halves keep at least one
        // colour: counts 1, 1, 8 split as {1, 1} and {8}.
        size_t cut = b.begin + 1;
        for (size_t i = b.begin; i < b.end - 1; ++i) {
            seen += colours[i].count;
            cut = i + 1;
            if (seen * 2 >= b.count)
                break;
        }
        Box left{b.begin, cut, 0, 0, 0}, right{cut, b.end, 0, 0, 0};
        measure(left);
        measure(right);
        // The left half replaces the picked box in place and the right half is appended.
        boxes[size_t(pick)] = left;
        boxes.push_back(right);
    }

    std::vector<QRgb> palette;
    // Each palette entry is its box's pixel-weighted mean colour, rounded.
    for (const Box &b : boxes) {
        double s[3] = {0, 0, 0};
        for (size_t i = b.begin; i < b.end; ++i)
            for (int ch = 0; ch < 3; ++ch)
                s[ch] += double(channel(colours[i].rgb, ch)) * colours[i].count;
        auto avg = [&](int ch) { return int(std::lround(s[ch] / double(b.count))); };
        palette.push_back(qRgb(avg(0), avg(1), avg(2)));
    }
    return palette;
}

// Result of quantise: the shared palette, the index standing for clear pixels (−1 if none) and one
// index vector per frame.
struct Indexed
{
    std::vector<QRgb> palette; // padded to a power of two, at least 2
    int transparentIndex = -1;
    std::vector<std::vector<uint8_t>> frames;
};

Indexed quantise(const std::vector<std::vector<QRgb>> &frames, const GifOptions &o)
{
    std::unordered_map<QRgb, int> histogram;
    bool hasClear = false, hasKey = false;
    // Clear pixels and key-colour pixels are only flagged, so they neither use up the budget nor
    // take part in median cut.
    for (const auto &f : frames)
        for (QRgb p : f) {
            if (p == kClear)
                hasClear = true;
            else if (o.keyColour && p == (*o.keyColour | 0xFF000000u))
                hasKey = true;
            else
                ++histogram[p];
        }

    // Slots are reserved for the key and for transparency: with both present, 254 remain for
    // ordinary colours.
    const int budget = 256 - (hasClear ? 1 : 0) - (hasKey ? 1 : 0);
    std::vector<QRgb> colours;
    const bool exact = int(histogram.size()) <= budget;
    if (exact) {
        for (const auto &[rgb, n] : histogram)
            colours.push_back(rgb);
        std::sort(colours.begin(), colours.end()); // stable output from run to run
    } else {
        std::vector<Colour> list;
        list.reserve(histogram.size());
        for (const auto &[rgb, n] : histogram)
            list.push_back({rgb, n});
        // Sorting by value before median cut keeps the result independent of the hash map's
        // iteration order.
        std::sort(list.begin(), list.end(), [](const Colour &l, const Colour &r) { return l.rgb < r.rgb; });
        colours = medianCut(std::move(list), budget);
    }

    // Maps each palette colour to its index; nearest also adds its results here, so each distinct
    // colour is searched only once.
    std::unordered_map<QRgb, uint8_t> lookup;
    for (size_t i = 0; i < colours.size(); ++i)
        lookup.emplace(colours[i], uint8_t(i));
    // Only these first entries take part in the nearest-colour search, never the key or
    // transparent slot.
    const int opaqueCount = int(colours.size());

    Indexed r;
    r.palette = colours;
    int keyIndex = -1;
    // The key colour gets its own slot after the ordinary colours, and the transparent slot comes
    // last, filled with the matte colour.
    if (hasKey) {
        keyIndex = int(r.palette.size());
        r.palette.push_back(*o.keyColour | 0xFF000000u);
    }
    if (hasClear) {
        r.transparentIndex = int(r.palette.size());
        r.palette.push_back(o.matte | 0xFF000000u);
    }
    // Pads to the next power of two, at least 2, with black: 5 entries become 8.
    size_t padded = 2;
    while (padded < r.palette.size())
        padded *= 2;
    r.palette.resize(padded, 0xFF000000u);

    // Distance is squared channel difference weighted 2, 4 and 3 for red, green and blue; ties go
    // to the lowest index.
    auto nearest = [&](QRgb p) -> uint8_t {
        auto it = lookup.find(p);
        if (it != lookup.end())
            return it->second;
        int best = 0;
        long bestDist = -1;
        for (int i = 0; i < opaqueCount; ++i) {
            const long dr = qRed(p) - qRed(colours[size_t(i)]);
            const long dg = qGreen(p) - qGreen(colours[size_t(i)]);
            const long db = qBlue(p) - qBlue(colours[size_t(i)]);
            const long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
            if (bestDist < 0 || d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        lookup.emplace(p, uint8_t(best));
        return uint8_t(best);
    };

    for (const auto &f : frames) {
        std::vector<uint8_t> idx;
        idx.reserve(f.size());
        for (QRgb p : f) {
            // Clear pixels exist only when hasClear was set, so transparentIndex is valid here.
            if (p == kClear)
                idx.push_back(uint8_t(r.transparentIndex));
            else if (keyIndex >= 0 && p == (*o.keyColour | 0xFF000000u))
                idx.push_back(uint8_t(keyIndex));
            else
                idx.push_back(nearest(p));
        }
        r.frames.push_back(std::move(idx));
    }
    return r;
}

// Packs variable-width codes least significant bit first, the order GIF uses; fewer than 8 bits
// stay pending between calls.
class BitWriter
{
public:
    void put(int code, int bits)
    {
        // At most 7 pending bits plus a code of up to 12 bits fit easily in the 32-bit
        // accumulator.
        acc_ |= uint32_t(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.append(char(acc_ & 0xFF));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    // Flushes any partial byte padded with zero bits, resets the accumulator and returns the
    // collected bytes.
    QByteArray finish()
    {
        if (count_ > 0)
            out_.append(char(acc_ & 0xFF));
        acc_ = 0;
        count_ = 0;
        return out_;
    }

private:
    QByteArray out_;
    uint32_t acc_ = 0;
    int count_ = 0;
};

// Variable-width LZW as GIF uses it. The code width grows when the index
// just assigned reaches the next power of two, which is where a decoder,
// one entry behind, grows it too; a full table is answered with a clear code.
QByteArray lzw(const std::vector<uint8_t> &pixels, int minCodeSize)
{
    // Clear and end codes follow the palette codes, and the first free table code comes after
    // them: with minCodeSize 2, clear is 4, end is 5, the first free code is 6 and codes start 3
    // bits wide.
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    int width = minCodeSize + 1;
    int next = end + 1;
    std::unordered_map<uint32_t, uint16_t> table;
    BitWriter bits;
    // The stream opens with a clear code at the starting width.
    bits.put(clear, width);

    // Needs at least one pixel, which encode ensures by rejecting empty sizes.
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        // Key joins the current prefix code (at most 12 bits) with the next pixel value, so each
        // string-plus-pixel pair has one entry.
        const uint32_t key = (uint32_t(prefix) << 8) | pixels[i];
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        // On a miss the longest known string is emitted and the extended string gets the next free
        // code.
        bits.put(prefix, width);
        const int assigned = next++;
        table.emplace(key, uint16_t(assigned));
        // With minCodeSize 2, codes stay 3 bits wide until code 8 is assigned, then become 4 bits
        // wide; width never exceeds 12.
        if (assigned >= (1 << width) && width < 12)
            ++width;
        // After code 4095 fills the table, a clear code at width 12 resets the table, width and
        // next free code on both sides.
        if (assigned == 4095) {
            bits.put(clear, width);
            table.clear();
            width = minCodeSize + 1;
            next = end + 1;
        }
        // The pixel that broke the match starts the next string.
        prefix = pixels[i];
    }
    bits.put(prefix, width);
    // The decoder adds an entry for this last code before it reads the end code.
    if (next >= (1 << width) && width < 12)
        ++width;
    // The end code follows at the width the decoder now expects.
    bits.put(end, width);
    return bits.finish();
}

// Writes a 16-bit value low byte first, as every GIF size and delay field expects.
void putWord(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// Splits data into chunks of at most 255 bytes, each led by its length, and ends with a
// zero-length block; empty data gives only the terminator.
void putSubBlocks(QByteArray &out, const QByteArray &data)
{
    for (qsizetype pos = 0; pos < data.size(); pos += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - pos);
        out.append(char(n));
        out.append(data.constData() + pos, n);
    }
    out.append(char(0));
}

QByteArray encode(const QList<QImage> &images, const GifOptions &o, bool animated)
{
    if (images.isEmpty())
        return {};
    const QSize size = images.first().size();
    if (size.isEmpty() || size.width() > 0xFFFF || size.height() > 0xFFFF)
        return {};
    std::vector<std::vector<QRgb>> flat;
    for (const QImage &img : images) {
        if (img.size() != size)
            return {};
        flat.push_back(flatten(img, o));
    }
    const Indexed ix = quantise(flat, o);

    // The smallest bit count whose power of two holds the palette; the palette is already a power
    // of two, so 8 entries give 3.
    int tableBits = 1;
    while ((size_t(1) << tableBits) < ix.palette.size())
        ++tableBits;

    QByteArray out("GIF89a");
    putWord(out, size.width());
    putWord(out, size.height());
    // Packed field: global table present, colour resolution 7 (8 bits per channel) and table size
    // as tableBits − 1.
    out.append(char(0x80 | (7 << 4) | (tableBits - 1))); // global colour table
    // The background colour index points at the transparent slot when there is one.
    out.append(char(ix.transparentIndex >= 0 ? ix.transparentIndex : 0));
    out.append(char(0)); // square pixels
    for (QRgb c : ix.palette) {
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }

    if (animated) {
        // NETSCAPE application extension header with its 3-byte sub-block; the loop count written
        // next is 0 for endless looping in common decoders.
        out.append("\x21\xFF\x0B" "NETSCAPE2.0\x03\x01", 16);
        putWord(out, std::clamp(o.loops, 0, 0xFFFF));
        out.append(char(0));
    }

    // GIF's LZW minimum code size cannot be below 2, even for a two-colour palette.
    const int minCodeSize = std::max(2, tableBits);
    for (const auto &frame : ix.frames) {
        // A graphic control block is written only when frames need a delay or the palette has a
        // transparent slot.
        if (animated || ix.transparentIndex >= 0) {
            // Restore to background between frames, so transparent parts stay clear.
            const int disposal = animated ? (ix.transparentIndex >= 0 ? 2 : 1) : 0;
            out.append("\x21\xF9\x04", 3);
            // Disposal goes in bits 2 to 4; bit 0 flags that the index written below is
            // transparent.
            out.append(char((disposal << 2) | (ix.transparentIndex >= 0 ? 1 : 0)));
            putWord(out, animated ? std::clamp(o.delayCs, 0, 0xFFFF) : 0);
            out.append(char(ix.transparentIndex >= 0 ? ix.transparentIndex : 0));
            out.append(char(0));
        }
        // Every frame is a full-canvas image at (0, 0) using the global palette.
        out.append(char(0x2C));
        putWord(out, 0);
        putWord(out, 0);
        putWord(out, size.width());
        putWord(out, size.height());
        out.append(char(0)); // no local table, not interlaced
        out.append(char(minCodeSize));
        putSubBlocks(out, lzw(frame, minCodeSize));
    }
    // Trailer byte that ends the file.
    out.append(char(0x3B));
    return out;
}

} // namespace

// A single image is encoded without loop block or delay; a control block is added only if it has
// clear pixels.
QByteArray encodeGif(const QImage &image, const GifOptions &options)
{
    return encode({image}, options, false);
}

QByteArray encodeGifAnimation(const QList<QImage> &frames, const GifOptions &options)
{
    // Every frame shares one palette and the same loop count and delay from options.
    return encode(frames, options, true);
}
