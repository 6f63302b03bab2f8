#pragma once

#include <QListWidgetItem>
#include <QString>
#include <QWidget>

class QListWidget;
class QPushButton;
class QGroupBox;
class QLabel;
class TLabeledEdit;

// One trap of the lists: its name, dotted OID and the explanation shown on double-click.
class TrapDescriptionObject {
public:
    QString name;
    QString OID;
    QString description;
};

// A list entry that carries its own TrapDescriptionObject from list to list.
class TrapListItem : public QListWidgetItem {
public:
    explicit TrapListItem(TrapDescriptionObject trap)
        : QListWidgetItem(trap.name)
        , trap_(std::move(trap))
    {
    }
    const TrapDescriptionObject& trap() const { return trap_; }

private:
    TrapDescriptionObject trap_;
};

// The six standard SNMPv1 traps in list order.
const std::vector<TrapDescriptionObject>& standardTraps();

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

    void addButtonClick();
    void removeButtonClick();
    void trapsListBoxDblClick();
    void notifiedTrapsListBoxDblClick();
    void testButtonClick();

    QLabel* trapsLabel;
    QListWidget* trapsListBox;
    QPushButton* addButton;
    QPushButton* removeButton;
    QLabel* notifiedTrapsLabel;
    QListWidget* notifiedTrapsListBox;
    QGroupBox* mailOptionsGroupBox;
    TLabeledEdit* fromMailLabeledEdit;
    TLabeledEdit* toMailLabeledEdit;
    TLabeledEdit* mailServerLabeledEdit;
    QPushButton* testButton;

private:
    QString managedAddress() const;
    // The last load of the device's rules stopped at a read error: the lists may be short, and
    // saving them would drop the rules that were not read.
    bool readIncomplete_ = false;
};
