#include "platform/imageio.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <jpeglib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imageio {
namespace {

// Catmull-Rom (Keys cubic with a = -0.5); support [-2, 2].
float cubic(float x)
{
    constexpr float a = -0.5f;
    x = std::fabs(x);
    if (x < 1.0f)
        return ((a + 2.0f) * x - (a + 3.0f)) * x * x + 1.0f;
    if (x < 2.0f)
        return ((a * x - 5.0f * a) * x + 8.0f * a) * x - 4.0f * a;
    return 0.0f;
}

// Weights are fixed point with 14 fraction bits: sums of 16-bit products fit
// 32 bits with room for the kernel's negative lobes.
constexpr int kShift = 14;
constexpr int kOne = 1 << kShift;
constexpr int kHalf = 1 << (kShift - 1);

// The taps of every output position along one axis: output i reads `count`
// consecutive source positions from start[i] with weights[i * count ...].
// Positions outside the source are folded onto the nearest edge pixel; the
// weights of a position sum to exactly kOne, so flat areas stay exact.
struct Taps {
    int count = 0; // even unless the whole source is shorter
    std::vector<int> start;
    std::vector<int16_t> weights;
};

Taps makeTaps(int srcSize, int dstSize)
{
    const double scale = double(srcSize) / dstSize;
    // Shrinking stretches the kernel over `scale` source pixels (a low-pass
    // filter); enlarging keeps it at its natural width.
    const double stretch = std::max(scale, 1.0);
    const double support = 2.0 * stretch;
    Taps t;
    t.count = std::min(int(std::ceil(support)) * 2 + 2, srcSize);
    t.start.resize(dstSize);
    t.weights.assign(size_t(dstSize) * t.count, 0);
    std::vector<double> w;
    for (int i = 0; i < dstSize; ++i) {
        const double center = (i + 0.5) * scale - 0.5;
        const int first = int(std::floor(center - support)) + 1;
        const int last = int(std::ceil(center + support)) - 1;
        // The window of taps, kept inside the source.
        const int begin = std::clamp(first - (t.count - (last - first + 1)) / 2, 0, srcSize - t.count);
        t.start[i] = begin;
        w.assign(t.count, 0.0);
        double sum = 0.0;
        for (int j = first; j <= last; ++j) {
            const double k = cubic(float((j - center) / stretch));
            if (k == 0.0)
                continue;
            const int at = std::clamp(std::clamp(j, 0, srcSize - 1) - begin, 0, t.count - 1);
            w[at] += k;
            sum += k;
        }
        int16_t *dst = t.weights.data() + size_t(i) * t.count;
        int total = 0;
        int biggest = 0;
        for (int k = 0; k < t.count; ++k) {
            dst[k] = int16_t(std::lround(sum != 0.0 ? w[k] / sum * kOne : 0.0));
            total += dst[k];
            if (dst[k] > dst[biggest])
                biggest = k;
        }
        dst[biggest] = int16_t(dst[biggest] + (kOne - total));
    }
    return t;
}

inline uchar toByte(int acc)
{
    return uchar(std::clamp(acc >> kShift, 0, 255));
}

// Runs body(from, to) over [0, n) split between the available cores.
template <typename Body>
void parallelRows(int n, const Body &body)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int parts = int(std::min<unsigned>(cores, 4));
    if (parts < 2 || n < 64) {
        body(0, n);
        return;
    }
    std::vector<std::thread> helpers;
    const int chunk = (n + parts - 1) / parts;
    for (int p = 1; p < parts; ++p) {
        const int from = p * chunk;
        const int to = std::min(n, from + chunk);
        if (from < to)
            helpers.emplace_back([&body, from, to] { body(from, to); });
    }
    body(0, std::min(n, chunk));
    for (std::thread &h : helpers)
        h.join();
}

// One output row of the vertical pass: bytes [x, bytes) as weighted sums of
// the source rows (all four channels alike).
void verticalScalar(const uchar *const *rows, const int16_t *w, int count, uchar *d, int x, int bytes)
{
    for (; x < bytes; ++x) {
        int acc = kHalf;
        for (int k = 0; k < count; ++k)
            acc += w[k] * rows[k][x];
        d[x] = toByte(acc);
    }
}

#if defined(__SSE2__)
// Two neighbouring taps' weights, repeated for _mm_madd_epi16.
struct WeightPair {
    __m128i v;
};
#endif

// Rows first: every output row is a weighted sum of whole source rows, which
// runs over contiguous bytes, 16 at a time, two taps per multiply-add.
void verticalPass(const QImage &src, QImage &dst, const Taps &taps)
{
    const int bytes = src.width() * 4;
    // Row addresses taken before the threads start: scanLine() may detach.
    uchar *const out = dst.bits();
    const qsizetype outLine = dst.bytesPerLine();
    parallelRows(dst.height(), [&](int from, int to) {
        std::vector<const uchar *> rows(size_t(taps.count) + 1);
#if defined(__SSE2__)
        std::vector<WeightPair> wp;
#endif
        for (int y = from; y < to; ++y) {
            const int16_t *w = taps.weights.data() + size_t(y) * taps.count;
            for (int k = 0; k < taps.count; ++k)
                rows[k] = src.constScanLine(taps.start[y] + k);
            rows[taps.count] = rows[taps.count - 1]; // partner of an odd last tap (weight 0)
            uchar *d = out + y * outLine;
            int x = 0;
#if defined(__SSE2__)
            const int pairs = (taps.count + 1) / 2;
            wp.resize(size_t(pairs));
            {
                for (int p = 0; p < pairs; ++p) {
                    const int k = 2 * p;
                    const int w1 = k + 1 < taps.count ? w[k + 1] : 0;
                    wp[p].v = _mm_set1_epi32(int(uint16_t(w[k])) | (w1 << 16));
                }
                const __m128i zero = _mm_setzero_si128();
                const __m128i half = _mm_set1_epi32(kHalf);
                for (; x + 16 <= bytes; x += 16) {
                    __m128i s0 = half, s1 = half, s2 = half, s3 = half;
                    for (int p = 0; p < pairs; ++p) {
                        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[2 * p] + x));
                        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[2 * p + 1] + x));
                        const __m128i lo = _mm_unpacklo_epi8(a, b);
                        const __m128i hi = _mm_unpackhi_epi8(a, b);
                        s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp[p].v));
                        s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp[p].v));
                        s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp[p].v));
                        s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp[p].v));
                    }
                    const __m128i p01 = _mm_packs_epi32(_mm_srai_epi32(s0, kShift), _mm_srai_epi32(s1, kShift));
                    const __m128i p23 = _mm_packs_epi32(_mm_srai_epi32(s2, kShift), _mm_srai_epi32(s3, kShift));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm_packus_epi16(p01, p23));
                }
            }
#endif
            verticalScalar(rows.data(), w, taps.count, d, x, bytes);
        }
    });
}

// Then columns: each output pixel sums `count` neighbouring pixels of its row.
void horizontalPass(const QImage &src, QImage &dst, const Taps &taps)
{
    const int width = dst.width();
    uchar *const out = dst.bits();
    const qsizetype outLine = dst.bytesPerLine();
    parallelRows(dst.height(), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const uchar *s = src.constScanLine(y);
            uchar *d = out + y * outLine;
            int x = 0;
#if defined(__SSE2__)
            if (taps.count % 2 == 0) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i half = _mm_set1_epi32(kHalf);
                for (; x < width; ++x) {
                    const int16_t *w = taps.weights.data() + size_t(x) * taps.count;
                    const uchar *p = s + size_t(taps.start[x]) * 4;
                    __m128i sum = half;
                    for (int k = 0; k < taps.count; k += 2, p += 8) {
                        // Two pixels, channels paired: (c of k, c of k + 1) as 16-bit values.
                        const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
                        const __m128i paired = _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_si128(two, 4)), zero);
                        const __m128i wk = _mm_set1_epi32(int(uint16_t(w[k])) | (int(w[k + 1]) << 16));
                        sum = _mm_add_epi32(sum, _mm_madd_epi16(paired, wk));
                    }
                    const __m128i v = _mm_packs_epi32(_mm_srai_epi32(sum, kShift), zero);
                    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(v, zero));
                    std::memcpy(d + size_t(x) * 4, &packed, 4);
                }
            }
#endif
            for (; x < width; ++x) {
                const int16_t *w = taps.weights.data() + size_t(x) * taps.count;
                const uchar *p = s + size_t(taps.start[x]) * 4;
                int c0 = kHalf, c1 = kHalf, c2 = kHalf, c3 = kHalf;
                for (int k = 0; k < taps.count; ++k, p += 4) {
                    c0 += w[k] * p[0];
                    c1 += w[k] * p[1];
                    c2 += w[k] * p[2];
                    c3 += w[k] * p[3];
                }
                uchar *o = d + size_t(x) * 4;
                o[0] = toByte(c0);
                o[1] = toByte(c1);
                o[2] = toByte(c2);
                o[3] = toByte(c3);
            }
        }
    });
}

// The kernel's overshoot may lift a premultiplied colour above its alpha.
void clampToAlpha(QImage &img)
{
    for (int y = 0; y < img.height(); ++y) {
        auto *px = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(px[x]);
            px[x] = qRgba(std::min(qRed(px[x]), a), std::min(qGreen(px[x]), a), std::min(qBlue(px[x]), a), a);
        }
    }
}

// libjpeg reports fatal errors through error_exit, which must not return.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void jpegSilent(j_common_ptr, int) {}

// Encodes RGB32 rows into a memory buffer (malloc'ed by libjpeg, freed by the
// caller with free). Kept free of C++ objects: longjmp skips destructors.
bool encodeJpeg(const QImage &rgb32, int quality, unsigned char **out, unsigned long *outSize,
                char *message)
{
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilent;
    err.message[0] = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(rgb32.width());
    cinfo.image_height = JDIMENSION(rgb32.height());
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX; // QImage::Format_RGB32 in memory
#else
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_XRGB;
#endif
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // A light smoothing (1..100 scale) takes the edge off resampling noise
    // without visibly softening the picture.
    cinfo.smoothing_factor = 10;
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb32.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QSize reducedDecodeSize(const QSize &source, const QSize &box)
{
    if (source.isEmpty() || box.isEmpty())
        return source;
    // The rectangle the picture fills in the box, rounded up.
    const double scale = std::min(double(box.width()) / source.width(), double(box.height()) / source.height());
    if (scale >= 1.0)
        return source;
    const int needW = int(std::ceil(source.width() * scale - 1e-9));
    const int needH = int(std::ceil(source.height() * scale - 1e-9));
    for (const int d : {8, 4, 2}) {
        const QSize reduced(source.width() / d, source.height() / d);
        if (reduced.width() >= needW && reduced.height() >= needH)
            return reduced;
    }
    return source;
}

ReadResult readPicture(const QString &file, QImage *out, const QSize &box, QString *error)
{
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        setError(error, QStringLiteral("Soubor neexistuje: %1").arg(file));
        return ReadResult::Missing;
    }
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    const QSize full = reader.size();
    if (!reader.canRead() || full.isEmpty()) {
        setError(error, QStringLiteral("Obrázek nelze přečíst (poškozený soubor nebo neznámý formát): %1").arg(file));
        return ReadResult::Unreadable;
    }
    // A rotating transformation turns the picture after decoding: the box turns with it.
    QSize fit = box;
    if (reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        fit.transpose();
    // Only JPEG scales inside the decoder (libjpeg's DCT scaling); other
    // handlers would decode whole and then scale a second time.
    QSize decoded = full;
    if (reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        decoded = reducedDecodeSize(full, fit);
        if (decoded != full)
            reader.setScaledSize(decoded);
    }
    // The decoder refuses pictures above the limit with the same error as a
    // damaged file, so the size is judged here first.
    const int bits = reader.imageFormat() == QImage::Format_Invalid
                         ? 32
                         : int(QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel());
    const qint64 bytes = (qint64(decoded.width()) * bits + 31) / 32 * 4 * decoded.height();
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limit > 0 && bytes > limit) {
        setError(error, QStringLiteral("Obrázek je příliš velký (%1 × %2 bodů): %3")
                            .arg(full.width()).arg(full.height()).arg(file));
        return ReadResult::TooLarge;
    }
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) {
        setError(error, QStringLiteral("Obrázek nelze přečíst (%1): %2").arg(reader.errorString(), file));
        return ReadResult::Unreadable;
    }
    *out = std::move(picture);
    return ReadResult::Loaded;
}

QImage resampleCubic(const QImage &source, int width, int height)
{
    if (source.isNull() || width <= 0 || height <= 0)
        return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage src = source.format() == format ? source : source.convertToFormat(format);
    if (src.isNull())
        return {};

    QImage rows;
    if (height == src.height()) {
        rows = src;
    } else {
        rows = QImage(src.width(), height, format);
        if (rows.isNull())
            return {};
        verticalPass(src, rows, makeTaps(src.height(), height));
    }
    QImage out;
    if (width == src.width()) {
        out = rows;
    } else {
        out = QImage(width, height, format);
        if (out.isNull())
            return {};
        horizontalPass(rows, out, makeTaps(src.width(), width));
    }
    if (alpha && out.constBits() != src.constBits())
        clampToAlpha(out);
    return out;
}

bool writeJpeg(const QImage &image, const QString &file, int quality, QString *error)
{
    if (image.isNull()) {
        setError(error, QStringLiteral("Prázdný obrázek nelze uložit: %1").arg(file));
        return false;
    }
    QImage rgb;
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: transparent parts become white.
        rgb = QImage(image.size(), QImage::Format_RGB32);
        rgb.fill(Qt::white);
        QPainter p(&rgb);
        p.drawImage(0, 0, image);
    } else {
        rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    }

    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {0};
    const bool encoded = encodeJpeg(rgb, std::clamp(quality, 1, 100), &buffer, &size, message);
    QByteArray data;
    if (encoded && buffer)
        data = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    if (!encoded || data.isEmpty()) {
        setError(error, QStringLiteral("Chyba kódování JPEG (%1): %2").arg(file, QString::fromLocal8Bit(message)));
        return false;
    }

    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        setError(error, QStringLiteral("Soubor nelze zapsat: %1 (%2)").arg(file, out.errorString()));
        out.cancelWriting();
        return false;
    }
    return true;
}

} // namespace imageio
