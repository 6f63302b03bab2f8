#include "support/qt/ScriptedPrompts.h"

bool ScriptedPrompts::confirm(const QString& text)
{
    confirms << text;
    all << QStringLiteral("confirm: ") + text;
    if (confirmAnswers.empty())
        return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompts::openFile(const QString& filter)
{
    fileFilters << filter;
    if (fileAnswers.empty())
        return std::nullopt;
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompts::saveFile(const QString& filter)
{
    return openFile(filter);
}

void ScriptedPrompts::clear()
{
    errors.clear();
    infos.clear();
    confirms.clear();
    fileFilters.clear();
    all.clear();
    confirmAnswers.clear();
    fileAnswers.clear();
}
