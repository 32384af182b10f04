// mkres <outputFolder>      writes resInit.dll and resInitSub.dll (zip archives)
// mkres --sheet <file.png>  draws every picture enlarged on one sheet, for review
#include "pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

#include <zip.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace {

// Only reports; each caller returns false (or 1 from main) itself after calling it.
void fail(const QString &message)
{
    std::fprintf(stderr, "mkres: %s\n", qPrintable(message));
}

// Returns an empty array on failure, which writeArchive treats as an encoding error.
QByteArray encode(const Picture &pic)
{
    // JPEG has no alpha, so only the first frame is painted over white on an RGB32 image and saved
    // at quality 92.
    if (pic.format == Picture::Format::Jpeg) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImage flat(pic.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The temporary QPainter is destroyed at the end of this statement, which ends painting
        // before the image is saved.
        QPainter(&flat).drawImage(0, 0, pic.frames.first());
        if (!flat.save(&buffer, "JPG", 92))
            return {};
        return data;
    }
    // pic.gif carries the matte, threshold and key colour to the GIF writer.
    return pic.frames.size() > 1 ? encodeGifAnimation(pic.frames, pic.gif) : encodeGif(pic.frames.first(), pic.gif);
}

// Checks that the written entry decodes to the expected size and frame count.
bool decodes(const Picture &pic, QByteArray data, QString *why)
{
    // data is taken by value so the buffer can wrap a local copy.
    QBuffer buffer(&data);
    QImageReader reader(&buffer, pic.format == Picture::Format::Gif ? "GIF" : "JPG");
    const int frames = pic.frames.size();
    // The frame count is checked only for animations; a single picture relies on the read loop
    // below.
    if (frames > 1 && reader.imageCount() != frames) {
        *why = QStringLiteral("%1 frames instead of %2").arg(reader.imageCount()).arg(frames);
        return false;
    }
    for (int i = 0; i < frames; ++i) {
        QImage img;
        if (!reader.read(&img)) {
            *why = reader.errorString();
            return false;
        }
        if (img.size() != pic.size()) {
            *why = QStringLiteral("decoded as %1x%2").arg(img.width()).arg(img.height());
            return false;
        }
    }
    return true;
}

// Fixed entry times, so that the same pictures give the same archive.
time_t entryTime()
{
    // Zero-initialised, so minutes, seconds and the DST flag are 0; mktime reads the fields as
    // local time, so the value is fixed for a given time zone.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = 12;
    return std::mktime(&t);
}

bool writeZip(const QString &path, const QList<const Picture *> &pictures, const QList<QByteArray> &data)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) {
        // zip_open reports only an int code, which is wrapped in a zip_error_t to get its text.
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        fail(QStringLiteral("cannot create %1: %2").arg(path, QString::fromUtf8(zip_error_strerror(&ze))));
        zip_error_fini(&ze);
        return false;
    }
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        // The buffers live in `data` until zip_close has written them.
        zip_source_t *src = zip_source_buffer(za, data[i].constData(), zip_uint64_t(data[i].size()), 0);
        const QByteArray name = pictures[i]->fileName().toUtf8();
        // zip_file_add takes the source only on success; on failure it still belongs to this
        // function and is freed below.
        const zip_int64_t index = src ? zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src)
                zip_source_free(src);
            fail(QStringLiteral("cannot add %1: %2").arg(QString::fromUtf8(name), QString::fromUtf8(zip_strerror(za))));
            // Discards the archive without writing it; writeArchive deletes the partial file as
            // well.
            zip_discard(za);
            return false;
        }
        // A fixed mtime on each entry keeps the archive bytes the same from run to run; the result
        // of the call is ignored.
        zip_file_set_mtime(za, zip_uint64_t(index), entryTime(), 0);
    }
    // Entries are actually compressed and written here, so write errors surface at this point and
    // za remains open to be discarded.
    if (zip_close(za) != 0) {
        fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(zip_strerror(za))));
        zip_discard(za);
        return false;
    }
    return true;
}

// Reads every picture back from the written archive.
bool verifyZip(const QString &path, const QList<const Picture *> &pictures)
{
    int error = 0;
    // ZIP_CHECKCONS makes the open step also check the archive's consistency.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!za) {
        fail(QStringLiteral("%1 cannot be opened again (libzip error %2)").arg(path).arg(error));
        return false;
    }
    // A count mismatch is reported but the loop still runs, so every bad entry is listed as well.
    bool ok = zip_get_num_entries(za, 0) == pictures.size();
    if (!ok)
        fail(QStringLiteral("%1 holds %2 entries instead of %3").arg(path).arg(zip_get_num_entries(za, 0)).arg(pictures.size()));
    for (const Picture *pic : pictures) {
        const QByteArray name = pic->fileName().toUtf8();
        zip_stat_t st;
        zip_file_t *zf = nullptr;
        QByteArray bytes;
        // zip_stat gives the uncompressed size for the buffer; if either call fails, bytes stays
        // empty and counts as missing.
        if (zip_stat(za, name.constData(), 0, &st) == 0 && (zf = zip_fopen(za, name.constData(), 0))) {
            bytes.resize(qsizetype(st.size));
            // A short read clears bytes, so it is handled the same way as a missing entry.
            if (zip_fread(zf, bytes.data(), st.size) != zip_int64_t(st.size))
                bytes.clear();
            zip_fclose(zf);
        }
        // Kept as the reason when bytes is empty; otherwise decodes replaces it.
        QString why = QStringLiteral("missing or unreadable");
        if (bytes.isEmpty() || !decodes(*pic, bytes, &why)) {
            fail(QStringLiteral("%1 in %2 does not load: %3").arg(pic->fileName(), path, why));
            ok = false;
        }
    }
    zip_close(za);
    return ok;
}

// Everything is encoded first, so an encoding failure writes no file; the archive is built as a
// .part file, read back, and only then renamed over the target.
bool writeArchive(const QString &folder, const QString &fileName, const QList<const Picture *> &pictures)
{
    QList<QByteArray> data;
    for (const Picture *pic : pictures) {
        data << encode(*pic);
        if (data.last().isEmpty()) {
            fail(QStringLiteral("cannot encode %1").arg(pic->fileName()));
            return false;
        }
    }
    const QString target = QDir(folder).filePath(fileName);
    const QString part = target + QStringLiteral(".part");
    // Removes a .part file left over from an earlier run that failed.
    QFile::remove(part);
    if (!writeZip(part, pictures, data) || !verifyZip(part, pictures)) {
        QFile::remove(part);
        return false;
    }
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing; the rename replaces an
    // existing target.
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(target).toStdString(), ec);
    if (ec) {
        fail(QStringLiteral("cannot rename %1 to %2: %3").arg(part, target, QString::fromStdString(ec.message())));
        QFile::remove(part);
        return false;
    }
    return true;
}

// A round trip through the encoder, so the sheet shows what the archive will hold; the reader
// detects the format from the content and yields an empty list if nothing decodes.
QList<QImage> decodedFrames(const Picture &pic)
{
    QByteArray data = encode(pic);
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    QList<QImage> frames;
    QImage img;
    while (reader.read(&img))
        frames << img;
    return frames;
}

// Every picture as the program will see it, twice its size, on a grid.
bool writeSheet(const QString &file, const QList<Picture> &pictures)
{
    const int sheetWidth = 1500, gap = 16, label = 18;
    struct Cell
    {
        QString name;
        QList<QImage> frames;
        QPoint at;
        QSize size;
    };
    QList<Cell> cells;
    int x = gap, y = gap, rowHeight = 0;
    for (const Picture &pic : pictures) {
        Cell c{pic.fileName(), decodedFrames(pic), {}, {}};
        // Frames sit side by side at double size with 6 px between them, and the cell is at least
        // 230 wide for the name; e.g. 3 frames 32 wide give 3 * 70 = 210, raised to 230.
        const int w = std::max(230, int(c.frames.size()) * (pic.size().width() * 2 + 6));
        c.size = QSize(w, label + pic.size().height() * 2);
        // Wraps to a new row below the tallest cell so far; a cell wider than the sheet still goes
        // at the start of its row.
        if (x + w > sheetWidth - gap) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        c.at = QPoint(x, y);
        x += w + gap;
        rowHeight = std::max(rowHeight, c.size.height());
        cells << c;
    }
    // The height is known only after the layout pass, hence the two loops.
    QImage sheet(sheetWidth, y + rowHeight + gap, QImage::Format_RGB32);
    sheet.fill(QColor(0x9A, 0xA1, 0xAB));
    QPainter p(&sheet);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    p.setFont(f);
    for (const Cell &c : cells) {
        p.setPen(Qt::white);
        p.drawText(c.at + QPoint(0, 12), c.name);
        int fx = c.at.x();
        for (const QImage &img : c.frames) {
            const QRect r(fx, c.at.y() + label, img.width() * 2, img.height() * 2);
            // Checks show transparency; fuchsia is left as it is.
            for (int yy = 0; yy < r.height(); yy += 8)
                for (int xx = 0; xx < r.width(); xx += 8)
                    p.fillRect(QRect(r.x() + xx, r.y() + yy, std::min(8, r.width() - xx), std::min(8, r.height() - yy)),
                               ((xx + yy) / 8) % 2 ? QColor(0xEC, 0xEE, 0xF1) : QColor(0xFF, 0xFF, 0xFF));
            // Draws the frame at double size over 8 px checks whose colour alternates with the
            // parity of (xx + yy) / 8, so transparent pixels show the checks.
            p.drawImage(r, img);
            fx += r.width() + 6;
        }
        // An empty frame list means the picture did not encode or decode.
        if (c.frames.isEmpty()) {
            p.setPen(Qt::red);
            p.drawText(c.at + QPoint(0, label + 12), QStringLiteral("DOES NOT LOAD"));
        }
    }
    p.end();
    if (!sheet.save(file, "PNG")) {
        fail(QStringLiteral("cannot write %1").arg(file));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QGuiApplication exists, so it runs with no display; the application object is
    // still needed for fonts and painting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();

    // Entries are written in this order, custom pictures first.
    QList<Picture> pictures = drawCustomPictures();
    pictures += drawGlobalPictures();

    // Checked before the usage test, which would otherwise reject the leading '-'.
    if (args.size() == 3 && args[1] == QLatin1String("--sheet"))
        return writeSheet(args[2], pictures) ? 0 : 1;
    // Any other argument starting with '-' is refused, so a mistyped option is not taken as a
    // folder name.
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: mkres <outputFolder>\n       mkres --sheet <file.png>\n");
        return 2;
    }

    const QString folder = args[1];
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("cannot create the folder %1").arg(folder));
        return 1;
    }
    QList<const Picture *> main, second;
    // The pointers refer into pictures, which outlives both archives.
    for (const Picture &pic : pictures)
        (pic.second ? second : main) << &pic;
    // If the first archive fails the second is not written; if the second fails the first stays in
    // place.
    if (!writeArchive(folder, QStringLiteral("resInit.dll"), main)
        || !writeArchive(folder, QStringLiteral("resInitSub.dll"), second))
        return 1;
    return 0;
}
