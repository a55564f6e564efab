/*
 * Collects Qt log messages through a static handler, which reaches the live object by one
 * file-wide pointer; the destructor puts the earlier handler back.
 */
#include "tests/support/messagecatcher.h"

namespace {
MessageCatcher *g_catcher = nullptr;
}

MessageCatcher::MessageCatcher(Pass pass)
    : m_pass(pass)
{
    Q_ASSERT(!g_catcher);
    g_catcher = this;
    // The pointer is set first, so a message logged right after the installation is already
    // recorded.
    m_previous = qInstallMessageHandler(&MessageCatcher::record);
}

MessageCatcher::~MessageCatcher()
{
    qInstallMessageHandler(m_previous);
    g_catcher = nullptr;
}

QStringList MessageCatcher::connectionMessages() const
{
    return m_messages.filter("connectSlotsByName");
}

void MessageCatcher::record(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!g_catcher)
        return;
    g_catcher->m_messages << text;
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_catcher->m_warnings << text;
    if (g_catcher->m_pass == Pass::On && g_catcher->m_previous)
        g_catcher->m_previous(type, context, text);
}
