#pragma once

#include "core/StationForm.h"

#include <QStringList>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

// Short fixed texts on the station's seven operations.
class THelpForm : public StationForm {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent = nullptr);

    void helpListBoxClick();
    // The memo lines of the topic at this index; "?" for an index outside the topics.
    static QStringList topicLines(int index);

    QListWidget* helpListBox;
    QPlainTextEdit* helpMemo;
    QPushButton* closeButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
