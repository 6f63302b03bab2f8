#pragma once

#include "core/Prompts.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

// Prompts for tests: records every box and dialog, answers from scripted queues.
// Unscripted confirmations answer No; unscripted file dialogs are cancelled.
class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts() { setPrompts(this); }
    ~ScriptedPrompts() override { setPrompts(nullptr); }

    void error(const QString& text) override { errors << text; all << QStringLiteral("error: ") + text; }
    void information(const QString& text) override { infos << text; all << QStringLiteral("info: ") + text; }
    bool confirm(const QString& text) override;
    std::optional<QString> openFile(const QString& filter) override;
    std::optional<QString> saveFile(const QString& filter) override;

    void answerNextConfirm(bool yes) { confirmAnswers.push_back(yes); }
    void answerNextFile(std::optional<QString> path) { fileAnswers.push_back(std::move(path)); }
    void clear();

    QStringList errors;
    QStringList infos;
    QStringList confirms;
    QStringList fileFilters;
    QStringList all;
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<QString>> fileAnswers;
};
