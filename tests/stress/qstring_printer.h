#pragma once
// Shows a QString as UTF-8 text in test failure messages.

#include <QString>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toUtf8().toStdString() << '"';
}
