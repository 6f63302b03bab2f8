/*
 * Lets the operator pick a target folder and shortcuts, then runs the Installer with them. The
 * constructor settles the medium and the starting folder before the window is shown, and may
 * already end the installer there. Installing, a confirmed Quit and closing the window all meet in
 * endInstaller(), which emits installerEnded() once.
 */
#include "TselectFolderForm.h"

#include "FolderTree.h"
#include "SetupPrompts.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

// env is copied into installer_, not moved, because the body still reads its source folder.
TselectFolderForm::TselectFolderForm(SetupEnvironment env, QWidget* parent)
    : QWidget(parent),
      DirectoryListBox(new FolderTree(this)),
      desktop(new QCheckBox(QStringLiteral("place a shortcut to desktop"), this)),
      programs(new QCheckBox(QStringLiteral("place a shortcut to programs"), this)),
      installButton(new QPushButton(QStringLiteral("Install"), this)),
      quitButton(new QPushButton(QStringLiteral("Quit"), this)),
      installer_(env)
{
    setObjectName(QStringLiteral("selectFolderForm"));
    setWindowTitle(QStringLiteral("Install Vireo NMS"));
    DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
    desktop->setObjectName(QStringLiteral("desktop"));
    programs->setObjectName(QStringLiteral("programs"));
    installButton->setObjectName(QStringLiteral("installButton"));
    quitButton->setObjectName(QStringLiteral("quitButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please select the folder where"), this));
    layout->addWidget(new QLabel(QStringLiteral("the NMS will be installed:"), this));
    DirectoryListBox->setMinimumSize(380, 280);
    layout->addWidget(DirectoryListBox);
    layout->addWidget(desktop);
    layout->addWidget(programs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(installButton);
    buttons->addWidget(quitButton);
    layout->addLayout(buttons);
    desktop->setChecked(true);
    programs->setChecked(true);

    connect(installButton, &QPushButton::clicked, this, &TselectFolderForm::installButtonClick);
    connect(quitButton, &QPushButton::clicked, this, &TselectFolderForm::quitButtonClick);
    placeAsFixedDialog(*this);

    // The tree must stand on the medium before FormCreate() runs, which reads the source folder
    // back from it.
    DirectoryListBox->setDirectory(env.sourceFolder);
    FormCreate();
}

void TselectFolderForm::FormCreate()
{
    sourceFolder_ = DirectoryListBox->directory();
    // Empty when the tree refused the folder; the environment's own path is then used as given.
    if (sourceFolder_.isEmpty())
        sourceFolder_ = installer_.environment().sourceFolder;
    installer_.setSourceFolder(sourceFolder_);
    // Comes before the start folder is chosen, since the fallback below needs systemRoot().
    if (!installer_.findSystemRoot()) {
        setupPrompts().error(QStringLiteral("The system drive was not found. The installation will stop."));
        endInstaller();
        return;
    }
    // The operator's home folder is one a user may install into; the system root is not.
    const QString start = installer_.environment().startFolder;
    // The test for empty is needed: QDir takes an empty path as the current directory, so
    // setDirectory() would select that instead of failing. A home folder that does not exist falls
    // back to the system root, "/" by default.
    if (start.isEmpty() || !DirectoryListBox->setDirectory(start))
        DirectoryListBox->setDirectory(installer_.systemRoot());
}

void TselectFolderForm::installButtonClick()
{
    // The result is not needed, as install() has already shown the outcome and the installer ends
    // either way.
    installer_.install(DirectoryListBox->directory(), desktop->isChecked(), programs->isChecked());
    endInstaller();
}

void TselectFolderForm::quitButtonClick()
{
    if (setupPrompts().confirm(QStringLiteral("Are you sure you want to quit the installation?")))
        endInstaller();
}

void TselectFolderForm::endInstaller()
{
    hide();
    if (!ended_) {
        // Set before the signal goes out, so a slot that leads back here, or a later close, cannot
        // emit it again.
        ended_ = true;
        emit installerEnded();
    }
}

void TselectFolderForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closing by the window frame ends the installer without the question that Quit asks.
    endInstaller();
}
