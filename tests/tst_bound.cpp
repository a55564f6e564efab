// A command that waits is bound to the link and login it started on: when
// the operator disconnects and logs in to device B during one of its
// waits, nothing more of it reaches B, nothing it read from A is shown, and
// it ends on a failure. A failure counts for its command even when the same
// text is already in the status bar.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs/systemdialog.h"
#include "app/registers/regcodec.h"
#include "app/registers/timing.h"
#include "pages/gateway/obiscodec.h"
#include "pages/rtu/asdialog.h"
#include "pages/rtu/rulecodec.h"
#include "pages/rtu/sensorcodec.h"
#include "tests/support/twodevicetest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

namespace {

using Regs = QVector<quint16>;

enum Command {
    NbApply, MqttApply, NbReload, DtlsReload, MbusSetReload, MbusRead, ObisReload,
    MonitorCheck, SensorReload, RuleCheck, SystemReload
};

Regs tagged(const QString &tag, int registers)
{
    Regs values = textToRegisters(tag, 4).mid(0, 4);
    values.resize(registers);
    return values;
}

} // namespace

Q_DECLARE_METATYPE(Command)

class TestBound : public TwoDeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandStopsWhenTheLinkChanges_data();
    void commandStopsWhenTheLinkChanges();
    void commandShowsNothingOfAOnceItsSessionEnds_data();
    void commandShowsNothingOfAOnceItsSessionEnds();
    void scheduleCheckCountsARepeatedFailureText();
    void systemReloadCountsARepeatedFailureText();
    void mapApplyCountsARepeatedFailureText();

private:
    static void click(QWidget *dialog, const char *name) { control<QPushButton>(dialog, name)->click(); }
    using DeviceTest::click;
    // Fills device A with entries that would show if the command mixed
    // them into B's session.
    void fillA();
    void run(Command command);
    // Nothing of device A's shows in the table or the fields the command fills.
    void expectNothingOfA(Command command);
    // The first of A's values that the command's table or fields show.
    QString shownOfA(Command command) const;
};

void TestBound::initTestCase()
{
    Timing::setScale(0.1);
}

void TestBound::init()
{
    startTwoDevices();
}

void TestBound::cleanup()
{
    stopTwoDevices();
}

void TestBound::fillA()
{
    for (int e = 0; e < RuleCodec::kEntryCount; ++e) {
        device->setRegisters(RuleCodec::kMonitorFirstRegister + e * RuleCodec::kEntryRegisters,
                             tagged(QString("MA%1").arg(e), RuleCodec::kEntryRegisters));
        device->setRegisters(RuleCodec::ruleAddress(e),
                             tagged(QString("RA%1").arg(e), RuleCodec::kEntryRegisters));
    }
    for (int s = 0; s < SensorCodec::kEntryCount; ++s) {
        SensorRow row;
        row.name = QString("SA%1").arg(s);
        row.slaveId = 2;
        row.functionCode = 3;
        row.address = 40;
        row.length = 2;
        device->setRegisters(SensorCodec::entryAddress(s), SensorCodec::encodeEntry(row));
    }
    device->setRegisters(4000, textToRegisters("apn.of.a", 16));
    device->setRegisters(4016, textToRegisters("userA", 8));
    device->setRegisters(4735, textToRegisters("coap://a", 40));
    device->setRegisters(2000, Regs{0x0501, 0, 0, 0, 0, 0, 60});
    Regs code;
    QString shown;
    QVERIFY(ObisCodec::parseCode("01 00 01 08 00 FF", &code, &shown));
    for (int e = 0; e < 20; ++e)
        device->setRegisters(quint16(ObisCodec::kFirstRegister + ObisCodec::kEntryRegisters * e), code);
}

void TestBound::run(Command command)
{
    switch (command) {
    case NbApply:
        w->ui->apnLineEdit->setText("apn.typed");
        w->ui->userLineEdit->setText("user");
        w->ui->passwordLineEdit->setText("typed-for-A");
        w->ui->ipLineEdit->setText("10.0.0.9");
        w->ui->nbmodelCombox->setCurrentIndex(1);
        click("nbApply");
        break;
    case MqttApply:
        w->ui->srvLineEdit->setText("server.a");
        w->ui->portLineEdit->setText("1883");
        w->ui->topicLineEdit->setText("topic/a");
        w->ui->idLineEdit->setText("client-a");
        click("mqttApply");
        break;
    case NbReload: click("nbReload"); break;
    case DtlsReload: click("dtlsReload"); break;
    case MbusSetReload: click("mbusSetReload"); break;
    case MbusRead: click("mbusPrimaryRead"); break;
    case ObisReload: click("obisReload"); break;
    case MonitorCheck: click("monitorCheckpushButton"); break;
    case SensorReload: click("sensorUpdatePushButton"); break;
    case RuleCheck: click("ruleChkPushButton"); break;
    case SystemReload: w->systemSettingsDialog->on_systemReload_clicked(); break;
    }
}

void TestBound::expectNothingOfA(Command command)
{
    const QString shown = shownOfA(command);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
}

QString TestBound::shownOfA(Command command) const
{
    const auto firstOf = [](const QStringList &texts) {
        for (const QString &text : texts) {
            if (!text.isEmpty())
                return text;
        }
        return QString();
    };
    QStringList texts;
    switch (command) {
    case NbApply:
    case MqttApply:
        break;
    case NbReload:
        texts << w->ui->apnLineEdit->text() << w->ui->userLineEdit->text();
        break;
    case DtlsReload:
        texts << w->ui->dtlsURLGetLineEdit->text();
        break;
    case MbusSetReload:
        texts << w->ui->mbusPrimaryAddressEdit_11->text();
        break;
    case MbusRead:
        if (w->mbusDataModel->rowCount() > 0)
            texts << QString("%1 M-Bus rows").arg(w->mbusDataModel->rowCount());
        break;
    case ObisReload:
        for (const ObisRow &row : qAsConst(w->obisRows))
            texts << row.code;
        for (const ObisRow &row : qAsConst(w->obisModel->rows))
            texts << row.code;
        break;
    case MonitorCheck:
        for (const MonitorRow &row : qAsConst(w->monitorRows))
            texts << row.tag;
        for (const MonitorRow &row : qAsConst(w->monitorModel->rows))
            texts << row.tag;
        break;
    case SensorReload:
        for (const SensorRow &row : qAsConst(w->sensorRows))
            texts << row.name;
        for (const SensorRow &row : qAsConst(w->sensorModel->rows))
            texts << row.name;
        break;
    case RuleCheck:
        for (const RuleChainRow &row : qAsConst(w->ruleChainRows))
            texts << row.tag;
        for (const RuleChainRow &row : qAsConst(w->ruleChainModel->rows))
            texts << row.tag;
        break;
    case SystemReload:
        for (const char *name : {"usernameLineEdit", "passwordLineEdit"})
            texts << w->systemSettingsDialog->findChild<QLineEdit *>(name)->text();
        break;
    }
    return firstOf(texts);
}

void TestBound::commandStopsWhenTheLinkChanges_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("switchAfterMs");   // after the first request was answered

    // Pauses at scale 0.1: 200 ms between NB-IoT and MQTT steps, 100 ms
    // between table blocks.
    QTest::newRow("NB-IoT Apply") << NbApply << 100;
    QTest::newRow("MQTT Apply") << MqttApply << 100;
    QTest::newRow("NB-IoT Reload") << NbReload << 100;
    QTest::newRow("DTLS Reload") << DtlsReload << 100;
    QTest::newRow("M-Bus Set Reload") << MbusSetReload << 150;
    QTest::newRow("M-Bus data Read") << MbusRead << 150;
    QTest::newRow("OBIS Reload") << ObisReload << 150;
    QTest::newRow("monitor Check") << MonitorCheck << 150;
    QTest::newRow("sensor Reload") << SensorReload << 150;
    QTest::newRow("rule chain Check") << RuleCheck << 150;
}

void TestBound::commandStopsWhenTheLinkChanges()
{
    QFETCH(Command, command);
    QFETCH(int, switchAfterMs);

    fillA();
    login(device, pty, "SIM-DEVICE-A");
    // The first request of the command is answered before the switch.
    const int firstAnswered = command == SensorReload ? switchAfterMs + 100 : switchAfterMs;
    switchToBAfter(firstAnswered);
    run(command);

    QVERIFY(switchedToB);
    QVERIFY2(!device->requests().isEmpty(), "the command sent nothing to A");
    // Nothing of the command reached B after the login.
    QTest::qWait(100);
    QVERIFY2(deviceB->requests().isEmpty(),
             qPrintable(QString("B got a request at %1").arg(deviceB->requests().value(0).address)));
    QVERIFY(message() != "OK!");
    QVERIFY2(message().endsWith("Device not connected."), qPrintable(message()));
    expectNothingOfA(command);
    // No done box claims a read that did not happen.
    for (const BoxCatcher::Box &box : boxes->boxes())
        QVERIFY2(!box.text.contains("done"), qPrintable(box.text));
}

void TestBound::commandShowsNothingOfAOnceItsSessionEnds_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("switchAfterMs");

    // A table Reload, a field Reload, a Check, and a Reload that shows
    // only once it ends.
    QTest::newRow("sensor Reload") << SensorReload << 250;
    QTest::newRow("NB-IoT Reload") << NbReload << 100;
    QTest::newRow("rule chain Check") << RuleCheck << 150;
    QTest::newRow("monitor Check") << MonitorCheck << 150;
    QTest::newRow("system Reload") << SystemReload << 100;
}

// What the command showed of A goes at once when the link to A closes, and
// nothing of A comes back while the command runs on during the login to B,
// nor once it has ended.
void TestBound::commandShowsNothingOfAOnceItsSessionEnds()
{
    QFETCH(Command, command);
    QFETCH(int, switchAfterMs);

    fillA();
    device->setRegisters(180, textToRegisters("userOfA", 8));
    device->setRegisters(188, textToRegisters("secretOfA", 8));
    login(device, pty, "SIM-DEVICE-A");

    QString shownBefore;
    int requestsBefore = 0;
    QString shownAfter;
    bool ranOn = false;
    const auto sample = [&] {
        if (shownAfter.isEmpty())
            shownAfter = shownOfA(command);
    };
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, sample);
    QTimer::singleShot(switchAfterMs, w, [&] {
        shownBefore = shownOfA(command);
        requestsBefore = device->requests().size();
        logout();
        sample();
        watch.start();
        login(deviceB, pty2, "SIM-DEVICE-B");
        switchedToB = w->loggedIn;
        sample();
        ranOn = w->activeCommand != nullptr;
    });
    run(command);
    watch.stop();

    QVERIFY(switchedToB);
    QVERIFY2(ranOn, "the command ended before the login to B");
    if (command == SystemReload)
        QCOMPARE(requestsBefore, 2);   // both texts read, shown only at the end
    else
        QVERIFY2(!shownBefore.isEmpty(), "nothing of A was shown before the switch");
    QVERIFY2(shownAfter.isEmpty(), qPrintable("shown during the command: " + shownAfter));
    expectNothingOfA(command);
    QVERIFY2(message().endsWith("Device not connected."), qPrintable(message()));
}

// The interval read's failure is already shown when the schedule read is
// refused with the same text: the schedule Check still ends on it.
void TestBound::scheduleCheckCountsARepeatedFailureText()
{
    login(device, pty, "SIM-DEVICE-A");
    device->answerException(800, 802, 0x02);
    device->answerLate(802, 802, 100);
    click("sensorIntervalCheckPushButton");
    click("sensorTimeCheckPushButton");
    QTest::qWait(200);

    QVERIFY2(message().startsWith("Schedule: Read response error: "), qPrintable(message()));
}

// A failed version Check shows the text that both credential reads of the
// Reload fail with next: the Reload still shows its failure.
void TestBound::systemReloadCountsARepeatedFailureText()
{
    login(device, pty, "SIM-DEVICE-A");
    device->answerException(170, 195, 0x02);
    w->systemSettingsDialog->on_systemCheck_clicked();
    QTRY_VERIFY(message().startsWith("Read response error: "));
    const QString versionText = message();

    w->systemSettingsDialog->on_systemReload_clicked();
    QCOMPARE(message(), "Username: " + versionText);
    QVERIFY(w->systemSettingsDialog->findChild<QLineEdit *>("usernameLineEdit")->text().isEmpty());
}

// A failed basic-settings Apply shows the text that both map halves are
// refused with next: the map Apply ends on its failure, not on "OK!".
void TestBound::mapApplyCountsARepeatedFailureText()
{
    login(device, pty, "SIM-DEVICE-A");
    w->asSettingAction();
    asDialog *d = w->autoScanDialog;
    QVERIFY(d);
    click(d, "asCheckPushButton");
    QTRY_COMPARE(message(), QString("OK!"));

    device->answerException(810, 852, 0x02);
    control<QLineEdit>(d, "mapLoopLineEdit")->setText("5");
    control<QLineEdit>(d, "mapIntervalLineEdit")->setText("6");
    click(d, "applyMapPushButton");
    QTRY_VERIFY(message().startsWith("Write response error: "));
    const QString settingsText = message();
    click(d, "appPushButton");
    QCOMPARE(message(), "Map rows 1-10: " + settingsText);
}

QTEST_MAIN(TestBound)
#include "tst_bound.moc"
