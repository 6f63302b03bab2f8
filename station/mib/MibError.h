#pragma once

#include <QString>
#include <stdexcept>

// A failure of the MIB component; its text is shown to the operator as it stands. A load that
// rejects a file names it in file().
class MibError : public std::runtime_error {
public:
    explicit MibError(const QString& text, QString file = {})
        : std::runtime_error(text.toStdString()), file_(std::move(file)) {}
    QString text() const { return QString::fromUtf8(what()); }
    const QString& file() const { return file_; }

private:
    QString file_;
};
