/*
 * Empty bodies for the save-state and wizard-save buttons.
 */
#include "mainwindow.h"

void MainWindow::on_bSaveState_clicked() {}
void MainWindow::on_bWizardSave_clicked() {}
