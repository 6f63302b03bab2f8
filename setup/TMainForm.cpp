/*
 * Builds the welcome window and reports the operator's choice by signal, leaving it to the
 * receiver to act. Continue emits continueClicked(), while Exit and the window frame both lead
 * through closeEvent() to closed().
 */
#include "TMainForm.h"

#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent),
      continueButton(new QPushButton(QStringLiteral("Continue"), this)),
      exitButton(new QPushButton(QStringLiteral("Exit"), this))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Install Vireo NMS"));
    continueButton->setObjectName(QStringLiteral("continueButton"));
    exitButton->setObjectName(QStringLiteral("exitButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("You are about to install a Network Management Software on your PC."), this));
    layout->addWidget(new QLabel(QStringLiteral("Developed by the Vireo NMS project,"), this));
    layout->addWidget(new QLabel(QStringLiteral("an open network management station for SNMPv1."), this));
    layout->addSpacing(16);
    // The row is created without a parent; addLayout() below hands it to the window's layout,
    // which then owns it.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(continueButton);
    buttons->addWidget(exitButton);
    layout->addLayout(buttons);
    continueButton->setDefault(true);

    connect(continueButton, &QPushButton::clicked, this, &TMainForm::continueButtonClick);
    connect(exitButton, &QPushButton::clicked, this, &TMainForm::exitButtonClick);
    placeAsFixedDialog(*this);
}

void TMainForm::continueButtonClick()
{
    // The window does not hide itself here; SetupProgram does that after showing the folder
    // window.
    emit continueClicked();
}

void TMainForm::exitButtonClick()
{
    // Goes through closeEvent() rather than emitting closed() itself, so there is one way out.
    close();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Only a real close gets here. Hiding the window, as when the folder window takes over, sends
    // no close event and so does not end the installer.
    emit closed();
}
