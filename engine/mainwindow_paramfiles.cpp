/*
 * Empty bodies for the save and load parameter data buttons.
 */
#include "mainwindow.h"

void MainWindow::on_bSaveParamsData_clicked() {}
void MainWindow::on_bLoadParamsData_clicked() {}
