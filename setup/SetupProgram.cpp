/*
 * Owns the welcome and folder windows, hands over from the first to the second, and turns
 * whichever end comes first into a single ended().
 */
#include "SetupProgram.h"

#include "TMainForm.h"
#include "TselectFolderForm.h"

#include <utility>

SetupProgram::SetupProgram(SetupEnvironment env) : MainForm(std::make_unique<TMainForm>())
{
    connect(MainForm.get(), &TMainForm::closed, this, &SetupProgram::end);
    selectFolderForm_ = std::make_unique<TselectFolderForm>(std::move(env));
    // The folder window can end inside its own constructor, before its signal is connected, so its
    // state is asked for directly.
    if (selectFolderForm_->hasEnded())
        end();
    connect(selectFolderForm_.get(), &TselectFolderForm::installerEnded, this, &SetupProgram::end);
    connect(MainForm.get(), &TMainForm::continueClicked, this, [this] {
        selectFolderForm_->show();
        MainForm->hide();
    });
}

SetupProgram::~SetupProgram() = default;

void SetupProgram::start()
{
    if (!ended_)
        MainForm->show();
}

void SetupProgram::end()
{
    if (ended_)
        return;
    ended_ = true;
    MainForm->hide();
    selectFolderForm_->hide();
    emit ended();
}
