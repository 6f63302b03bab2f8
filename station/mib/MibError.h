#pragma once

#include <QString>
#include <stdexcept>

// A failure of the MIB component; its text is shown to the operator as it stands.
class MibError : public std::runtime_error {
public:
    explicit MibError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};
