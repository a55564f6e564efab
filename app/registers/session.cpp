#include "app/registers/session.h"

#include "app/registers/timing.h"

#include <utility>

bool Session::isCurrent(const SessionToken &token) const
{
    return token.m_id == m_id && !Timing::quitting();
}

void Session::begin(int loginUnit, bool loginLink)
{
    const bool wasActive = m_active;
    ++m_id;
    m_active = true;
    m_loginUnit = loginUnit;
    m_loginLink = loginLink;
    if (wasActive)
        emit ended();
    emit changed();
}

void Session::end()
{
    m_held = false;
    m_forLogin = false;
    if (!m_active)
        return;
    ++m_id;
    m_active = false;
    m_loginUnit = -1;
    m_loginLink = false;
    emit ended();
    emit changed();
}

void Session::linkOpened()
{
    // A side channel giving the port back: releaseLink decides.
    if (m_held || m_active)
        return;
    begin(-1, std::exchange(m_forLogin, false));
}

void Session::linkClosed()
{
    if (m_held)
        return;
    end();
}

void Session::openForLogin()
{
    if (!m_active)
        m_forLogin = true;
}

void Session::loginSucceeded(int unit)
{
    m_forLogin = false;
    // The same login answered again on the same link.
    if (m_active && m_loginUnit == unit)
        return;
    begin(unit, false);
}

void Session::holdLink()
{
    if (m_active)
        m_held = true;
}

void Session::releaseLink(bool linkUp)
{
    const bool wasHeld = m_held;
    m_held = false;
    if (!linkUp)
        end();
    else if (!wasHeld || !m_active)
        linkOpened();
}
