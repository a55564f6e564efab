// A command that waits is bound to the link and login it started on: when
// the operator disconnects and logs in to device B during one of its
// waits, nothing more of it reaches B, nothing it read from A is shown, and
// it ends on a failure. A failure counts for its command even when the same
// text is already in the status bar.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "regcodec.h"
#include "rulecodec.h"
#include "sensorcodec.h"
#include "systemdialog.h"
#include "timing.h"
#include "twodevicetest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

namespace {

using Regs = QVector<quint16>;

enum Command { NbApply, MqttApply, NbReload, MonitorCheck, SensorReload, RuleCheck };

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
    void scheduleCheckCountsARepeatedFailureText();
    void systemReloadCountsARepeatedFailureText();

private:
    // Fills device A with entries that would show if the command mixed
    // them into B's session.
    void fillA();
    void run(Command command);
    // Nothing of device A's shows in the table or the fields the command fills.
    void expectNothingOfA(Command command);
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
    case MonitorCheck: click("monitorCheckpushButton"); break;
    case SensorReload: click("sensorUpdatePushButton"); break;
    case RuleCheck: click("ruleChkPushButton"); break;
    }
}

void TestBound::expectNothingOfA(Command command)
{
    switch (command) {
    case NbApply:
    case MqttApply:
        break;
    case NbReload:
        QCOMPARE(w->ui->apnLineEdit->text(), QString());
        QCOMPARE(w->ui->userLineEdit->text(), QString());
        break;
    case MonitorCheck:
        for (const MonitorRow &row : qAsConst(w->monitorRows))
            QVERIFY2(row.tag.isEmpty(), qPrintable(row.tag));
        for (const MonitorRow &row : qAsConst(w->monitorModel->rows))
            QVERIFY2(row.tag.isEmpty(), qPrintable(row.tag));
        break;
    case SensorReload:
        for (const SensorRow &row : qAsConst(w->sensorRows))
            QVERIFY2(row.name.isEmpty(), qPrintable(row.name));
        for (const SensorRow &row : qAsConst(w->sensorModel->rows))
            QVERIFY2(row.name.isEmpty(), qPrintable(row.name));
        break;
    case RuleCheck:
        for (const RuleChainRow &row : qAsConst(w->ruleChainRows))
            QVERIFY2(row.tag.isEmpty(), qPrintable(row.tag));
        for (const RuleChainRow &row : qAsConst(w->ruleChainModel->rows))
            QVERIFY2(row.tag.isEmpty(), qPrintable(row.tag));
        break;
    }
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

QTEST_MAIN(TestBound)
#include "tst_bound.moc"
