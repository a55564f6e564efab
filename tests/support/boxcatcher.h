#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// Closes every message box that opens while it lives (with its default or
// OK button) and remembers each box's title and text, so tests can run
// commands that show modal boxes and assert on them afterwards.
class BoxCatcher : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString title;
        QString text;
    };

    explicit BoxCatcher(QObject *parent = nullptr);

    QList<Box> boxes() const { return m_boxes; }
    Box last() const { return m_boxes.isEmpty() ? Box() : m_boxes.last(); }
    int count() const { return m_boxes.size(); }
    void clear() { m_boxes.clear(); }

private:
    void sweep();

    QTimer m_timer;
    QList<Box> m_boxes;
};
