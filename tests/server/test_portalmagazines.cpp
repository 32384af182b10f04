// Print-magazine advertising on the portal: the magazines, deadlines and ad
// modules the dealers' programs download, the flag strings and module cells
// they send inside an upload (limits, closed deadlines, usable and free
// cells, other dealers' advertisements), what the editorial office then
// receives, and the admin words that set it all up.
#include "advertsfixture.h"
#include "commands.h"

#include <QDateTime>
#include <QTimeZone>

namespace portaltest {
namespace {

class Magazines : public Adverts {
protected:
    // A closing time relative to the test's clock, as the admin writes it (Prague time).
    QString closing(qint64 secondsFromNow) const
    {
        return QDateTime::fromSecsSinceEpoch(clock.load() + secondsFromNow, QTimeZone(QByteArrayLiteral("Europe/Prague")))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    QString day(qint64 secondsFromNow, const char *format = "dd.MM.yyyy") const
    {
        return QDateTime::fromSecsSinceEpoch(clock.load() + secondsFromNow, QTimeZone(QByteArrayLiteral("Europe/Prague")))
            .toString(QString::fromLatin1(format));
    }
    void ok(const QStringList &args)
    {
        QString out;
        ASSERT_EQ(admin(args, &out), 0) << s(args.join(' '));
    }

    // Magazine 1 "Autotip" (print, position 2) with the open deadline D1
    // (at most 2 vehicles of a dealer), the closed deadline D0 and the
    // inactive deadline DX; magazine 2 "Kanál" (a channel, position 3, 3
    // vehicles, alpha's own limit 2); magazine 3 (not offered, position 4).
    // Module M1 of D1: 4 x 3 cells, cells 5 and 12 unused, 3 vehicles a
    // dealer; module S of D1: 2 x 1, cell 2 unused; module C of D0.
    void offer()
    {
        ok({"magazine", "add", "Autotip", "--pos", "2", "--order", "5"});
        ok({"magazine", "add", "Kanál", "--pos", "3", "--kind", "1", "--cars", "3", "--order", "1"});
        ok({"magazine", "add", "Archiv", "--pos", "4", "--kind", "0", "--hidden"});
        ok({"magazine", "dealer-cars", "2", "alpha", "2"});
        ok({"magazine", "deadline-add", "1", "D1", "--name", "Prosinec", "--from", day(-86400, "yyyy-MM-dd"),
            "--close", closing(3 * 86400), "--ads", "2"});
        ok({"magazine", "deadline-add", "1", "D0", "--name", "Listopad", "--from", day(-30 * 86400, "yyyy-MM-dd"),
            "--close", closing(-60), "--ads", "9"});
        ok({"magazine", "deadline-add", "1", "DX", "--name", "Leden", "--from", day(0, "yyyy-MM-dd"), "--close",
            closing(30 * 86400), "--ads", "9", "--inactive"});
        ok({"magazine", "module-add", "1", "D1", "M1", "--name", "Modul 4x3", "--cols", "4", "--rows", "3", "--matrix",
            "111101111110", "--ads", "3", "--bg", "modul.jpg"});
        ok({"magazine", "module-add", "1", "D1", "S", "--name", "Malý", "--cols", "2", "--rows", "1", "--matrix", "10",
            "--ads", "5"});
        ok({"magazine", "module-add", "1", "D0", "C", "--name", "Starý", "--cols", "1", "--rows", "1", "--matrix", "1",
            "--ads", "5"});
    }

    // n vehicles of the client's dealer; their cids.
    QStringList cars(Client &cl, int uid, int n, const char *prefix)
    {
        QStringList ids;
        for (int i = 1; i <= n; ++i)
            ids << addCar(cl, uid, QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i),
                          {{"magazine", "100000000000000"}, {"sign", "SKODA"}})
                       .values()
                       .value("cid");
        return ids;
    }
    // A placement upload as the program posts it: values as they are, closed by "&".
    Reply send(Client &cl, const char *command, int uid, const char *name, const QString &text)
    {
        return cl.post(head(command, uid) + "&" + name + "=" + text.toStdString() + "&");
    }
    int placements(int uid, const char *module)
    {
        return count(QByteArray("SELECT COUNT(*) FROM module_placement WHERE dealer_uid = " + QByteArray::number(uid) +
                                " AND module_id = '" + module + "'")
                         .constData());
    }
    QMap<QString, QString> flagsOf(Client &cl, int uid, const char *list = "getcars", const char *idName = "cid")
    {
        QMap<QString, QString> out;
        for (const auto &r : records(cl.post(head(list, uid))))
            out.insert(r.value(idName), r.value("magazine"));
        return out;
    }
};

TEST_F(Magazines, TheDealersProgramDownloadsMagazinesDeadlinesAndModules)
{
    Client a = alpha();
    EXPECT_EQ(a.post("command=getmagazines").body, "nodata");
    EXPECT_EQ(a.post("command=getdeadlines&uid=" + std::to_string(alphaUid)).body, "nodata");
    offer();

    const auto mags = records(a.post("command=getmagazines"));
    ASSERT_EQ(mags.size(), 3);
    // In menu order (the position unless given); alpha's own limit in the channel, beta the channel's.
    EXPECT_EQ(mags[0], (QMap<QString, QString>{{"mid", "2"}, {"name", "Kanál"}, {"pos", "3"}, {"sorder", "1"},
                                                {"deadline", "1"}, {"magcars", "2"}, {"visible", "1"}}));
    EXPECT_EQ(mags[1], (QMap<QString, QString>{{"mid", "3"}, {"name", "Archiv"}, {"pos", "4"}, {"sorder", "4"},
                                                {"deadline", "0"}, {"magcars", "0"}, {"visible", "0"}}));
    EXPECT_EQ(mags[2].value("name"), "Autotip");
    EXPECT_EQ(mags[2].value("deadline"), "2");
    EXPECT_EQ(mags[2].value("sorder"), "5");
    Client b = beta();
    EXPECT_EQ(records(b.post("command=getmagazines"))[0].value("magcars"), "3");

    const auto deadlines = records(a.post("command=getdeadlines&uid=" + std::to_string(alphaUid)));
    ASSERT_EQ(deadlines.size(), 3);
    QMap<QString, QMap<QString, QString>> byId;
    for (const auto &d : deadlines)
        byId.insert(d.value("did"), d);
    EXPECT_EQ(byId["D1"], (QMap<QString, QString>{{"mid", "1"}, {"did", "D1"}, {"name", "Prosinec"},
                                                   {"datef", day(-86400)}, {"datet", day(3 * 86400)}, {"ads", "2"},
                                                   {"status", "1"}}));
    EXPECT_EQ(byId["D0"].value("status"), "0") << "closed a minute ago";
    EXPECT_EQ(byId["DX"].value("status"), "0") << "inactive";

    const auto modules = records(a.post("command=getmodules&uid=" + std::to_string(alphaUid)));
    ASSERT_EQ(modules.size(), 3);
    QMap<QString, QMap<QString, QString>> mods;
    for (const auto &m : modules)
        mods.insert(m.value("oid"), m);
    EXPECT_EQ(mods["M1"], (QMap<QString, QString>{{"mid", "1"}, {"did", "D1"}, {"oid", "M1"}, {"name", "Modul 4x3"},
                                                   {"datef", day(-86400)}, {"datet", day(3 * 86400)}, {"ads", "3"},
                                                   {"status", "1"}, {"adsmatrix", "111101111110"},
                                                   {"adsbg", "modul.jpg"}, {"adsw", "4"}, {"adsh", "3"}}));
    EXPECT_EQ(mods["C"].value("status"), "0") << "its deadline closed";

    // The deadline closes: the next download says so.
    clock += 3 * 86400;
    a = alpha();
    EXPECT_EQ(records(a.post("command=getmodules"))[1].value("status"), "0");

    EXPECT_EQ(s(a.post("command=getdeadlines&uid=" + std::to_string(betaUid)).result()), "107");
    EXPECT_EQ(s(client().post("command=getmagazines").result()), "103");
}

TEST_F(Magazines, FlagStringsAreTakenWithinLimitsOfOpenMagazinesOnly)
{
    offer();
    Client a = alpha();
    Client b = beta();
    const QStringList c = cars(a, alphaUid, 6, "c");
    const QString foreign = cars(b, betaUid, 1, "b").value(0);
    ASSERT_EQ(s(a.post(head("rec_delete", alphaUid) + "&cid=" + s(c[5])).result()), "0");
    const QMap<QString, QString> before = flagsOf(a, alphaUid);

    struct Item {
        QString id;
        const char *flags;
        const char *refused; // nullptr: taken
    };
    const Item items[] = {
        {c[0], "111000000000000", nullptr},     // the print magazine and the channel
        {c[1], "111000000000001", nullptr},     // position 15 is module_update's
        {c[2], "110000000000000", "limit"},     // a third vehicle of the deadline's 2
        {c[2], "101000000000000", "duplicate"}, // named twice: the first counts
        {c[3], "101000000000000", "limit"},     // alpha's own channel limit is 2
        {c[4], "100100000000000", "magazine"},  // not offered
        {c[4], "100010000000000", "magazine"},  // no magazine at position 5
    };
    QString text;
    QStringList expectRefused;
    for (const Item &i : items) {
        text += i.id + "," + QLatin1String(i.flags) + ";";
        if (i.refused)
            expectRefused << i.id + "," + QLatin1String(i.refused);
    }
    // Not alpha's: another dealer's vehicle, a deleted one, one never given out.
    text += foreign + ",110000000000000;" + c[5] + ",110000000000000;99999,110000000000000;";
    const auto answer = send(a, "magazine_update", alphaUid, "magazines", text).values();
    EXPECT_EQ(answer.value("result"), "0");
    EXPECT_EQ(answer.value("badID"), foreign + ";" + c[5] + ";99999");
    // c[2] and c[4] are named twice; the second of c[4] is a duplicate, not the magazine.
    expectRefused.removeLast();
    expectRefused << c[4] + ",duplicate";
    EXPECT_EQ(answer.value("refused").split(';'), expectRefused);

    const QMap<QString, QString> after = flagsOf(a, alphaUid);
    EXPECT_EQ(after.value(c[0]), "111000000000000");
    EXPECT_EQ(after.value(c[1]), "111000000000001");
    for (const int refused : {2, 3, 4})
        EXPECT_EQ(after.value(c[refused]), before.value(c[refused])) << "refused: kept as it was";
    EXPECT_EQ(flagsOf(b, betaUid).value(foreign), "100000000000000") << "another dealer's vehicle untouched";

    // Withdrawing one frees its place; the closed deadline takes nobody.
    EXPECT_EQ(send(a, "magazine_update", alphaUid, "magazines", c[0] + ",100000000000000;" + c[2] + ",110000000000000;")
                  .values()
                  .value("refused"),
              "");
    clock += 3 * 86400;
    a = alpha();
    EXPECT_EQ(send(a, "magazine_update", alphaUid, "magazines", c[3] + ",110000000000000;").values().value("refused"),
              c[3] + ",closed");

    // Parts: channels only.
    const std::string part = a.post(head("part_add", alphaUid) + "&loc_ID=INST-1&id=p1&pid=&magazine=100000000000000")
                                 .values()
                                 .value("pid")
                                 .toStdString();
    const auto parts = send(a, "part_magazine_update", alphaUid, "magazines",
                            QString::fromStdString(part) + ",101000000000000;" + c[1] + ",101000000000000;")
                           .values();
    EXPECT_EQ(parts.value("badID"), c[1]) << "a vehicle is no part";
    EXPECT_EQ(flagsOf(a, alphaUid, "getparts", "pid").value(QString::fromStdString(part)), "101000000000000");
}

TEST_F(Magazines, RecordUploadsKeepTheFlagStringsWithinTheSameLimits)
{
    offer();
    Client a = alpha();
    const QStringList c = cars(a, alphaUid, 3, "c");
    // c[0] sits in module M1: its position 15 is "1" whatever the record says.
    ASSERT_EQ(send(a, "module_update", alphaUid, "modules", c[0] + ",1,D1,M1,2;").values().value("refused"), "");

    struct Step {
        const char *what;
        bool closeDeadline; // D1 closes before this step
        const char *command;
        QString local;      // the program's id of the record
        QString cid;        // empty: a new record
        const char *sent;
        const char *stored;
    };
    const Step steps[] = {
        {"under the limit", false, "rec_edit", "c1", c[0], "110000000000000", "110000000000001"},
        {"second of the deadline's 2, channel too", false, "rec_edit", "c2", c[1], "111000000000001",
         "111000000000000"},
        {"a third over the deadline's 2: the extra flag not stored", false, "rec_edit", "c3", c[2], "111000000000000",
         "101000000000000"},
        {"the record's own flag does not count against it", false, "rec_edit", "c1", c[0], "110000000000000",
         "110000000000001"},
        {"closed deadline, new vehicle; alpha's channel limit of 2 reached", true, "rec_add", "n1", "",
         "111100000000000", "100000000000000"},
        {"closed deadline, repeated add: the refused flag keeps the stored 1", false, "rec_add", "c1", "",
         "110000000000000", "110000000000001"},
        {"a closed deadline does not let a stored 0 become 1", false, "rec_add", "c3", "", "110000000000000",
         "100000000000000"},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.what);
        if (st.closeDeadline) {
            clock += 3 * 86400;
            a = alpha();
        }
        const QList<QPair<QString, QString>> fields = {{"magazine", st.sent}, {"sign", "SKODA"}};
        const Reply r = st.cid.isEmpty() ? addCar(a, alphaUid, st.local, fields)
                                         : a.post(head(st.command, alphaUid) + "&loc_ID=INST-1&id=" + s(st.local) +
                                                  "&cid=" + s(st.cid) + form(fields));
        ASSERT_EQ(s(r.result()), "0") << "the record itself is never refused";
        const QString cid = st.cid.isEmpty() ? r.values().value("cid") : st.cid;
        EXPECT_EQ(flagsOf(a, alphaUid).value(cid), st.stored);
    }

    // Parts: channels only, never in a module.
    const QString part = a.post(head("part_add", alphaUid) + "&loc_ID=INST-1&id=p1&pid=&magazine=111000000000001")
                             .values()
                             .value("pid");
    EXPECT_EQ(flagsOf(a, alphaUid, "getparts", "pid").value(part), "101000000000000");
}

TEST_F(Magazines, BrokenPlacementTextsAndUploadsOutsideATransactionChangeNothing)
{
    offer();
    Client a = alpha();
    const QStringList c = cars(a, alphaUid, 1, "c");
    const struct {
        const char *command, *name;
        QString text;
    } cases[] = {
        {"magazine_update", "magazines", c[0] + ",110000000000000,1;"},
        {"magazine_update", "magazines", c[0] + ",11x;"},
        {"magazine_update", "magazines", c[0] + ";"},
        {"module_update", "modules", c[0] + ",1,D1,M1;"},
        {"module_update", "modules", c[0] + ",1,D1,M1,0;"},
        {"module_update", "modules", c[0] + ",1,D1,M1,x2;"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(s(k.text));
        EXPECT_EQ(s(send(a, k.command, alphaUid, k.name, k.text).result()), "102");
    }
    EXPECT_EQ(flagsOf(a, alphaUid).value(c[0]), "100000000000000");
    EXPECT_EQ(count("SELECT COUNT(*) FROM module_placement"), 0);
    EXPECT_EQ(s(a.post("command=module_update&tid=1&uid=" + std::to_string(alphaUid) + "&modules=" + s(c[0]) +
                       ",1,D1,M1,2;&")
                    .result()),
              "104");
    EXPECT_EQ(count("SELECT COUNT(*) FROM module_placement"), 0);
}

TEST_F(Magazines, ModuleCellsFollowThePlacementOrderAndStayFreeOfOthersAndLimits)
{
    offer();
    Client a = alpha();
    Client b = beta();
    const QStringList c = cars(a, alphaUid, 6, "c");
    const QStringList bc = cars(b, betaUid, 2, "b");
    // Beta's first vehicle takes the first usable cell of M1.
    auto placed = send(b, "module_update", betaUid, "modules", bc[0] + ",1,D1,M1,2;").values();
    ASSERT_EQ(placed.value("result"), "0");
    EXPECT_EQ(placed.value("refused"), "");

    // Alpha's placements ordered by pos: c[1] (pos 2) would take cell 1,
    // beta's; c[0] (4) cell 2; c[2] (6) cell 3; c[3] (8) cell 4; c[4] (10)
    // cell 6 past the limit of 3; the small module has one usable cell; the
    // closed deadline's module and an unknown module take nothing.
    const QString text = c[0] + ",1,D1,M1,4;" + c[1] + ",1,D1,M1,2;" + c[3] + ",1,D1,M1,8;" + c[2] + ",1,D1,M1,6;" +
                         c[4] + ",1,D1,M1,10;" + c[0] + ",1,D1,S,2;" + c[5] + ",1,D1,S,4;" + c[2] + ",1,D0,C,2;" +
                         c[3] + ",1,D1,NOPE,2;" + bc[1] + ",1,D1,S,6;,1,D1,M1,12;";
    placed = send(a, "module_update", alphaUid, "modules", text).values();
    EXPECT_EQ(placed.value("result"), "0");
    EXPECT_EQ(placed.value("badID"), bc[1]);
    EXPECT_EQ(placed.value("refused").split(';'),
              (QStringList{c[1] + ",taken", c[4] + ",limit", c[5] + ",cell", c[2] + ",closed", c[3] + ",magazine"}));

    // The editorial office of Autotip, working on D1, sees the cells.
    const QByteArray jpeg = jpegOf(640, 480, qRgb(20, 90, 160));
    ASSERT_EQ(s(upload(a, alphaUid, c[0].toInt(), jpeg).result()), "0");
    ok({"magazine", "office", "1", "beta"});
    ok({"magazine", "deadline", "1", "D1"});
    QMap<QString, QMap<QString, QString>> got;
    for (const auto &r : records(b.post("command=getmagazinecars&uid=" + std::to_string(alphaUid))))
        got.insert(r.value("cid"), r);
    EXPECT_EQ(got[c[0]].value("ismod"), "1");
    EXPECT_EQ(got[c[0]].value("modules").split('|'), (QStringList{"M1,2", "S,1"}));
    EXPECT_EQ(got[c[2]].value("modules"), "M1,3");
    EXPECT_EQ(got[c[3]].value("modules"), "M1,4");
    EXPECT_FALSE(got.contains(c[1])) << "neither flagged for the magazine nor placed";
    // Alpha flagged nothing for the magazine itself: its module placements make it an advertiser.
    const auto advertisers = records(b.post("command=getprofileAll"));
    ASSERT_EQ(advertisers.size(), 1);
    EXPECT_EQ(advertisers[0].value("uid").toInt(), alphaUid);
    // A vehicle only placed in a module (not flagged for the magazine) has its photo served to the office.
    EXPECT_EQ(b.get("/repository/magazine/1/D1/user/" + std::to_string(alphaUid) + "/images/" +
                    s(got[c[0]].value("images")))
                  .body,
              jpeg.toStdString());

    // The modules of its advertisers with their drawing values.
    ok({"magazine", "module-layout", "1", "D1", "M1", "celw=50", "hdrfname=Tahoma"});
    const auto layouts = records(b.post("command=getmagazinemodules"));
    QStringList lines;
    for (const auto &l : layouts)
        lines << l.value("oid") + "/" + l.value("uid");
    EXPECT_EQ(lines, (QStringList{"M1/" + QString::number(alphaUid), "M1/" + QString::number(betaUid),
                                  "S/" + QString::number(alphaUid)}));
    EXPECT_EQ(layouts[0].value("adsmatrix"), "111101111110");
    EXPECT_EQ(layouts[0].value("adsw"), "4");
    EXPECT_EQ(layouts[0].value("celw"), "50");
    EXPECT_EQ(layouts[0].value("hdrfname"), "Tahoma");
    EXPECT_EQ(layouts[0].value("celh"), "36") << "a value the admin did not set has the module's default";
    EXPECT_EQ(layouts[0].size(), 7 + portal::modulelayout::values().size());

    // A refused update keeps what was placed: beta's vehicle, alpha's cell of a
    // vehicle refused now (c[0] moved behind c[4] in the small module).
    placed = send(a, "module_update", alphaUid, "modules", c[4] + ",1,D1,S,2;" + c[0] + ",1,D1,S,4;").values();
    EXPECT_EQ(placed.value("refused"), c[0] + ",cell");
    EXPECT_EQ(placements(betaUid, "M1"), 1);
    EXPECT_EQ(placements(alphaUid, "M1"), 0)
        << "M1 not named any more: alpha's vehicles left it";

    // Once D1 closes, its placements stand as they were.
    clock += 3 * 86400;
    a = alpha();
    b = beta();
    placed = send(a, "module_update", alphaUid, "modules", c[0] + ",1,D1,S,2;").values();
    EXPECT_EQ(placed.value("refused"), c[0] + ",closed");
    EXPECT_EQ(placements(alphaUid, "S"), 1);

    // A deleted vehicle leaves its cell.
    ASSERT_EQ(s(b.post(head("rec_delete", betaUid) + "&cid=" + s(bc[0])).result()), "0");
    EXPECT_EQ(placements(betaUid, "M1"), 0);
}

TEST_F(Magazines, TheAdminRefusesBrokenMagazinesDeadlinesAndModules)
{
    offer();
    const QStringList refused[] = {
        {"magazine", "add", "Dvojník", "--pos", "2"},
        {"magazine", "add", "Druh", "--pos", "6", "--kind", "3"},
        {"magazine", "add", "Limit", "--pos", "6", "--kind", "1", "--cars", "-1"},
        {"magazine", "set", "9", "--kind", "1"},
        {"magazine", "set", "1", "--visible", "yes"},
        {"magazine", "dealer-cars", "2", "nobody", "3"},
        {"magazine", "deadline-add", "1", "D1", "--name", "Znovu", "--from", "2026-01-01", "--close",
         "2026-02-01 12:00", "--ads", "1"},
        {"magazine", "deadline-add", "1", "../x", "--name", "N", "--from", "2026-01-01", "--close", "2026-02-01 12:00",
         "--ads", "1"},
        {"magazine", "deadline-add", "1", "D9", "--name", "N", "--from", "2026-01-01", "--close", "2026-02-01", "--ads",
         "1"},
        {"magazine", "deadline-add", "1", "D9", "--name", "N", "--from", "2026-03-01", "--close", "2026-02-01 12:00",
         "--ads", "1"},
        {"magazine", "deadline-add", "1", "D9", "--name", "", "--from", "2026-01-01", "--close", "2026-02-01 12:00",
         "--ads", "1"},
        {"magazine", "deadline-add", "7", "D9", "--name", "N", "--from", "2026-01-01", "--close", "2026-02-01 12:00",
         "--ads", "1"},
        {"magazine", "module-add", "1", "D1", "M9", "--name", "N", "--cols", "2", "--rows", "2", "--matrix", "110",
         "--ads", "1"},
        {"magazine", "module-add", "1", "D1", "M9", "--name", "N", "--cols", "2", "--rows", "2", "--matrix", "11a1",
         "--ads", "1"},
        {"magazine", "module-add", "1", "D1", "M9", "--name", "N", "--cols", "0", "--rows", "2", "--matrix", "",
         "--ads", "1"},
        {"magazine", "module-add", "1", "D1", "M9", "--name", "N", "--cols", "2", "--rows", "0", "--matrix", "",
         "--ads", "1"},
        {"magazine", "module-add", "1", "D1", "M9", "--name", "N", "--cols", "1", "--rows", "2", "--matrix", "00",
         "--ads", "1"},
        {"magazine", "module-add", "1", "D1", "M1", "--name", "N", "--cols", "1", "--rows", "1", "--matrix", "1",
         "--ads", "1"},
        {"magazine", "module-add", "1", "D7", "M9", "--name", "N", "--cols", "1", "--rows", "1", "--matrix", "1",
         "--ads", "1"},
        {"magazine", "module-add", "1", "D1", "M9", "--name", "N", "--cols", "1", "--rows", "1", "--matrix", "1",
         "--ads", "1", "--bg", "../etc/passwd"},
        {"magazine", "module-layout", "1", "D1", "M1", "celw=wide"},
        {"magazine", "module-layout", "1", "D1", "M1", "colour=red"},
        {"magazine", "module-remove", "1", "D1", "M9"},
        {"magazine", "deadline-remove", "1", "D9"},
    };
    for (const QStringList &args : refused) {
        SCOPED_TRACE(s(args.join(' ')));
        EXPECT_EQ(admin(args), 1);
    }
    const QStringList usages[] = {
        {"magazine", "add", "Bez pozice"},
        {"magazine", "deadline-add", "1", "D9", "--name", "N"},
        {"magazine", "module-add", "1", "D1", "M9", "--name", "N", "--cols", "1"},
        {"magazine", "module-add", "1", "D1", "M9", "--wrong", "1"},
    };
    for (const QStringList &args : usages) {
        SCOPED_TRACE(s(args.join(' ')));
        EXPECT_EQ(admin(args), 2);
    }
    QString out;
    ASSERT_EQ(admin({"magazine", "modules"}, &out), 0);
    EXPECT_EQ(out.count('\n'), 3) << "nothing refused was written";
    ASSERT_EQ(admin({"magazine", "deadlines"}, &out), 0);
    EXPECT_EQ(out.count('\n'), 3);

    // Removing a deadline removes its modules.
    ok({"magazine", "deadline-remove", "1", "D1"});
    ASSERT_EQ(admin({"magazine", "modules"}, &out), 0);
    EXPECT_EQ(s(out.section('\t', 2, 2)), "C");
}

} // namespace
} // namespace portaltest
