#pragma once

#include "core/Prompts.h"

#include <QString>
#include <exception>
#include <utility>

// Runs a GUI handler and shows any failure that escapes it in an error box with the failure's
// text, the station's default error report. Qt never sees an exception leave a slot.
template <class F>
void runGuarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        prompts().error(QString::fromStdString(e.what()));
    } catch (...) {
        prompts().error(QStringLiteral("Unknown error"));
    }
}

// Wraps a handler for connect(): connect(button, &QPushButton::clicked, this, guarded([this] { ... }));
template <class F>
auto guarded(F handler)
{
    return [handler = std::move(handler)](auto&&...) mutable { runGuarded(handler); };
}
