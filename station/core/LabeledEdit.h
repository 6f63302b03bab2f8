#pragma once

#include <QLineEdit>
#include <QWidget>

class QLabel;

// A line edit with its caption label above it. The widget's objectName is the control's name;
// tests reach the text through edit().
class TLabeledEdit : public QWidget {
    Q_OBJECT
public:
    TLabeledEdit(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QLabel* label() const { return label_; }
    QString text() const { return edit_->text(); }
    // Shows a text set by the program from its start, as long values are read from their start.
    void setText(const QString& text)
    {
        edit_->setText(text);
        edit_->home(false);
    }
    void clear() { edit_->clear(); }
    void setReadOnly(bool readOnly) { edit_->setReadOnly(readOnly); }

private:
    QLabel* label_;
    QLineEdit* edit_;
};
