#pragma once

#include "traps/TrapUsers.h"

#include <QGroupBox>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TLabeledEdit;

// The options dialog's SNMPv3 trap users: the list, and the fields of a user to add. Passphrases
// are typed in password edits and turned into localised keys when the user is added; the edits are
// emptied then. Changes are kept until the dialog's OK commits them.
class TrapUsersPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit TrapUsersPanel(QWidget* parent = nullptr);

    // Shows the station's users and engine ID; empties the fields.
    void load(const TrapUsers& users);
    // Adds the user the fields describe; a user of the same name and sender engine is replaced.
    // False (after an error box) when the fields make no user.
    bool addTrapUserButtonClick();
    void removeTrapUserButtonClick();
    // At the dialog's OK: a user still in the fields is added first; false when it makes none (the
    // dialog stays open). Then the users, when changed, go to the station and its file; a file
    // that cannot be written is named in an error box.
    bool commit(TrapUsers& users);

    QLabel* stationEngineIdLabel;
    QTableWidget* trapUsersTable;
    TLabeledEdit* trapUserNameLabeledEdit;
    TLabeledEdit* senderEngineIdLabeledEdit;
    QComboBox* securityLevelComboBox;
    QComboBox* authProtocolComboBox;
    TLabeledEdit* authPassphraseLabeledEdit;
    QComboBox* privProtocolComboBox;
    TLabeledEdit* privPassphraseLabeledEdit;
    QPushButton* addTrapUserButton;
    QPushButton* removeTrapUserButton;

private:
    void showUsers();
    void clearFields();

    std::string stationEngineId_;
    std::vector<TrapUser> users_;
    bool changed_ = false;
};
