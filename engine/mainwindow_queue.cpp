/*
 * Empty body for the command-ready slot; calling it does nothing.
 */
#include "mainwindow.h"

void MainWindow::on_rsCommandReady() {}
