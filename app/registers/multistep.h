#pragma once

#include <functional>
#include <utility>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/registers/onsuccess.h"
#include "app/registers/session.h"

class MainWindow;
class QModbusReply;

// A command of several requests (Reload, Apply, a table Check). It owns the
// requests sent inside its steps and nothing else. A failure counts for it
// when the code that detects it reports it (MainWindow::reportFailure)
// while one of its steps sends, or while the handler of one of its own
// replies runs; the first one is kept. finish() waits until every request
// of its own has been answered (bounded); then, when a step failed, it
// shows "<step>: <first failure>" again, with the time-out the failure was
// reported with, so that later successes do not hide it; otherwise it shows
// "OK!" for a command that reports success and sent something, and leaves
// the status bar alone for one that does not.
//
// A command is bound to the session it started in (MainWindow::session):
// once that session ends or another begins, or the application quits, it
// sends no further step, its pauses end, and it ends on "<step>: Device
// not connected.". What it showed of what it read is emptied by the
// callback given to whenUnbound() from then on.
//
//     MultiStepCommand command(this);
//     command.step(tr("APN"), [&] { on_apnRead_clicked(); });  command.pause(1000);
//     command.step(tr("Port"), [&] { on_portRead_clicked(); }); command.pause(1000);
//     command.finish();
class MultiStepCommand
{
public:
    explicit MultiStepCommand(MainWindow *window, OnSuccess success = OnSuccess::ShowOk);
    ~MultiStepCommand();   // finishes the command if finish() was not called

    MultiStepCommand(const MultiStepCommand &) = delete;
    MultiStepCommand &operator=(const MultiStepCommand &) = delete;

    // Runs send as the step `name` and gives back what send returns. The
    // requests sent and the failures reported meanwhile belong to that
    // step. A command no longer bound to its session skips the step (a
    // value step gives a default value).
    template <class Send>
    auto step(const QString &name, Send &&send) -> decltype(send())
    {
        if (!enterStep(name))
            return decltype(send())();
        Sending scope(this, name);
        return std::forward<Send>(send)();
    }
    // Whether the last step sent a request.
    bool stepSent() const { return m_stepSent; }

    // Pumps events for ms milliseconds (scaled) between steps; ends early
    // once the command is no longer bound to its session.
    void pause(int ms);

    // A failure of the last step that was reported nowhere else.
    void fail(const QString &text);

    bool failed() const { return !m_failure.isEmpty(); }

    // Whether the session the command began in goes on (and the
    // application does not quit).
    bool bound() const;

    // forget empties what the command shows of what it read. It runs once
    // the command is no longer bound (when the session changes), after every
    // reply of its own handled from then on, and in finish(); never while
    // the command is bound.
    void whenUnbound(std::function<void()> forget) { m_forget = std::move(forget); }

    // Waits for the outstanding replies, at most maxWaitMs of real time
    // (by default as long as the client may take to give up on a request),
    // shows the outcome and returns true when every step succeeded.
    bool finish(int maxWaitMs = -1);

    // Waits (as finish() does) until every request of this command has
    // been answered, for a step that must follow its predecessor's answer.
    // An answer that does not come is its step's failure; false then, and
    // when the command lost its session.
    bool waitForAnswers(int maxWaitMs = -1);

    // Waits, with the operator's input held back, until the last step's
    // request (frameBytes long on the line) has been written to the port,
    // has ended, or the command lost its link; bounded as waitForAnswers().
    // The client writes a request only from the event loop, so a blocking
    // pause that must follow a request needs this first.
    void waitUntilWritten(qint64 frameBytes, int maxWaitMs = -1);

    // Whether a step of this command is sending right now.
    bool isSending() const { return m_sending; }
    // A request sent by the current step, before its handler is connected;
    // handlerConnected() once the handler is. MainWindow::connectReply
    // calls both.
    void track(QModbusReply *reply);
    void handlerConnected(QModbusReply *reply);

    // A failure reported by the code that detected it (text as shown,
    // timeout as shown); MainWindow::reportFailure hands it to every
    // command under way, and each keeps it if it is its own.
    void failureReported(const QString &text, int timeout);
    // The session changed (MainWindow::sessionChanged): a command bound to
    // the old one notes its failure before the old link's replies come back.
    void sessionChanged();
    // The command that was under way when this one began.
    MultiStepCommand *outer() const { return m_outer; }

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

    bool enterStep(const QString &name);
    // timeout: how long finish() shows the failure (0: until replaced).
    void record(const QString &stepName, const QString &text, int timeout = 0);
    void noteLinkLost();
    void forgetIfUnbound();
    bool allAnswered() const;
    int answerWaitMs() const;
    Pending *pendingFor(const QModbusReply *reply) const;

    MainWindow *m_window;
    MultiStepCommand *m_outer;   // the command that was running when this one began
    OnSuccess m_success;
    SessionToken m_session;      // the window's session when the command began
    bool m_linkLostNoted = false;
    QObject m_receiver;          // context of the connections; they end with the command
    QString m_step;              // the step that sends, or that sent last
    bool m_sending = false;
    bool m_stepSent = false;
    bool m_sentAny = false;
    Pending *m_handling = nullptr;   // own reply whose handler runs
    QString m_failure;
    int m_failureTimeout = 0;
    QList<Pending *> m_pending;
    bool m_finished = false;
    std::function<void()> m_forget;
};
