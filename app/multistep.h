#pragma once

#include <functional>
#include <utility>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class MainWindow;
class QModbusReply;

// A command of several requests (Reload, Apply, a table Check). It owns the
// requests sent inside its steps and nothing else: a status message counts
// for it only when it is shown while one of its steps sends, or while the
// handler of one of its own replies runs. The first failing message (any
// text but a success text) is kept. finish() waits until every request of
// its own has been answered (bounded); then, when a step failed, it shows
// "<step>: <first failure>" again, with the time-out the failing message had,
// so that later successes do not hide it;
// otherwise it shows "OK!" for a command that reports success and sent
// something, and leaves the status bar alone for one that does not.
// Requests and messages of other commands and buttons pressed while it
// waits keep their own texts.
//
//     MultiStepCommand command(this);
//     command.step(tr("APN"), [&] { on_apnRead_clicked(); });  delay(1000);
//     command.step(tr("Port"), [&] { on_portRead_clicked(); }); delay(1000);
//     command.finish();
class MultiStepCommand
{
public:
    enum class Success { ShowOk, ShowNothing };

    explicit MultiStepCommand(MainWindow *window, Success success = Success::ShowOk);
    ~MultiStepCommand();   // finishes the command if finish() was not called

    MultiStepCommand(const MultiStepCommand &) = delete;
    MultiStepCommand &operator=(const MultiStepCommand &) = delete;

    // Runs send as the step `name` and gives back what send returns. The
    // requests sent and the messages shown meanwhile belong to that step.
    template <class Send>
    auto step(const QString &name, Send &&send) -> decltype(send())
    {
        Sending scope(this, name);
        return std::forward<Send>(send)();
    }
    // Whether the last step sent a request.
    bool stepSent() const { return m_stepSent; }

    // A failure of the last step that showed no message of its own.
    void fail(const QString &text);
    // A status text that reports success, like "OK!".
    void treatAsSuccess(const QString &text);

    bool failed() const { return !m_failure.isEmpty(); }
    QString firstFailure() const { return m_failure; }

    // Waits for the outstanding replies, at most maxWaitMs of real time
    // (by default as long as the client may take to give up on a request),
    // shows the outcome and returns true when every step succeeded.
    bool finish(int maxWaitMs = -1);

    // Waits (as finish() does) until every request of this command has
    // been answered, for a step that must follow its predecessor's answer.
    // An answer that does not come is its step's failure; false then.
    bool waitForAnswers(int maxWaitMs = -1);

    // Whether a step of this command is sending right now.
    bool isSending() const { return m_sending; }
    // A request sent by the current step, before its handler is connected;
    // handlerConnected() once the handler is. MainWindow::connectReply
    // calls both.
    void track(QModbusReply *reply);
    void handlerConnected(QModbusReply *reply);

private:
    struct Pending
    {
        QPointer<QModbusReply> reply;
        QString step;
        bool answered = false;
    };

    class Sending
    {
    public:
        Sending(MultiStepCommand *command, const QString &name);
        ~Sending();

    private:
        MultiStepCommand *m_command;
        bool m_wasSending;
    };

    void onMessage(const QString &text);
    // timeout: how long finish() shows the failure (0: until replaced), as
    // long as the failing message itself was shown.
    void record(const QString &stepName, const QString &text, int timeout = 0);
    bool allAnswered() const;
    Pending *pendingFor(const QModbusReply *reply) const;

    MainWindow *m_window;
    MultiStepCommand *m_outer;   // the command that was running when this one began
    Success m_success;
    QObject m_receiver;          // context of the connections; they end with the command
    QString m_step;              // the step that sends, or that sent last
    bool m_sending = false;
    bool m_stepSent = false;
    bool m_sentAny = false;
    Pending *m_handling = nullptr;   // own reply whose handler runs
    QString m_failure;
    int m_failureTimeout = 0;
    QStringList m_successTexts;
    QList<Pending *> m_pending;
    bool m_finished = false;
};
