#include "multistep.h"

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "timing.h"

#include <QModbusClient>
#include <QModbusReply>
#include <QStatusBar>

MultiStepCommand::MultiStepCommand(MainWindow *window)
    : m_window(window), m_outer(window->activeCommand)
{
    m_successTexts << MainWindow::tr("OK!");
    m_window->activeCommand = this;
    m_window->ui->statusBar->clearMessage();
    QObject::connect(m_window->ui->statusBar, &QStatusBar::messageChanged, &m_receiver,
                     [this](const QString &text) { onMessage(text); });
}

MultiStepCommand::~MultiStepCommand()
{
    if (!m_finished)
        finish();
    qDeleteAll(m_pending);
}

void MultiStepCommand::step(const QString &name)
{
    m_step = name;
    m_context = name;
}

void MultiStepCommand::fail(const QString &text)
{
    record(m_step, text);
}

void MultiStepCommand::treatAsSuccess(const QString &text)
{
    m_successTexts << text;
}

void MultiStepCommand::track(QModbusReply *reply)
{
    if (!reply || m_finished)
        return;
    auto *pending = new Pending;
    pending->reply = reply;
    pending->step = m_step;
    m_pending << pending;
    // Connected before the page's handler, so its messages count for this step.
    QObject::connect(reply, &QModbusReply::finished, &m_receiver, [this, pending] {
        pending->answered = true;
        m_context = pending->step;
    });
}

void MultiStepCommand::onMessage(const QString &text)
{
    // While a command started inside this one runs, its outcome speaks for it.
    if (m_finished || m_window->activeCommand != this || text.isEmpty()
        || m_successTexts.contains(text))
        return;
    record(m_context, text);
}

void MultiStepCommand::record(const QString &stepName, const QString &text)
{
    if (!m_failure.isEmpty())
        return;
    m_failure = stepName.isEmpty() ? text : MainWindow::tr("%1: %2").arg(stepName, text);
}

bool MultiStepCommand::allAnswered() const
{
    for (const Pending *p : m_pending) {
        if (!p->answered && p->reply)
            return false;
    }
    return true;
}

bool MultiStepCommand::waitForAnswers(int maxWaitMs)
{
    if (maxWaitMs < 0) {
        const QModbusClient *client = m_window->modbusDevice;
        maxWaitMs = client ? client->timeout() * (client->numberOfRetries() + 1) + 1000 : 0;
    }
    if (!Timing::pumpUntil([this] { return allAnswered(); }, maxWaitMs)) {
        // The reply stays with the client, which ends it later.
        for (const Pending *p : m_pending) {
            if (!p->answered && p->reply) {
                record(p->step, MainWindow::tr("the device did not answer in time."));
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
    m_window->activeCommand = m_outer;
    QObject::disconnect(m_window->ui->statusBar, nullptr, &m_receiver, nullptr);
    if (failed())
        m_window->ui->statusBar->showMessage(m_failure);
    else
        m_window->ui->statusBar->showMessage(MainWindow::tr("OK!"));
    return !failed();
}
