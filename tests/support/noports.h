#pragma once

#include <QStringList>

// The port lister that finds no ports (MainWindow::setPortLister), so that
// a window in a test never touches a real serial port.
QStringList noPorts();
