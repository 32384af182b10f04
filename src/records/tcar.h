#pragma once
// The vehicle record service: creates vehicle rows, deletes them with their
// photos (rows and files), magazine placements and offers, or marks them for
// deletion on the portal, asks the user before a deletion, and holds the rule
// that derives the engine capacity from the type text. One object for the
// whole run; it reaches the database and the settings through app().
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class TQuery;

class Tcar : public QObject
{
    Q_OBJECT
public:
    explicit Tcar(QObject *parent = nullptr);

    // Inserts a tCars row with only cID set and returns its identifier; an
    // empty id gets a new "c" identifier.
    QString newCar(const QString &id = {});

    // State 99 and the deletion time in wDel; photos, placements and offers stay
    // until the portal has confirmed the deletion. False when the statement failed.
    bool markCarDeleted(const QString &cID);

    // Deletes the tFoto, cMagCars and tOffer rows and the tCars row, then the
    // photo files (small, then big; a file that cannot be deleted is passed
    // over). The rows go in one transaction: a failing statement rolls all of
    // them back and every file stays. Inside a transaction of the caller they
    // join that one instead, and the files go once the statements succeeded.
    // False when a statement failed.
    bool deleteCarFull(const QString &cID);

    // deleteCarFull for every vehicle that meets the condition. The condition
    // is SQL written by the program itself (for example "wStateCar = ?"),
    // never text from the user, a feed or the portal; every value goes in
    // values and is bound. Returns the number of vehicles deleted.
    int deleteCarsWhere(const QString &condition, const QVariantList &values = {});

    // deleteCarFull for the vehicles whose portal identifier is in the
    // ";"-separated list (entries trimmed, empty ones skipped). Returns the
    // number of vehicles deleted.
    int deleteCarsByWebIds(const QString &webIds);

    // A vehicle the portal knows is marked, any other is deleted outright.
    void deleteOrMarkCar(const QString &cID);

    // Asks and deletes: mode 1 the current row of the main list query "tCar",
    // mode 2 every selected vehicle. True when something was deleted or marked.
    bool askDeleteCars(int mode);

    // Engine capacity in cm3 from the type text ("1.6 TDI" -> "1600") unless
    // the capacity is already a whole number other than 0; "0" when the type
    // text tells nothing.
    static QString capacityFromType(const QString &capacity, const QString &type);

    // Full path of a vehicle photo file in the photo folder.
    static QString carFotoFileName(const QString &fotoId, bool big);

    // The vehicle's name for lists and questions: make, model and type, each
    // non-empty one preceded by one blank.
    static QString displayName(const QString &make, const QString &model, const QString &type);

    // The summary question for the vehicle in the current row of q (a query
    // with the fields of tCars and the make name cmSignName).
    static QString deleteQuestion(const TQuery &q);

    // Tests set a fixed clock for identifiers and deletion times.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    QDateTime now() const;
    QString sqlTime() const;
    QStringList selectIds(const QString &sql, const QVariantList &values) const;

    std::function<QDateTime()> m_clock;
};
