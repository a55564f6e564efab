// Values read from one device never reach another: each case reads on
// device A, disconnects with the Connect command, logs in to device B
// (another simulated device with other values) and runs the write that
// depends on the value read. The write is refused, or uses what was read
// from B; a failed read on B forgets what B gave before.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/regcodec.h"
#include "app/registers/timing.h"
#include "pages/gateway/obiscodec.h"
#include "pages/rtu/rulecodec.h"
#include "tests/support/sensortest.h"
#include "tests/support/twodevicetest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QTableView>
#include <QtTest>


namespace {

using Regs = QVector<quint16>;

enum Feature { MbusMode, RuleChainAdd, RuleChainDelete, PidControl, SensorDelete, ObisDelete };
enum OnB { NotRead, Read, ReadThenException, ReadThenShort };

Regs ruleEntry(const QString &tag)
{
    RuleChainRow row;
    row.tag = tag;
    row.inDevId = 3;
    row.inChannel = 1;
    row.outDevId = 4;
    row.outChannel = 2;
    row.type = 1;
    return RuleCodec::encodeRule(row);
}

Regs sensorEntry(const QString &name)
{
    return sensorEntryOf(name, 2, 3, 40, 2);
}

Regs obisCode(const QString &text)
{
    Regs registers;
    QString shown;
    if (!ObisCodec::parseCode(text, &registers, &shown))
        qFatal("bad OBIS code %s", qPrintable(text));
    return registers;
}

// Registers a read of the feature touches: first, last, and the requests
// one read sends.
struct ReadSpan
{
    quint16 first;
    quint16 last;
    int requests;
};

ReadSpan spanOf(Feature feature)
{
    switch (feature) {
    case MbusMode: return {2000, 2000, 1};
    case RuleChainAdd:
    case RuleChainDelete: return {2402, 2491, 4};
    case PidControl: return {150, 156, 1};
    case SensorDelete: return {500, 569, 2};
    case ObisDelete: return {7000, 7043, 10};
    }
    return {0, 0, 0};
}

} // namespace

Q_DECLARE_METATYPE(Feature)
Q_DECLARE_METATYPE(OnB)

class TestConnectionState : public TwoDeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nothingCarriedOver_data();
    void nothingCarriedOver();

private:
    void fill(SimDevice *target, Feature feature, bool second);
    void readFeature(SimDevice *target, Feature feature);
    void writeFeature(Feature feature);
};

void TestConnectionState::initTestCase()
{
    Timing::setScale(0.1);
}

void TestConnectionState::init()
{
    startTwoDevices();
}

void TestConnectionState::cleanup()
{
    stopTwoDevices();
}

// Device A holds one set of values, device B another.
void TestConnectionState::fill(SimDevice *target, Feature feature, bool second)
{
    switch (feature) {
    case MbusMode:
        // A: address 5, "Secondary"; B: address 7, "Primary".
        target->setRegister(2000, second ? 0x0700 : 0x0501);
        break;
    case RuleChainAdd:
    case RuleChainDelete:
        // A holds entry 0 only; B holds entries 0 and 1.
        target->setRegisters(2402, ruleEntry(second ? "B0" : "A0"));
        if (second)
            target->setRegisters(2411, ruleEntry("B1"));
        break;
    case PidControl:
        // Control values the combo has no item for, so the read one goes back.
        target->setRegisters(150, second ? Regs{7, 1, 2, 3, 4, 5, 6} : Regs{5, 2500, 20, 4, 50, 60, 70});
        break;
    case SensorDelete:
        target->setRegisters(500, sensorEntry(second ? "SB" : "SA"));
        break;
    case ObisDelete:
        target->setRegisters(7000, obisCode(second ? "01 00 02 08 00 FF" : "01 00 01 08 00 FF"));
        break;
    }
}

void TestConnectionState::readFeature(SimDevice *target, Feature feature)
{
    target->clearLog();
    switch (feature) {
    case MbusMode: click("mbusPrimaryRead_12"); break;
    case RuleChainAdd:
    case RuleChainDelete: click("ruleChkPushButton"); break;
    case PidControl: click("pidButtonRead"); break;
    case SensorDelete: click("sensorUpdatePushButton"); break;
    case ObisDelete: click("obisReload"); break;
    }
    settle(target, spanOf(feature).requests);
    target->clearLog();
    boxes->clear();
}

void TestConnectionState::writeFeature(Feature feature)
{
    switch (feature) {
    case MbusMode:
        edit("mbusPrimaryAddressEdit_11")->setText("9");
        click("mbusPrimaryWrite_11");
        break;
    case RuleChainAdd:
        edit("ruleNameLineEdit")->setText("NEW");
        click("ruleChainAddPushButton");
        break;
    case RuleChainDelete:
        w->ui->RuleVIew->setCurrentIndex(w->ruleChainModel->index(0, 0));
        w->ruleChainDelete();
        break;
    case PidControl: click("pidButtonWrite"); break;
    case SensorDelete:
        w->ui->sensorTableView->setCurrentIndex(w->sensorModel->index(0, 0));
        w->sensDelete();
        break;
    case ObisDelete:
        w->ui->obisView->setCurrentIndex(w->obisModel->index(0, 0));
        w->obis_del();
        break;
    }
}

void TestConnectionState::nothingCarriedOver_data()
{
    QTest::addColumn<Feature>("feature");
    QTest::addColumn<OnB>("onB");
    QTest::addColumn<QString>("refusal");   // title|text of the box; empty: written
    QTest::addColumn<quint16>("address");   // of the write to B
    QTest::addColumn<Regs>("values");

    const QString mbus = "Error|Please Reload first: the Device Mode has not been read from the device.";
    const QString rules = "Information|Please check the rule chain table first.";
    const QString pid = "Error|Please select the PID control.";
    const QString sensors = "Information|Please Update Sensor Configure Firstly";
    const QString obis = "Information|Please reload the OBIS list first.";

    // Primary Address 9 goes out with the mode of B's slot, not A's Secondary.
    QTest::newRow("M-Bus mode, B not read") << MbusMode << NotRead << mbus << quint16(0) << Regs{};
    QTest::newRow("M-Bus mode, B read") << MbusMode << Read << QString() << quint16(2000) << Regs{0x0900};
    QTest::newRow("M-Bus mode, B read, then exception") << MbusMode << ReadThenException << mbus
                                                        << quint16(0) << Regs{};

    // A's entry 1 is free, B's is not: Add would overwrite B1.
    QTest::newRow("rule Add, B not checked") << RuleChainAdd << NotRead << rules << quint16(0) << Regs{};
    QTest::newRow("rule Add, B checked") << RuleChainAdd << Read << QString()
                                         << quint16(RuleCodec::ruleAddress(2)) << Regs{};
    QTest::newRow("rule Add, B checked, then exception") << RuleChainAdd << ReadThenException << rules
                                                         << quint16(0) << Regs{};
    QTest::newRow("rule Add, B checked, then short") << RuleChainAdd << ReadThenShort << rules
                                                     << quint16(0) << Regs{};

    // Row 0 shows A0; deleting it would empty B0 unseen.
    QTest::newRow("rule Delete, B not checked") << RuleChainDelete << NotRead << rules << quint16(0)
                                                << Regs{};
    QTest::newRow("rule Delete, B checked") << RuleChainDelete << Read << QString()
                                            << quint16(RuleCodec::ruleAddress(0)) << Regs(9, 0);
    QTest::newRow("rule Delete, B checked, then short") << RuleChainDelete << ReadThenShort << rules
                                                        << quint16(0) << Regs{};

    // Register 150 goes back as B holds it (7), never as A held it (5).
    QTest::newRow("PID, B not read") << PidControl << NotRead << pid << quint16(0) << Regs{};
    QTest::newRow("PID, B read") << PidControl << Read << QString() << quint16(150)
                                 << Regs{7, 1, 2, 3, 4, 5, 6};
    QTest::newRow("PID, B read, then exception") << PidControl << ReadThenException << pid << quint16(0)
                                                 << Regs{};
    QTest::newRow("PID, B read, then short") << PidControl << ReadThenShort << pid << quint16(0) << Regs{};

    QTest::newRow("sensor Delete, B not read") << SensorDelete << NotRead << sensors << quint16(0)
                                               << Regs{};
    QTest::newRow("sensor Delete, B read") << SensorDelete << Read << QString() << quint16(500)
                                           << Regs(7, 0);

    QTest::newRow("OBIS Delete, B not read") << ObisDelete << NotRead << obis << quint16(0) << Regs{};
    QTest::newRow("OBIS Delete, B read") << ObisDelete << Read << QString() << quint16(7000) << Regs(3, 0);
    QTest::newRow("OBIS Delete, B read, then exception") << ObisDelete << ReadThenException << obis
                                                         << quint16(0) << Regs{};
}

void TestConnectionState::nothingCarriedOver()
{
    QFETCH(Feature, feature);
    QFETCH(OnB, onB);
    QFETCH(QString, refusal);
    QFETCH(quint16, address);
    QFETCH(Regs, values);

    fill(device, feature, false);
    fill(deviceB, feature, true);

    login(device, pty, "SIM-DEVICE-A");
    readFeature(device, feature);
    logout();

    login(deviceB, pty2, "SIM-DEVICE-B");
    if (onB != NotRead)
        readFeature(deviceB, feature);
    if (onB == ReadThenException || onB == ReadThenShort) {
        const ReadSpan span = spanOf(feature);
        if (onB == ReadThenException)
            deviceB->answerException(span.first, span.first, 0x02);
        else
            deviceB->answerShort(span.first, span.last, 3);
        readFeature(deviceB, feature);
    }
    const Regs before = deviceB->registerValues(spanOf(feature).first, 20);

    writeFeature(feature);
    QTest::qWait(200);

    QVERIFY(writesOf(device).isEmpty());
    const QList<SimDevice::Request> written = writesOf(deviceB);
    if (!refusal.isEmpty()) {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title + "|" + boxes->last().text, refusal);
        QVERIFY(written.isEmpty());
        QCOMPARE(deviceB->registerValues(spanOf(feature).first, 20), before);
        return;
    }
    QCOMPARE(boxes->count(), 0);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().address, address);
    if (values.isEmpty())   // a new rule: its tag, where B had a free entry
        QCOMPARE(registersToText(written.first().values.mid(0, 4)), QString("NEW"));
    else
        QCOMPARE(written.first().values, values);
    // B's other entries are as B had them.
    if (feature == RuleChainAdd)
        QCOMPARE(deviceB->registerValues(2411, 9), ruleEntry("B1"));
}

QTEST_MAIN(TestConnectionState)
#include "tst_connection_state.moc"
