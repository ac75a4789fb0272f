// Storing the user's settings in the tracker: the session queues the changed stand-alone parameters as
// one-field writes, then the profile's finalize commands and the store command; its runner sends them.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "engine/commandtext.h"
#include "engine/commandwrites.h"
#include "forms/simpleform.h"
#include "link/commandmask.h"
#include "profile/trackerconfig.h"

#include <QDebug>

void MainWindow::on_bSaveState_clicked()
{
    // Writes, then the finalize commands, then the store that keeps them.
    if (!currentProfile())
        return;
    applySessionSettings();
    const int queuedBefore = parameterSession.runner().pending().size();
    if (ui->twMain->currentIndex() == 1)
        parameterSession.queueParameterWrites(currentProfile()->simple);
    parameterSession.queueFinalizeCommands();
    parameterSession.queueStoreCommand();
    // A plain save has no message of its own; only a failure is reported.
    if (parameterSession.runner().pending().size() > queuedBefore)
        beginRun(QString(), tr("Сохранение параметров не выполнено полностью."), false);
    parameterSession.runner().kick();
}

void MainWindow::on_bWizardSave_clicked()
{
    if (!wizardWindow)
        return;
    wizardWindow->close();
    if (!currentProfile())
        return;
    // The store command goes last, after every write it is meant to keep.
    applySessionSettings();
    const int queuedBefore = parameterSession.runner().pending().size();
    if (ui->twMain->currentIndex() == 1)
        parameterSession.queueParameterWrites(currentProfile()->simple);
    parameterSession.queueParameterWrites(currentProfile()->wizard);
    parameterSession.queueFinalizeCommands();
    parameterSession.queueStoreCommand();
    ui->frameLeft->show();
    ui->twMain->setCurrentIndex(returnPage);
    if (parameterSession.runner().pending().size() > queuedBefore)
        beginRun(tr("Сохранение параметров завершено"), tr("Сохранение параметров не выполнено полностью."), true);
    parameterSession.runner().kick();
}
