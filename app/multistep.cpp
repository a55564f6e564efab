/*
 * Gathers the outcome of a series of Modbus requests that are sent in named steps. track() ties
 * each reply to the step that sends it, onMessage() picks out the status bar texts that belong to
 * a step or to the handler of a tracked reply, and record() keeps the first. finish() waits for
 * the replies and shows the result. Commands nest through the window's activeCommand, which the
 * constructor takes over and finish() gives back, so an inner command must finish before its outer
 * one.
 */
#include "multistep.h"

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "timing.h"

#include <QModbusClient>
#include <QModbusReply>
#include <QStatusBar>
#include <QTimer>

namespace {

const int kErrorTimeout = 5000;

// How long the message just shown stays: the status bar keeps a timer
// child only while a message with a time-out is up.
int shownTimeout(const QStatusBar *bar)
{
    const QTimer *timer = bar->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    return (timer && timer->isActive()) ? timer->interval() : 0;
}

} // namespace

MultiStepCommand::Sending::Sending(MultiStepCommand *command, const QString &name)
    : m_command(command), m_wasSending(command->m_sending)
{
    m_command->m_step = name;
    m_command->m_sending = true;
    m_command->m_stepSent = false;
}

MultiStepCommand::Sending::~Sending()
{
    // Restored, not cleared, so that a step run inside another leaves the outer one sending.
    // m_step keeps its name for a later fail().
    m_command->m_sending = m_wasSending;
}

MultiStepCommand::MultiStepCommand(MainWindow *window, Success success)
    : m_window(window), m_outer(window->activeCommand), m_success(success)
{
    m_successTexts << MainWindow::tr("OK!");
    m_window->activeCommand = this;
    QObject::connect(m_window->ui->statusBar, &QStatusBar::messageChanged, &m_receiver,
                     [this](const QString &text) { onMessage(text); });
}

MultiStepCommand::~MultiStepCommand()
{
    if (!m_finished)
        finish();
    // The handlers connected in track() hold these pointers; they end with m_receiver, right after
    // this body.
    qDeleteAll(m_pending);
}

void MultiStepCommand::fail(const QString &text)
{
    record(m_step, text);
}

void MultiStepCommand::treatAsSuccess(const QString &text)
{
    m_successTexts << text;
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
    // Connected before the page's handler: what the handler shows is this
    // step's outcome.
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
    // Slots run in the order they were connected, so this one clears m_handling after the page's
    // handler. The comparison spares a reply whose handling began meanwhile.
    QObject::connect(reply, &QModbusReply::finished, &m_receiver, [this, pending] {
        if (m_handling == pending)
            m_handling = nullptr;
    });
}

void MultiStepCommand::onMessage(const QString &text)
{
    // The status bar also signals an empty text, when a message is cleared.
    if (m_finished || text.isEmpty() || m_successTexts.contains(text))
        return;
    const int timeout = shownTimeout(m_window->ui->statusBar);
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
    m_failure = stepName.isEmpty() ? text : MainWindow::tr("%1: %2").arg(stepName, text);
    m_failureTimeout = timeout;
}

bool MultiStepCommand::allAnswered() const
{
    for (const Pending *p : m_pending) {
        // A reply that was destroyed leaves a null pointer and counts as answered, or the wait
        // would run to its limit.
        if (!p->answered && p->reply)
            return false;
    }
    return true;
}

bool MultiStepCommand::waitForAnswers(int maxWaitMs)
{
    if (maxWaitMs < 0) {
        const QModbusClient *client = m_window->modbusDevice;
        // With a time-out of 1000 ms and 3 retries this is 1000 * 4 + 1000 = 5000 ms.
        maxWaitMs = client ? client->timeout() * (client->numberOfRetries() + 1) + 1000 : 0;
    }
    if (!Timing::pumpUntil([this] { return allAnswered(); }, maxWaitMs)) {
        // The reply stays with the client, which ends it later.
        for (const Pending *p : m_pending) {
            if (!p->answered && p->reply) {
                record(p->step, MainWindow::tr("the device did not answer in time."), kErrorTimeout);
                break;
            }
        }
        return false;
    }
    return true;
}

bool MultiStepCommand::finish(int maxWaitMs)
{
    if (m_finished)
        return !failed();

    waitForAnswers(maxWaitMs);

    m_finished = true;
    m_handling = nullptr;
    // Given back before the outcome is shown, so that a failure shown below counts for the outer
    // command's sending step. The disconnect keeps this command from hearing its own outcome.
    m_window->activeCommand = m_outer;
    QObject::disconnect(m_window->ui->statusBar, nullptr, &m_receiver, nullptr);
    if (failed())
        m_window->ui->statusBar->showMessage(m_failure, m_failureTimeout);
    else if (m_success == Success::ShowOk && m_sentAny)
        m_window->ui->statusBar->showMessage(MainWindow::tr("OK!"));
    return !failed();
}
