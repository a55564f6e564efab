// Table models of the pages: roles, headers, flags, editing, list
// replacement and the event log's sort.

#include "app/dialogs/writeregistermodel.h"
#include "app/registers/regcodec.h"
#include "pages/endnode/netmodel.h"
#include "pages/gateway/dlmsmodel.h"
#include "pages/rtu/eventlogmodel.h"
#include "pages/rtu/mapmodel.h"
#include "pages/rtu/rulechainmodel.h"
#include "pages/rtu/rulemonitormodel.h"
#include "pages/rtu/sensormodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <ctime>
#include <functional>
#include <memory>

namespace {

// Drives the table models of the pages through the QAbstractItemModel interface and checks what a
// view would see. makeFilled() turns a model name into a filled model, so one slot can run the
// same checks over many models, with the names coming from its _data table. Slots that look at
// single cells or at sorting build their own model and rows instead. Signal spies count resets and
// dataChanged, since a view depends on those signals as much as on the data. The time zone is
// process-wide state: it is set to UTC first, and the slot that changes it sets it back.
const int kLeft = int(Qt::AlignLeft | Qt::AlignVCenter);   // 129
const int kCentre = int(Qt::AlignHCenter | Qt::AlignVCenter); // 132

// A model as a table view asks it: no rows or columns under a cell. The
// models themselves answer for the root whatever the parent is.
template <class Model>
class AsTable : public Model
{
public:
    // The default argument is repeated because an override does not inherit it, and calls without
    // a parent are made on this type.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // The qualified call reaches the model's own count; an unqualified one would come back
        // here and recurse.
        return parent.isValid() ? 0 : Model::rowCount(parent);
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : Model::columnCount(parent);
    }
};

// Both branches return a pointer to Model, so callers can use setList() and the fields whether or
// not the wrapper is there. Deleting the wrapper through that pointer works because QObject's
// destructor is virtual.
template <class Model>
std::unique_ptr<Model> create(bool asTable)
{
    if (asTable)
        return std::make_unique<AsTable<Model>>();
    return std::make_unique<Model>();
}

// Empties a row list model, then gives it its rows back.
template <class Model>
void refill(QAbstractItemModel *m)
{
    // The cast is unchecked: the caller has to name the model type that m really has. An AsTable
    // wrapper fits too, as it derives from that type.
    auto *model = static_cast<Model *>(m);
    // This has to be a copy. A reference to the model's own list would be empty after the next
    // line, and nothing would be left to put back.
    const auto rows = model->rows;
    model->setList({});
    model->setList(rows);
}

// Each model filled with two distinct rows, so that a change to the wrong
// row or cell shows up; asTable: as a table view asks it.
std::unique_ptr<QAbstractItemModel> makeFilled(const QString &name, bool asTable = false)
{
    // The names used here are the strings in the "model" column of the data tables; a new model
    // needs a branch here before a table can name it.
    if (name == "net") {
        auto m = create<NetModel>(asTable);
        // One row is unticked and one ticked, so setData() can test a change in either direction.
        m->setList({{1, false}, {2, true}});
        return m;
    }
    if (name == "sensor") {
        auto m = create<sensor>(asTable);
        SensorRow a;
        a.name = "KT-90";
        a.slaveId = 1;
        a.functionCode = 3;
        a.address = 100;
        a.length = 2;
        a.sequence = 0;
        // The second row differs from the first only in name and sequence, so only columns 0 and 5
        // tell the two rows apart.
        SensorRow b = a;
        b.name = "PT100";
        b.sequence = 1;
        m->setList({a, b});
        return m;
    }
    if (name == "rulechain") {
        auto m = create<RuleChain>(asTable);
        // Types 1 and 2 are shown as V-A and A-V, so the two rows differ in the translated column
        // as well.
        m->setList({{"abc", 1, 2, 1, 3, 4, 0}, {"def", 5, 6, 2, 7, 0, 1}});
        return m;
    }
    if (name == "monitor") {
        auto m = create<ruleMonitor>(asTable);
        // The rows cover both result texts: 1 shows as Success and 0 as Fail.
        m->setList({{"abc", 10, 0, 1, "t0", 0}, {"def", 20, 3, 0, "t1", 1}});
        return m;
    }
    if (name == "eventlog") {
        auto m = create<eventLogModel>(asTable);
        m->setList({{"abc", 1, 0, 2, 0, 1, 0}, {"def", 3, 1, 4, 60, 0, 1}});
        return m;
    }
    if (name == "dlms") {
        auto m = create<dlmsModel>(asTable);
        // The second row has an id but empty texts, so the checks also meet cells with nothing to
        // show.
        m->setList({{0, "1.0.1.8.0.255", "12.5", "t0", "active"}, {1, "", "", "", ""}});
        return m;
    }
    if (name == "map") {
        auto m = create<mapModel>(asTable);
        m->setList({{9, 4, 9}, {0, 0, 0}});
        return m;
    }
    if (name == "writeregister") {
        auto m = create<WriteRegisterModel>(asTable);
        // Three values from address 2 span 2 to 4, and the coil and the register filled below lie
        // inside that span. The count is passed as text.
        m->setStartAddress(2);
        m->setNumberOfValues("3");
        m->coils.setBit(2);
        m->holdingRegisters[3] = 4321;
        return m;
    }
    // An unknown name gives a null pointer. Only modelTester() checks for it, so the other slots
    // rely on their tables naming a model handled above.
    return nullptr;
}

// Display and check state of every cell, to prove that nothing changed.
QVariantList snapshot(const QAbstractItemModel &m)
{
    // Two entries are stored per cell, row by row: the display value of cell (r, c) is at (r *
    // columns + c) * 2 and its check state right after it. setData() computes positions from this
    // layout, so the two have to change together.
    QVariantList cells;
    for (int r = 0; r < m.rowCount(); ++r)
        for (int c = 0; c < m.columnCount(); ++c) {
            cells << m.index(r, c).data(Qt::DisplayRole);
            cells << m.index(r, c).data(Qt::CheckStateRole);
        }
    return cells;
}

// Fills just the fields that the sort checks use; the others keep what EventRow gives them by
// default.
EventRow makeEvent(const QString &tag, quint16 id, quint16 type, quint32 ts)
{
    EventRow e;
    e.tag = tag;
    e.valueIn = id; // identifies the event in the sort checks
    e.type = type;
    e.timestamp = ts;
    return e;
}

// Reads the ids through column 1, the input value that makeEvent() uses as an id. The order is
// thus taken from the shown cells and not from the model's row list.
QList<int> eventIds(const eventLogModel &m)
{
    QList<int> ids;
    for (int r = 0; r < m.rowCount(); ++r)
        ids << m.index(r, 1).data().toInt();
    return ids;
}

// setList takes a copy, resets also for its own list, and the copy is
// independent of the caller's list afterwards.
template <typename Model, typename Row>
void checkSetList(const std::function<Row(int)> &makeRow, const std::function<int(const Row &)> &key)
{
    // The callers supply makeRow, which builds a row from a number, and key, which reads that
    // number back. A failed comparison leaves only this helper, and the calling slot goes on.
    Model m;
    QCOMPARE(m.rowCount(), 0);
    QSignalSpy aboutToReset(&m, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);

    // After the loop the rows have the keys 0, 1 and 2, so a key also tells the position a row
    // should have.
    QList<Row> list;
    for (int i = 0; i < 3; ++i)
        list << makeRow(i);
    m.setList(list);
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m.rowCount(), 3);

    // The caller's list now holds keys 7 and 1, while the model has to keep 0, 1 and 2. A model
    // that shared the list would show two rows, the first with key 7.
    list[0] = makeRow(7);
    list.removeLast();
    QCOMPARE(m.rows.size(), 3);
    QCOMPARE(key(m.rows.at(0)), 0);

    // The argument is the model's own list. An implementation that cleared its rows before copying
    // would lose them here.
    m.setList(m.rows);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(key(m.rows.at(2)), 2);

    // An empty list must also announce a reset, or a view would keep showing the old three rows.
    m.setList(QList<Row>());
    QCOMPARE(reset.count(), 3);
    QCOMPARE(m.rowCount(), 0);
}

// updateList (list by value) behaves as setList: a copy, a reset also for
// the model's own list.
template <typename Model, typename Row>
void checkUpdateList(const std::function<Row(int)> &makeRow, const std::function<int(const Row &)> &key)
{
    Model m;
    QSignalSpy aboutToReset(&m, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);

    QList<Row> list;
    for (int i = 0; i < 3; ++i)
        list << makeRow(i);
    m.updateList(list);
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m.rowCount(), 3);

    // Leaves the caller's list as keys 9 and 2. The model's row 1 must still have key 1; with a
    // shared list it would have key 2.
    list[1] = makeRow(9);
    list.removeFirst();
    QCOMPARE(m.rows.size(), 3);
    QCOMPARE(key(m.rows.at(1)), 1);

    // Passing the model its own rows has to keep all three of them, and still counts as a full
    // reset.
    m.updateList(m.rows);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(key(m.rows.at(2)), 2);

    m.updateList(QList<Row>());
    QCOMPARE(reset.count(), 3);
    QCOMPARE(m.rowCount(), 0);
}

} // namespace

// Qt Test finds the tests through these private slots and runs them in the order of declaration,
// initTestCase() ahead of the rest. Each test builds a fresh model, so a failure in one does not
// leave changed rows for the next.
class TestModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void shapeAndAlignment_data();
    void shapeAndAlignment();
    void headers_data();
    void headers();
    void flags_data();
    void flags();
    void setData_data();
    void setData();
    void setListResets_data();
    void setListResets();
    void updateListResets_data();
    void updateListResets();

    void netCells();
    void netResetRows();
    void sensorCells();
    void ruleChainCells();
    void monitorCells();
    void dlmsCells();
    void typeTextAcrossModels_data();
    void typeTextAcrossModels();
    void resultTextAcrossModels_data();
    void resultTextAcrossModels();
    void eventTimestamp_data();
    void eventTimestamp();

    void eventSort_data();
    void eventSort();
    void eventSortResultWithoutReceivedRows();

    void modelTester_data();
    void modelTester();
};

// Time stamps are shown in local time, so the zone has to be fixed before any text is compared.
// tzset() makes the C library read the changed variable.
void TestModels::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
}

void TestModels::shapeAndAlignment_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("alignment");

    QTest::newRow("net") << "net" << 2 << kLeft;
    QTest::newRow("sensor") << "sensor" << 6 << kLeft;
    // There are seven columns but only six titles; the last one is the untitled section in
    // headers_data().
    QTest::newRow("rulechain") << "rulechain" << 7 << kCentre;
    QTest::newRow("monitor") << "monitor" << 5 << kCentre;
    QTest::newRow("eventlog") << "eventlog" << 6 << kCentre;
    QTest::newRow("dlms") << "dlms" << 5 << kLeft;
}

void TestModels::shapeAndAlignment()
{
    QFETCH(QString, model);
    QFETCH(int, columns);
    QFETCH(int, alignment);

    auto m = makeFilled(model);
    // makeFilled() gives each model listed for this slot two rows, which is why the count is a
    // constant and not a column of the table.
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->columnCount(), columns);
    // the parent is not looked at
    QCOMPARE(m->rowCount(m->index(0, 0)), 2);
    // These models answer with their full size even under a cell. That is the reason for AsTable,
    // which modelTester() uses.
    QCOMPARE(m->columnCount(m->index(0, 0)), columns);

    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < columns; ++c) {
            const QVariant a = m->index(r, c).data(Qt::TextAlignmentRole);
            // The message names the cell, because a plain failure inside the loop would not tell
            // which one it was.
            QVERIFY2(a.isValid(), qPrintable(QString("cell %1,%2").arg(r).arg(c)));
            QCOMPARE(a.toInt(), alignment);
            // Roles the models do not serve must give an invalid variant, so that the view falls
            // back to its own defaults.
            QVERIFY(!m->index(r, c).data(Qt::ToolTipRole).isValid());
            QVERIFY(!m->index(r, c).data(Qt::DecorationRole).isValid());
        }

    // out of range cells have no index and no data
    QVERIFY(!m->index(2, 0).isValid());
    QVERIFY(!m->index(0, columns).isValid());
    // The model is asked directly here. QModelIndex().data() would return an invalid variant by
    // itself without calling the model at all.
    for (int role : {int(Qt::DisplayRole), int(Qt::TextAlignmentRole), int(Qt::CheckStateRole)})
        QVERIFY(!m->data(QModelIndex(), role).isValid());
}

void TestModels::headers_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("section");
    QTest::addColumn<Qt::Orientation>("orientation");
    // A QVariant is used so that a row can ask for no title: an invalid variant means the model
    // must return nothing, which differs from an empty string.
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<int>("alignment");

    // The field untitled is the first section without a title. For the rule chain, section 6 is a
    // real column; for the others it is the first one past the end.
    struct Set { const char *model; int alignment; QStringList texts; int untitled; };
    const QList<Set> sets = {
        {"net", kLeft, {"Status", "ID"}, 2},
        {"sensor", kLeft, {"RTU Name", "Slave ID", "Function Code", "Address", "Length", "Seqeuence Debug"}, 6},
        {"rulechain", kCentre, {"Tag", "IN Dev_ID", "IN_CH", "Type", "OUT Dev_ID", "OUT_CH"}, 6},
        {"monitor", kCentre, {"Tag", "Value", "Type", "Result", "TimeStamp"}, 5},
        {"eventlog", kCentre, {"Tag", "Value Input", "Type", "Value Output", "Result", "TimeStamp"}, 6},
        {"dlms", kLeft, {"ID", "OBIS Code", "Value", "Timestamp", "Status"}, 5},
    };
    // Each set yields one row per title and four more. The net model has two titles and so gives
    // six rows.
    for (const Set &s : sets) {
        for (int i = 0; i < s.texts.size(); ++i)
            QTest::addRow("%s h%d", s.model, i) << s.model << i << Qt::Horizontal
                                                 << QVariant(s.texts.at(i)) << s.alignment;
        QTest::addRow("%s h%d untitled", s.model, s.untitled)
            << s.model << s.untitled << Qt::Horizontal << QVariant() << s.alignment;
        // Section -1 must be refused without reading in front of the list of titles.
        QTest::addRow("%s h-1", s.model) << s.model << -1 << Qt::Horizontal << QVariant() << s.alignment;
        // Row headers have no text, yet the alignment is still expected for them.
        QTest::addRow("%s v0", s.model) << s.model << 0 << Qt::Vertical << QVariant() << s.alignment;
        QTest::addRow("%s v1", s.model) << s.model << 1 << Qt::Vertical << QVariant() << s.alignment;
    }
}

void TestModels::headers()
{
    QFETCH(QString, model);
    QFETCH(int, section);
    QFETCH(Qt::Orientation, orientation);
    QFETCH(QVariant, text);
    QFETCH(int, alignment);

    auto m = makeFilled(model);
    const QVariant shown = m->headerData(section, orientation, Qt::DisplayRole);
    // Validity is compared first, because an invalid variant also converts to an empty string and
    // the text alone could not tell the two apart.
    QCOMPARE(shown.isValid(), text.isValid());
    if (text.isValid())
        QCOMPARE(shown.toString(), text.toString());

    // The alignment does not depend on the section: it is answered even for section -1, for
    // sections past the end and for the vertical header.
    const QVariant a = m->headerData(section, orientation, Qt::TextAlignmentRole);
    QVERIFY(a.isValid());
    QCOMPARE(a.toInt(), alignment);

    QVERIFY(!m->headerData(section, orientation, Qt::ToolTipRole).isValid());
}

void TestModels::flags_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::ItemFlags>("expected");

    const Qt::ItemFlags view = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const Qt::ItemFlags edit = view | Qt::ItemIsEditable;

    // The tick box needs the checkable flag on top of the editable one; the id column beside it
    // has no box.
    QTest::newRow("net status") << "net" << 0 << (edit | Qt::ItemIsUserCheckable);
    QTest::newRow("net id") << "net" << 1 << edit;
    for (int c = 0; c < 6; ++c)
        QTest::addRow("sensor %d", c) << "sensor" << c << view;
    for (int c = 0; c < 7; ++c)
        QTest::addRow("rulechain %d", c) << "rulechain" << c << view;
    for (int c = 0; c < 5; ++c)
        QTest::addRow("monitor %d", c) << "monitor" << c << view;
    for (int c = 0; c < 6; ++c)
        QTest::addRow("eventlog %d", c) << "eventlog" << c << view;
    // Only column 1, the OBIS code, carries the editable flag in this model.
    for (int c = 0; c < 5; ++c)
        QTest::addRow("dlms %d", c) << "dlms" << c << (c == 1 ? edit : view);
}

void TestModels::flags()
{
    QFETCH(QString, model);
    QFETCH(int, column);
    QFETCH(Qt::ItemFlags, expected);

    auto m = makeFilled(model);
    // Row 1 is asked so that flags tied by mistake to the first row would show.
    QCOMPARE(m->flags(m->index(1, column)), expected);
    // an invalid index gets the base class's flags
    QCOMPARE(m->flags(QModelIndex()), Qt::ItemFlags(Qt::NoItemFlags));
}

void TestModels::setData_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    // probeRole and after say where to look once the call is done and what must be there. An
    // invalid after, used for refused calls, leaves the check to the snapshot alone.
    QTest::addColumn<int>("probeRole");
    QTest::addColumn<QVariant>("after");

    const int check = Qt::CheckStateRole;
    const int edit = Qt::EditRole;
    const int disp = Qt::DisplayRole;

    // NetModel: only column 0, edit or check-state role; checked exactly at 2
    QTest::newRow("net tick") << "net" << 0 << 0 << check << QVariant(2) << true << check << QVariant(2);
    QTest::newRow("net untick") << "net" << 1 << 0 << check << QVariant(0) << true << check << QVariant(0);
    // The value 1 is Qt's partly checked state. Row 1 starts ticked, so ending at 0 shows that 1
    // was treated as not ticked and not merely ignored.
    QTest::newRow("net partly") << "net" << 1 << 0 << check << QVariant(1) << true << check << QVariant(0);
    QTest::newRow("net edit 2") << "net" << 0 << 0 << edit << QVariant(2) << true << check << QVariant(2);
    // A text that is no number is accepted too and clears the tick, again on the row that starts
    // ticked.
    QTest::newRow("net edit text") << "net" << 1 << 0 << edit << QVariant("x") << true << check << QVariant(0);
    // The expected 1 is the id makeFilled() gave row 0, which has to survive both refused calls on
    // this column.
    QTest::newRow("net id column") << "net" << 0 << 1 << edit << QVariant(99) << false << disp << QVariant(1);
    QTest::newRow("net id check") << "net" << 0 << 1 << check << QVariant(2) << false << disp << QVariant(1);
    // Writing with the display role is refused, although the same value with the edit or
    // check-state role ticks the row.
    QTest::newRow("net display role") << "net" << 0 << 0 << disp << QVariant(2) << false << check << QVariant(0);

    // name/tag models: only column 0 with the edit role
    for (const char *m : {"sensor", "rulechain", "monitor"}) {
        // Renames the second row, so a model that always wrote to row 0 would fail the comparison
        // of the other cells.
        QTest::addRow("%s rename", m) << m << 1 << 0 << edit << QVariant("NEW") << true << disp << QVariant("NEW");
        QTest::addRow("%s display role", m) << m << 0 << 0 << disp << QVariant("NEW") << false << disp << QVariant();
        QTest::addRow("%s column 1", m) << m << 0 << 1 << edit << QVariant(9) << false << disp << QVariant();
    }

    // read-only models
    for (const char *m : {"eventlog", "dlms"}) {
        QTest::addRow("%s column 0", m) << m << 0 << 0 << edit << QVariant("NEW") << false << disp << QVariant();
        QTest::addRow("%s column 1", m) << m << 0 << 1 << edit << QVariant("9.9") << false << disp << QVariant();
    }
}

void TestModels::setData()
{
    QFETCH(QString, model);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(int, probeRole);
    QFETCH(QVariant, after);

    auto m = makeFilled(model);
    const QModelIndex idx = m->index(row, column);
    QSignalSpy changed(m.get(), &QAbstractItemModel::dataChanged);

    // An invalid index has to be refused before the model uses its row or column, and without a
    // signal.
    QVERIFY(!m->setData(QModelIndex(), value, role));
    QCOMPARE(changed.count(), 0);

    // Taken before the call under test; it is not const because the accepted case patches it
    // further down.
    QVariantList before = snapshot(*m);
    QCOMPARE(m->setData(idx, value, role), accepted);

    if (!accepted) {
        // A refused edit must be silent as well as without effect, since a signal would make views
        // reload a cell that has not changed.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(snapshot(*m), before);
        if (after.isValid())
            QCOMPARE(idx.data(probeRole), after);
        return;
    }

    // Exactly one signal is expected, with the edited cell as both corners of the range. A wider
    // range would tell views that other cells had changed too.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), idx);
    QCOMPARE(changed.at(0).at(1).toModelIndex(), idx);
    // Compared as text, so the variant types need not match.
    QCOMPARE(idx.data(probeRole).toString(), after.toString());

    // every other cell stays as it was
    const QVariantList now = snapshot(*m);
    // Position of the edited cell in the snapshot. For the net model, row 1 and column 0 give (1 *
    // 2 + 0) * 2 = 4, so entries 4 and 5 belong to it.
    const int changedCell = (row * m->columnCount() + column) * 2;
    // The edited cell's two entries are taken over from the new snapshot; if the lists are then
    // equal, nothing else has moved.
    before[changedCell] = now[changedCell];
    before[changedCell + 1] = now[changedCell + 1];
    QCOMPARE(now, before);
}

void TestModels::setListResets_data()
{
    QTest::addColumn<QString>("model");
    for (const char *m : {"net", "sensor", "rulechain", "monitor", "eventlog", "dlms"})
        QTest::newRow(m) << m;
}

void TestModels::setListResets()
{
    QFETCH(QString, model);

    if (model == "net") {
        // The id serves as key here. Every model needs a field that can hold the row number, such
        // as sequence for the sensors or index for the rules.
        checkSetList<NetModel, NetRow>([](int i) { return NetRow{i, false}; },
                                       [](const NetRow &r) { return r.id; });
    } else if (model == "sensor") {
        checkSetList<sensor, SensorRow>([](int i) { SensorRow r; r.sequence = quint32(i); return r; },
                                        [](const SensorRow &r) { return int(r.sequence); });
    } else if (model == "rulechain") {
        checkSetList<RuleChain, RuleChainRow>([](int i) { RuleChainRow r; r.index = quint16(i); return r; },
                                              [](const RuleChainRow &r) { return int(r.index); });
        // updateList resets as well
        RuleChain m;
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        // Default rows are enough, as only the reset and the row count matter.
        m.updateList(QList<RuleChainRow>() << RuleChainRow() << RuleChainRow());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(m.rowCount(), 2);
    } else if (model == "monitor") {
        checkSetList<ruleMonitor, MonitorRow>([](int i) { MonitorRow r; r.index = quint16(i); return r; },
                                              [](const MonitorRow &r) { return int(r.index); });
        ruleMonitor m;
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        m.updateList(QList<MonitorRow>() << MonitorRow());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(m.rowCount(), 1);
    } else if (model == "eventlog") {
        checkSetList<eventLogModel, EventRow>([](int i) { EventRow r; r.index = quint16(i); return r; },
                                              [](const EventRow &r) { return int(r.index); });
        // the received order is the owner's to set
        eventLogModel m;
        m.setList({makeEvent("a", 1, 0, 0)});
        // setList() leaves receivedRows alone. Whoever fills the model has to set both, because
        // sorting by result takes its rows from there.
        QVERIFY(m.receivedRows.isEmpty());
    } else if (model == "dlms") {
        checkSetList<dlmsModel, ObisRow>([](int i) { ObisRow r; r.id = i; return r; },
                                         [](const ObisRow &r) { return r.id; });
    }
}

void TestModels::updateListResets_data()
{
    QTest::addColumn<QString>("model");
    // These are the models whose updateList() is tested; each name needs a branch in
    // updateListResets(), or its row would pass without checking anything.
    for (const char *m : {"sensor", "rulechain", "monitor"})
        QTest::newRow(m) << m;
}

void TestModels::updateListResets()
{
    QFETCH(QString, model);

    if (model == "sensor") {
        checkUpdateList<sensor, SensorRow>([](int i) { SensorRow r; r.sequence = quint32(i); return r; },
                                           [](const SensorRow &r) { return int(r.sequence); });
    } else if (model == "rulechain") {
        checkUpdateList<RuleChain, RuleChainRow>([](int i) { RuleChainRow r; r.index = quint16(i); return r; },
                                                 [](const RuleChainRow &r) { return int(r.index); });
    } else if (model == "monitor") {
        checkUpdateList<ruleMonitor, MonitorRow>([](int i) { MonitorRow r; r.index = quint16(i); return r; },
                                                 [](const MonitorRow &r) { return int(r.index); });
    }
}

void TestModels::netCells()
{
    NetModel m;
    QCOMPARE(m.rowCount(), 0);
    m.setList({{7, true}, {8, false}});

    // The check state is compared as a plain int variant, the form in which the model returns it.
    QCOMPARE(m.index(0, 0).data(Qt::CheckStateRole), QVariant(int(Qt::Checked)));
    QCOMPARE(m.index(1, 0).data(Qt::CheckStateRole), QVariant(int(Qt::Unchecked)));
    // The id column must give no check state at all, because even an unticked value would make a
    // view draw a box there.
    QVERIFY(!m.index(0, 1).data(Qt::CheckStateRole).isValid());

    const QVariant status = m.index(0, 0).data(Qt::DisplayRole);
    // The status cell returns a valid but empty text, so only the tick box is seen. The validity
    // check tells this from a cell that returns nothing.
    QVERIFY(status.isValid());
    QCOMPARE(status.toString(), QString());
    QCOMPARE(m.index(0, 1).data(Qt::DisplayRole), QVariant(7));
    QCOMPARE(m.index(1, 1).data(Qt::DisplayRole), QVariant(8));
}

void TestModels::netResetRows()
{
    NetModel m;
    QList<NetRow> read;
    // 255 rows are more than resetRows() leaves, and every third is ticked, so both a wrong row
    // count and a leftover tick would show.
    for (int id = 1; id <= 255; ++id)
        read << NetRow{id, id % 3 == 0};
    m.setList(read);
    QCOMPARE(m.rowCount(), 255);

    // The spy is created after setList(), so the single reset it counts comes from resetRows().
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    m.resetRows();
    QCOMPARE(reset.count(), 1);
    // resetRows() does not just clear the ticks: it replaces the list with 250 unticked rows whose
    // ids run from 1 to 250, whatever was there before.
    QCOMPARE(m.rowCount(), 250);
    for (int r = 0; r < 250; ++r) {
        QCOMPARE(m.rows.at(r).id, r + 1);
        QVERIFY(!m.rows.at(r).isDestination);
        QCOMPARE(m.index(r, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }
    QCOMPARE(m.index(0, 1).data().toInt(), 1);
    QCOMPARE(m.index(249, 1).data().toInt(), 250);

    // ticking after a reset works on the fresh rows
    QVERIFY(m.setData(m.index(4, 0), int(Qt::Checked), Qt::CheckStateRole));
    // Row 4 holds id 5, as ids start at 1 while rows start at 0.
    QVERIFY(m.rows.at(4).isDestination);
    QCOMPARE(m.rows.at(4).id, 5);
}

void TestModels::sensorCells()
{
    sensor m;
    SensorRow r;
    // The literal is split because B to F are hex digits and would otherwise be read as part of
    // the \xE9 escape. fromLatin1() turns that byte into one character.
    r.name = QString::fromLatin1("A\xE9" "BCDEFG");
    r.value = "123";
    r.slaveId = 255;
    r.functionCode = 4;
    // The largest 16-bit address has to be shown as 65535 and not wrap to -1, while the length on
    // the next line is signed and keeps its minus sign.
    r.address = 65535;
    r.length = -1;
    r.sequence = 49;
    m.setList({r});

    QCOMPARE(m.index(0, 0).data().toString(), r.name);
    QCOMPARE(m.index(0, 1).data().toInt(), 255);
    QCOMPARE(m.index(0, 2).data().toInt(), 4);
    QCOMPARE(m.index(0, 3).data().toLongLong(), 65535LL);
    QCOMPARE(m.index(0, 4).data().toInt(), -1);
    QCOMPARE(m.index(0, 4).data().toString(), QString("-1"));
    QCOMPARE(m.index(0, 5).data().toInt(), 49);
    // the value is shown in no column
    for (int c = 0; c < m.columnCount(); ++c)
        QVERIFY(m.index(0, c).data().toString() != "123");
}

void TestModels::ruleChainCells()
{
    RuleChain m;
    // Numbers are chosen at the edges of what a cell must carry, such as 65535 for the output
    // device. Type 3 has to appear as its text A-A, and 39 in the untitled last column.
    m.setList({{"abc", 250, 7, 3, 65535, 6, 39}});
    QCOMPARE(m.index(0, 0).data().toString(), QString("abc"));
    QCOMPARE(m.index(0, 1).data().toInt(), 250);
    QCOMPARE(m.index(0, 2).data().toInt(), 7);
    QCOMPARE(m.index(0, 3).data().toString(), QString("A-A"));
    QCOMPARE(m.index(0, 4).data().toInt(), 65535);
    QCOMPARE(m.index(0, 5).data().toInt(), 6);
    QCOMPARE(m.index(0, 6).data().toInt(), 39);
}

void TestModels::monitorCells()
{
    ruleMonitor m;
    // The time stamp is already text in this model and passes through unchanged, unlike the event
    // log, which formats seconds. The last field, 12, is shown in none of the five columns.
    m.setList({{"pump", 65535, 1, 1, "2023-11-14 22:13:20 Tue", 12}});
    QCOMPARE(m.index(0, 0).data().toString(), QString("pump"));
    QCOMPARE(m.index(0, 1).data().toInt(), 65535);
    QCOMPARE(m.index(0, 2).data().toString(), QString("V-A"));
    QCOMPARE(m.index(0, 3).data().toString(), QString("Success"));
    QCOMPARE(m.index(0, 4).data().toString(), QString("2023-11-14 22:13:20 Tue"));
}

void TestModels::dlmsCells()
{
    dlmsModel m;
    // The value is kept as text: converting it to a number would drop the leading zeros of
    // 0001234.5.
    m.setList({{19, "1.0.1.8.0.255", "0001234.5", "2023-11-14 22:13:20 Tue", "inactive"}});
    QCOMPARE(m.index(0, 0).data(), QVariant(19));
    QCOMPARE(m.index(0, 1).data().toString(), QString("1.0.1.8.0.255"));
    QCOMPARE(m.index(0, 2).data().toString(), QString("0001234.5"));
    QCOMPARE(m.index(0, 3).data().toString(), QString("2023-11-14 22:13:20 Tue"));
    QCOMPARE(m.index(0, 4).data().toString(), QString("inactive"));
}

void TestModels::typeTextAcrossModels_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariant>("text");

    // Only codes 0 to 3 have a text. Any other listed code must give an invalid variant in all
    // three models, not an empty string or a neighbour's text.
    QTest::newRow("0") << 0 << QVariant("V-V");
    QTest::newRow("1") << 1 << QVariant("V-A");
    QTest::newRow("2") << 2 << QVariant("A-V");
    QTest::newRow("3") << 3 << QVariant("A-A");
    QTest::newRow("4") << 4 << QVariant();
    QTest::newRow("7") << 7 << QVariant();
    QTest::newRow("65535") << 65535 << QVariant();
}

void TestModels::typeTextAcrossModels()
{
    QFETCH(int, code);
    QFETCH(QVariant, text);

    RuleChainRow rc;
    // Code 65535 becomes -1 in this signed field and stays 65535 in the event row's unsigned one.
    // Both forms have to end up without a text, so neither a negative nor a large code may index a
    // list of names.
    rc.type = qint16(code);
    RuleChain chain;
    chain.setList({rc});

    MonitorRow mr;
    mr.type = qint16(code);
    ruleMonitor monitor;
    monitor.setList({mr});

    EventRow er;
    er.type = quint16(code);
    eventLogModel log;
    log.setList({er});

    // The type sits in column 3 of the rule chain but in column 2 of the monitor and the event
    // log.
    const QList<QVariant> shown = {chain.index(0, 3).data(), monitor.index(0, 2).data(),
                                   log.index(0, 2).data()};
    for (const QVariant &v : shown) {
        QCOMPARE(v.isValid(), text.isValid());
        if (text.isValid())
            QCOMPARE(v.toString(), text.toString());
    }
}

void TestModels::resultTextAcrossModels_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");

    QTest::newRow("1") << 1 << "Success";
    QTest::newRow("0") << 0 << "Fail";
    QTest::newRow("2") << 2 << "Fail";
    QTest::newRow("-1") << -1 << "Fail";
    // 257 is 0x0101, whose low byte is 1; a model that narrowed the result to eight bits would
    // show Success.
    QTest::newRow("257") << 257 << "Fail";
}

void TestModels::resultTextAcrossModels()
{
    QFETCH(int, result);
    QFETCH(QString, text);

    MonitorRow mr;
    // Only a result of exactly 1 counts as success, so a test for non-zero would fail on the rows
    // 2, -1 and 257.
    mr.result = qint16(result);
    ruleMonitor monitor;
    monitor.setList({mr});
    QCOMPARE(monitor.index(0, 3).data().toString(), text);

    EventRow er;
    er.result = qint16(result);
    eventLogModel log;
    log.setList({er});
    QCOMPARE(log.index(0, 4).data().toString(), text);
}

void TestModels::eventTimestamp_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QString>("text");

    // The u suffix matters: Qt Test insists that the value has the column's type, and a plain 0
    // would be an int.
    QTest::newRow("epoch") << QByteArray("UTC") << 0u << "1970-01-01 00:00:00 Thu";
    // 65536 seconds are 18 h, 12 min and 16 s. Losing the upper 16 bits would show midnight
    // instead.
    QTest::newRow("high word 1") << QByteArray("UTC") << 65536u << "1970-01-01 18:12:16 Thu";
    QTest::newRow("example") << QByteArray("UTC") << 1700000000u << "2023-11-14 22:13:20 Tue";
    // One second past the largest signed 32-bit value; read as signed, it would fall in 1901.
    QTest::newRow("above int32") << QByteArray("UTC") << 0x80000000u << "2038-01-19 03:14:08 Tue";
    QTest::newRow("max") << QByteArray("UTC") << 0xFFFFFFFFu << "2106-02-07 06:28:15 Sun";
    // local time, not UTC: two hours east, across midnight
    QTest::newRow("local") << QByteArray("XST-2") << 79200u << "1970-01-02 00:00:00 Fri";
}

void TestModels::eventTimestamp()
{
    QFETCH(QByteArray, tz);
    QFETCH(quint32, seconds);
    QFETCH(QString, text);

    // The zone is switched at run time, so tzset() has to follow before anything is formatted.
    qputenv("TZ", tz);
    tzset();

    QCOMPARE(formatTimestamp(seconds), text);
    EventRow e;
    e.timestamp = seconds;
    eventLogModel m;
    m.setList({e});
    // The text is fetched while the row's zone is still set, because the model may format it only
    // when asked.
    const QString shown = m.index(0, 5).data().toString();

    // UTC is restored before this last comparison, which would leave the slot on a failure.
    qputenv("TZ", "UTC");
    tzset();
    QCOMPARE(shown, text);
}

void TestModels::eventSort_data()
{
    QTest::addColumn<int>("preSort"); // -1: none
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QList<int>>("ids");

    // received order is ids 1..5 (see eventSort)
    const QList<int> received = {1, 2, 3, 4, 5};
    const QList<int> byTag = {2, 4, 5, 1, 3};
    const QList<int> byType = {3, 5, 1, 2, 4};
    const QList<int> byTime = {2, 1, 4, 5, 3};

    // Both directions expect the same lists: the models sort ascending whatever order is asked
    // for.
    for (Qt::SortOrder o : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        const char *on = o == Qt::AscendingOrder ? "asc" : "desc";
        QTest::addRow("tag %s", on) << -1 << 0 << o << byTag;
        QTest::addRow("type %s", on) << -1 << 2 << o << byType;
        QTest::addRow("time %s", on) << -1 << 5 << o << byTime;
        // Input and output value are no sort keys. The table is first sorted by another column, so
        // that keeping the current order can be told from going back to the received one.
        QTest::addRow("value input %s keeps order", on) << 5 << 1 << o << byTime;
        QTest::addRow("value output %s keeps order", on) << 0 << 3 << o << byTag;
        // Sorting by result does not compare results; it puts the received order back, here after
        // a sort by time.
        QTest::addRow("result %s restores received", on) << 5 << 4 << o << received;
        QTest::addRow("tag after type %s", on) << 2 << 0 << o << byTag;
        // Column 9 does not exist, and the order from the earlier sort by type has to stay.
        QTest::addRow("out of range %s", on) << 2 << 9 << o << byType;
    }
}

void TestModels::eventSort()
{
    QFETCH(int, preSort);
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QList<int>, ids);

    // tags compare case-sensitively by code unit: "Z" < "a" < "b" < "\xE9"
    // types and time stamps compare unsigned
    const QList<EventRow> received = {
        makeEvent("b", 1, 2, 200),
        makeEvent("Z", 2, 3, 100),
        makeEvent(QString::fromLatin1("\xE9"), 3, 0, 0xFFFFFFFFu),
        makeEvent("Zz", 4, 65535, 0x7FFFFFFFu),
        makeEvent("a", 5, 1, 0x80000000u),
    };

    eventLogModel m;
    m.setList(received);
    // Set by hand, as the owner of the model has to do; setList() does not fill it.
    m.receivedRows = received;
    if (preSort >= 0)
        m.sort(preSort, Qt::DescendingOrder);

    // Created after the first sort, so only the sort under test is counted. One reset is expected
    // even where the order stays the same.
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    m.sort(column, order);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(eventIds(m), ids);

    // the received order is kept apart from the sorted rows
    QCOMPARE(m.receivedRows.size(), received.size());
    // receivedRows must still run from id 1 to 5 after sorting, or a later sort by result could
    // not restore the order.
    for (int i = 0; i < received.size(); ++i)
        QCOMPARE(int(m.receivedRows.at(i).valueIn), i + 1);

    // the shown cells follow the rows, not just their order
    const int firstId = ids.first();
    // Ids start at 1 and list positions at 0. For a sort by tag the first id is 2, so the cell
    // must show the tag of received.at(1), which is Z.
    QCOMPARE(m.index(0, 0).data().toString(), received.at(firstId - 1).tag);
    QCOMPARE(m.index(0, 5).data().toString(), formatTimestamp(received.at(firstId - 1).timestamp));
}

// The result column copies receivedRows over the shown rows without looking at whether it was
// filled. Here it is empty, so the two rows disappear; the owner has to set both lists together.
void TestModels::eventSortResultWithoutReceivedRows()
{
    eventLogModel m;
    m.setList({makeEvent("a", 1, 0, 0), makeEvent("b", 2, 0, 0)});
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    m.sort(4, Qt::AscendingOrder);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m.rowCount(), 0);
}

// Qt's own checks of a model's consistency, over each filled model and
// through the changes the pages make to it, as a table view asks.
void TestModels::modelTester_data()
{
    QTest::addColumn<QString>("model");
    // The map and write-register models appear only here, so this slot is their only check in this
    // program.
    for (const char *m : {"net", "sensor", "rulechain", "monitor", "eventlog", "dlms", "map",
                          "writeregister"})
        QTest::newRow(m) << m;
}

void TestModels::modelTester()
{
    QFETCH(QString, model);
    // The wrapped form is needed: the plain models report rows under every cell, which the tester
    // would take for a tree.
    auto m = makeFilled(model, true);
    QVERIFY(m);
    // The tester checks the model once on construction and again whenever the model signals a
    // change, so every edit below is covered while it lives. In QtTest mode a problem is recorded
    // as a test failure.
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A failure found by the tester does not leave this slot by itself, so it is checked here
    // before the model is changed further.
    if (QTest::currentTestFailed())
        return;

    // An accepted edit of each model's editable cell.
    if (model == "net") {
        QVERIFY(m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole));
        // The cast is valid for the wrapped model too. The row count jumps from 2 to 250, which
        // tests the signals around a reset.
        static_cast<NetModel *>(m.get())->resetRows();
        QCOMPARE(m->rowCount(), 250);
    } else if (model == "sensor" || model == "rulechain" || model == "monitor") {
        QVERIFY(m->setData(m->index(1, 0), "NEW", Qt::EditRole));
    } else if (model == "map") {
        // All three columns of the map accept text. The row starts with zeros, so each edit brings
        // in a new value.
        QVERIFY(m->setData(m->index(1, 0), "12", Qt::EditRole));
        QVERIFY(m->setData(m->index(1, 1), "3", Qt::EditRole));
        QVERIFY(m->setData(m->index(1, 2), "400", Qt::EditRole));
    } else if (model == "writeregister") {
        QVERIFY(m->setData(m->index(2, 1), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(m->setData(m->index(3, 2), "17", Qt::EditRole));
        // Moving the start from 2 to 0 and raising the count from 3 to 10 changes the covered
        // range while the tester is attached, so missing or unbalanced signals would be reported.
        static_cast<WriteRegisterModel *>(m.get())->setStartAddress(0);
        static_cast<WriteRegisterModel *>(m.get())->setNumberOfValues("10");
    }
    if (model == "eventlog") {
        for (int column = 0; column < m->columnCount(); ++column) {
            m->sort(column, Qt::DescendingOrder);
            m->sort(column, Qt::AscendingOrder);
        }
    }

    // The whole list emptied and filled again.
    if (model == "net")
        refill<NetModel>(m.get());
    else if (model == "sensor")
        refill<sensor>(m.get());
    else if (model == "rulechain")
        refill<RuleChain>(m.get());
    else if (model == "monitor")
        refill<ruleMonitor>(m.get());
    else if (model == "eventlog")
        refill<eventLogModel>(m.get());
    else if (model == "dlms")
        refill<dlmsModel>(m.get());
    else if (model == "map")
        refill<mapModel>(m.get());
    if (model == "eventlog")
        m->sort(5, Qt::DescendingOrder);
}

// Models need no window, so a core application without a GUI is enough. The moc output is included
// because TestModels is declared in this source file.
QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
