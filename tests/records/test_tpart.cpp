// The part record service on the shipped database: identifiers, marking and
// deleting parts with their parameters, photo rows and photo folder, the
// delete question, the catalogue tree, and the administrator's part page.
#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "platform/dialogs.h"
#include "records/tfpartpage.h"
#include "records/tpart.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <string>

namespace {

// A fixed moment for the injected clock, so generated identifiers and deletion stamps are
// predictable.
const QDateTime kMoment(QDate(2026, 12, 14), QTime(13, 45, 12, 123));

// Converts to std::string so gtest prints the text of failed comparisons.
std::string str(const QString &s) { return s.toStdString(); }

int count(const QString &sql, const QVariantList &values = {})
{
    return app().td->scalar(sql, values).toInt();
}

// A column name cannot be a bound value, so the field is put into the SQL text while the
// identifier is bound.
QVariant partField(const QString &id, const char *field)
{
    return app().td->scalar(QStringLiteral("SELECT %1 FROM tParts WHERE pID = ?").arg(QLatin1String(field)), {id});
}

// Only the message windows the dialog service recorded, not other kinds.
QList<Dialogs::Shown> messages()
{
    return Dialogs::instance().shownOfKind(QStringLiteral("message"));
}

class PartTest : public ::testing::Test
{
protected:
    // Replaces the part service's time source, so newPart and marking both use kMoment.
    PartTest() { part.setClock([] { return kMoment; }); }

    // A part with two parameter rows, one photo row and a photo folder with two files.
    void seedPart(const QString &id, const QVariant &wID, const QVariant &state = 0, const QVariant &select = QVariant())
    {
        // By default the part has state 0 and a null sSelect, which leaves it out of the selected
        // parts.
        insertRow("tParts", {{"pID", id}, {"wID", wID}, {"wStatePart", state}, {"sSelect", select}});
        insertRow("tPartsParam", {{"ppID", id}, {"ppPrmID", 1}, {"ppPrmValID", 0}, {"ppPrmVal", "120"}});
        insertRow("tPartsParam", {{"ppID", id}, {"ppPrmID", 2}, {"ppPrmValID", 0}, {"ppPrmVal", "25"}});
        insertRow("tPartsFoto", {{"fPID", id}, {"fFoto", "pf1"}, {"fMain", 1}});
        // The folder path must be non-empty. mkpath creates it together with any missing parents.
        const QString folder = Tpart::partFotoFolder(id);
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char *name : {"pf1.jpg", "pf1B.jpg"}) {
            QFile f(folder + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Only the presence of the files matters, through the folder check in
            // expectDependents.
            f.write("jpeg");
        }
    }
    static bool partExists(const QString &id)
    {
        // Exactly one row, so a duplicated identifier would also fail.
        return count(QStringLiteral("SELECT COUNT(*) FROM tParts WHERE pID = ?"), {id}) == 1;
    }
    // Rows and files of a seeded part, all present or all gone.
    static void expectDependents(const QString &id, bool present)
    {
        // The counts match seedPart: two parameter rows and one photo row, plus the folder.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tPartsParam WHERE ppID = ?"), {id}), present ? 2 : 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tPartsFoto WHERE fPID = ?"), {id}), present ? 1 : 0);
        EXPECT_EQ(QDir(Tpart::partFotoFolder(id)).exists(), present);
    }
    void openListAt(const QString &id)
    {
        // Prepares the shared "tPart" query the way a list hiding state 99 would, then positions
        // it on id. The current-part question reads its row from there.
        TQuery &list = app().td->query(QStringLiteral("tPart"));
        list.prepare(QStringLiteral("SELECT * FROM tParts WHERE COALESCE(wStatePart, 0) <> 99 ORDER BY pID"));
        ASSERT_EQ(app().td->openQuery(list), 1);
        const int row = list.locate(QStringLiteral("pID"), id);
        ASSERT_GE(row, 0) << str(id);
        list.seek(row);
    }

    // Declared before part, so the environment is built first. The constructor body then sets the
    // clock on the finished service.
    TestEnv env{TestEnv::Options{.windows = true}};
    Tpart part;
};

} // namespace

TEST_F(PartTest, NewPartInsertsARowWithOnlyItsIdentifier)
{
    struct Case {
        const char *given;
        const char *expected;
    };
    // An empty argument generates "p" followed by 15 clock digits: two-digit year, month, day,
    // hour, minute, second and three-digit milliseconds. A given identifier is used as it stands.
    const Case cases[] = {{"", "p261214134512123"}, {"p260101000000007", "p260101000000007"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        const QString id = part.newPart(QString::fromLatin1(c.given));
        EXPECT_EQ(str(id), c.expected);
        ASSERT_TRUE(partExists(id));
        // Only pID is filled; the catalogue and state fields stay null.
        EXPECT_TRUE(partField(id, "pKatID").isNull());
        EXPECT_TRUE(partField(id, "wStatePart").isNull());
    }
    // A taken identifier is refused rather than handed out twice.
    Dialogs::instance().pushResult(1); // the database error message
    EXPECT_TRUE(part.newPart(QStringLiteral("p260101000000007")).isEmpty());
}

TEST_F(PartTest, DeleteOrMarkDependsOnThePortalIdentifier)
{
    struct Case {
        const char *name;
        QVariant wID;
        bool kept;
    };
    // A null or empty wID removes the part and everything under it. A non-empty wID keeps the part
    // and its dependents, and only marks it.
    const Case cases[] = {{"never sent", QVariant(), false}, {"empty wID", QString(), false}, {"known", QString("123"), true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("p%1").arg(++n);
        // A second part sharing the prefix shows that deletion matches the exact identifier, not a
        // prefix.
        const QString other = id + QStringLiteral("x");
        seedPart(id, c.wID);
        seedPart(other, QVariant());
        part.deleteOrMarkPart(id);
        EXPECT_EQ(partExists(id), c.kept);
        expectDependents(id, c.kept);
        if (c.kept) {
            EXPECT_EQ(partField(id, "wStatePart").toInt(), 99);
            // The deletion stamp is the clock's moment to the second, written as day.month.year
            // hour:minute:second.
            EXPECT_EQ(str(partField(id, "wDel").toString()), "14.12.2026 13:45:12");
        }
        EXPECT_TRUE(partExists(other));
        expectDependents(other, true);
    }
}

TEST_F(PartTest, DeletePartsWhereTakesOnlyMatchingParts)
{
    seedPart(QStringLiteral("pGone1"), QStringLiteral("1"), 99);
    seedPart(QStringLiteral("pGone2"), QStringLiteral("2"), 99);
    seedPart(QStringLiteral("pStays"), QStringLiteral("3"), 2);
    // A condition of only whitespace counts as blank, so nothing is deleted and all three parts
    // remain.
    EXPECT_EQ(part.deletePartsWhere(QStringLiteral("   ")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tParts")), 3);
    // Values are bound to the condition's placeholders. The result counts the parts removed, each
    // together with its parameter rows, photo rows and folder.
    EXPECT_EQ(part.deletePartsWhere(QStringLiteral("wStatePart = ?"), {99}), 2);
    for (const char *id : {"pGone1", "pGone2"}) {
        EXPECT_FALSE(partExists(QString::fromLatin1(id)));
        expectDependents(QString::fromLatin1(id), false);
    }
    EXPECT_TRUE(partExists(QStringLiteral("pStays")));
    expectDependents(QStringLiteral("pStays"), true);
}

TEST_F(PartTest, DeletionInsideTheCallersTransactionJoinsIt)
{
    seedPart(QStringLiteral("p1"), QVariant());
    ASSERT_TRUE(app().td->transaction());
    EXPECT_TRUE(part.deletePartFull(QStringLiteral("p1")));
    // After the rollback the rows are back and the folder still exists, so the call did not remove
    // it while the transaction was open.
    ASSERT_TRUE(app().td->rollback());
    // The rows come back with their photo folder.
    EXPECT_TRUE(partExists(QStringLiteral("p1")));
    expectDependents(QStringLiteral("p1"), true);

    // The folder goes with the caller's commit, not before it.
    ASSERT_TRUE(app().td->transaction());
    EXPECT_TRUE(part.deletePartFull(QStringLiteral("p1")));
    // The rows are already gone inside the transaction, but the folder waits for the commit.
    EXPECT_TRUE(QDir(Tpart::partFotoFolder(QStringLiteral("p1"))).exists()) << "the caller has not committed yet";
    ASSERT_TRUE(app().td->commit());
    EXPECT_FALSE(partExists(QStringLiteral("p1")));
    expectDependents(QStringLiteral("p1"), false);
}

// ---------------------------------------------------------------- the delete question

TEST_F(PartTest, CurrentPartQuestionIsTheTextAloneWithNoAsDefault)
{
    seedPart(QStringLiteral("p1"), QVariant());
    seedPart(QStringLiteral("p2"), QVariant());
    openListAt(QStringLiteral("p2"));
    // In these tests answer 1 is Yes and answer 2 is No, as the cases below use them.
    Dialogs::instance().pushResult(1);
    // Mode 1 acts on the open list's current row, here p2.
    EXPECT_TRUE(part.askDeleteParts(1));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(str(messages().first().caption), "Potvrzení smazání");
    EXPECT_EQ(str(messages().first().text), "Opravdu chcete smazat tento díl?");
    EXPECT_EQ(str(app().info->okButton()->text()), "Ano");
    EXPECT_EQ(str(app().info->cancelButton()->text()), "Ne");
    // No is the default button, so confirming by default keeps the part.
    EXPECT_TRUE(app().info->cancelButton()->isDefault());
    EXPECT_FALSE(partExists(QStringLiteral("p2")));
    EXPECT_TRUE(partExists(QStringLiteral("p1")));
}

TEST_F(PartTest, SelectedPartsAreCountedAndGoWithoutThoseAlreadyDeleted)
{
    const QString X = QStringLiteral("X");
    // Four selected parts are not yet in state 99, while pGone already is, so the question counts
    // 3 of the 4 selected. Each part is then removed or marked according to its wID.
    seedPart(QStringLiteral("pNew"), QVariant(), 1, X);                 // removed
    seedPart(QStringLiteral("pSent"), QStringLiteral("77"), 2, X);      // marked
    seedPart(QStringLiteral("pNull"), QVariant(), QVariant(), X);       // no state yet: removed
    seedPart(QStringLiteral("pGone"), QStringLiteral("88"), 99, X);     // already waiting: left alone
    seedPart(QStringLiteral("pOther"), QVariant(), 0, QVariant());      // not selected
    Dialogs::instance().pushResult(1);
    EXPECT_TRUE(part.askDeleteParts(2));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(str(messages().first().text), "Opravdu chcete smazat vybrané díly (počet: 3)?");
    EXPECT_FALSE(partExists(QStringLiteral("pNew")));
    EXPECT_FALSE(partExists(QStringLiteral("pNull")));
    EXPECT_EQ(partField(QStringLiteral("pSent"), "wStatePart").toInt(), 99);
    expectDependents(QStringLiteral("pSent"), true);
    // The already-deleted part gets no new stamp.
    EXPECT_TRUE(partField(QStringLiteral("pGone"), "wDel").isNull());
    EXPECT_TRUE(partExists(QStringLiteral("pOther")));
}

TEST_F(PartTest, AnythingButYesOrNothingSelectedChangesNothing)
{
    struct Case {
        const char *name;
        int mode;
        bool select;   // the parts are selected and the list is open
        int answer;    // scripted answer of the question; 0 none asked
        const char *text;
    };
    const Case cases[] = {
        {"current, No", 1, true, 2, "Opravdu chcete smazat tento díl?"},
        {"selected, No", 2, true, 2, "Opravdu chcete smazat vybrané díly (počet: 2)?"},
        {"nothing selected", 2, false, 0, "Není vybrán žádný díl."},
        {"no current row", 1, false, 0, "Není vybrán žádný díl."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::instance().reset();
        // All three tables are emptied in each case, so p1 and p2 can be seeded again.
        for (const char *table : {"tParts", "tPartsParam", "tPartsFoto"})
            app().td->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        seedPart(QStringLiteral("p1"), QVariant(), 0, c.select ? QVariant("X") : QVariant());
        seedPart(QStringLiteral("p2"), QVariant(), 0, c.select ? QVariant("X") : QVariant());
        TQuery &list = app().td->query(QStringLiteral("tPart"));
        if (c.select)
            openListAt(QStringLiteral("p1"));
        else
            app().td->closeQuery(list);
        if (c.answer)
            Dialogs::instance().pushResult(c.answer);
        EXPECT_FALSE(part.askDeleteParts(c.mode));
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(str(messages().first().text), c.text);
        // Without a current or selected part there is no question, only a warning with the "Pozor"
        // caption.
        EXPECT_EQ(str(messages().first().caption), c.answer ? "Potvrzení smazání" : "Pozor");
        for (const char *id : {"p1", "p2"}) {
            EXPECT_TRUE(partExists(QString::fromLatin1(id)));
            expectDependents(QString::fromLatin1(id), true);
        }
        // No queued answer is left over, so each was consumed by exactly one message.
        EXPECT_EQ(Dialogs::instance().pending(), 0);
    }
}

// ---------------------------------------------------------------- the catalogue tree

namespace {

// The tree as lines "depth name | path | picture".
QStringList treeLines(QTreeWidget &tree)
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        // Counts the parents above the item. Each level adds two spaces of indent.
        int depth = 0;
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            ++depth;
        lines << QStringLiteral("%1%2 | %3 | %4")
                     .arg(QString(depth * 2, QLatin1Char(' ')), (*it)->text(0),
                          (*it)->data(0, Tpart::KatPathRole).toString(),
                          (*it)->data(0, Tpart::KatPictureRole).toString());
    }
    return lines;
}

} // namespace

TEST_F(PartTest, CatalogueTreeFollowsGroupsInTreeOrder)
{
    // The catalogue is emptied so that only the rows below exist.
    ASSERT_TRUE(app().td->exec(QStringLiteral("DELETE FROM cPartKat")));
    struct Row {
        int id;
        const char *group;
        const char *text;
        const char *child;
    };
    // Inserted out of order: the tree sorts them.
    const Row rows[] = {
        {2020, "1", "Brzdy", "0"},        {202002, "0", "Obložení", "0"}, {202001, "0", "Kotouče", "0"},
        {20, "2", "Podvozek", "0"},       {2010, "1", "Nápravy", "1"},    {201001, "0", "Čepy", "0"},
        {1, "0", "Nezařazené", "0"},      {15, "1", "Bez skupiny", "0"},   {2099, "0", "Přímo ve skupině", "0"},
    };
    // pKatGrp "2" makes a top group, "1" a subgroup and "0" an item. The order follows pKatID as
    // text: 1, 15, 20, 2010, 201001, 2020, 202001, 202002, 2099.
    for (const Row &r : rows)
        insertRow("cPartKat", {{"pKatID", r.id}, {"pKatGrp", r.group}, {"pKatText", QString::fromUtf8(r.text)},
                               {"pKatChild", r.child}});
    QTreeWidget tree;
    Tpart::partCatalogueFill(&tree);
    const QStringList expected = {
        // Rows before any group become top nodes.
        "Nezařazené | Nezařazené | 2",
        "Bez skupiny | Bez skupiny | 1",
        "Podvozek | Podvozek | 0",
        "  Nápravy | Podvozek » Nápravy | 2", // pKatChild 1: leaf picture
        "    Čepy | Podvozek » Nápravy » Čepy | 2",
        "  Brzdy | Podvozek » Brzdy | 1",
        "    Kotouče | Podvozek » Brzdy » Kotouče | 2",
        "    Obložení | Podvozek » Brzdy » Obložení | 2",
        // Characters 3-4 "99" sort after the subgroups; its parent is the last subgroup.
        "    Přímo ve skupině | Podvozek » Brzdy » Přímo ve skupině | 2",
    };
    EXPECT_EQ(treeLines(tree).join('\n').toStdString(), expected.join('\n').toStdString());
    // Filling selects nothing, and the nodes cannot be edited.
    EXPECT_TRUE(tree.selectedItems().isEmpty());
    EXPECT_EQ(tree.topLevelItem(0)->flags() & Qt::ItemIsEditable, Qt::ItemFlags());

    // Filling again replaces the nodes.
    Tpart::partCatalogueFill(&tree);
    EXPECT_EQ(treeLines(tree).size(), expected.size());
}

TEST_F(PartTest, ShippedCatalogueGivesTheStoredPathsAndSelectsByIdentifier)
{
    QTreeWidget tree;
    Tpart::partCatalogueFill(&tree);
    int nodes = 0;
    QStringList wrong;
    // Compares each node's path role with the pKatPath stored for its identifier.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it, ++nodes) {
        const QString id = (*it)->data(0, Tpart::KatIdRole).toString();
        const QString shipped =
            app().td->scalar(QStringLiteral("SELECT pKatPath FROM cPartKat WHERE pKatID = ?"), {id}).toString();
        if ((*it)->data(0, Tpart::KatPathRole).toString() != shipped)
            wrong << id;
    }
    EXPECT_EQ(nodes, count(QStringLiteral("SELECT COUNT(*) FROM cPartKat")));
    EXPECT_TRUE(wrong.isEmpty()) << str(wrong.join(", "));

    struct Case {
        const char *id;
        bool found;
        const char *path;
    };
    const Case cases[] = {
        {"101001", true, "Motor » Blok a hlava motoru » Hlava válců"},
        {"10", true, "Motor"},
        {"999999", false, ""},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // A failed selection also clears the previous case's selection, so no node is selected and
        // the path is empty.
        EXPECT_EQ(Tpart::partCatalogueSelect(&tree, QString::fromLatin1(c.id)), c.found);
        EXPECT_EQ(tree.selectedItems().size(), c.found ? 1 : 0);
        EXPECT_EQ(str(Tpart::partCataloguePath(&tree)), c.path);
    }
}

// ---------------------------------------------------------------- the part page

TEST_F(PartTest, PartPageShowsThePartAndDeletesItAfterYes)
{
    // wID "55" lets the mark-or-delete button mark the part instead of removing it.
    seedPart(QStringLiteral("p1"), QStringLiteral("55"));
    TfPartPage page(part, QStringLiteral("p1"));
    EXPECT_EQ(page.paramGrid()->rowCount(), 2);
    EXPECT_EQ(page.fotoGrid()->rowCount(), 1);
    // More than 30 rows in the part grid, a number that depends on the environment's database.
    EXPECT_GT(page.partGrid()->rowCount(), 30);

    struct Case {
        const char *button;
        int answer;
        bool exists;
        int state;
    };
    // No (2) on delete keeps the part in state 0. Yes on delete-or-mark sets 99 because of the
    // wID. Yes on delete then removes the part outright.
    const Case cases[] = {{"btnDelete", 2, true, 0}, {"btnDeleteOrMark", 1, true, 99}, {"btnDelete", 1, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        Dialogs::instance().pushResult(c.answer);
        page.findChild<QPushButton *>(QLatin1String(c.button))->click();
        EXPECT_EQ(partExists(QStringLiteral("p1")), c.exists);
        if (c.exists) {
            EXPECT_EQ(partField(QStringLiteral("p1"), "wStatePart").toInt(), c.state);
        }
    }
    // After the deletion the page reports a change, empties its parameter grid and disables
    // marking.
    EXPECT_TRUE(page.changed());
    EXPECT_EQ(page.paramGrid()->rowCount(), 0);
    EXPECT_FALSE(page.findChild<QPushButton *>(QStringLiteral("btnMark"))->isEnabled());
}
