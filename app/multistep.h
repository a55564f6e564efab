#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class MainWindow;
class QModbusReply;

// A command of several requests (Reload, Apply, a table Check). While it
// runs, every status-bar message other than "OK!" is a failure of the step
// whose request or reply produced it, and the first one is kept. finish()
// waits until every request sent meanwhile has been answered (bounded), then
// leaves "OK!" only when no step failed, otherwise "<step>: <first failure>",
// which stays in view.
//
//     MultiStepCommand command(this);
//     command.step(tr("APN"));  on_apnRead_clicked();  delay(1000);
//     command.step(tr("Port")); on_portRead_clicked(); delay(1000);
//     command.finish();
class MultiStepCommand
{
public:
    explicit MultiStepCommand(MainWindow *window);
    ~MultiStepCommand();   // finishes the command if finish() was not called

    MultiStepCommand(const MultiStepCommand &) = delete;
    MultiStepCommand &operator=(const MultiStepCommand &) = delete;

    // Names the field that the following requests are for.
    void step(const QString &name);
    // A failure of the current step that showed no message of its own.
    void fail(const QString &text);
    // A status text that reports success, like "OK!".
    void treatAsSuccess(const QString &text);

    bool failed() const { return !m_failure.isEmpty(); }
    QString firstFailure() const { return m_failure; }

    // Waits for the outstanding replies, at most maxWaitMs of real time
    // (by default as long as the client may take to give up on a request),
    // shows the outcome and returns true when every step succeeded.
    bool finish(int maxWaitMs = -1);

    // Waits (as finish() does) until every request sent so far has been
    // answered, for a step that must follow its predecessor's answer. An
    // answer that does not come is the current step's failure; false then.
    bool waitForAnswers(int maxWaitMs = -1);

    // A request sent for the current step; MainWindow::trackReply hands it on.
    // Call before the page connects its own reply handler.
    void track(QModbusReply *reply);

private:
    struct Pending
    {
        QPointer<QModbusReply> reply;
        QString step;
        bool answered = false;
    };

    void onMessage(const QString &text);
    void record(const QString &stepName, const QString &text);
    bool allAnswered() const;

    MainWindow *m_window;
    MultiStepCommand *m_outer;   // the command that was running when this one began
    QObject m_receiver;          // context of the connections; they end with the command
    QString m_step;              // step whose requests are being sent
    QString m_context;           // step whose reply is being handled
    QString m_failure;
    QStringList m_successTexts;
    QList<Pending *> m_pending;
    bool m_finished = false;
};
