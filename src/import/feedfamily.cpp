/*
 * Defines the three recognised feed families as private classes, each naming its document root,
 * and keeps them in one list built on first use. familyForRoot searches that list in order with an
 * exact comparison of names. Only the carsmania family reads the document to name its source; the
 * others use the base sourceName, which returns the root name.
 */
#include "import/feedfamily.h"

#include "import/feedreader.h"

namespace {

class AutosoftFeed : public FeedFamily
{
public:
    QString rootName() const override { return QStringLiteral("autosoft"); }
};

class TeasFeed : public FeedFamily
{
public:
    QString rootName() const override { return QStringLiteral("teas"); }
};

// Carsmania documents come from many producers, each naming itself.
class CarsmaniaFeed : public FeedFamily
{
public:
    QString rootName() const override { return QStringLiteral("carsmania"); }
    // A non-empty producer name is returned as written. Without one, a non-empty key is returned
    // in lower case, so an empty name with key "ABC" gives "abc". With neither, or with no
    // producer element, the root name is returned.
    QString sourceName(const FeedNode &root) const override
    {
        const FeedNode *producer = root.child(u"producer");
        if (producer) {
            if (const FeedNode *name = producer->child(u"name"); name && !name->text.isEmpty())
                return name->text;
            if (const FeedNode *key = producer->child(u"key"); key && !key->text.isEmpty())
                return key->text.toLower();
        }
        return rootName();
    }
};

} // namespace

QString FeedFamily::sourceName(const FeedNode &) const
{
    return rootName();
}

const std::vector<const FeedFamily *> &feedFamilies()
{
    static const AutosoftFeed autosoft;
    static const TeasFeed teas;
    static const CarsmaniaFeed carsmania;
    static const std::vector<const FeedFamily *> all{&autosoft, &teas, &carsmania};
    return all;
}

const FeedFamily *familyForRoot(const QString &rootName)
{
    for (const FeedFamily *f : feedFamilies())
        if (f->rootName() == rootName)
            return f;
    return nullptr;
}
