// Connecting and disconnecting: the start page per connection type, the port and tracker lists, the
// connect step (profile, pages, link parameters, worker start), the link's results and the 500 ms tick.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "app/editors/editorfactory.h"
#include "app/serialports.h"
#include "app/windowaids.h"
#include "app/windowstate.h"
#include "engine/profilefields.h"
#include "forms/simpleform.h"
#include "link/commandmask.h"
#include "link/tcbaseexchanger.h"
#include "profile/installpaths.h"
#include "profile/profiletranslation.h"
#include "profile/trackerconfig.h"
#include "profile/trackerconfigreader.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QTableWidget>
#include <QTimer>

namespace
{

// The one place an index of cbConType ("COM-порт", "HID-устройство", "Сокеты") is read as a link.
LinkKind linkKindAt(int index)
{
    switch (index) {
    case 1:
        return LinkKind::Hid;
    case 2:
        return LinkKind::Relay;
    default:
        return LinkKind::Serial;
    }
}

// Takes a row out of the form layout, leaving no empty row behind, and hides its widgets (kept for later).
void takeRow(QFormLayout* form, QWidget* label, QWidget* field)
{
    label->hide();
    field->hide();
    int row = -1;
    QFormLayout::ItemRole role = QFormLayout::FieldRole;
    form->getWidgetPosition(field, &row, &role);
    if (row < 0)
        form->getWidgetPosition(label, &row, &role);
    if (row < 0)
        return;
    const QFormLayout::TakeRowResult taken = form->takeRow(row);
    delete taken.labelItem; // the layout items only; the widgets stay on the page
    delete taken.fieldItem;
}

void putRow(QFormLayout* form, int row, QWidget* label, QWidget* field)
{
    // A row still in the layout would be doubled by a second insert.
    takeRow(form, label, field);
    form->insertRow(row, label, field);
    label->show();
    field->show();
}

} // namespace

void MainWindow::on_cbConType_currentIndexChanged(int index)
{
    QFormLayout* form = ui->lSettings;
    const LinkKind kind = linkKindAt(index);
    // The start page, and with it the choice, is shown only while no connection is up.
    links.setActive(kind);
    if (kind != LinkKind::Serial) {
        takeRow(form, ui->gLabel2, ui->cbPortName);
        takeRow(form, ui->gLabel3, ui->cbPortSpeed);
        if (kind == LinkKind::Hid)
            putRow(form, 1, ui->hLabel1, ui->cbHidIds);
    } else {
        putRow(form, 1, ui->gLabel2, ui->cbPortName);
        putRow(form, 2, ui->gLabel3, ui->cbPortSpeed);
    }
    if (kind != LinkKind::Hid) {
        takeRow(form, ui->hLabel1, ui->cbHidIds);
        if (kind == LinkKind::Relay) {
            putRow(form, 1, ui->sLabel1, ui->leAdres);
            putRow(form, 2, ui->sLabel2, ui->lePort);
            putRow(form, 3, ui->sLabel3, ui->leSocketPassword);
            putRow(form, 4, ui->sLabel4, ui->leTrackerId);
            return;
        }
    }
    takeRow(form, ui->sLabel1, ui->leAdres);
    takeRow(form, ui->sLabel2, ui->lePort);
    takeRow(form, ui->sLabel3, ui->leSocketPassword);
    takeRow(form, ui->sLabel4, ui->leTrackerId);
}

void MainWindow::on_cbPortName_currentIndexChanged(int index)
{
    if (portListReady)
        chosenPortIndex = index;
}

void MainWindow::on_cbHidIds_currentIndexChanged(int index)
{
    if (!hidListReady)
        return;
    chosenHidIndex = index;
    if (index >= 0)
        chosenHidText = ui->cbHidIds->itemText(index);
}

void MainWindow::on_bChangeConfig_clicked()
{
    if (askBeforeLeavingUnstored(LeaveStep::ChangeProfile, [this] { on_bChangeConfig_clicked(); }) != LeaveAnswer::Now)
        return;
    const QString path =
        velmora::chooseOpenFile(this, tr("OpenFile"), ui->leXMLFileName->text(), tr("xml files (*.xml)"));
    if (!path.isEmpty())
        ui->leXMLFileName->setText(path);
}

void MainWindow::fillPortList(QComboBox* comboBox, const QString& select)
{
    // Pseudo-terminals, Bluetooth serial ports and some adapters are not enumerated: the field also
    // takes a typed port name.
    if (!comboBox->isEditable()) {
        comboBox->setEditable(true);
        comboBox->setInsertPolicy(QComboBox::NoInsert);
    }
    const QString remembered = comboBox->currentText();
    const QList<velmora::SerialPortEntry> ports = velmora::availableSerialPorts();
    if (comboBox->count() == ports.size())
        return;
    comboBox->clear();
    for (const velmora::SerialPortEntry& port : ports)
        comboBox->addItem(port.text, port.name);
    if (!select.isEmpty())
        selectPort(select);
    else if (chosenPortIndex == -1)
        selectPort(settings.portName);
    else
        selectPort(remembered);
}

void MainWindow::selectPort(const QString& text)
{
    QComboBox* box = ui->cbPortName;
    int index = text.isEmpty() ? -1 : box->findText(text);
    if (index < 0 && !text.isEmpty())
        index = box->findData(text);
    if (index < 0 && box->count() > 0)
        index = 0;
    if (index >= 0) {
        box->setCurrentIndex(index);
        // An editable box keeps a typed text over a selection that did not change its index.
        box->setEditText(box->itemText(index));
    } else {
        box->setEditText(text);
    }
}

QString MainWindow::chosenPortName() const
{
    const QString text = ui->cbPortName->currentText();
    const int index = ui->cbPortName->findText(text);
    if (index < 0)
        return text.trimmed();
    const QString name = ui->cbPortName->itemData(index).toString();
    return name.isEmpty() ? text.trimmed() : name;
}

void MainWindow::showState(SessionState state)
{
    const WindowRow row = windowRow(state);
    ui->bConnect->setVisible(row.connect);
    ui->bDisconnect->setVisible(row.disconnect);
    const bool hasWizard = currentProfile() && currentProfile()->wizard && !currentProfile()->wizard->pages.isEmpty();
    ui->bWizardMode->setVisible(row.modes && hasWizard);
    ui->bSimpleMode->setVisible(row.modes && currentProfile() && currentProfile()->simple);
    ui->bExpertMode->setVisible(row.modes && currentProfile() && currentProfile()->expert);
    ui->bSensorData->setVisible(row.modes && currentProfile() && currentProfile()->sensors);
    ui->bSaveState->setVisible(row.saveState);
    ui->bAbout->setVisible(row.aboutStart);
    ui->bAbout_2->setVisible(row.aboutLeft);
    ui->bParams->setVisible(row.pages);
    ui->bFirmware->setVisible(row.pages);
    ui->frameLeft->setVisible(row.leftPanel);
    if (!row.progressMay)
        ui->pbSendCommands->hide();
}

LinkKind MainWindow::chosenLinkKind() const
{
    return linkKindAt(ui->cbConType->currentIndex());
}

void MainWindow::OnRestoreTimer()
{
    if (ui->twMain->currentIndex() == 0) {
        portListReady = false;
        hidListReady = false;
        const QStringList trackers = links.hidTrackers();
        fillPortList(ui->cbPortName, QString());
        if (ui->cbHidIds->count() != trackers.size()) {
            const QString remembered = ui->cbHidIds->currentText();
            ui->cbHidIds->clear();
            ui->cbHidIds->addItems(trackers);
            // The user's choice comes back with its tracker, even after the list was empty meanwhile.
            const QString wanted = chosenHidIndex == -1      ? settings.hidSerial
                                   : chosenHidText.isEmpty() ? remembered
                                                             : chosenHidText;
            ui->cbHidIds->setCurrentText(wanted);
        }
        portListReady = true;
        hidListReady = true;
    }
    updateStoreMark();
    updateWaitIndicator();
}

bool MainWindow::readProfile()
{
    const QString path = velmora::resolveProfilePath(ui->leXMLFileName->text());
    // Another profile replaces the current one with all that was built from it.
    discardProfile();
    applySessionSettings();
    // The session checks the profile (names, field positions), translates its texts into the window's
    // language when it ships them, and logs why it cannot be used.
    if (!parameterSession.loadProfile(path))
        return false;
    setSecretFields(editors::secretFields(*currentProfile()));
    return true;
}

void MainWindow::applySessionSettings()
{
    SessionSettings session = parameterSession.settings();
    session.devicePassword = settings.passwordDevice;
    session.masterPassword = ui->lePasswordMaster->text();
    session.storeDelayMs = settings.storeDelay;
    session.textLanguage = currentLang;
    // The window reads back and backs up on its own.
    session.verifyStore = false;
    session.backupFolder.clear();
    parameterSession.setSettings(session);
}

void MainWindow::requeueProfileReads()
{
    for (const EditorEntry* entry : qAsConst(editorEntries)) {
        queueWork(entry->readSpec, entry->readTimeout);
        if (entry->widget)
            entry->widget->setEnabled(entry->parameter->read == QLatin1String("none"));
    }
}

void MainWindow::on_bConnect_clicked()
{
    const auto startOver = [this] {
        clearQueue();
        for (QTableWidget* table : qAsConst(tableEditors)) {
            table->clearContents();
            table->setRowCount(1);
        }
        queueWork(QStringLiteral("+TVER"), QString());
    };

    // The link chosen now carries the whole connection, the reads queued below included.
    links.setActive(chosenLinkKind());
    if (currentProfile() && currentProfile()->fileName == velmora::resolveProfilePath(ui->leXMLFileName->text())) {
        startOver();
        requeueProfileReads();
    } else {
        if (!currentProfile() && !QFileInfo(velmora::resolveProfilePath(ui->leXMLFileName->text())).isFile()) {
            WriteToLog(tr("Не найден XML-файл."));
            velmora::showCritical(this, windowTitle(), tr("Не найден XML-файл."));
            return;
        }
        startOver();
        if (!readProfile()) {
            // Nothing is started for a profile that cannot be used; the queued version query goes too.
            clearQueue();
            return;
        }
    }

    if (!currentProfile()) {
        showState(SessionState::Disconnected);
        clearQueue();
        return;
    }

    if (currentProfile()->simple)
        on_bSimpleMode_clicked();
    if (currentProfile()->wizard && !currentProfile()->wizard->pages.isEmpty())
        on_bWizardMode_clicked();
    if (currentProfile()->expert)
        on_bExpertMode_clicked();
    if (currentProfile()->sensors)
        on_bSensorData_clicked();
    showState(SessionState::Connecting);

    LinkSettings linkSettings;
    linkSettings.portName = chosenPortName();
    linkSettings.baudRate = ui->cbPortSpeed->currentData().toInt();
    linkSettings.hidSerialNumber = ui->cbHidIds->currentText();
    linkSettings.afterStoreDelayMs = settings.afterStoreDelay;
    linkSettings.relayHost = ui->leAdres->text();
    linkSettings.relayPort = ui->lePort->text();
    linkSettings.trackerId = ui->leTrackerId->text();
    linkSettings.socketPassword = ui->leSocketPassword->text();
    // The closing command each link sends on disconnect carries the device password of the settings.
    linkSettings.devicePassword = settings.passwordDevice;
    links.applySettings(linkSettings);

    trackerAnswered = false;
    ledger.reset();
    applySessionSettings();
    // The session connects the link and sends the queued reads once it is up; the window follows its
    // state (onSessionState) and hears a failure (onConnectionFailed).
    if (!parameterSession.connectLink(chosenLinkKind(), linkSettings) && currentProfile() &&
        parameterSession.state() == SessionState::Disconnected)
        OnDisconnectResult();
}

void MainWindow::onSessionState(SessionState state)
{
    if (firmwareUploading && state != SessionState::Disconnected)
        return; // the firmware page shows its own state meanwhile
    switch (state) {
    case SessionState::Connecting:
        showState(SessionState::Connecting);
        break;
    case SessionState::Connected:
        OnConnectResult(true);
        break;
    case SessionState::Uploading:
        break;
    case SessionState::Disconnected:
        OnDisconnectResult();
        break;
    }
}

void MainWindow::onConnectionFailed()
{
    OnConnectResult(false);
}

void MainWindow::onConnectionLost()
{
    if (!firmwareUploading)
        reportLostConnection(); // before the queue goes: it names what was not done
}

void MainWindow::OnConnectResult(bool bResult)
{
    if (!bResult) {
        // The session has logged it and dropped the connection.
        velmora::showCritical(this, windowTitle(), tr("Подключение не удалось."));
        return;
    }
    linkUp = true;
    showState(SessionState::Connected);
    aids->updateFirmwareButton(ui->cbConType->currentIndex());
    if (currentProfile())
        openStartModePage();
}

void MainWindow::on_bDisconnect_clicked()
{
    // The user's own click asks about unstored writes; a disconnect the program decides on does not.
    if (sender() == ui->bDisconnect) {
        const LeaveAnswer answer = askBeforeLeavingUnstored(LeaveStep::Disconnect, [this] {
            if (!ui->bDisconnect->isHidden())
                on_bDisconnect_clicked();
        });
        if (answer != LeaveAnswer::Now)
            return;
    }
    showState(SessionState::Disconnected);
    // Nothing more leaves for a tracker that is going, whether or not its link still answers.
    clearQueue();
    ui->twMain->setCurrentIndex(0);
    // The session drops the connection whether or not the link reports it; the window cleans up on
    // the session's state change (OnDisconnectResult).
    parameterSession.disconnectTracker();
    if (currentProfile())
        OnDisconnectResult();
}

void MainWindow::discardProfile()
{
    if (wizardWindow) {
        wizardWindow->close();
        // The dialog may be in its modal run further up the stack: it goes when control returns there.
        wizardWindow->deleteLater();
        wizardWindow = nullptr;
    }
    wizardPictures.clear();
    discardEditors();
    clearSensorGrid();
    discardTabs(ui->twExpertMode);
    discardTabs(ui->twSimpleMode);
    discardTabs(ui->twWizardMode);
    setSecretFields({});
}

void MainWindow::OnDisconnectResult()
{
    // The session has ended the connection (asked for, failed or lost); the window drops what it built.
    if (disconnecting)
        return;
    disconnecting = true;
    linkUp = false;

    showState(SessionState::Disconnected);
    ui->twMain->setCurrentIndex(0);

    runReported = false;
    runDoneCheck = nullptr;
    ui->pbSendCommands->hide();
    discardProfile();
    actionAwaitingAnswer.clear();
    ledger.reset();
    updateStoreMark();
    updateWaitIndicator();
    disconnecting = false;
}

void MainWindow::reportLostConnection()
{
    QString text = tr("Связь с трекером потеряна.");
    const QString underWay = ledger.commandUnderWay();
    if (!underWay.isEmpty())
        text += QLatin1Char('\n') + tr("Не выполнена команда: ") + maskCommandPassword(underWay);
    const int queued = queuedFullCommands();
    if (queued > 0)
        text += QLatin1Char('\n') + tr("Не отправлено команд: ") + QString::number(queued);
    if (ledger.unsavedWrites())
        text += QLatin1Char('\n') +
                tr("Значения, записанные после последнего сохранения (AT+SAVE=), не сохранены в трекере.");
    ledger.reset();
    WriteToLog(EventLog::oneLine(text));
    // The window is back on the start page before the box: nothing waits for the lost tracker.
    QTimer::singleShot(0, this, [this, text] { velmora::showCritical(this, windowTitle(), text); });
}
