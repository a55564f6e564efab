/*
 * Runs a series of Modbus requests as named steps with one outcome, bound to the session in which
 * the command began. step() first asks enterStep(), which refuses once that session is over;
 * track() then ties each reply to its step, and failureReported() takes the failures that belong
 * to a step or to the handler of an own reply. finish() waits for the replies, takes the command
 * out of the activeCommand chain and shows the first failure or the success. The waits run the
 * event loop, so the session can change and other commands can begin during them.
 */
#include "app/registers/multistep.h"

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"

#include <QIODevice>
#include <QModbusClient>
#include <QModbusReply>
#include <QStatusBar>

MultiStepCommand::Sending::Sending(MultiStepCommand *command, const QString &name)
    : m_command(command), m_wasSending(command->m_sending)
{
    m_command->m_step = name;
    m_command->m_sending = true;
    m_command->m_stepSent = false;
}

MultiStepCommand::Sending::~Sending()
{
    m_command->m_sending = m_wasSending;
}

MultiStepCommand::MultiStepCommand(MainWindow *window, OnSuccess success)
    : m_window(window), m_outer(window->activeCommand), m_success(success),
      m_session(window->session.current())
{
    m_window->activeCommand = this;
}

MultiStepCommand::~MultiStepCommand()
{
    // This can run the event loop for the whole wait, so the window must still be usable here.
    if (!m_finished)
        finish();
    qDeleteAll(m_pending);
}

bool MultiStepCommand::bound() const
{
    return m_window->session.isCurrent(m_session);
}

void MultiStepCommand::noteLinkLost()
{
    if (m_linkLostNoted || m_finished)
        return;
    m_linkLostNoted = true;
    record(m_step, MainWindow::tr("Device not connected."), MainWindow::kErrorTimeout);
}

void MultiStepCommand::forgetIfUnbound()
{
    if (m_forget && !bound())
        m_forget();
}

void MultiStepCommand::sessionChanged()
{
    // A request in flight fails with the link: the failure is its step's.
    // Otherwise it is the failure of the step that is not sent.
    if (!bound() && (m_sending || !allAnswered()))
        noteLinkLost();
    forgetIfUnbound();
}

bool MultiStepCommand::enterStep(const QString &name)
{
    if (bound())
        return true;
    // Set before noteLinkLost(), which records under m_step: the failure then names the step that
    // was skipped.
    m_step = name;
    m_stepSent = false;
    noteLinkLost();
    return false;
}

void MultiStepCommand::pause(int ms)
{
    if (!bound())
        return;
    Timing::pumpUntil([this] { return !bound(); }, Timing::scaled(ms));
}

void MultiStepCommand::fail(const QString &text)
{
    record(m_step, text);
}

MultiStepCommand::Pending *MultiStepCommand::pendingFor(const QModbusReply *reply) const
{
    for (Pending *p : m_pending) {
        if (p->reply == reply)
            return p;
    }
    return nullptr;
}

void MultiStepCommand::track(QModbusReply *reply)
{
    if (!reply || m_finished || !m_sending)
        return;
    auto *pending = new Pending;
    pending->reply = reply;
    pending->step = m_step;
    m_pending << pending;
    m_stepSent = true;
    m_sentAny = true;
    // Connected before the page's handler: what the handler reports is
    // this step's outcome.
    QObject::connect(reply, &QModbusReply::finished, &m_receiver, [this, pending] {
        pending->answered = true;
        m_handling = pending;
    });
}

void MultiStepCommand::handlerConnected(QModbusReply *reply)
{
    Pending *pending = pendingFor(reply);
    if (!pending)
        return;
    // Connected after the page's handler and so run after it: failures reported by that handler
    // still find m_handling set, and what it showed is there to be emptied.
    QObject::connect(reply, &QModbusReply::finished, &m_receiver, [this, pending] {
        if (m_handling == pending)
            m_handling = nullptr;
        // The page's handler may have shown a value of a device that is gone.
        forgetIfUnbound();
    });
}

// During a step, a failure is taken only while no inner command is active. The inner one leaves
// the chain before it reports its outcome, which then counts here.
void MultiStepCommand::failureReported(const QString &text, int timeout)
{
    if (m_finished || text.isEmpty())
        return;
    // A command run by this step speaks for it once, by its outcome.
    if (m_sending && m_window->activeCommand == this)
        record(m_step, text, timeout);
    else if (m_handling && m_handling->reply)
        record(m_handling->step, text, timeout);
}

void MultiStepCommand::record(const QString &stepName, const QString &text, int timeout)
{
    if (!m_failure.isEmpty())
        return;
    // The two-argument arg() fills both places at once, so a "%2" inside the step name is left as
    // it is.
    m_failure = stepName.isEmpty() ? text : MainWindow::tr("%1: %2").arg(stepName, text);
    m_failureTimeout = timeout;
}

bool MultiStepCommand::allAnswered() const
{
    for (const Pending *p : m_pending) {
        if (!p->answered && p->reply)
            return false;
    }
    return true;
}

int MultiStepCommand::answerWaitMs() const
{
    const QModbusClient *client = m_window->modbusDevice;
    // With a time-out of 500 ms and 2 retries this is 500 * 3 + 1000 = 2500 ms.
    return client ? client->timeout() * (client->numberOfRetries() + 1) + 1000 : 0;
}

void MultiStepCommand::waitUntilWritten(qint64 frameBytes, int maxWaitMs)
{
    if (!m_stepSent || m_pending.isEmpty() || !m_window->modbusDevice)
        return;
    const QPointer<QIODevice> port = m_window->modbusDevice->device();
    if (!port)
        return;
    const Pending *last = m_pending.last();
    // Counted from now: what the port wrote before is not this request.
    qint64 written = 0;
    // Context of the connection, which ends with this function, before the local count it adds to
    // is gone.
    QObject counter;
    QObject::connect(port, &QIODevice::bytesWritten, &counter,
                     [&written](qint64 bytes) { written += bytes; });
    Timing::pumpUntilWithoutInput(
        [&] {
            // An empty buffer alone proves nothing, since it is also empty before the client
            // writes. For a frame of 8 bytes the wait goes on until 8 have been counted and none
            // is left.
            return !port || (written >= frameBytes && port->bytesToWrite() == 0)
                   || last->answered || !last->reply || !bound();
        },
        maxWaitMs < 0 ? answerWaitMs() : maxWaitMs);
}

bool MultiStepCommand::waitForAnswers(int maxWaitMs)
{
    if (maxWaitMs < 0)
        maxWaitMs = answerWaitMs();
    if (!Timing::pumpUntil([this] { return allAnswered(); }, maxWaitMs)) {
        // The reply stays with the client, which ends it later.
        if (bound()) {
            // Reached only while the session goes on; otherwise the failure is the lost link,
            // which finish() notes.
            for (const Pending *p : m_pending) {
                if (!p->answered && p->reply) {
                    record(p->step, MainWindow::tr("the device did not answer in time."),
                           MainWindow::kErrorTimeout);
                    break;
                }
            }
        }
        return false;
    }
    return bound();
}

bool MultiStepCommand::finish(int maxWaitMs)
{
    if (m_finished)
        return !failed();

    waitForAnswers(maxWaitMs);
    // Has to come before m_finished is set, as noteLinkLost() does nothing afterwards.
    if (!bound())
        noteLinkLost();
    forgetIfUnbound();

    m_finished = true;
    m_handling = nullptr;
    // A command begun during the wait can outlast this one. If A, B and C are nested and B ends
    // first, C stays active and its m_outer becomes A, so that no pointer to B is left in the
    // chain.
    if (m_window->activeCommand == this) {
        m_window->activeCommand = m_outer;
    } else {
        for (MultiStepCommand *c = m_window->activeCommand; c; c = c->m_outer) {
            if (c->m_outer == this) {
                c->m_outer = m_outer;
                break;
            }
        }
    }
    if (failed())
        m_window->reportFailure(m_failure, m_failureTimeout);
    else if (m_success == OnSuccess::ShowOk && m_sentAny)
        m_window->ui->statusBar->showMessage(MainWindow::tr("OK!"));
    return !failed();
}
