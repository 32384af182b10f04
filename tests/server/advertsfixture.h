#pragma once
// A portal with logged-in programs that send vehicles, parts and photos the
// way the program does, for the tests of advertisements and their photos.
#include "portaladmin.h"
#include "portalfixture.h"
#include "portalservice.h"

#include "platform/imageio.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

namespace portaltest {

inline constexpr const char *kTid = "261216210000123";

// Lines of a list answer, each decoded as a command answer.
inline QList<QMap<QString, QString>> records(const Reply &r)
{
    QList<QMap<QString, QString>> out;
    if (r.body == "nodata")
        return out;
    for (const QByteArray &line : QByteArray::fromStdString(r.body).split('\n'))
        if (!line.isEmpty())
            out.append(decode(line.toStdString()));
    return out;
}

inline std::string enc(const QString &v)
{
    return cp1250::formEncode(v).toStdString();
}

// Fields as the program sends them, values form-encoded.
inline std::string form(const QList<QPair<QString, QString>> &fields)
{
    std::string out;
    for (const auto &f : fields)
        out += "&" + enc(f.first) + "=" + enc(f.second);
    return out;
}

// The bytes of a picture saved as a JPEG file.
inline QByteArray jpegBytes(const QImage &image)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("p.jpg"));
    if (!imageio::writeJpeg(image, file, 90))
        return {};
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline QByteArray jpegOf(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return jpegBytes(image);
}

class Adverts : public PortalServerTest {
protected:
    void adjustConfig(portal::PortalConfig &c) override
    {
        c.maxBodyBytes = 32 * 1024 * 1024; // room for a photo over the server's own limit
    }

    // A logged-in program with its transaction open.
    Client program(const char *login, const char *password)
    {
        Client cl = client();
        EXPECT_EQ(s(cl.login(login, password).result()), "0");
        EXPECT_EQ(s(cl.post(std::string("command=open_transaction&uid=0&mode=ice&tid=") + kTid).result()), "0");
        return cl;
    }
    Client alpha() { return program("alpha", kAlphaPassword); }
    Client beta() { return program("beta", kBetaPassword); }

    static std::string head(const char *command, int uid)
    {
        return std::string("command=") + command + "&tid=" + kTid + "&uid=" + std::to_string(uid);
    }
    Reply addCar(Client &cl, int uid, const QString &localId, const QList<QPair<QString, QString>> &fields = {},
                 const char *loc = "INST-1")
    {
        return cl.post(head("rec_add", uid) + "&inserted=261216200000000&loc_ID=" + loc + "&id=" + enc(localId) +
                       "&cid=" + form(fields));
    }
    Reply upload(Client &cl, int uid, int owner, const QByteArray &jpeg, const std::string &iid = "",
                 const char *status = "00", const char *name = "c1B.jpg")
    {
        return cl.post(std::string("command=img_upload&tid=") + kTid + "&iid=" + iid + "&uid=" + std::to_string(uid) +
                           "&cid=" + std::to_string(owner) + "&status=" + status + "&imgname=" + name + "\n\n" +
                           jpeg.toStdString(),
                       "application/octet-stream");
    }
    QStringList photoFiles(int uid)
    {
        return QDir(dir.filePath(QStringLiteral("files/photos/%1").arg(uid))).entryList(QDir::Files, QDir::Name);
    }
    int admin(const QStringList &args, QString *output = nullptr)
    {
        QString in, outText, errText;
        QTextStream i(&in), o(&outText), e(&errText);
        const int status = portal::runAdmin(args, config, i, o, e);
        if (output)
            *output = outText;
        return status;
    }
};

} // namespace portaltest
