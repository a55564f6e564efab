// An entry table on its own (rows, model, view, session): a block read
// reply fills the rows of the block it answers, and only such a reply of
// this session makes the block's entries known; Add's free entry passes by
// the rows in use and those a write waits for; a row is put and removed
// in the list, the model and the view together.

#include "pages/gateway/obistablekind.h"
#include "pages/rtu/rtutablekinds.h"
#include "pages/tables/entrytable.h"
#include "pages/tables/tablelook.h"

#include <QtTest>

namespace {

// A page's table with rows numbered as the page numbers them, a model and
// a view, and a session of its own.
template <class Row, class Model>
struct Fixture
{
    template <class Number>
    Fixture(const EntryTable::Kind<Row> &kind, int rowCount, Number Row::*number)
        : rows(EntryTable::numberedRows(rowCount, number))
    {
        view.setModel(&model);
        table.attach(&model, &view, kind);
    }

    QList<int> used() const
    {
        QList<int> list;
        for (int r = 0; r < rows.size(); ++r) {
            if (table.inUse(rows.at(r)))
                list << r;
        }
        return list;
    }
    QList<int> shown() const
    {
        QList<int> list;
        for (int r = 0; r < rows.size(); ++r) {
            if (!view.isRowHidden(r))
                list << r;
        }
        return list;
    }
    // The model shows the rows as the list holds them.
    bool modelShowsRows() const
    {
        if (model.rows.size() != rows.size())
            return false;
        for (int r = 0; r < rows.size(); ++r) {
            if (table.inUse(model.rows.at(r)) != table.inUse(rows.at(r)))
                return false;
        }
        return true;
    }

    Session session;
    QList<Row> rows;
    Model model;
    QTableView view;
    EntryTable::Table<Row> table{rows, &session};
};

using SensorTable = Fixture<SensorRow, sensor>;
using RuleTable = Fixture<RuleChainRow, RuleChain>;
using MonitorTable = Fixture<MonitorRow, ruleMonitor>;
using ObisTable = Fixture<ObisRow, dlmsModel>;

SensorTable *sensorTable() { return new SensorTable(EntryTable::sensorKind(), 50, &SensorRow::sequence); }
ObisTable *obisTable() { return new ObisTable(EntryTable::obisKind(), 20, &ObisRow::id); }

// What a block's values did: the block, the rows in use and the entries
// known afterwards.
struct Outcome
{
    int block = -2;
    QList<int> used;
    QList<int> known;
    bool modelShowsRows = false;
};

template <class Row, class Model>
Outcome takeBlock(Fixture<Row, Model> &f, int start, int count, bool newSession)
{
    // Every register filled: each decoded entry is in use.
    Outcome out;
    out.block = f.table.takeBlock(QVector<quint16>(count, 0x4142), start);
    if (newSession)
        f.session.linkOpened();
    out.used = f.used();
    for (int r = 0; r < f.rows.size(); ++r) {
        if (f.table.known(r))
            out.known << r;
    }
    out.modelShowsRows = f.modelShowsRows();
    return out;
}

QList<int> range(int first, int count)
{
    QList<int> list;
    for (int i = first; i < first + count; ++i)
        list << i;
    return list;
}

} // namespace

class TestEntryTable : public QObject
{
    Q_OBJECT

private slots:
    void blockReply_data();
    void blockReply();
    void firstFree_data();
    void firstFree();
    void putAndRemove();
    void showAndReset();
};

void TestEntryTable::blockReply_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("newSession");   // a session begins after the reply
    QTest::addColumn<int>("block");
    QTest::addColumn<QList<int>>("used");   // rows that hold an entry afterwards
    QTest::addColumn<bool>("known");        // those rows' entries count as known

    QTest::newRow("sensors, first block") << "sensor" << 500 << 70 << false << 0 << range(0, 10) << true;
    QTest::newRow("sensors, second block") << "sensor" << 570 << 70 << false << 1 << range(10, 10) << true;
    QTest::newRow("sensors, an entry's start is no block's") << "sensor" << 507 << 70 << false << -1
                                                             << QList<int>() << false;
    QTest::newRow("sensors, past the table") << "sensor" << 640 << 70 << false << -1 << QList<int>()
                                             << false;
    QTest::newRow("sensors, short reply") << "sensor" << 500 << 69 << false << -1 << QList<int>() << false;
    QTest::newRow("sensors, read in another session") << "sensor" << 570 << 70 << true << 1
                                                      << range(10, 10) << false;
    QTest::newRow("rules, last block") << "rule" << 2672 << 90 << false << 3 << range(30, 10) << true;
    QTest::newRow("rules, the monitor's start") << "rule" << 2000 << 90 << false << -1 << QList<int>()
                                                << false;
    QTest::newRow("rules, short reply") << "rule" << 2402 << 89 << false << -1 << QList<int>() << false;
    QTest::newRow("monitor, third block") << "monitor" << 2180 << 90 << false << 2 << range(20, 10) << true;
    QTest::newRow("monitor, the rules' start") << "monitor" << 2402 << 90 << false << -1 << QList<int>()
                                               << false;
    QTest::newRow("OBIS, last block") << "obis" << 7396 << 44 << false << 9 << range(18, 2) << true;
    QTest::newRow("OBIS, an entry's start is no block's") << "obis" << 7022 << 44 << false << -1
                                                          << QList<int>() << false;
    QTest::newRow("OBIS, short reply") << "obis" << 7000 << 43 << false << -1 << QList<int>() << false;
    QTest::newRow("OBIS, read in another session") << "obis" << 7000 << 44 << true << 0 << range(0, 2)
                                                   << false;
}

void TestEntryTable::blockReply()
{
    QFETCH(QString, table);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(bool, newSession);
    QFETCH(int, block);
    QFETCH(QList<int>, used);
    QFETCH(bool, known);

    Outcome out;
    if (table == "sensor") {
        QScopedPointer<SensorTable> f(sensorTable());
        out = takeBlock(*f, start, count, newSession);
    } else if (table == "rule") {
        RuleTable f(EntryTable::ruleChainKind(), 40, &RuleChainRow::index);
        out = takeBlock(f, start, count, newSession);
    } else if (table == "monitor") {
        MonitorTable f(EntryTable::monitorKind(), 40, &MonitorRow::index);
        out = takeBlock(f, start, count, newSession);
    } else {
        QScopedPointer<ObisTable> f(obisTable());
        out = takeBlock(*f, start, count, newSession);
    }

    QCOMPARE(out.block, block);
    QCOMPARE(out.used, used);
    QCOMPARE(out.known, known ? used : QList<int>());
    QVERIFY(out.modelShowsRows);
}

void TestEntryTable::firstFree_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<int>>("used");      // entries that hold one
    QTest::addColumn<QList<int>>("pending");   // entries a write waits for
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("answered");         // once every write is answered

    QTest::newRow("sensors, none used") << "sensor" << QList<int>() << QList<int>() << 0 << 0;
    QTest::newRow("sensors, the first used") << "sensor" << range(0, 3) << QList<int>() << 3 << 3;
    QTest::newRow("sensors, a gap") << "sensor" << QList<int>{0, 2} << QList<int>() << 1 << 1;
    // Rows 20-49 stand for no entry.
    QTest::newRow("sensors, every entry used") << "sensor" << range(0, 20) << QList<int>() << -1 << -1;
    QTest::newRow("sensors, a write waits") << "sensor" << QList<int>() << QList<int>{0} << 1 << 0;
    QTest::newRow("OBIS, a write waits for the first") << "obis" << QList<int>() << QList<int>{0} << 1 << 0;
    QTest::newRow("OBIS, used and waited for") << "obis" << QList<int>{0} << QList<int>{1, 3} << 2 << 1;
    QTest::newRow("OBIS, the last one waited for") << "obis" << range(0, 19) << QList<int>{19} << -1 << 19;
}

void TestEntryTable::firstFree()
{
    QFETCH(QString, table);
    QFETCH(QList<int>, used);
    QFETCH(QList<int>, pending);
    QFETCH(int, expected);
    QFETCH(int, answered);

    auto check = [&](auto &f, auto use) {
        for (int e : used)
            use(&f.rows[e]);
        for (int e : pending)
            f.table.setPending(e, true);
        QCOMPARE(f.table.firstFree(), expected);
        for (int e : pending)
            f.table.setPending(e, false);
        QCOMPARE(f.table.firstFree(), answered);
    };
    if (table == "sensor") {
        QScopedPointer<SensorTable> f(sensorTable());
        check(*f, [](SensorRow *row) { row->name = "S"; });
    } else {
        QScopedPointer<ObisTable> f(obisTable());
        check(*f, [](ObisRow *row) { row->code = "1.0.1.8.0.255"; });
    }
}

// put changes the list, the model and the view; remove frees the row and
// hides it (or keeps it shown), and the model keeps its copy meanwhile.
void TestEntryTable::putAndRemove()
{
    QScopedPointer<SensorTable> f(sensorTable());
    SensorRow row;
    row.name = "PUMP";
    row.sequence = 3;
    f->table.put(3, row);
    QCOMPARE(f->rows.at(3).name, QString("PUMP"));
    QCOMPARE(f->model.rows.at(3).name, QString("PUMP"));
    QCOMPARE(f->shown(), QList<int>{3});

    f->table.put(4, row);
    f->table.remove(3);
    QVERIFY(f->rows.at(3).name.isEmpty());
    QCOMPARE(f->rows.at(3).sequence, quint32(3));
    QCOMPARE(f->model.rows.at(3).name, QString("PUMP"));
    QCOMPARE(f->shown(), QList<int>{4});

    f->table.remove(4, false);
    QVERIFY(f->rows.at(4).name.isEmpty());
    QCOMPARE(f->shown(), QList<int>{4});

    // A free row put in its place hides it.
    f->table.put(4, SensorRow());
    QVERIFY(f->shown().isEmpty());
    QVERIFY(f->modelShowsRows());
}

// A block's rows are shown once read; a read of the rule chain hides none;
// reset frees and hides every row, the model shows them freed and no entry
// is known.
void TestEntryTable::showAndReset()
{
    RuleTable f(EntryTable::ruleChainKind(), 40, &RuleChainRow::index);
    QVERIFY(f.shown().isEmpty());
    QVERIFY(f.modelShowsRows());

    f.table.showRead(f.table.takeBlock(QVector<quint16>(90, 0x4142), 2492));
    QCOMPARE(f.shown(), range(10, 10));
    // A row shown earlier stays shown, though free now.
    f.view.setRowHidden(35, false);
    f.table.showRead();
    QCOMPARE(f.shown(), range(10, 10) << 35);

    f.table.reset();
    QVERIFY(f.used().isEmpty());
    QVERIFY(f.shown().isEmpty());
    QVERIFY(f.modelShowsRows());
    QVERIFY(f.model.rows.at(10).tag.isEmpty());
    // A freed row is as new but for its own number.
    QCOMPARE(f.rows.at(10).inDevId, quint16(0));
    QCOMPARE(f.rows.at(10).type, qint16(0));
    QCOMPARE(f.rows.at(10).index, quint16(10));
    QVERIFY(!f.table.known(10));
}

QTEST_MAIN(TestEntryTable)
#include "tst_entrytable.moc"
