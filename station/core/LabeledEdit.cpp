/*
 * Stacks a caption over a line edit in one widget, which owns both as child objects.
 */
#include "core/LabeledEdit.h"

#include <QLabel>
#include <QVBoxLayout>

TLabeledEdit::TLabeledEdit(const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent)
    , label_(new QLabel(caption, this))
    , edit_(new QLineEdit(this))
{
    setObjectName(objectName);
    edit_->setObjectName(objectName + QStringLiteral("Edit"));
    label_->setBuddy(edit_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    // Focus given to the widget lands in the edit, like the caption's shortcut through its buddy.
    setFocusProxy(edit_);
}
