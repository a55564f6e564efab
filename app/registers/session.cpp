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
    m_servedUnit = kNoUnit;
    if (wasActive)
        emit ended();
    emit changed();
    if (loginUnit >= 0)
        emit loginTaken();
}

void Session::end()
{
    m_held = false;
    if (!m_active)
        return;
    ++m_id;
    m_active = false;
    emit ended();
    emit changed();
}

void Session::linkOpened()
{
    // Up already, or a side channel giving the port back (a held session
    // is active): releaseLink decides.
    if (m_active)
        return;
    begin(-1, std::exchange(m_forLogin, false));
}

void Session::linkClosed()
{
    // An open for a login that failed: the link that opens next is not
    // the login's.
    m_forLogin = false;
    if (m_held)
        return;
    end();
}

void Session::openForLogin()
{
    m_forLogin = true;
}

void Session::requestSent(int unit)
{
    // The next link starts afresh (begin).
    if (m_servedUnit != unit)
        m_servedUnit = m_servedUnit == kNoUnit ? unit : kSeveralUnits;
}

void Session::loginSucceeded(int unit)
{
    // The same login answered again.
    if (hasLogin() && m_loginUnit == unit)
        return;
    // The link so far served this unit alone: what it read and what was
    // switched on there are that unit's.
    if (m_active && !hasLogin() && (m_servedUnit == kNoUnit || m_servedUnit == unit)) {
        m_loginUnit = unit;
        m_loginLink = false;
        emit loginTaken();
        return;
    }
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
