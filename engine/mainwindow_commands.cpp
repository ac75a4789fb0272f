/*
 * Empty bodies for the window's get, set, answer, table-row and resend slots; calling them has no
 * effect.
 */
#include "mainwindow.h"

void MainWindow::on_get_button_clicked() {}
void MainWindow::on_set_button_clicked() {}
void MainWindow::RecieveString(QString) {}
void MainWindow::RecieveTableRows(QStringList) {}
void MainWindow::on_ReSendCommand(QString, int) {}
