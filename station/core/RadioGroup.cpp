/*
 * Builds one radio button per text and keeps them in item order, so an item's index is its
 * position in that list.
 */
#include "core/RadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& objectName, const QString& caption, const QStringList& items, int columns,
                         QWidget* parent)
    : QGroupBox(caption, parent)
{
    setObjectName(objectName);
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(objectName + QString::number(i));
        // Filled row by row: with 2 columns, item 4 lands in row 2, column 0.
        layout->addWidget(b, i / columns, i % columns);
        buttons_ << b;
        connect(b, &QRadioButton::clicked, this, &TRadioGroup::clicked);
    }
}

int TRadioGroup::itemIndex() const
{
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked())
            return i;
    return -1;
}

void TRadioGroup::setItemIndex(int index)
{
    // An index out of range leaves the selection alone; setChecked emits no clicked signal.
    if (index >= 0 && index < buttons_.size())
        buttons_[index]->setChecked(true);
}
