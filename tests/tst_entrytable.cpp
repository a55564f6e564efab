// The window's entry tables take a block read reply into the rows of the
// block it answers, and only such a reply of this session makes the block's
// entries known.

#include "mainwindow.h"
#include "noports.h"

#include "../pages/entrytable.h"

#include <QModbusDataUnit>
#include <QModbusReply>
#include <QStatusBar>
#include <QtTest>

namespace {

// The rows that hold an entry and the entries the table counts as known.
struct Outcome
{
    bool taken = false;
    int block = -2;
    QList<int> used;
    QList<int> known;
    bool modelShowsRows = false;
};

template <class Row>
Outcome applyTo(MainWindow *w, EntryTable::Table<Row> &table, const QList<Row> &rows,
                const RowListModel<Row> *model, QString Row::*text, int start, int count,
                bool newSession)
{
    // Every register filled: each decoded entry is in use.
    QModbusReply reply(QModbusReply::Common, 1);
    reply.setResult(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, start,
                                    QVector<quint16>(count, 0x4142)));

    Outcome out;
    out.taken = table.applyReply(w, &reply, &out.block);
    if (newSession)
        w->session.linkOpened();
    for (int r = 0; r < rows.size(); ++r) {
        if (!(rows.at(r).*text).isEmpty())
            out.used << r;
        if (table.known(r))
            out.known << r;
    }
    out.modelShowsRows = model->rows.size() == rows.size();
    for (int r = 0; out.modelShowsRows && r < rows.size(); ++r)
        out.modelShowsRows = model->rows.at(r).*text == rows.at(r).*text;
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
    void init();
    void cleanup();
    void blockReply_data();
    void blockReply();

private:
    MainWindow *w = nullptr;
};

void TestEntryTable::init()
{
    MainWindow::setPortLister(&noPorts);
    w = new MainWindow;
}

void TestEntryTable::cleanup()
{
    delete w;
    w = nullptr;
    MainWindow::setPortLister(nullptr);
}

void TestEntryTable::blockReply_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("newSession");   // a session begins after the reply
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("block");
    QTest::addColumn<QList<int>>("used");   // rows that hold an entry afterwards
    QTest::addColumn<bool>("known");        // those rows' entries count as known
    QTest::addColumn<QString>("status");

    const QString none;
    const QString shortText = "Read response error: the device answered %1 of %2 registers.";

    QTest::newRow("sensors, first block") << "sensor" << 500 << 70 << false << true << 0 << range(0, 10)
                                          << true << none;
    QTest::newRow("sensors, second block") << "sensor" << 570 << 70 << false << true << 1
                                           << range(10, 10) << true << none;
    QTest::newRow("sensors, an entry's start is no block's") << "sensor" << 507 << 70 << false << true
                                                             << -1 << QList<int>() << false << none;
    QTest::newRow("sensors, past the table") << "sensor" << 640 << 70 << false << true << -1
                                             << QList<int>() << false << none;
    QTest::newRow("sensors, short reply") << "sensor" << 500 << 69 << false << false << -1 << QList<int>()
                                          << false << shortText.arg(69).arg(70);
    QTest::newRow("sensors, read in another session") << "sensor" << 570 << 70 << true << true << 1
                                                      << range(10, 10) << false << none;
    QTest::newRow("rules, last block") << "rule" << 2672 << 90 << false << true << 3 << range(30, 10)
                                       << true << none;
    QTest::newRow("rules, the monitor's start") << "rule" << 2000 << 90 << false << true << -1
                                                << QList<int>() << false << none;
    QTest::newRow("rules, short reply") << "rule" << 2402 << 89 << false << false << -1 << QList<int>()
                                        << false << shortText.arg(89).arg(90);
    QTest::newRow("monitor, third block") << "monitor" << 2180 << 90 << false << true << 2
                                          << range(20, 10) << true << none;
    QTest::newRow("monitor, the rules' start") << "monitor" << 2402 << 90 << false << true << -1
                                               << QList<int>() << false << none;
    QTest::newRow("OBIS, last block") << "obis" << 7396 << 44 << false << true << 9 << range(18, 2)
                                      << true << none;
    QTest::newRow("OBIS, an entry's start is no block's") << "obis" << 7022 << 44 << false << true << -1
                                                          << QList<int>() << false << none;
    QTest::newRow("OBIS, short reply") << "obis" << 7000 << 43 << false << false << -1 << QList<int>()
                                       << false << shortText.arg(43).arg(44);
    QTest::newRow("OBIS, read in another session") << "obis" << 7000 << 44 << true << true << 0
                                                   << range(0, 2) << false << none;
}

void TestEntryTable::blockReply()
{
    QFETCH(QString, table);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(bool, newSession);
    QFETCH(bool, taken);
    QFETCH(int, block);
    QFETCH(QList<int>, used);
    QFETCH(bool, known);
    QFETCH(QString, status);

    w->statusBar()->clearMessage();
    Outcome out;
    if (table == "sensor")
        out = applyTo(w, w->sensorTable, w->sensorRows, w->sensorModel, &SensorRow::name, start, count,
                      newSession);
    else if (table == "rule")
        out = applyTo(w, w->ruleChainTable, w->ruleChainRows, w->ruleChainModel, &RuleChainRow::tag,
                      start, count, newSession);
    else if (table == "monitor")
        out = applyTo(w, w->monitorTable, w->monitorRows, w->monitorModel, &MonitorRow::tag, start,
                      count, newSession);
    else
        out = applyTo(w, w->obisTable, w->obisRows, w->obisModel, &ObisRow::code, start, count,
                      newSession);

    QCOMPARE(out.taken, taken);
    QCOMPARE(out.block, block);
    QCOMPARE(out.used, used);
    QCOMPARE(out.known, known ? used : QList<int>());
    QVERIFY(out.modelShowsRows);
    QCOMPARE(w->statusBar()->currentMessage(), status);
}

QTEST_MAIN(TestEntryTable)
#include "tst_entrytable.moc"
