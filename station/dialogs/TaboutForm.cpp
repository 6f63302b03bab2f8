/*
 * Builds the about dialog and fills its seven labels from a fixed list of lines. Text and label
 * are matched by position alone, so creditLines() must give at least seven entries.
 */
#include "dialogs/TaboutForm.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TaboutForm::TaboutForm(QWidget* parent)
    : StationForm(QStringLiteral("About"), 460, 260, parent)
{
    // Child widgets inherit the form's font, so setting it once here makes the labels and the
    // button bold.
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // Holds the addresses of the members, so that the loop can store each new label in its own
    // member.
    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7};
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 7; ++i) {
        *labels[i] = new QLabel(this);
        (*labels[i])->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        (*labels[i])->setWordWrap(true);
        layout->addWidget(*labels[i]);
    }
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    layout->addWidget(closeButton, 0, Qt::AlignRight);
    connect(closeButton, &QPushButton::clicked, this, [this] { hide(); });
    // Fills the labels at once, so they have their text before the first activation. Inside the
    // constructor this call runs this class's own version.
    FormActivate();
}

QStringList TaboutForm::creditLines()
{
    return {
        QStringLiteral("Vireo NMS was created in 2026 as an open project for network operators."),
        QStringLiteral("It was written by the developers of the Vireo NMS project,"),
        QStringLiteral("as a small SNMPv1 management station for one operator's desktop,"),
        QStringLiteral("built on Qt, SQLite, libsmi and libcurl."),
        QStringLiteral("The work was reviewed and guided by the project's maintainers."),
        QStringLiteral("Testers and operators who reported problems helped shape it."),
        QStringLiteral("Thanks to all of them."),
    };
}

void TaboutForm::FormActivate()
{
    const QStringList lines = creditLines();
    QLabel* labels[] = {Label1, Label2, Label3, Label4, Label5, Label6, Label7};
    for (int i = 0; i < 7; ++i)
        labels[i]->setText(lines[i]);
}
