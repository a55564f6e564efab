#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

// Closes every message box that opens while it lives (with its OK button,
// or without a choice when it has none) and remembers each box, so tests
// can run commands that show modal boxes and assert on them afterwards.
// A box without buttons that ought to close by itself can be given time to
// do so (setButtonlessGrace). A question is answered with the button given
// to setAnswer (Yes or No, say) when the box has it. Something can be done
// while a box is up before it is answered (setWhileOpen).
class BoxCatcher : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString title;
        QString text;
        QString iconText;                              // the window icon text
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool hadButtons = false;
        bool hadParent = false;
        QMessageBox::StandardButtons buttons;           // its standard buttons
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        bool forced = false;   // had no buttons and was closed by the catcher
    };

    explicit BoxCatcher(QObject *parent = nullptr);

    // How long a box without buttons is left open before it is closed and
    // marked forced; 0 (the default) closes it at once.
    void setButtonlessGrace(int ms) { m_grace = ms; }

    // The button pressed on every later box that has it; NoButton (the
    // default) keeps the OK-or-close behaviour.
    void setAnswer(QMessageBox::StandardButton button) { m_answer = button; }

    // Runs act on every later box once, as soon as it is seen open, and
    // answers or closes the box only when act has returned: what act does
    // (a command that sends and waits, a timer's tick) happens while the
    // box is up. Other boxes are handled meanwhile as usual.
    void setWhileOpen(std::function<void(const Box &)> act) { m_whileOpen = std::move(act); }

    QList<Box> boxes() const { return m_boxes; }
    Box last() const { return m_boxes.isEmpty() ? Box() : m_boxes.last(); }
    int count() const { return m_boxes.size(); }
    void clear();

private:
    struct Open
    {
        QPointer<QMessageBox> box;
        int index;            // in m_boxes, -1 once cleared
        QElapsedTimer since;
    };

    Open record(QMessageBox *box);
    // Answers or closes box as told; false for a box without buttons that
    // is left open a while yet.
    bool close(QMessageBox *box, const Open &open);
    // Runs the act on box, then answers or closes it.
    void actOn(const QPointer<QMessageBox> &box, const Open &open);
    void sweep();

    QTimer m_timer;
    QList<Box> m_boxes;
    QList<Open> m_open;       // boxes seen open at the last sweep
    int m_grace = 0;
    QMessageBox::StandardButton m_answer = QMessageBox::NoButton;
    std::function<void(const Box &)> m_whileOpen;
    QList<QPointer<QMessageBox>> m_acting;   // boxes whose act runs
};
