#pragma once

#include <QWidget>

// The manage window's "Trap options" tab: which standard traps of the managed device are mailed,
// to whom and through which server.
class TrapOptionsSheet : public QWidget {
    Q_OBJECT
public:
    explicit TrapOptionsSheet(QWidget* parent = nullptr);

    // Fills both lists for the managed device (run when the tab becomes active).
    void LoadTrapOptionsSheet();
    // Writes the device's rules. False when saving failed before any row was written (the error
    // has been shown); the window then stays open.
    bool saveRules();
    void clearListBoxes();
};
