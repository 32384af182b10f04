// The upload of vehicles, parts and photos within an upload run, against the
// recording server: the exact requests, the groups, the answers that link a
// record, and the runs that are cut short.
#include "portalfixture.h"

#include "core/textformat.h"
#include "core/tfdownload.h"
#include "core/tquery.h"
#include "portal/upload.h"
#include "records/tcar.h"
#include "records/tpart.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>

namespace {

// Fixture for the upload tests: logged in with a fixed uid, tid stamp and installation id, a fixed
// clock for the dates written back, a photo folder inside the test environment, and a PortalUpload
// built over the client, texts, database, car and part records and log. Its helpers read single
// values back, collect the request bodies received since a mark, cut the photo bytes off an upload
// body and write the big photo files.
class Upload : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("1"));
        ts->setSpec(QStringLiteral("appID"), QStringLiteral("INST-1"));
        client->setSpe(QStringLiteral("uid"), QStringLiteral("4711"));
        client->setSpe(QStringLiteral("tid"), QStringLiteral("261216210500123"));
        // A fixed clock makes sDateWeb and fSendDate predictable.
        client->setClock([] { return QDateTime(QDate(2026, 12, 16), QTime(21, 30, 15)); });
        fotoDir = env.path(QStringLiteral("Foto/"));
        QDir().mkpath(fotoDir);
        // Photo files are looked up under appAdrFoto, so it must point at the folder just created.
        ts->setSpec(QStringLiteral("appAdrFoto"), fotoDir);
        // cars and parts are members declared before upload, so they outlive the PortalUpload that
        // holds their addresses.
        upload = std::make_unique<PortalUpload>(PortalUpload::Services{
            .client = client.get(), .ts = ts, .td = app().td, .car = &cars, .part = &parts, .logInfo = app().logInfo});
    }

    QVariant value(const QString &sql, const QVariantList &values = {}) const { return app().td->scalar(sql, values); }
    QString car(const char *cID, const char *field) const
    {
        // Reads one column of one vehicle as text; NULL reads as empty.
        return value(QStringLiteral("SELECT %1 FROM tCars WHERE cID = ?").arg(QLatin1String(field)), {QString::fromLatin1(cID)})
            .toString();
    }
    int count(const QString &sql, const QVariantList &values = {}) const { return value(sql, values).toInt(); }
    // The bodies of the command requests received since the mark.
    QList<QByteArray> bodiesSince(int mark) const
    {
        // mark is a position in commands(): a test records commands().size() before an action and
        // gets back only that action's requests.
        QList<QByteArray> out;
        const auto all = commands();
        for (int i = mark; i < all.size(); ++i)
            out << all[i].body;
        return out;
    }
    // The bodies without the photo bytes of an upload.
    static QByteArray params(const QByteArray &body)
    {
        // An upload body is the pairs, two line feeds, then the file; cutting at the first "\n\n"
        // keeps the pairs, and a body without one is returned whole.
        const qsizetype end = body.indexOf("\n\n");
        return end < 0 ? body : body.left(end);
    }
    void writeBigFile(const QString &dir, const QString &foto, const QByteArray &bytes)
    {
        QDir().mkpath(dir);
        // The big photo file is the photo name plus "B.jpg", the name an upload sends as imgname.
        QFile f(dir + foto + QStringLiteral("B.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString log() const { return app().logInfo->logLines().join('\n'); }

    // Record objects handed to PortalUpload by address.
    Tcar cars;
    Tpart parts;
    QString fotoDir;
    std::unique_ptr<PortalUpload> upload;
};

TEST_F(Upload, ANewVehicleGoesOutWithEveryMappedFieldInOrderAndTakesItsPortalIdentifier)
{
    // Only some columns are set; every other mapped field still goes out, empty but in its place.
    insertRow("tCars", {{"cID", QStringLiteral("c1001")},
                        {"cType", QStringLiteral("OA")},
                        {"cSign", QStringLiteral("SK")},
                        {"cSignMod", QStringLiteral("Octavia")},
                        {"cSignType", QStringLiteral("1.6 TDI & more")},
                        {"cKM", 125000},
                        {"cCons", 5.5},
                        {"cPrice", 250000},
                        {"cDescription", QStringLiteral("Zánovní, 1. majitel")},
                        {"cMagazine", QStringLiteral("000000000000001")},
                        {"sDateEdit", QStringLiteral("2026-12-01 08:09:10")},
                        {"sImp", QStringLiteral("X")},
                        {"wStateCar", 1}});
    // The cid in the answer becomes the vehicle's wID.
    answer("result=0;cid=501");
    upload->sendCars(PortalUpload::New);
    // The 15th flag position alone makes it an advert.
    ASSERT_EQ(commands().size(), 1);
    // Fields follow a fixed order, not the table's: cSignMod goes as sign_type, cSignType as
    // sign_desc and sImp as isImp. inserted is sDateEdit written as two-digit year, month, day,
    // hour, minute and second, followed by 000. The '&' and the accented description are escaped.
    EXPECT_EQ(lastBody(),
              "command=rec_add&tid=261216210500123&uid=4711&inserted=261201080910000&loc_ID=INST-1"
              "&id=c1001&cid=&type=OA&type_grp=&sign=SK&sign_type=Octavia&sign_desc=1.6+TDI+%26+more&signid="
              "&activate=&skelet=&doors_num=&color=&color_desc=&km=125000"
              "&km_mil=&capacity=&power=&kw_ps=&md_control=&emission=&fuel=&cons=5.5&price=250000&price_old="
              "&price_dea=&currency=&price_type=&price_des=&price_leas=&lease="
              "&lease_gr=&acont=&annuity_n=&annuity_m=&accessorie=&state=&metal=&seats=&desc=Z%e1novn%ed%2c+1.+majitel"
              "&hidden_note=&datestop=&magazine=000000000000001&index_num=&vin=&isImp=X");
    EXPECT_EQ(car("c1001", "wID"), QStringLiteral("501"));
    // Once confirmed, the state drops from 1 to 0, sDateWeb takes the fixed clock, updateCars is
    // raised for the closing of the transaction, and mycID holds the last vehicle sent.
    EXPECT_EQ(car("c1001", "wStateCar"), QStringLiteral("0"));
    EXPECT_EQ(car("c1001", "sDateWeb").left(19).replace('T', ' '), QStringLiteral("2026-12-16 21:30:15"));
    EXPECT_EQ(client->spe(QStringLiteral("updateCars")), QStringLiteral("1"));
    EXPECT_EQ(client->spe(QStringLiteral("mycID")), QStringLiteral("c1001"));
}

TEST_F(Upload, EachGroupSelectsItsVehiclesAndNoOther)
{
    // Each row gives the id, flags, portal id, state, and the group that must send it, numbered
    // like the loop's groups from New to Withdrawn.
    struct Row {
        const char *cID;
        QVariant flags;
        QVariant wID;
        QVariant state;
        int group; // 0: in no group
    };
    // Traced: with non-null flags and state and no portal id, a vehicle is new, even with state 0
    // and an empty id. NULL flags or a NULL state keep it out of every group. State 2 with an id
    // is changed. State 0 with an id and flags set is in no group. All-zero flags with an id and
    // state 0 mean withdrawn. State 99 means deleted, with or without an id.
    const Row rows[] = {
        {"cNew", QStringLiteral("000000000000001"), QVariant(), 1, 1},
        {"cNewEmptyWid", QStringLiteral("100000000000000"), QString(), 0, 1},
        {"cNullFlagsNew", QVariant(), QVariant(), 1, 0},
        {"cNullFlagsOnPortal", QVariant(), QStringLiteral("w3"), 2, 0},
        {"cNullState", QStringLiteral("100000000000000"), QVariant(), QVariant(), 0},
        {"cChanged", QStringLiteral("100000000000000"), QStringLiteral("w4"), 2, 2},
        {"cInStep", QStringLiteral("100000000000000"), QStringLiteral("w5"), 0, 0},
        {"cWithdrawn", QStringLiteral("000000000000000"), QStringLiteral("w6"), 0, 4},
        {"cDeletedOnPortal", QStringLiteral("000000000000000"), QStringLiteral("w7"), 99, 3},
        {"cDeletedLocalOnly", QStringLiteral("100000000000000"), QVariant(), 99, 3},
    };
    for (const Row &r : rows)
        insertRow("tCars", {{"cID", QString::fromLatin1(r.cID)}, {"cMagazine", r.flags}, {"wID", r.wID}, {"wStateCar", r.state}});
    // Every command refused: the selections alone decide what is sent.
    for (int group = PortalUpload::New; group <= PortalUpload::Withdrawn; ++group) {
        const int mark = int(commands().size());
        // Four refusals, more than any group sends, so every selected vehicle gets one.
        for (int i = 0; i < 4; ++i)
            answer("result=1;");
        upload->sendCars(group);
        QStringList sent;
        for (const QByteArray &body : bodiesSince(mark)) {
            NameValueList v;
            portal::decodeAnswer(body, v, '&');
            // New and changed vehicles are identified by their local id, deleted and withdrawn
            // ones by their portal cid.
            sent << (group <= PortalUpload::Changed ? v.value(QStringLiteral("id")) : v.value(QStringLiteral("cid")));
        }
        QStringList expected;
        for (const Row &r : rows)
            if (r.group == group && (group <= PortalUpload::Changed || r.wID.toString().size()))
                expected << (group <= PortalUpload::Changed ? QString::fromLatin1(r.cID) : r.wID.toString());
        EXPECT_EQ(sent, expected) << "group " << group;
        {
            // Unused refusals are dropped under the fixture's lock, so they cannot answer the next
            // group.
            QMutexLocker lock(&mutex);
            answers.clear();
        }
    }
    // Refused everywhere: every state stays; only the local-only deletion needed no answer.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tCars WHERE cID = 'cDeletedLocalOnly'")), 0);
    EXPECT_EQ(car("cDeletedOnPortal", "wStateCar"), QStringLiteral("99"));
    EXPECT_EQ(car("cWithdrawn", "wID"), QStringLiteral("w6"));
    EXPECT_EQ(car("cNew", "wID"), QString());
    EXPECT_EQ(car("cChanged", "wStateCar"), QStringLiteral("2"));
}

TEST_F(Upload, AChangedVehicleSendsItsMainPhotoAndKeepsItsIdentifierWhenTheAnswerHasNone)
{
    insertRow("tCars", {{"cID", QStringLiteral("cA")}, {"cMagazine", QStringLiteral("100000000000000")}, {"wID", QStringLiteral("900")},
                        {"wStateCar", 2}, {"cFoto", 3}});
    insertRow("tCars", {{"cID", QStringLiteral("cB")}, {"cMagazine", QStringLiteral("100000000000000")}, {"wID", QStringLiteral("901")},
                        {"wStateCar", 2}, {"cFoto", 3}});
    insertRow("tCars", {{"cID", QStringLiteral("cC")}, {"cMagazine", QStringLiteral("100000000000000")}, {"wID", QStringLiteral("902")},
                        {"wStateCar", 2}, {"cFoto", 0}});
    // cA: the main photo has the highest row number; cB has photos but none marked main.
    insertRow("tFoto", {{"fCar", QStringLiteral("cA")}, {"fFoto", QStringLiteral("a1")}, {"fMain", 0}, {"fwID", QStringLiteral("i1")}});
    insertRow("tFoto", {{"fCar", QStringLiteral("cA")}, {"fFoto", QStringLiteral("a2")}, {"fMain", 1}, {"fwID", QStringLiteral("i&2")}});
    insertRow("tFoto", {{"fCar", QStringLiteral("cB")}, {"fFoto", QStringLiteral("b1")}, {"fMain", 0}, {"fwID", QStringLiteral("i3")}});
    // In request order: cA is confirmed without a cid, cB with 777, and cC with its own 902.
    answer("result=0;");
    answer("result=0;cid=777");
    answer("result=0;cid=902");
    upload->sendCars(PortalUpload::Changed);
    const auto bodies = bodiesSince(0);
    ASSERT_EQ(bodies.size(), 3);
    // An edit sends an empty inserted when sDateEdit is unset, the current wID as cid, and the
    // main photo's fwID as main_iid, escaped, so "i&2" becomes i%262.
    EXPECT_EQ(bodies[0], "command=rec_edit&tid=261216210500123&uid=4711&inserted=&loc_ID=INST-1&id=cA&cid=900&type=&type_grp="
                         "&sign=&sign_type=&sign_desc=&signid=&activate=&skelet=&doors_num=&color=&color_desc=&km=&km_mil="
                         "&capacity=&power=&kw_ps=&md_control=&emission=&fuel=&cons=&price=&price_old=&price_dea=&currency="
                         "&price_type=&price_des=&price_leas=&lease=&lease_gr=&acont=&annuity_n=&annuity_m=&accessorie=&state="
                         "&metal=&seats=&desc=&hidden_note=&datestop=&magazine=100000000000000&index_num=&vin=&isImp="
                         "&main_iid=i%262");
    // cB has photos, but none is main, so main_iid is sent empty.
    EXPECT_TRUE(bodies[1].endsWith("&isImp=&main_iid=")) << bodies[1].toStdString();
    // cC has cFoto 0, so main_iid is left out altogether.
    EXPECT_TRUE(bodies[2].endsWith("&isImp=")) << "no photos, no main_iid: " << bodies[2].toStdString();
    // An edit confirmed without an identifier keeps the one it has.
    EXPECT_EQ(car("cA", "wID"), QStringLiteral("900"));
    EXPECT_EQ(car("cA", "wStateCar"), QStringLiteral("0"));
    // A cid in the answer replaces the old one.
    EXPECT_EQ(car("cB", "wID"), QStringLiteral("777"));
    EXPECT_EQ(car("cC", "wStateCar"), QStringLiteral("0"));
}

TEST_F(Upload, DeletedAndWithdrawnVehiclesGoOnlyWhenThePortalConfirms)
{
    // cDel and cDelRefused are on the portal and cLocal never was; cOff has all-zero flags, an id
    // and state 0, so it is withdrawn.
    insertRow("tCars", {{"cID", QStringLiteral("cDel")}, {"cMagazine", QStringLiteral("100000000000000")}, {"wID", QStringLiteral("71")},
                        {"wStateCar", 99}});
    insertRow("tCars", {{"cID", QStringLiteral("cDelRefused")}, {"wID", QStringLiteral("72")}, {"wStateCar", 99}});
    insertRow("tCars", {{"cID", QStringLiteral("cLocal")}, {"wStateCar", 99}});
    insertRow("tCars", {{"cID", QStringLiteral("cOff")}, {"cMagazine", QStringLiteral("000000000000000")}, {"wID", QStringLiteral("73")},
                        {"wStateCar", 0}, {"sState", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("cDel")}, {"fFoto", QStringLiteral("d1")}, {"fwID", QStringLiteral("i1")}});
    insertRow("tFoto", {{"fCar", QStringLiteral("cOff")}, {"fFoto", QStringLiteral("o1")}, {"fwID", QStringLiteral("i2")},
                        {"fSendB", QStringLiteral("U")}, {"fSendS", QStringLiteral("D")}, {"fwStateImg", 2}});
    // Answers in request order: cDel is accepted, cDelRefused is refused with 3, and cOff's
    // withdrawal is accepted.
    answer("result=0;");
    answer("result=3;");
    answer("result=0;");
    upload->sendCars(PortalUpload::Deleted);
    upload->sendCars(PortalUpload::Withdrawn);
    // Deletions go first, then the withdrawal, which also uses rec_delete with the portal cid.
    EXPECT_EQ(bodiesSince(0), (QList<QByteArray>{"command=rec_delete&tid=261216210500123&uid=4711&cid=71",
                                                 "command=rec_delete&tid=261216210500123&uid=4711&cid=72",
                                                 "command=rec_delete&tid=261216210500123&uid=4711&cid=73"}))
        << "the vehicle never on the portal is removed without a request";
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tCars WHERE cID IN ('cDel', 'cLocal')")), 0);
    // A confirmed deletion also removes the vehicle's photo rows.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tFoto WHERE fCar = 'cDel'")), 0);
    EXPECT_EQ(car("cDelRefused", "wStateCar"), QStringLiteral("99"));
    EXPECT_EQ(car("cOff", "wID"), QString());
    EXPECT_EQ(car("cOff", "wStateCar"), QStringLiteral("0"));
    EXPECT_EQ(car("cOff", "sState"), QStringLiteral("0"));
    // Under standard SQL a NULL operand makes the whole || expression NULL, so "///0" shows that
    // the three photo columns were set to empty text and fwStateImg to 0 after the withdrawal.
    EXPECT_EQ(value(QStringLiteral("SELECT fSendB || '/' || fSendS || '/' || fwID || '/' || fwStateImg FROM tFoto WHERE fCar = 'cOff'"))
                  .toString(),
              QStringLiteral("///0"));
    // The refused deletion is logged with the vehicle's id.
    EXPECT_TRUE(log().contains(QStringLiteral("cDelRefused"))) << log().toStdString();
}

TEST_F(Upload, AnAddThatIsNotConfirmedWithAUsableIdentifierKeepsTheVehicleNew)
{
    // Five answers that give the add no usable identifier; each is tried on a fresh cX.
    const QByteArray answersToAdd[] = {
        "result=0;",                                 // confirmed without an identifier
        "result=0;cid=",                             // an empty one
        "result=0;cid=<b>12</b>",                    // not an identifier
        "<html><body>Internal error</body></html>", // not name=value text
        "result=2;cid=13",                           // refused
    };
    for (const QByteArray &a : answersToAdd) {
        // The table is emptied so that each answer meets the same single new vehicle.
        app().td->exec(QStringLiteral("DELETE FROM tCars"));
        insertRow("tCars", {{"cID", QStringLiteral("cX")}, {"cMagazine", QStringLiteral("1")}, {"wStateCar", 1}});
        answer(a);
        upload->sendCars(PortalUpload::New);
        EXPECT_EQ(car("cX", "wID"), QString()) << a.toStdString();
        EXPECT_EQ(car("cX", "wStateCar"), QStringLiteral("1")) << a.toStdString();
        // Not confirmed: there is no wID, the state stays 1 and sDateWeb stays empty, so the next
        // run sends the vehicle as new again.
        EXPECT_EQ(car("cX", "sDateWeb"), QString()) << a.toStdString();
    }
    EXPECT_EQ(commands().size(), 5);
    // The failure is logged with the vehicle's id formatted into the CarSendFailNew text.
    EXPECT_TRUE(log().contains(fmt(ts->getText(QStringLiteral("xCom.CarSendFailNew")), QStringLiteral("cX")))) << log().toStdString();
    // Every answer arrived, even the HTML page, so the connection does not count as lost.
    EXPECT_FALSE(upload->connectionLost());
}

TEST_F(Upload, ARunCutShortSendsTheRestNextTimeAndNeverAConfirmedVehicleAsNewAgain)
{
    // Lets uploadRun call this PortalUpload's stages.
    upload->connectStages();
    for (const char *id : {"c1", "c2", "c3"})
        insertRow("tCars", {{"cID", QString::fromLatin1(id)}, {"cMagazine", QStringLiteral("100000000000000")}, {"wStateCar", 1}});
    // Parts are off, so only vehicle requests and the close are sent.
    client->uplParts = false;
    answer("result=0;cid=11");
    // The second add gets status 500; the dialog result queued next answers its single error
    // message.
    answer("server down", 500);
    Dialogs::instance().pushResult(1); // the one communication error
    client->uploadRun();
    QList<QByteArray> commandsSent;
    // Keeps each body up to its first '&'; a body without one is kept whole.
    for (const QByteArray &b : bodiesSince(0))
        commandsSent << b.left(b.indexOf('&'));
    // After the lost answer nothing more is tried; the transaction is still closed.
    EXPECT_EQ(commandsSent, (QList<QByteArray>{"command=rec_add", "command=rec_add", "command=close_transaction"}));
    EXPECT_EQ(messages().size(), 1);
    // c1 was confirmed before the cut and keeps 11; c2 has nothing.
    EXPECT_EQ(car("c1", "wID"), QStringLiteral("11"));
    EXPECT_EQ(car("c2", "wID"), QString());
    EXPECT_TRUE(log().contains(ts->getText(QStringLiteral("xCom.UploadConnectionLost"))));

    // Second run from this mark: c2 and c3 are sent, and c1 is not sent again.
    const int mark = int(commands().size());
    answer("result=0;cid=12");
    answer("result=0;cid=13");
    client->uploadRun();
    const auto second = bodiesSince(mark);
    ASSERT_EQ(second.size(), 3);
    EXPECT_TRUE(second[0].contains("&id=c2&"));
    EXPECT_TRUE(second[1].contains("&id=c3&"));
    EXPECT_TRUE(second[2].startsWith("command=close_transaction"));
    EXPECT_EQ(car("c3", "wID"), QStringLiteral("13"));
    // Counts the rec_add requests for c1 across both runs.
    int addsOfC1 = 0;
    for (const QByteArray &b : bodiesSince(0))
        addsOfC1 += b.startsWith("command=rec_add") && b.contains("&id=c1&");
    EXPECT_EQ(addsOfC1, 1);
}

// ---------------------------------------------------------------- parts

TEST_F(Upload, ANewPartSendsItsMappedFieldsAndItsParameters)
{
    insertRow("tParts", {{"pID", QStringLiteral("p1")},
                         {"pKatID", 42},
                         {"pSign", QStringLiteral("SK")},
                         {"pPrice", 1500},
                         {"pDescription", QStringLiteral("Alternátor")},
                         {"pMagazine", QStringLiteral("100000000000000")},
                         {"wStatePart", 1}});
    insertRow("tPartsParam", {{"ppID", QStringLiteral("p1")}, {"ppPrmID", 12}, {"ppPrmValID", 34}, {"ppPrmVal", QStringLiteral("Diesel")}});
    insertRow("tPartsParam", {{"ppID", QStringLiteral("p1")}, {"ppPrmID", 13}, {"ppPrmValID", 0}, {"ppPrmVal", QStringLiteral("Bosch")}});
    insertRow("tPartsParam", {{"ppID", QStringLiteral("other")}, {"ppPrmID", 14}, {"ppPrmValID", 1}, {"ppPrmVal", QStringLiteral("x")}});
    // Each parameter row of the part becomes "ppPrmID|ppPrmValID|ppPrmVal;", ';' included after
    // the last one. Rows of other parts are left out, and a part without parameters gives an empty
    // text.
    EXPECT_EQ(upload->partParams(QStringLiteral("p1")), QStringLiteral("12|34|Diesel;13|0|Bosch;"));
    EXPECT_EQ(upload->partParams(QStringLiteral("none")), QString());
    answer("result=0;pid=P-9");
    upload->sendParts(PortalUpload::New);
    // Parts have their own field list; part_params carries the text above, with '|' and ';'
    // escaped as %7c and %3b.
    EXPECT_EQ(lastBody(), "command=part_add&tid=261216210500123&uid=4711&inserted=&loc_ID=INST-1&id=p1&pid=&katID=42&sign=SK"
                          "&sign_type=&signid=&activate=&price=1500&price_old=&price_dea=&currency=&price_type=&price_des="
                          "&state=&desc=Altern%e1tor&hidden_note=&magazine=100000000000000&index_num=&isImp="
                          "&part_params=12%7c34%7cDiesel%3b13%7c0%7cBosch%3b");
    // The pid in the answer becomes wID, and the state drops to 0.
    EXPECT_EQ(value(QStringLiteral("SELECT wID || '/' || wStatePart FROM tParts WHERE pID = 'p1'")).toString(), QStringLiteral("P-9/0"));
    // A part sent raises updateParts and leaves updateCars at 0.
    EXPECT_EQ(client->spe(QStringLiteral("updateParts")), QStringLiteral("1"));
    EXPECT_EQ(client->spe(QStringLiteral("updateCars")), QStringLiteral("0"));
}

TEST_F(Upload, PartsAreEditedDeletedAndWithdrawnWithTheirOwnCommands)
{
    // pEd is changed and has a main photo. pDel and pLocal are deleted, and only pDel is known to
    // the portal. pOff is deleted with flag 0. pOff2 is withdrawn and has a photo marked sent.
    insertRow("tParts", {{"pID", QStringLiteral("pEd")}, {"pMagazine", QStringLiteral("1")}, {"wID", QStringLiteral("81")},
                         {"wStatePart", 2}, {"pFoto", 1}});
    insertRow("tPartsFoto", {{"fPID", QStringLiteral("pEd")}, {"fFoto", QStringLiteral("e1")}, {"fMain", 1}, {"fwID", QStringLiteral("i5")}});
    insertRow("tParts", {{"pID", QStringLiteral("pDel")}, {"wID", QStringLiteral("82")}, {"wStatePart", 99}});
    insertRow("tPartsParam", {{"ppID", QStringLiteral("pDel")}, {"ppPrmID", 1}, {"ppPrmValID", 1}, {"ppPrmVal", QStringLiteral("a")}});
    insertRow("tParts", {{"pID", QStringLiteral("pLocal")}, {"wStatePart", 99}});
    insertRow("tParts", {{"pID", QStringLiteral("pOff")}, {"pMagazine", QStringLiteral("0")}, {"wID", QStringLiteral("83")},
                         {"wStatePart", 99}});
    insertRow("tParts", {{"pID", QStringLiteral("pOff2")}, {"pMagazine", QStringLiteral("0")}, {"wID", QStringLiteral("84")},
                         {"wStatePart", 0}});
    insertRow("tPartsFoto", {{"fPID", QStringLiteral("pOff2")}, {"fFoto", QStringLiteral("o1")}, {"fwID", QStringLiteral("i6")},
                             {"fSendB", QStringLiteral("U")}});
    // In request order: pEd's edit, pDel's deletion, pOff's deletion refused with 5, and pOff2's
    // withdrawal.
    answer("result=0;pid=81");
    answer("result=0;");
    answer("result=5;");
    answer("result=0;");
    // The groups run in order from New to Withdrawn; New finds nothing here.
    for (int group = PortalUpload::New; group <= PortalUpload::Withdrawn; ++group)
        upload->sendParts(group);
    const auto bodies = bodiesSince(0);
    ASSERT_EQ(bodies.size(), 4);
    EXPECT_TRUE(bodies[0].startsWith("command=part_edit&")) << bodies[0].toStdString();
    // No parameters: part_params goes out empty, followed by the main photo's fwID.
    EXPECT_TRUE(bodies[0].endsWith("&part_params=&main_iid=i5")) << bodies[0].toStdString();
    EXPECT_EQ(bodies[1], "command=part_delete&tid=261216210500123&uid=4711&pid=82");
    EXPECT_EQ(bodies[2], "command=part_delete&tid=261216210500123&uid=4711&pid=83");
    // A withdrawn part is sent as part_delete too.
    EXPECT_EQ(bodies[3], "command=part_delete&tid=261216210500123&uid=4711&pid=84");
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tParts WHERE pID IN ('pDel', 'pLocal')")), 0);
    // A confirmed deletion also removes the part's parameter rows.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tPartsParam WHERE ppID = 'pDel'")), 0);
    // The refused deletion waits; the state-99 part was never withdrawn instead.
    EXPECT_EQ(value(QStringLiteral("SELECT wID || '/' || wStatePart FROM tParts WHERE pID = 'pOff'")).toString(), QStringLiteral("83/99"));
    EXPECT_EQ(value(QStringLiteral("SELECT coalesce(wID, '') || '/' || wStatePart || '/' || sState FROM tParts WHERE pID = 'pOff2'"))
                  .toString(),
              QStringLiteral("/0/0"));
    // The withdrawn part's photo loses both fwID and fSendB.
    EXPECT_EQ(value(QStringLiteral("SELECT fwID || fSendB FROM tPartsFoto WHERE fPID = 'pOff2'")).toString(), QString());
}

TEST_F(Upload, RecordsAndPhotosThePortalDoesNotKnowAreSentAsNewOrDoneLocallyAndTheRunCountsThem)
{
    // A changed part and its photo, a part withdrawn and one deleted, and a
    // photo deleted: every one of them unknown to the portal (107).
    insertRow("tParts", {{"pID", QStringLiteral("pEd")}, {"pMagazine", QStringLiteral("1")}, {"wID", QStringLiteral("81")},
                         {"wStatePart", 2}, {"pFoto", 1}});
    insertRow("tPartsFoto", {{"fPID", QStringLiteral("pEd")}, {"fFoto", QStringLiteral("e1")}, {"fMain", 1},
                             {"fwID", QStringLiteral("i5")}, {"fSendB", QStringLiteral("U")}, {"fwStateImg", 0}});
    insertRow("tParts", {{"pID", QStringLiteral("pDel")}, {"wID", QStringLiteral("82")}, {"wStatePart", 99}});
    insertRow("tParts", {{"pID", QStringLiteral("pOff")}, {"pMagazine", QStringLiteral("0")}, {"wID", QStringLiteral("84")},
                         {"wStatePart", 0}});
    insertRow("tParts", {{"pID", QStringLiteral("pFull")}, {"pMagazine", QStringLiteral("1")}, {"wStatePart", 1}});
    insertRow("tParts", {{"pID", QStringLiteral("pFull2")}, {"pMagazine", QStringLiteral("1")}, {"wStatePart", 1}});
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cMagazine", QStringLiteral("1")}, {"wID", QStringLiteral("70")},
                        {"wStateCar", 0}, {"cFoto", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("g1")}, {"fwID", QStringLiteral("i9")},
                        {"fwStateImg", 99}});
    // runTally collects this run's counts; it is reset and the run begun, so only these sends are
    // counted.
    client->runTally = {};
    upload->beginRun();
    // The limit 3 in this answer reappears in the refusal reason checked at the end.
    answer("result=108;message=the+limit;limit=3"); // pFull: over the limit, pFull2 is not tried
    // 107 on an edit makes the part go out as new at once, with its old pid dropped.
    answer("result=107;message=unknown");            // part_edit
    answer("result=0;pid=91");                       // part_add of the same part
    // 107 on the deletion, the withdrawal and the photo deletion is taken as done, and the change
    // is made locally.
    answer("result=107;");                            // part_delete
    answer("result=107;");                            // withdrawal
    answer("result=107;");                            // img_delete
    for (int group = PortalUpload::New; group <= PortalUpload::Withdrawn; ++group)
        upload->sendParts(group);
    upload->sendPhotos(PortalUpload::Owner::Vehicle, PortalUpload::Deleted);
    const auto bodies = bodiesSince(0);
    // Six requests: pFull's add, pEd's edit and re-add, pDel's deletion, pOff's withdrawal and the
    // photo deletion.
    ASSERT_EQ(bodies.size(), 6) << log().toStdString();
    EXPECT_TRUE(bodies[0].startsWith("command=part_add&")) << bodies[0].toStdString();
    EXPECT_TRUE(bodies[1].startsWith("command=part_edit&")) << bodies[1].toStdString();
    EXPECT_TRUE(bodies[2].startsWith("command=part_add&")) << bodies[2].toStdString();
    EXPECT_TRUE(bodies[2].contains("&id=pEd&pid=&")) << "sent as new, without its old link: " << bodies[2].toStdString();
    EXPECT_TRUE(bodies[5].startsWith("command=img_delete&")) << bodies[5].toStdString();
    // The part took its new link; its photo lost the old one and goes up as new.
    EXPECT_EQ(value(QStringLiteral("SELECT wID || '/' || wStatePart FROM tParts WHERE pID = 'pEd'")).toString(), QStringLiteral("91/0"));
    EXPECT_EQ(value(QStringLiteral("SELECT coalesce(fwID, '') || '/' || coalesce(fSendB, '') FROM tPartsFoto WHERE fPID = 'pEd'")).toString(),
              QStringLiteral("/"));
    EXPECT_EQ(upload->waitingCount(), 3) << "the photo of pEd and the two parts over the limit";
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tParts WHERE pID = 'pDel'")), 0);
    // Withdrawn locally: wID empties and the state is 0.
    EXPECT_EQ(value(QStringLiteral("SELECT coalesce(wID, '') || '/' || wStatePart FROM tParts WHERE pID = 'pOff'")).toString(), QStringLiteral("/0"));
    // The photo with state 99 is removed on 107.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tFoto WHERE fFoto = 'g1'")), 0);
    // Only the limit is a refusal, named with its number.
    EXPECT_EQ(client->runTally.sent, 1);
    EXPECT_EQ(client->runTally.refused, 1);
    // The reason is the over-limit text formatted with the limit 3 from the answer.
    EXPECT_EQ(client->runTally.reasons, QStringList{fmt(ts->getText(QStringLiteral("xCom.ReasonOverLimit")), 3)});
    EXPECT_TRUE(log().contains(fmt(ts->getText(QStringLiteral("xCom.ReasonOverLimit")), 3))) << log().toStdString();
}

// ---------------------------------------------------------------- photos

TEST_F(Upload, PhotosGoUpMainFirstAsTheBigFileAndTakeTheirPortalIdentifier)
{
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cMagazine", QStringLiteral("1")}, {"wID", QStringLiteral("501")}, {"wStateCar", 0}});
    // f1, f3 and f4 are new, f2 is changed with fwID 8, and f3 is the main photo.
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("f1")}, {"fMain", 0}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("f2")}, {"fMain", 0}, {"fwID", QStringLiteral("8")},
                        {"fwStateImg", 2}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("f3")}, {"fMain", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("f4")}, {"fMain", 0}});
    // The owner waits for its deletion on the portal (refused last time): its photos stay home.
    insertRow("tCars", {{"cID", QStringLiteral("c9")}, {"cMagazine", QStringLiteral("1")}, {"wID", QStringLiteral("509")}, {"wStateCar", 99}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c9")}, {"fFoto", QStringLiteral("g1")}, {"fMain", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c9")}, {"fFoto", QStringLiteral("g2")}, {"fwID", QStringLiteral("7")}, {"fwStateImg", 2}});
    // Big files exist for every photo, c9's included, so only the owner's state holds those back.
    for (const char *f : {"f1", "f2", "f3", "f4", "g1", "g2"})
        writeBigFile(fotoDir, QString::fromLatin1(f), QByteArray("\xff\xd8 big ") + f);
    // Answers in request order: the main photo f3, then f1, f4, and the changed f2.
    answer("result=0;iid=31");
    answer("result=0;iid=32");
    answer("result=0;"); // a new photo confirmed without its identifier stays new
    answer("result=0;"); // a changed one keeps the identifier it has
    upload->sendPhotos(PortalUpload::Owner::Vehicle, PortalUpload::New);
    upload->sendPhotos(PortalUpload::Owner::Vehicle, PortalUpload::Changed);
    const auto all = commands();
    ASSERT_EQ(all.size(), 4);
    // The main photo goes first with status=01 and the others with 00; cid is the owner's wID, iid
    // is the photo's fwID or empty, and imgname is the big file's name.
    EXPECT_EQ(all[0].body, QByteArray("command=img_upload&tid=261216210500123&iid=&uid=4711&cid=501&status=01&imgname=f3B.jpg"
                                      "\n\n\xff\xd8 big f3"));
    EXPECT_EQ(params(all[1].body), "command=img_upload&tid=261216210500123&iid=&uid=4711&cid=501&status=00&imgname=f1B.jpg");
    EXPECT_EQ(params(all[2].body), "command=img_upload&tid=261216210500123&iid=&uid=4711&cid=501&status=00&imgname=f4B.jpg");
    // Changed photos follow the new ones and keep their iid.
    EXPECT_EQ(params(all[3].body), "command=img_upload&tid=261216210500123&iid=8&uid=4711&cid=501&status=00&imgname=f2B.jpg");
    EXPECT_EQ(all[0].contentType(), "application/octet-stream");
    // f4 is missing from the list: its NULL fwID makes its concatenation NULL, which group_concat
    // skips. The others are marked sent with fSendB U and state 0.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(fFoto || ':' || fwID || ':' || fSendB || ':' || fwStateImg, ' ') FROM "
                                   "(SELECT * FROM tFoto WHERE fCar = 'c1' ORDER BY fFoto)"))
                  .toString(),
              QStringLiteral("f1:32:U:0 f2:8:U:0 f3:31:U:0"));
    // Both of c9's photos stay unsent.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tFoto WHERE fCar = 'c9' AND coalesce(fSendB, '') = ''")), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT coalesce(fwID, '') || '/' || coalesce(fSendB, '') FROM tFoto WHERE fFoto = 'f4'")).toString(),
              QStringLiteral("/"));
    // fSendDate is the fixed clock written as "yyyy-MM-dd HH:mm:ss".
    EXPECT_EQ(value(QStringLiteral("SELECT fSendDate FROM tFoto WHERE fFoto = 'f3'")).toString(), QStringLiteral("2026-12-16 21:30:15"));
}

TEST_F(Upload, MissingPhotoFilesAreNeverSentAndDeletedPhotosGoOnlyWhenConfirmed)
{
    // The stages run through uploadRun; no big files are written in this test.
    upload->connectStages();
    client->uplParts = false;
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cMagazine", QStringLiteral("1")}, {"wID", QStringLiteral("501")}, {"wStateCar", 0}});
    // c2 has no portal id, so the deletion of its photo goes with an empty cid.
    insertRow("tCars", {{"cID", QStringLiteral("c2")}, {"cMagazine", QStringLiteral("0")}, {"wStateCar", 0}});
    // New without its file: the row goes, nothing is sent.
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("gone")}, {"fMain", 1}});
    // Known to the portal, changed, file missing: deleted there in the same run.
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("lost")}, {"fwID", QStringLiteral("41")}, {"fwStateImg", 2}});
    // Deleted locally, never uploaded: removed without a request.
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("never")}, {"fwStateImg", 99}});
    // Deleted locally and refused by the portal: waits for the next run (never unlinked instead).
    insertRow("tFoto", {{"fCar", QStringLiteral("c2")}, {"fFoto", QStringLiteral("refused")}, {"fwID", QStringLiteral("42")}, {"fwStateImg", 99}});
    // The owner row is gone.
    insertRow("tFoto", {{"fCar", QStringLiteral("cGone")}, {"fFoto", QStringLiteral("orphan")}, {"fwID", QStringLiteral("43")}});
    // Answers in order: lost's deletion is accepted, refused's is refused with 1, and orphan's is
    // accepted.
    answer("result=0;");
    answer("result=1;");
    answer("result=0;");
    client->uploadRun();
    QList<QByteArray> bodies;
    for (const QByteArray &b : bodiesSince(0))
        bodies << params(b);
    // Only photos with an fwID cause img_delete; cid comes from the owner's wID and is empty when
    // the owner has none or is gone.
    EXPECT_EQ(bodies, (QList<QByteArray>{"command=img_delete&tid=261216210500123&uid=4711&cid=501&iid=41",
                                         "command=img_delete&tid=261216210500123&uid=4711&cid=&iid=42",
                                         "command=img_delete&tid=261216210500123&uid=4711&cid=&iid=43",
                                         "command=close_transaction&uid=4711&mode=ice&tid=261216210500123&updateCars=1&updateParts=0"}));
    // Only the refused photo row is left.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(fFoto, ' ') FROM (SELECT fFoto FROM tFoto ORDER BY fFoto)")).toString(),
              QStringLiteral("refused"));
    EXPECT_EQ(value(QStringLiteral("SELECT fwID || '/' || fwStateImg FROM tFoto WHERE fFoto = 'refused'")).toString(), QStringLiteral("42/99"));
    // The missing file is logged under its big file name.
    EXPECT_TRUE(log().contains(fmt(ts->getText(QStringLiteral("xCom.FotoSendBigNotExist")), QStringLiteral("goneB.jpg")))) << log().toStdString();
}

TEST_F(Upload, PartPhotosGoUpUnderCidAreDeletedUnderPidAndMarkTheRunForParts)
{
    upload->connectStages();
    // Vehicles are off, so only the part photo stages run.
    client->uplCars = false;
    insertRow("tParts", {{"pID", QStringLiteral("p7")}, {"pMagazine", QStringLiteral("1")}, {"wID", QStringLiteral("61")}, {"wStatePart", 0}});
    insertRow("tPartsFoto", {{"fPID", QStringLiteral("p7")}, {"fFoto", QStringLiteral("n1")}, {"fMain", 1}});
    insertRow("tPartsFoto", {{"fPID", QStringLiteral("p7")}, {"fFoto", QStringLiteral("d1")}, {"fwID", QStringLiteral("51")}, {"fwStateImg", 99}});
    // Part photos live in parts/<pID>/ under the photo folder.
    writeBigFile(fotoDir + QStringLiteral("parts/p7/"), QStringLiteral("n1"), "\xff\xd8part");
    answer("result=0;iid=52");
    answer("result=0;");
    client->uploadRun();
    QList<QByteArray> bodies;
    for (const QByteArray &b : bodiesSince(0))
        bodies << params(b);
    // The upload carries the part's wID as cid, and the deletion carries it as pid.
    EXPECT_EQ(bodies, (QList<QByteArray>{"command=img_upload&tid=261216210500123&iid=&uid=4711&cid=61&status=01&imgname=n1B.jpg",
                                         "command=img_delete&tid=261216210500123&uid=4711&pid=61&iid=51",
                                         "command=close_transaction&uid=4711&mode=ice&tid=261216210500123&updateCars=0&updateParts=1"}))
        << "photos alone mark the run for parts";
    // n1 takes iid 52; d1 is removed once its deletion is confirmed.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(fFoto || ':' || fwID, ' ') FROM tPartsFoto")).toString(), QStringLiteral("n1:52"));
}

TEST_F(Upload, WithNoUpdateOnADeletionConfirmedByThePortalLeavesTheRow)
{
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cMagazine", QStringLiteral("1")}, {"wID", QStringLiteral("501")}, {"wStateCar", 0}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("x")}, {"fwID", QStringLiteral("9")}, {"fwStateImg", 99}});
    // With the third switch on, the deletion request is still sent.
    client->setSwitches(false, false, true);
    answer("result=0;");
    upload->sendPhotos(PortalUpload::Owner::Vehicle, PortalUpload::Deleted);
    EXPECT_EQ(commands().size(), 1);
    // The confirmed deletion leaves the row in place with state 99.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tFoto WHERE fFoto = 'x' AND fwStateImg = 99")), 1);
}

// ---------------------------------------------------------------- the upload page

TEST_F(Upload, TheUploadPageOffersWhatTheAccountAllows)
{
    upload->connectStages();
    TfDownload dialog;
    // The page's texts come from the dictionary when the window is translated.
    addUploadPage(dialog);
    // Translating under fDownload gives the page's controls their dictionary texts.
    ts->dictionary().translateWindow(&dialog, QStringLiteral("fDownload"), false);
    // A vehicle limit of 20 allows vehicles; a part limit of 0 leaves the parts box unchecked and
    // disabled.
    ts->setSpec(QStringLiteral("inzCarsMax"), QStringLiteral("20"));
    ts->setSpec(QStringLiteral("partInzMax"), QStringLiteral("0"));
    bool cars = false;
    bool parts = true;
    // Checks the page, then clears the vehicle box and accepts.
    Dialogs::instance().pushDrive([](QDialog *d) {
        auto *page = static_cast<TfDownload *>(d)->page(QStringLiteral("dwnlUpload"));
        ASSERT_NE(page, nullptr);
        auto *uplCars = page->findChild<QCheckBox *>(QStringLiteral("uplCars"));
        auto *uplParts = page->findChild<QCheckBox *>(QStringLiteral("uplParts"));
        EXPECT_TRUE(uplCars->isChecked() && uplCars->isEnabled());
        EXPECT_FALSE(uplParts->isChecked() || uplParts->isEnabled());
        EXPECT_EQ(uplCars->text(), app().ts->getText(QStringLiteral("fDownload.uplCars")));
        EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("labUpload"))->text(),
                  app().ts->getText(QStringLiteral("fDownload.labUpload")));
        uplCars->setChecked(false);
        d->done(1);
    });
    // askUpload returns true on acceptance and reports the boxes' states; parts stays false
    // because its box was off, and the vehicle choice is also written to client->uplCars.
    EXPECT_TRUE(askUpload(dialog, *ts, *client, &cars, &parts));
    EXPECT_FALSE(cars);
    EXPECT_FALSE(parts);
    EXPECT_FALSE(client->uplCars);
}

} // namespace
