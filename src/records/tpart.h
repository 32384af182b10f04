#pragma once
// The spare part record service: creates part rows, deletes them with their
// parameter rows, photo rows and photo folder, or marks them for deletion on
// the portal, asks the user before a deletion, and builds the three-level
// part catalogue tree. One object for the whole run; it reaches the database
// and the settings through app().
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QTreeWidget;

class Tpart : public QObject
{
    Q_OBJECT
public:
    // Data of a catalogue tree node (column 0).
    enum CatalogueRole {
        KatIdRole = Qt::UserRole,          // pKatID as text
        KatPathRole = Qt::UserRole + 1,    // names from the top node down, joined by " » "
        KatPictureRole = Qt::UserRole + 2, // 0 group, 1 subgroup, 2 leaf picture
    };

    explicit Tpart(QObject *parent = nullptr);

    // Inserts a tParts row with only pID set and returns its identifier; an
    // empty id gets a new "p" identifier. Empty when the insert failed.
    QString newPart(const QString &id = {});

    // The part's own photo folder (ends with the separator).
    static QString partFotoFolder(const QString &pID);

    // State 99 and the deletion time in wDel; parameters and photos stay
    // until the portal has confirmed the deletion.
    bool markPartDeleted(const QString &pID);

    // Deletes the tPartsParam and tPartsFoto rows, the photo folder with its
    // files and the tParts row. The rows go in one transaction (inside a
    // transaction of the caller they join that one). False when a statement failed.
    bool deletePartFull(const QString &pID);

    // deletePartFull for every part that meets the condition: SQL written by
    // the program (for example "wStatePart = ?"), never text from outside;
    // every value goes in values and is bound. Returns the number deleted.
    int deletePartsWhere(const QString &condition, const QVariantList &values = {});

    // A part the portal knows (wID set) is marked, any other is deleted outright.
    void deleteOrMarkPart(const QString &pID);

    // Asks and deletes: mode 1 the current row of the main list query "tPart",
    // mode 2 every selected part. True when something was deleted or marked.
    bool askDeleteParts(int mode);

    // Rebuilds the tree from cPartKat: groups on top, subgroups under the
    // last group, categories under the last group or subgroup (a row with
    // nothing above it becomes a top node). Read-only, nothing selected.
    static void partCatalogueFill(QTreeWidget *tree);
    // Selects the node of the category; false (and no selection) when the
    // tree has no such node.
    static bool partCatalogueSelect(QTreeWidget *tree, const QString &pKatID);
    // Path text of the selected node, empty when none is selected.
    static QString partCataloguePath(QTreeWidget *tree);
    // The path text of every category (pKatID -> path) as the tree shows it,
    // without building the tree; the first node of an identifier counts.
    static QHash<QString, QString> partCataloguePaths();

    // Tests set a fixed clock for identifiers and deletion times.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    QDateTime now() const;
    QStringList selectIds(const QString &sql, const QVariantList &values) const;

    std::function<QDateTime()> m_clock;
};
