#pragma once
// The feed families the import recognises, by the name of the document's
// root element. A family only says which documents are its own and what the
// source is called; the car elements of every family are read the same way
// (feedCars) and mapped by the same element table (CarMapper). A new family
// is one small class here and one line in the list of feedfamily.cpp.
#include <QString>
#include <vector>

struct FeedNode;

class FeedFamily
{
public:
    virtual ~FeedFamily() = default;
    // The root element name of the family's documents.
    virtual QString rootName() const = 0;
    // The source name kept in appLastImport; the root name unless the
    // family's documents name their producer.
    virtual QString sourceName(const FeedNode &root) const;
};

// The family whose root element is that name exactly; null when none.
const FeedFamily *familyForRoot(const QString &rootName);
// Every family, for the import window's list of known formats.
const std::vector<const FeedFamily *> &feedFamilies();
