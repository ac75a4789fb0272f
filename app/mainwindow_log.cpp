/*
 * Writes event lines to the log and switches the log panel between the last-event bar and the full
 * text.
 */
#include "app/mainwindow.h"

#include "ui_mainwindow.h"

namespace
{

constexpr int kCollapsedLogHeight = 27;  // px: only the bar with the last event remains
constexpr int kNoHeightLimit = 16777215; // QWIDGETSIZE_MAX

} // namespace

void MainWindow::WriteToLog(const QString& text)
{
    log.write(text);
}

void MainWindow::ErrorToLog(QString strError)
{
    // Empty text writes nothing; other text goes through EventLog::oneLine with an "Error: "
    // prefix, and MessageToLog works the same way with "Message: ".
    if (strError.isEmpty())
        return;
    WriteToLog(QStringLiteral("Error: ") + EventLog::oneLine(strError));
}

void MainWindow::MessageToLog(QString strMessage)
{
    if (strMessage.isEmpty())
        return;
    WriteToLog(QStringLiteral("Message: ") + EventLog::oneLine(strMessage));
}

void MainWindow::on_bLogHide_clicked()
{
    ui->lLastEvent->show();
    ui->bLogHide->hide();
    ui->bLogShow->show();
    ui->pteLog->hide();
    // The height cap folds the panel; on_bLogShow_clicked lifts it again.
    ui->frame->setMaximumHeight(kCollapsedLogHeight);
}

void MainWindow::on_bLogShow_clicked()
{
    ui->lLastEvent->hide();
    ui->bLogHide->show();
    ui->bLogShow->hide();
    ui->pteLog->show();
    ui->frame->setMaximumHeight(kNoHeightLimit);
}
