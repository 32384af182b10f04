/*
 * Fills an existing SQLite database with invented vehicles and spare parts whose every coded value
 * is taken from the database's own codebooks, optionally with drawn photos. generateStock opens a
 * private connection, loadCodebooks reads the code tables into a Codebooks value, and a Generator
 * inserts the vehicles and then the parts inside one transaction. Every random choice, photo
 * pictures included, comes from the one generator seeded with the given number, and identifiers
 * are time stamps counted from a moment fixed by that seed, so the same seed and codebooks give
 * the same stock. Any failure rolls the whole transaction back and zeroes the counts.
 */
#include "stockgen.h"

#include "records/photostore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// ------------------------------------------------------------ codebooks ---

struct Model {
    // rowId is the cCarMod row id and is written as a car's cSignID; make comes from cmSignID and
    // is written as cSign.
    QString rowId, make, name;
    QStringList versions; // "text|type|body" entries of cmModelList
};
// One row of cCarSk that is not a group: the body value and its skeLocGrp.
struct Body {
    QString value, localGroup;
};
struct NamedValue {
    QString value, name;
};
struct AccItem {
    // A 1-based position: into the 200-character equipment string for cAcc items, into the
    // 80-character state string for cAcc2 items.
    int pos = 0;
    QString group;  // the cAccVal group of an item with a value ("AIRBAG"); empty for a plain item
    QString types;  // vehicle types the item applies to
};
struct PartParam {
    // id is the parameter written to tPartsParam; typeId selects its possible values in
    // Codebooks::paramValues.
    int id = 0, typeId = 0;
};
struct ParamValue {
    int id = 0;
    QString text;
};
struct Category {
    // path is copied as it stands into pKatPath of each part in this category.
    int id = 0;
    QString path;
};

// Filled once by loadCodebooks, then only read by Generator through a const reference.
struct Codebooks {
    QStringList types;
    QHash<QString, QList<Model>> modelsByType; // vehicle type -> models
    // Models whose cmType holds 'O'; parts are fitted only to these.
    QList<Model> passengerModels;
    QHash<QString, QList<Body>> bodiesByType;
    // Holds group rows as well as bodies, so any body value finds its cTypeGrp.
    QHash<QString, QString> bodyGroup; // body value -> skeLocGrp
    QStringList fuels;
    QList<NamedValue> colours;
    QList<AccItem> acc, acc2;
    QHash<QString, QStringList> accValues;  // cAccVal group -> its values
    QList<NamedValue> priceDescriptions;    // cPriceType rows of kind 2 that go with a firm price
    QStringList vatKinds;                   // cPriceType values of kind 1 (with VAT, without)
    QStringList payments;                   // cPayment values
    // Only positions 1 to 15 get in, matching the 15 flags Generator::magazine writes.
    QList<int> carPositions, partPositions; // advertising positions
    // paramCategories is the subset of categories that have entries in params.
    QList<Category> categories, paramCategories;
    QHash<int, QList<PartParam>> params;       // category -> parameters
    QHash<int, QList<ParamValue>> paramValues; // parameter type -> values
};

// Price notes of the shipped codebook that contradict a firm price: "cena na
// dotaz" and "cena za měsíc pronájmu"; "akční cena" goes only with a lowered price.
const QStringList kNotWithFirmPrice = {QStringLiteral("P06"), QStringLiteral("P11")};
// Excluded from the price notes unless a vehicle's price was lowered, and always excluded for
// parts.
const QString kOfferPrice = QStringLiteral("P05");

// Runs one forward-only query and hands each row to the callback; on failure error gets the SQL
// text with the driver's message and no row is handed on.
bool selectRows(QSqlDatabase &db, const QString &sql, const std::function<void(const QSqlQuery &)> &row, QString &error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        error = QStringLiteral("%1: %2").arg(sql, q.lastError().text());
        return false;
    }
    while (q.next())
        row(q);
    return true;
}

// The selects are chained with &&, so the first failing one stops the rest and its message stays
// in error. cPartKatParam must be read before cPartKat: a category joins paramCategories only when
// params already holds it.
bool loadCodebooks(QSqlDatabase &db, Codebooks &cb, QString &error)
{
    auto s = [](const QSqlQuery &q, int i) { return q.value(i).toString(); };
    bool ok = selectRows(db, QStringLiteral("SELECT typValue FROM cCarTy ORDER BY typOrd"),
                         [&](const QSqlQuery &q) { cb.types << s(q, 0); }, error)
        && selectRows(db,
                      QStringLiteral("SELECT cmID, cmSignID, cmModelName, cmType, cmModelList FROM cCarMod "
                                     "WHERE cmLevel = 1 ORDER BY cmID"),
                      [&](const QSqlQuery &q) {
                          // cmModelList is split on ';' with empty entries dropped; each entry
                          // keeps its "text|type|body" form for the generator to split.
                          Model m{s(q, 0), s(q, 1), s(q, 2), {}};
                          for (const QString &v : s(q, 4).split(';', Qt::SkipEmptyParts))
                              m.versions << v;
                          const QString types = s(q, 3);
                          // cmType is a run of one-letter type codes, so a model with "ON" goes
                          // into both the O and the N lists.
                          for (const QChar t : types)
                              cb.modelsByType[QString(t)].append(m);
                          if (types.contains('O'))
                              cb.passengerModels.append(m);
                      },
                      error)
        && selectRows(db,
                      QStringLiteral("SELECT skeValue, skeTyp, skeIsGrp, skeLocGrp FROM cCarSk ORDER BY skeOrd, skeValue"),
                      [&](const QSqlQuery &q) {
                          // Every row goes into bodyGroup, but only rows with skeIsGrp other than
                          // "1" are offered as a body of their type.
                          cb.bodyGroup.insert(s(q, 0), s(q, 3));
                          if (s(q, 2) != QLatin1String("1"))
                              cb.bodiesByType[s(q, 1)].append({s(q, 0), s(q, 3)});
                      },
                      error)
        && selectRows(db, QStringLiteral("SELECT fueValue FROM cFuel ORDER BY fueValue"),
                      [&](const QSqlQuery &q) { cb.fuels << s(q, 0); }, error)
        && selectRows(db, QStringLiteral("SELECT aValue, aName FROM cColor ORDER BY aOrd, aOrdSub"),
                      [&](const QSqlQuery &q) { cb.colours.append({s(q, 0), s(q, 1)}); }, error)
        && selectRows(db, QStringLiteral("SELECT aPos, aTyp, aTab, aCar FROM cAcc ORDER BY aPos"),
                      [&](const QSqlQuery &q) {
                          // aTyp "1" marks an item that takes a value from the cAccVal group named
                          // in aTab; any other aTyp makes it an on/off item with an empty group.
                          cb.acc.append({q.value(0).toInt(), s(q, 1) == QLatin1String("1") ? s(q, 2) : QString(), s(q, 3)});
                      },
                      error)
        && selectRows(db, QStringLiteral("SELECT aPos, aTyp, aTab, aCar FROM cAcc2 ORDER BY aPos"),
                      [&](const QSqlQuery &q) {
                          cb.acc2.append({q.value(0).toInt(), s(q, 1) == QLatin1String("1") ? s(q, 2) : QString(), s(q, 3)});
                      },
                      error)
        && selectRows(db, QStringLiteral("SELECT aTyp, aValue FROM cAccVal ORDER BY aTyp, aOrd"),
                      [&](const QSqlQuery &q) {
                          // Only one-character values are kept, because a value is written as a
                          // single character into the equipment or state string.
                          if (s(q, 1).size() == 1)
                              cb.accValues[s(q, 0)] << s(q, 1);
                      },
                      error)
        && selectRows(db, QStringLiteral("SELECT priValue, priName, priTyp FROM cPriceType ORDER BY priValue"),
                      [&](const QSqlQuery &q) {
                          // A note that takes the price back ("cena na dotaz") or makes
                          // it a rent ("cena za měsíc pronájmu") never goes with a firm price.
                          if (s(q, 2) == QLatin1String("2")
                              && !kNotWithFirmPrice.contains(s(q, 0)))
                              cb.priceDescriptions.append({s(q, 0), s(q, 1)});
                          else if (s(q, 2) == QLatin1String("1"))
                              cb.vatKinds << s(q, 0);
                      },
                      error)
        && selectRows(db, QStringLiteral("SELECT payValue FROM cPayment ORDER BY payValue"),
                      [&](const QSqlQuery &q) { cb.payments << s(q, 0); }, error)
        && selectRows(db, QStringLiteral("SELECT magPos, magCars, magParts FROM cMag ORDER BY magOrder"),
                      [&](const QSqlQuery &q) {
                          // A position outside 1..15 is dropped, since magazine() writes its flag
                          // at index pos - 1 of a 15-character string.
                          const int pos = q.value(0).toInt();
                          if (pos < 1 || pos > 15)
                              return;
                          // magCars and magParts are tested separately, so one position can serve
                          // both vehicles and parts.
                          if (q.value(1).toInt() > 0)
                              cb.carPositions << pos;
                          if (q.value(2).toInt() > 0)
                              cb.partPositions << pos;
                      },
                      error)
        && selectRows(db,
                      QStringLiteral("SELECT pkpKatID, pkpPrmID, pkpPrmTypeID FROM cPartKatParam "
                                     "ORDER BY pkpKatID, pkpPrmOrd"),
                      [&](const QSqlQuery &q) {
                          // Kept in pkpPrmOrd order, so each part's parameters are written in that
                          // order.
                          cb.params[q.value(0).toInt()].append({q.value(1).toInt(), q.value(2).toInt()});
                      },
                      error)
        && selectRows(db,
                      QStringLiteral("SELECT ppvPrmValID, ppvPrmTypeID, ppvPrmValText FROM cPartParamVal "
                                     "ORDER BY ppvPrmTypeID, ppvPrmValOrd"),
                      [&](const QSqlQuery &q) {
                          cb.paramValues[q.value(1).toInt()].append({q.value(0).toInt(), s(q, 2)});
                      },
                      error)
        && selectRows(db,
                      QStringLiteral("SELECT pKatID, pKatPath FROM cPartKat WHERE pKatChild = '0' "
                                     "OR pKatChild IS NULL ORDER BY pKatID"),
                      [&](const QSqlQuery &q) {
                          const Category c{q.value(0).toInt(), s(q, 1)};
                          cb.categories.append(c);
                          if (cb.params.contains(c.id))
                              cb.paramCategories.append(c);
                      },
                      error);
    if (!ok)
        return false;
    // These are lists the generator picks from without checking, and any() needs a non-empty list;
    // when every check passes error stays empty and the result is true.
    if (cb.types.isEmpty() || cb.modelsByType.isEmpty() || cb.colours.isEmpty())
        error = QStringLiteral("the vehicle codebooks (cCarTy, cCarMod, cColor) are empty");
    else if (cb.passengerModels.isEmpty() || cb.categories.isEmpty())
        error = QStringLiteral("the part codebooks (cCarMod passenger models, cPartKat) are empty");
    return error.isEmpty();
}

// ------------------------------------------------------------- pictures ---

// A landscape with a vehicle-like silhouette of the given colour; the variant
// moves the camera so the photos of one vehicle differ.
QImage drawVehicle(const QString &type, const QColor &colour, int variant, quint32 hueSeed)
{
    // The sky (rows 0 to 299) and the ground (rows 300 to 479) together cover the whole image, so
    // no pixel is left unpainted.
    QImage img(640, 480, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // seed % 60 + 190 gives hues 190 to 249; a seed of 1000 leaves 40 and gives hue 230.
    const int hue = int(hueSeed % 60) + 190; // blue skies of different shades
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor::fromHsv(hue, 140, 230));
    sky.setColorAt(1, QColor::fromHsv(hue, 40, 250));
    p.fillRect(0, 0, 640, 300, sky);
    QLinearGradient ground(0, 300, 0, 480);
    // Only type L stands on water-blue ground; every other type stands on grey.
    const bool water = type == QLatin1String("L");
    ground.setColorAt(0, water ? QColor(40, 90, 150) : QColor(150, 150, 145));
    ground.setColorAt(1, water ? QColor(20, 50, 100) : QColor(90, 90, 88));
    p.fillRect(0, 300, 640, 180, ground);

    // Variants 0, 1 and 2 scale by 1.0, 1.12 and 1.24, and odd variants are mirrored, so the up to
    // three photos of a vehicle differ in both size and direction.
    const double scale = 1.0 + 0.12 * (variant % 3);
    // The origin is moved just below the horizon at row 300 and every shape below is drawn around
    // it.
    p.translate(320, 330);
    p.scale(variant % 2 ? -scale : scale, scale);
    const QColor dark = colour.darker(160);
    p.setPen(QPen(dark, 2));
    // Each wheel is a dark disc with a light hub at half its radius; the thin dark pen is set
    // again afterwards, so a wheel drawn after the M branch's thick pen leaves the thin one
    // behind.
    auto wheel = [&](double x, double y, double r) {
        p.setBrush(QColor(25, 25, 25));
        p.drawEllipse(QPointF(x, y), r, r);
        p.setBrush(QColor(180, 180, 185));
        p.drawEllipse(QPointF(x, y), r * 0.5, r * 0.5);
        p.setPen(QPen(dark, 2));
    };
    const QColor glass(120, 160, 190);
    // Each type code gets its own shape; O and any code not named here fall to the last branch.
    if (type == QLatin1String("M")) {
        p.setPen(QPen(colour, 10, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(-90, 40), QPointF(-10, -20));
        p.drawLine(QPointF(-10, -20), QPointF(70, -25));
        p.drawLine(QPointF(70, -25), QPointF(100, 40));
        p.setBrush(colour);
        p.drawEllipse(QPointF(0, -10), 45, 22);
        wheel(-100, 45, 42);
        wheel(100, 45, 42);
    } else if (type == QLatin1String("L")) {
        QPainterPath hull;
        hull.moveTo(-220, -20);
        hull.lineTo(230, -30);
        hull.quadTo(180, 50, 100, 60);
        hull.lineTo(-200, 60);
        hull.closeSubpath();
        p.setBrush(colour);
        p.drawPath(hull);
        p.setBrush(glass);
        p.drawRoundedRect(QRectF(-120, -80, 150, 60), 12, 12);
    } else if (type == QLatin1String("A")) {
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(-240, -60, 460, 70), 35, 35);
        p.drawPolygon(QPolygonF({QPointF(-40, -20), QPointF(60, -20), QPointF(-60, 90), QPointF(-110, 90)}));
        p.drawPolygon(QPolygonF({QPointF(-230, -40), QPointF(-190, -40), QPointF(-230, -130), QPointF(-250, -130)}));
        p.setBrush(glass);
        p.drawEllipse(QRectF(150, -50, 50, 25));
        wheel(-100, 30, 14);
        wheel(150, 30, 14);
    } else if (type == QLatin1String("P")) {
        p.setBrush(colour);
        p.drawRect(QRectF(-200, -110, 330, 140));
        p.setPen(QPen(dark, 6));
        p.drawLine(QPointF(130, 20), QPointF(220, 30));
        wheel(-40, 45, 38);
    } else if (type == QLatin1String("N") || type == QLatin1String("B") || type == QLatin1String("W")
               || type == QLatin1String("S")) {
        // B is drawn 500 wide with six windows, the other three types 420 wide with two.
        const double length = type == QLatin1String("B") ? 250 : 210;
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(-length, -150, 2 * length, 180), 18, 18);
        p.setBrush(glass);
        const int windows = type == QLatin1String("B") ? 6 : 2;
        // For length 210 and two windows: w = (420 - 60) / 2 = 180, the step is 180 + 10 = 190, so
        // windows 170 wide start at x = -190 and 0 and end inside the body's right edge at 210.
        const double w = (2 * length - 60) / windows;
        for (int i = 0; i < windows; ++i)
            p.drawRoundedRect(QRectF(-length + 20 + i * (w + 20 / double(windows)), -130, w - 10, 60), 6, 6);
        wheel(-length + 80, 35, 42);
        wheel(length - 80, 35, 42);
    } else {
        QPainterPath body;
        body.moveTo(-220, 20);
        body.lineTo(-225, -30);
        body.quadTo(-215, -55, -150, -60);
        body.lineTo(-90, -120);
        body.quadTo(10, -135, 70, -115);
        body.lineTo(140, -60);
        body.quadTo(220, -55, 225, -20);
        body.lineTo(220, 20);
        body.closeSubpath();
        p.setBrush(colour);
        p.drawPath(body);
        p.setBrush(glass);
        p.drawPolygon(QPolygonF({QPointF(-135, -62), QPointF(-85, -110), QPointF(-15, -117), QPointF(-15, -62)}));
        p.drawPolygon(QPolygonF({QPointF(0, -62), QPointF(0, -117), QPointF(62, -108), QPointF(115, -62)}));
        wheel(-140, 25, 40);
        wheel(145, 25, 40);
    }
    // Painting is ended before the image is returned by value.
    p.end();
    return img;
}

// A spare part: a disc with holes (brake disc, gear, wheel) on a neutral backdrop.
QImage drawPart(int variant, quint32 seed)
{
    QImage img(640, 480, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient back(320, 240, 420);
    back.setColorAt(0, QColor(245, 245, 240));
    back.setColorAt(1, QColor(170, 175, 180));
    p.fillRect(img.rect(), back);
    // Odd variants move the part 30 pixels right of centre, even ones 30 left.
    p.translate(320 + (variant % 2 ? 30 : -30), 240);
    // The seed sets the hue (0 to 359) and the value (150 to 209); saturation 30 keeps it a
    // greyish metal.
    const QColor metal = QColor::fromHsv(int(seed % 360), 30, 150 + int(seed % 60));
    p.setPen(QPen(metal.darker(180), 3));
    p.setBrush(metal);
    // 12 to 27 teeth from the seed.
    const int teeth = 12 + int(seed % 16);
    QPolygonF gear;
    // The polygon has 2 * teeth points, π / teeth apart, alternating radius 190 (even i) and 170
    // (odd i); 12 teeth give 24 points 15° apart.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * M_PI / teeth;
        const double r = i % 2 ? 170 : 190;
        gear << QPointF(r * std::cos(a), r * std::sin(a));
    }
    p.drawPolygon(gear);
    p.setBrush(metal.lighter(130));
    p.drawEllipse(QPointF(0, 0), 110, 110);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(QPointF(0, 0), 35, 35);
    // Five holes on radius 70, 72° apart.
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * M_PI / 5;
        p.drawEllipse(QPointF(70 * std::cos(a), 70 * std::sin(a)), 12, 12);
    }
    p.end();
    return img;
}

// The small and the big file, fitted and written as the editors write them.
bool savePhoto(const QImage &big, const QString &folder, const QString &id, QString &error)
{
    // Both files come from the same picture; success means fotoSaveMany handed back as many
    // results as there are targets.
    const QList<photos::FotoTarget> targets = {
        {photos::smallFileName(folder, id), photos::kSmallCanvas, photos::smallQuality()},
        {photos::bigFileName(folder, id), photos::kBigCanvas, photos::bigQuality()}};
    return photos::fotoSaveMany(big, targets, &error).size() == targets.size();
}

// ------------------------------------------------------- vehicle types ---

// What fits a vehicle type: the fuels it runs on and how common each is, how its use is counted (cSpeed: km, engine or flight hours) and
// how much a year, its engine, and description phrases only it would carry.
struct TypeProfile {
    // A type without fuels is treated as having no engine: no fuel of its own, no capacity, power
    // or leasing.
    QStringList fuels;      // empty: no engine (trailers)
    QList<int> fuelShares;  // percent of each fuel
    QString mileage;        // cSpeed value
    QString mileageName;    // cSpeed name
    // Use per year of age, in the unit of mileage; kilometres are range(perYearLow, perYearHigh)
    // times the age.
    int perYearLow = 0, perYearHigh = 0;
    int capacityLow = 0, capacityHigh = 0; // hundreds of ccm
    int powerLow = 0, powerHigh = 0;       // kW
    bool consumption = false;              // litres per 100 km make sense
    QStringList phrases;
};

// The table is built once; an unknown type gets the O profile. The fuelShares of each profile add
// up to 100, and each list is in step with its fuels.
const TypeProfile &typeProfile(const QString &type)
{
    static const QStringList road = {QStringLiteral("Nové pneumatiky."), QStringLiteral("Dva klíče.")};
    static const QHash<QString, TypeProfile> profiles = {
        {QStringLiteral("O"), {{"B", "N", "H", "L", "C", "E", "HN", "PH", "BE"}, {45, 35, 6, 3, 2, 4, 2, 2, 1}, "K", "km", 6000, 22000, 9, 30, 40, 220, true,
                               road + QStringList{QStringLiteral("Zimní pneumatiky na discích.")}}},
        {QStringLiteral("N"), {{"N", "B", "C", "E"}, {80, 12, 4, 4}, "K", "km", 15000, 40000, 15, 30, 60, 200, true,
                               road + QStringList{QStringLiteral("Vestavba pro řemeslníky.")}}},
        {QStringLiteral("M"), {{"B", "E"}, {93, 7}, "K", "km", 1500, 7000, 1, 13, 5, 140, true,
                               road + QStringList{QStringLiteral("Sezónně garážováno.")}}},
        {QStringLiteral("B"), {{"N", "C", "E", "LNG"}, {80, 10, 8, 2}, "K", "km", 40000, 90000, 60, 130, 150, 330, true,
                               {QStringLiteral("Nové pneumatiky."), QStringLiteral("Pravidelná údržba ve vlastní dílně.")}}},
        {QStringLiteral("W"), {{"N", "B"}, {85, 15}, "K", "km", 5000, 15000, 20, 30, 90, 130, true,
                               road + QStringList{QStringLiteral("Zimní pneumatiky na discích.")}}},
        {QStringLiteral("P"), {{}, {}, "K", "km", 1000, 5000, 0, 0, 0, 0, false,
                               {QStringLiteral("Nové pneumatiky."), QStringLiteral("Nová plachta.")}}},
        {QStringLiteral("L"), {{"B", "N", "E"}, {55, 40, 5}, "H", "mth", 20, 80, 5, 60, 10, 300, false,
                               {QStringLiteral("Motor po servisu."), QStringLiteral("Přepravní vozík k dispozici.")}}},
        {QStringLiteral("A"), {{"B", "N"}, {85, 15}, "L", "let. hod.", 30, 150, 12, 60, 40, 220, false,
                               {QStringLiteral("Kompletní letová dokumentace."), QStringLiteral("Motor po generální opravě.")}}},
        {QStringLiteral("S"), {{"N", "B", "E"}, {85, 10, 5}, "H", "mth", 200, 800, 20, 90, 30, 250, false,
                               {QStringLiteral("Motor po servisu."), QStringLiteral("Nová hydraulická čerpadla.")}}},
    };
    static const TypeProfile other = profiles.value(QStringLiteral("O"));
    const auto it = profiles.constFind(type);
    return it == profiles.constEnd() ? other : *it;
}

// The fuel a version's name tells ("2.0 TDI" runs on diesel); empty when it tells none.
QString fuelOfVersion(const QString &version)
{
    // Patterns are tried in list order and the first match wins, so plug-in hybrids are caught
    // before the plain hybrid pattern and hybrids before the electric one; "2.0 TDI" matches none
    // of those and gives N by "tdi". A code found here is used only when the type's profile runs
    // on that fuel.
    static const QList<QPair<QRegularExpression, QString>> hints = {
        {QRegularExpression(QStringLiteral("plug-in|phev|\\be-hybrid|\\biv\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("PH")},
        {QRegularExpression(QStringLiteral("hybrid|e:hev|\\bhev\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("H")},
        {QRegularExpression(QStringLiteral("\\b(tesla|e-tron|electric|ev|e-\\w+|\\d+ ?kwh)\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("E")},
        {QRegularExpression(QStringLiteral("\\b(cng|tgi|g-tec)\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("C")},
        {QRegularExpression(QStringLiteral("\\blpg\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("L")},
        {QRegularExpression(QStringLiteral("(tdi|cdi|dci|hdi|crdi|tdci|jtd|jtdm|multijet|d-4d|ddis|dtec|skyactiv-d|td4|td5|tdv6|sd4|diesel)\\b|"
                                           "\\b(\\d{3}d|\\d{2,3} d|\\d\\.\\d ?d|cd|d[2-5])\\b"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("N")},
        {QRegularExpression(QStringLiteral("\\b(tsi|tfsi|mpi|t-jet|t-gdi|gdi|tce|puretech|ecoboost|vtec|fsi|gti|\\d{3}i|\\d\\.\\d ?i|t[2-6])\\b"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("B")},
    };
    for (const auto &[pattern, fuel] : hints)
        if (pattern.match(version).hasMatch())
            return fuel;
    return {};
}

// ------------------------------------------------------------ generator ---

class Generator
{
public:
    // The base moves by seed % 500000 minutes, under 347 days, from the start of the year, so year
    // (taken from the base) is the same for every seed; seed 11 starts 11 minutes after it.
    Generator(QSqlDatabase &db, const Codebooks &cb, quint32 seed, bool linked)
        : m_db(db), m_cb(cb), m_rand(seed), m_linked(linked)
    {
        // Identifiers are time stamps as the program makes them, from a moment fixed by the seed.
        m_base = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(seed % 500000) * 60);
    }

    bool vehicles(int count, const QString &photoFolder, StockGenResult &result);
    bool parts(int count, const QString &photoFolder, StockGenResult &result);
    // Set by prepare, run and savePhoto; generateStock prefers it over the database's own error.
    QString error;

private:
    // 0 to n - 1; n of zero or less gives 0 without drawing from the generator.
    int pick(int n) { return n > 0 ? int(m_rand.bounded(quint32(n))) : 0; }
    // percent 0 is never true, 100 always.
    bool chance(int percent) { return pick(100) < percent; }
    // Both ends included: range(1, 12) gives 1 to 12.
    int range(int low, int high) { return low + pick(high - low + 1); }
    // The list must not be empty.
    template<typename T> const T &any(const QList<T> &list) { return list.at(pick(int(list.size()))); }
    // The base plus a running count of milliseconds, as yyMMddHHmmsszzz after the prefix; each
    // call moves the count on, so vehicles, parts and photos never share an id within a run.
    QString id(const QString &prefix) { return prefix + m_base.addMSecs(m_serial++).toString(QStringLiteral("yyMMddHHmmsszzz")); }
    QString stamp(int daysBack)
    {
        // Some second of the day daysBack days before the base.
        return m_base.addDays(-daysBack).addSecs(pick(86400)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Month with two digits and a dot, then the year: range(1, 12) giving 3 and a year of 2019
    // give "03.2019".
    QString monthYear(int fromYear, int toYear) { return QStringLiteral("%1.%2").arg(range(1, 12), 2, 10, QChar('0')).arg(range(fromYear, toYear)); }
    QString magazine(const QList<int> &positions, int percent)
    {
        // One character per advertising position, '1' where the position is taken; positions are 1
        // to 15, as loadCodebooks keeps them.
        QString flags(15, '0');
        for (int pos : positions)
            if (chance(percent))
                flags[pos - 1] = '1';
        return flags;
    }
    QString plate();
    QString vin();
    QString description(const QStringList &phrases, int count);
    bool prepare(QSqlQuery &q, const QString &table, const QStringList &columns);
    bool run(QSqlQuery &q, const QVariantList &values);

    QSqlDatabase &m_db;
    const Codebooks &m_cb;
    QRandomGenerator m_rand;
    bool m_linked = false;
    QDateTime m_base;
    qint64 m_serial = 0;
};

QString Generator::plate()
{
    // sizeof counts the closing null, hence the - 1 that leaves the 14 letters. A plate is a digit
    // 1 to 9, a letter, a digit or a letter, and four zero-padded digits.
    static const char letters[] = "ABCEHJKLMPSTUZ";
    QString p = QString::number(range(1, 9));
    p += QChar(letters[pick(int(sizeof letters) - 1)]);
    p += chance(50) ? QString::number(range(0, 9)) : QString(QChar(letters[pick(int(sizeof letters) - 1)]));
    return p + QStringLiteral("%1").arg(range(0, 9999), 4, 10, QChar('0'));
}

QString Generator::vin()
{
    // 33 characters, the closing null left out by the - 1; the result always has 17.
    static const char chars[] = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";
    QString v;
    for (int i = 0; i < 17; ++i)
        v += QChar(chars[pick(int(sizeof chars) - 1)]);
    return v;
}

// count draws with repeats dropped, so fewer phrases than count can come out, and count 0 gives an
// empty string.
QString Generator::description(const QStringList &phrases, int count)
{
    QStringList chosen;
    for (int i = 0; i < count; ++i) {
        const QString &p = phrases.at(pick(int(phrases.size())));
        if (!chosen.contains(p))
            chosen << p;
    }
    return chosen.join(' ');
}

// One ? per column: columns a, b, c give "INSERT INTO t (a,b,c) VALUES (?,?,?)". A failure names
// the table in error.
bool Generator::prepare(QSqlQuery &q, const QString &table, const QStringList &columns)
{
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(','), QStringList(columns.size(), QStringLiteral("?")).join(','));
    if (!q.prepare(sql)) {
        error = QStringLiteral("%1: %2").arg(table, q.lastError().text());
        return false;
    }
    return true;
}

// Values are bound by position, so the list must follow the order of the columns given to prepare.
bool Generator::run(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        error = q.lastError().text();
        return false;
    }
    return true;
}

bool Generator::vehicles(int count, const QString &photoFolder, StockGenResult &result)
{
    // The values list at the end of the loop follows this order exactly.
    static const QStringList columns = {
        "cID", "cUID", "cType", "cTypeGrp", "cSign", "cSignID", "cSignMod", "cSignType", "cSignSke", "cDateMake",
        "cDateTech", "cDateEmis", "cDoors", "cSeats", "cKM", "cKMT", "cKMV", "cCapacity", "cPower", "cPowerT",
        "cPowerV", "cFuel", "cCons", "cPrice", "cPriceOld", "cOperation", "cPriceV", "cPriceT", "cPriceTyp",
        "cPriceTypT", "cPriceDes", "cLeas", "cAccessorie", "cState", "cMagazine", "cDescription", "cNoteHidden",
        "cIdent", "cVin", "cColor", "cColorT", "cColorMet", "cFoto", "cFotoMain", "cOwnerName", "cOwnerTel",
        "sDateIn", "sDateEdit", "sDateWeb", "sDateStop", "sSrc", "sSelect", "sState", "wID", "wStateCar",
        "wStateImg"};
    static const QStringList owners = {QStringLiteral("Jan Novák"), QStringLiteral("Petra Svobodová"),
                                       QStringLiteral("Tomáš Dvořák"), QStringLiteral("Eva Černá"),
                                       QStringLiteral("Martin Procházka")};
    // Both statements are prepared once and run for every row.
    QSqlQuery car(m_db), foto(m_db);
    if (!prepare(car, QStringLiteral("tCars"), columns)
        || !prepare(foto, QStringLiteral("tFoto"),
                    {"fCar", "fDate", "fFoto", "fMain", "fwID", "fwStateImg", "fSendB", "fSendDate"}))
        return false;
    // Types in codebook order that have models, or every type with models when none of them is
    // listed; the sort then puts them in alphabetical order, which the first-of-each-type rule
    // below follows.
    QStringList types;
    for (const QString &t : m_cb.types)
        if (m_cb.modelsByType.contains(t))
            types << t;
    if (types.isEmpty())
        types = m_cb.modelsByType.keys();
    types.sort();
    const int year = m_base.date().year();
    QHash<QString, QList<Model>> versioned; // type -> its models with versions for it
    for (int i = 0; i < count; ++i) {
        // Every type appears once first, then mostly passenger cars.
        const QString type = i < types.size() ? types.at(i)
                           : chance(60)       ? (types.contains(QStringLiteral("O")) ? QStringLiteral("O") : types.first())
                                              : types.at(pick(int(types.size())));
        // Mostly a model with versions written for the type: dealers name the version.
        if (!versioned.contains(type)) {
            QList<Model> &list = versioned[type];
            for (const Model &m : m_cb.modelsByType.value(type))
                for (const QString &v : m.versions)
                    if (const QString fits = v.section('|', 1, 1); fits.isEmpty() || fits.contains(type)) {
                        list << m;
                        break;
                    }
        }
        // Four in five times a model with a fitting version; otherwise any model of the type,
        // which may leave the version empty.
        const Model &model = !versioned.value(type).isEmpty() && chance(80) ? any(versioned[type])
                                                                           : any(m_cb.modelsByType.value(type));
        const TypeProfile &profile = typeProfile(type);
        // A version of the model written for this type.
        QString version, body;
        QStringList versions;
        for (const QString &v : model.versions) {
            const QString fits = v.section('|', 1, 1);
            if (fits.isEmpty() || fits.contains(type))
                versions << v;
        }
        // A version entry splits into text, types and body; an entry without a body falls back to
        // a body of the type below.
        if (!versions.isEmpty()) {
            const QStringList parts = any(versions).split('|');
            version = parts.value(0);
            body = parts.value(2);
        }
        if (body.isEmpty() && m_cb.bodiesByType.contains(type))
            body = any(m_cb.bodiesByType.value(type)).value;
        // 8% are new and made this year, the rest made one to twenty years ago.
        const bool isNew = chance(8);
        const int made = isNew ? year : range(year - 20, year - 1);
        const int age = year - made;
        // Caravans, folding campers, mobile homes and camper bodies are towed or set down.
        static const QStringList unpowered = {QStringLiteral("KE"), QStringLiteral("SKP"), QStringLiteral("MD"),
                                              QStringLiteral("NAS")};
        const bool motor = !profile.fuels.isEmpty() && !unpowered.contains(body);
        // Only a type counted in K has dates of the next technical and emission tests.
        const bool road = profile.mileage == QLatin1String("K"); // roadworthiness tests
        // An O vehicle five years old: 6000 to 22000 times 5 gives 30000 to 110000; a new one has
        // 0 to 60.
        const int km = isNew ? range(0, profile.perYearLow / 100)
                             : range(profile.perYearLow, profile.perYearHigh) * std::max(1, age);
        // For a draw of 300 and age 7: 300000 / (7 / 3 + 1) = 100000; doubled when new, then the
        // type factor applies, and the result is cut to whole thousands but never below 5000, so
        // type P's 0.25 gives 25000.
        int price = range(40, 900) * 1000 / std::max(1, age / 3 + 1);
        if (isNew)
            price *= 2;
        // Aircraft, buses and machines cost more than cars, trailers and motorcycles less.
        static const QHash<QString, double> typeFactor = {{"A", 20}, {"B", 5}, {"L", 3}, {"S", 3},
                                                          {"W", 2.5}, {"N", 1.5}, {"P", 0.25}, {"M", 0.35}};
        price = int(price * typeFactor.value(type, 1.0));
        price = std::max(5000, price / 1000 * 1000);
        const NamedValue &colour = any(m_cb.colours);
        // The fuel its name tells when the type runs on it, else one the type
        // runs on: the first one most often, the second one often, others seldom.
        QString fuel;
        // A fuel named by the version wins when the type runs on it; otherwise shares are
        // subtracted from a draw of 0 to 99. For O, a draw of 50 minus 45 leaves 5, and 5 minus 35
        // falls below zero at the second fuel, N. A code absent from cFuel becomes its first
        // value.
        if (motor) {
            fuel = fuelOfVersion(model.make + QLatin1Char(' ') + model.name + QLatin1Char(' ') + version);
            if (!profile.fuels.contains(fuel)) {
                int r = pick(100);
                for (int k = 0; k < profile.fuels.size(); ++k) {
                    fuel = profile.fuels.at(k);
                    if ((r -= profile.fuelShares.value(k)) < 0)
                        break;
                }
            }
            if (!m_cb.fuels.contains(fuel))
                fuel = m_cb.fuels.value(0);
        } else if (m_cb.fuels.contains(QStringLiteral("X"))) {
            fuel = QStringLiteral("X"); // "bez pohonu"
        }
        const bool electric = fuel == QLatin1String("E");
        const bool leasing = motor && chance(20);
        // Equipment the type is offered with; an item with a value takes one of its group.
        QString acc(200, '0');
        for (const AccItem &a : m_cb.acc) {
            if (a.pos < 1 || a.pos > 200 || !a.types.contains(type) || !chance(40))
                continue;
            if (a.group.isEmpty())
                acc[a.pos - 1] = '1';
            else if (const QStringList values = m_cb.accValues.value(a.group); !values.isEmpty())
                acc[a.pos - 1] = any(values).at(0);
        }
        // State items that agree with each other, the age and the type.
        QString state(80, '0');
        auto offered = [&](int pos) {
            for (const AccItem &a : m_cb.acc2)
                if (a.pos == pos)
                    return a.types.contains(type);
            return false;
        };
        auto setState = [&](int pos, QChar value = QChar('1')) {
            if (pos >= 1 && pos <= 80 && offered(pos))
                state[pos - 1] = value;
        };
        const bool firstOwner = !isNew && chance(35);
        const bool serviceBook = motor && chance(50);
        const bool garaged = chance(30);
        const bool nonSmoking = chance(40);
        const bool notCrashed = chance(50);
        const bool warranty = isNew || (age <= 3 && chance(40));
        const QStringList conditions = m_cb.accValues.value(QStringLiteral("STAV"));
        // A new vehicle is '1'; otherwise one of the first three STAV values, clamped to the last
        // one: with two values a draw of 2 takes index 1. Without values the condition is null and
        // position 6 stays unset.
        const QChar condition = isNew ? QChar('1') : conditions.isEmpty() ? QChar() : conditions.at(std::min<int>(pick(3), int(conditions.size()) - 1)).at(0);
        if (isNew)
            setState(1);
        if (!isNew && age <= 1 && chance(30))
            setState(2); // a demonstration vehicle
        if (firstOwner)
            setState(4);
        if (serviceBook)
            setState(5);
        if (!condition.isNull())
            setState(6, condition);
        if (garaged)
            setState(7);
        if (nonSmoking)
            setState(8);
        // Exactly one of positions 9 and 10 is tried, never both.
        setState(chance(70) ? 9 : 10); // bought in the country, or imported: one of the two
        if (notCrashed)
            setState(11);
        if (!isNew && chance(20))
            setState(12);
        if (warranty)
            setState(13);
        if (!isNew && age >= 3 && chance(15))
            setState(15);
        // Items that say something of their own: service, tyres, paint, papers (a
        // certificate of airworthiness, a boat's licence: offered for those types only).
        for (const int pos : {16, 17, 18, 20, 21, 23, 30, 31})
            if (chance(pos >= 30 ? 80 : 15))
                setState(pos);
        // The description says what the items say, and what only this type would have.
        QStringList said;
        // Index i is position i + 1, so a phrase is said only when its item was really set for
        // this type; the first-owner phrase needs position 9 as well.
        if (firstOwner && state[8] == '1')
            said << QStringLiteral("První majitel, koupeno v ČR.");
        if (serviceBook && state[4] == '1')
            said << QStringLiteral("Pravidelný servis, servisní knížka.");
        if (garaged && state[6] == '1')
            said << (type == QLatin1String("A")   ? QStringLiteral("Hangárováno.")
                     : type == QLatin1String("L") ? QStringLiteral("Zimní stání v hale.")
                                                  : QStringLiteral("Garážováno."));
        if (nonSmoking && state[7] == '1')
            said << QStringLiteral("Nekuřácký vůz.");
        if (notCrashed && state[10] == '1')
            said << QStringLiteral("Nehavarováno.");
        if (warranty && state[12] == '1')
            said << QStringLiteral("Záruka 12 měsíců.");
        // Any value at equipment position 92 adds this phrase; the size check guards the index.
        if (acc.size() >= 92 && acc.at(91) != '0')
            said << QStringLiteral("Tažné zařízení.");
        if (leasing)
            said << QStringLiteral("Možnost financování a protiúčtu.");
        if (condition == QChar('1'))
            said << QStringLiteral("Výborný technický stav.");
        // Zero to two phrases of the type; the result may be an empty string, which is skipped
        // below.
        said << description(profile.phrases, range(0, 2));
        QStringList descriptionParts;
        // At most four parts, each kept with 75% chance, in the order they were said.
        for (const QString &p : std::as_const(said))
            if (!p.isEmpty() && descriptionParts.size() < 4 && chance(75))
                descriptionParts << p;
        // A third of the vehicles as if sent already, only when asked for:
        // invented portal ids are unknown to any real portal.
        const bool sent = chance(30) && m_linked;
        const QString cID = id(QStringLiteral("c"));
        // One to three photos when a folder is given; the first one is the main photo.
        const int photoCount = photoFolder.isEmpty() ? 0 : range(1, 3);
        QString mainPhoto;
        // Up to 400 days before the base; the vehicle and its photos share this time.
        const QString created = stamp(range(0, 400));
        for (int f = 0; f < photoCount; ++f) {
            const QString fotoId = id(QStringLiteral("f"));
            if (f == 0)
                mainPhoto = fotoId;
            // The colour code is read as a hex colour after '#'; every photo draws one more number
            // from the generator.
            if (!savePhoto(drawVehicle(type, QColor(QStringLiteral("#") + colour.value), f, m_rand.generate()),
                           photoFolder, fotoId, error))
                return false;
            // A sent photo gets web id W plus its own id, image state 0, "U" and the send time; an
            // unsent one has image state 1 and empty send fields.
            if (!run(foto, {cID, created, fotoId, f == 0 ? 1 : 0, sent ? QStringLiteral("W%1").arg(fotoId) : QString(),
                            sent ? 0 : 1, sent ? QStringLiteral("U") : QString(), sent ? created : QString()}))
                return false;
            ++result.photos;
        }
        // A firm price: with VAT, or without it for business vehicles; paid in
        // cash, or by instalments or leasing when leasing is offered; a note
        // that goes with it ("akční cena" only for a lowered price).
        const bool lowered = chance(25);
        const int oldPrice = lowered ? price + range(1, 5) * 5000 : price;
        QString priceNote;
        // A price note with 30% chance; kOfferPrice is among the choices only when the price was
        // lowered.
        if (chance(30)) {
            QList<NamedValue> notes;
            for (const NamedValue &n : m_cb.priceDescriptions)
                if (lowered || n.value != kOfferPrice)
                    notes << n;
            if (!notes.isEmpty())
                priceNote = any(notes).name;
        }
        const bool business = type == QLatin1String("N") || type == QLatin1String("B") || type == QLatin1String("S");
        // Business types take VAT kind "B" 40% of the time when cPriceType has it; otherwise "T"
        // when present, or empty.
        const QString vat = business && chance(40) && m_cb.vatKinds.contains(QStringLiteral("B")) ? QStringLiteral("B")
                            : m_cb.vatKinds.contains(QStringLiteral("T"))                          ? QStringLiteral("T")
                                                                                                  : QString();
        // Payment "0" when the codebook has it; with leasing, "4" or "1" half the time each, kept
        // only when the codebook has it.
        QString payment = m_cb.payments.contains(QStringLiteral("0")) ? QStringLiteral("0") : QString();
        if (leasing) {
            const QString offer = chance(50) ? QStringLiteral("4") : QStringLiteral("1");
            if (m_cb.payments.contains(offer))
                payment = offer;
        }
        // Only O and N get doors (5 or 3) and seats (5 or 7).
        const bool passenger = type == QLatin1String("O") || type == QLatin1String("N");
        // Capacity, emission test date and consumption are written only for an engine that is not
        // electric.
        const bool engine = motor && !electric;
        // cPriceV is the price less a tenth (250000 gives 225000); a sent vehicle's web id is W
        // plus the cID without its "c", and wStateCar is 2 or 0 when sent, 1 when not; an unsent
        // vehicle's wStateImg is 1 only when it has photos.
        const QVariantList values = {
            cID, QString(), type, m_cb.bodyGroup.value(body), model.make, model.rowId, model.name, version, body,
            monthYear(made, made), road ? monthYear(year + 1, year + 2) : QString(),
            road && engine ? monthYear(year + 1, year + 2) : QString(), passenger ? QVariant(chance(70) ? 5 : 3) : QVariant(),
            passenger ? QVariant(chance(80) ? 5 : 7) : QVariant(), km, profile.mileageName, profile.mileage,
            engine ? QVariant(range(profile.capacityLow, profile.capacityHigh) * 100) : QVariant(),
            motor ? QVariant(range(profile.powerLow, profile.powerHigh)) : QVariant(),
            QStringLiteral("kW"), QStringLiteral("K"), fuel,
            engine && profile.consumption ? QVariant(range(40, 110) / 10.0) : QVariant(), price, oldPrice,
            price - price / 10, QStringLiteral("CZK"), QStringLiteral("Kč"), payment, vat, priceNote,
            leasing ? QStringLiteral("X") : QString(), acc, state, magazine(m_cb.carPositions, 75),
            descriptionParts.join(' '), chance(20) ? QStringLiteral("Klíče v trezoru.") : QString(), plate(), vin(),
            colour.value, colour.name, chance(40) ? QStringLiteral("1") : QStringLiteral("0"), photoCount, mainPhoto,
            chance(30) ? any(owners) : QString(), chance(30) ? QStringLiteral("603 %1").arg(range(100000, 999999)) : QString(),
            created, created, sent ? created : QString(), QString(), QStringLiteral("R"),
            chance(10) ? QStringLiteral("X") : QString(), 0, sent ? QStringLiteral("W%1").arg(cID.mid(1)) : QString(),
            sent ? (chance(20) ? 2 : 0) : 1, sent ? 0 : (photoCount ? 1 : 0)};
        if (!run(car, values))
            return false;
        ++result.vehicles;
    }
    return true;
}

bool Generator::parts(int count, const QString &photoFolder, StockGenResult &result)
{
    // The values list below follows this order exactly.
    static const QStringList columns = {
        "pID", "pUID", "pKatID", "pSignID", "pSign", "pSignMod", "pDateMake", "pKatPath", "pPrice", "pPriceOld",
        "pPriceV", "pPriceT", "pPriceTyp", "pPriceTypT", "pPriceDes", "pDescription", "pNoteHidden", "pParams",
        "pIdent", "pFoto", "pFotoMain", "pMagazine", "pState", "sDateIn", "sDateEdit", "sDateWeb", "sSrc", "sState",
        "sSelect", "wID", "wStatePart", "wStateImg"};
    static const QStringList phrases = {QStringLiteral("Originální díl."), QStringLiteral("Plně funkční."),
                                        QStringLiteral("Demontováno z havarovaného vozu."),
                                        QStringLiteral("Záruka 6 měsíců."), QStringLiteral("Možno zaslat na dobírku."),
                                        QStringLiteral("Nový, nepoužitý.")};
    QSqlQuery part(m_db), param(m_db), foto(m_db);
    if (!prepare(part, QStringLiteral("tParts"), columns)
        || !prepare(param, QStringLiteral("tPartsParam"), {"ppID", "ppPrmID", "ppPrmValID", "ppPrmVal"})
        || !prepare(foto, QStringLiteral("tPartsFoto"), {"fPID", "fDate", "fFoto", "fMain", "fwStateImg"}))
        return false;
    const int year = m_base.date().year();
    for (int i = 0; i < count; ++i) {
        // 60% of parts come from a category with parameters, when there is one.
        const Category &cat = !m_cb.paramCategories.isEmpty() && chance(60) ? any(m_cb.paramCategories)
                                                                             : any(m_cb.categories);
        // Every part is fitted to a passenger model.
        const Model &model = any(m_cb.passengerModels);
        const QString pID = id(QStringLiteral("p"));
        QStringList summary;
        // One tPartsParam row per parameter; a parameter type without values gets a number 1 to
        // 400 as text with value id 0. The texts, joined with '/', become pParams, cut to 100
        // characters.
        for (const PartParam &prm : m_cb.params.value(cat.id)) {
            const QList<ParamValue> values = m_cb.paramValues.value(prm.typeId);
            const ParamValue value = values.isEmpty() ? ParamValue{0, QString::number(range(1, 400))} : any(values);
            if (!run(param, {pID, prm.id, value.id, value.text}))
                return false;
            summary << value.text;
        }
        // No photos without a folder, and 30% of parts get none anyway; the rest get one or two in
        // parts/<pID>/ under the photo folder, which already ends with '/'.
        const int photoCount = photoFolder.isEmpty() || chance(30) ? 0 : range(1, 2);
        QString mainPhoto;
        const QString created = stamp(range(0, 300));
        if (photoCount) {
            const QString folder = photoFolder + QStringLiteral("parts/") + pID + QLatin1Char('/');
            if (!QDir().mkpath(folder)) {
                error = QStringLiteral("cannot create the folder %1").arg(folder);
                return false;
            }
            for (int f = 0; f < photoCount; ++f) {
                const QString fotoId = id(QStringLiteral("pf"));
                if (f == 0)
                    mainPhoto = fotoId;
                if (!savePhoto(drawPart(f, m_rand.generate()), folder, fotoId, error)
                    || !run(foto, {pID, created, fotoId, f == 0 ? 1 : 0, 1}))
                    return false;
                ++result.photos;
            }
        }
        // 100 to 20000 in steps of 50; the old price is the same, as parts are never lowered.
        const int price = range(2, 400) * 50;
        QString partNote;
        // A note with 20% chance, never kOfferPrice.
        if (chance(20)) {
            QList<NamedValue> notes;
            for (const NamedValue &n : m_cb.priceDescriptions)
                if (n.value != kOfferPrice) // the price is not lowered
                    notes << n;
            if (!notes.isEmpty())
                partNote = any(notes).name;
        }
        // pIdent is numbered from the loop index: the first part gets D-00001.
        const QVariantList values = {
            pID, QString(), cat.id, model.rowId, model.make, model.name, monthYear(year - 15, year), cat.path, price,
            price, QStringLiteral("CZK"), QStringLiteral("Kč"), QStringLiteral("T"), QStringLiteral("T"),
            partNote,
            description(phrases, range(1, 3)), QString(), summary.join('/').left(100),
            QStringLiteral("D-%1").arg(i + 1, 5, 10, QChar('0')), photoCount, mainPhoto,
            magazine(m_cb.partPositions, 70), range(1, 3), created, created, QString(), QStringLiteral("R"), 1,
            chance(10) ? QStringLiteral("X") : QString(), QString(), 1, photoCount ? 1 : 0};
        if (!run(part, values))
            return false;
        ++result.parts;
    }
    return true;
}

} // namespace

StockGenResult generateStock(const QString &databaseFile, int vehicles, int parts, const QString &photoFolder,
                             quint32 seed, bool linked)
{
    StockGenResult result;
    // The file must exist already; the SQLite driver would otherwise create an empty database.
    if (!QFileInfo(databaseFile).isFile()) {
        result.error = QStringLiteral("no database file %1").arg(databaseFile);
        return result;
    }
    QString folder = photoFolder;
    if (!folder.isEmpty()) {
        // Cleaned and ended with '/', so the parts/ folder and photo names can be added straight
        // on; created before anything is written.
        folder = QDir::cleanPath(folder) + QLatin1Char('/');
        if (!QDir().mkpath(folder)) {
            result.error = QStringLiteral("cannot create the folder %1").arg(folder);
            return result;
        }
    }
    // A unique connection name keeps this connection apart from any other the process holds.
    const QString connection = QStringLiteral("stockgen-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(databaseFile);
        Codebooks cb;
        if (!db.open())
            result.error = db.lastError().text();
        else if (loadCodebooks(db, cb, result.error) && db.transaction()) {
            Generator gen(db, cb, seed, linked);
            // Vehicles first, then parts, each count clamped to at least 0; both and the commit
            // must succeed.
            if (gen.vehicles(std::max(0, vehicles), folder, result) && gen.parts(std::max(0, parts), folder, result)
                && db.commit()) {
                result.ok = true;
            } else {
                // The generator's message wins over the database's; the rollback removes every row
                // written, but photo files already saved stay on disk.
                result.error = gen.error.isEmpty() ? db.lastError().text() : gen.error;
                db.rollback();
            }
        } else if (result.error.isEmpty()) {
            result.error = db.lastError().text();
        }
        if (!result.ok) {
            // Nothing was kept, so the counts go back to zero to agree with the database.
            result.vehicles = result.parts = result.photos = 0;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}
