// Commands and answers: the read and set buttons of command elements, the one send routine, answers
// and table rows back into the editors, and the box that asks what to do about a refused command.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "app/editors/editorbinding.h"
#include "engine/commandtext.h"
#include "engine/commandwrites.h"
#include "engine/profilefields.h"
#include "link/commandmask.h"
#include "profile/trackerconfig.h"

#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace
{

// Command elements of all three modes have read and set buttons.
bool isCommandElementName(const QString& name)
{
    // A prefix test only, so any name that begins with one of the three mode prefixes counts; e.g.
    // "C_SIMP_7" passes, "XC_EXP1" does not.
    return name.startsWith(QLatin1String("C_EXP")) || name.startsWith(QLatin1String("C_SIMP")) ||
           name.startsWith(QLatin1String("C_WIZ"));
}

// An answer whose field 1 begins with "ERROR": the tracker refused the command.
bool isRefusal(const commandtext::Answer& answer)
{
    // An unparsed answer, or one with fewer than two fields, is never a refusal; e.g. fields
    // {"X","ERROR_PASSWORD"} count, {"X","OK"} do not.
    return answer.valid && answer.fields.size() > 1 && answer.fields.at(1).startsWith(QLatin1String("ERROR"));
}

bool isAdmin(const QString& text)
{
    // A case-sensitive prefix test, so only modes spelled "Admin..." select the master password.
    return text.startsWith(QLatin1String("Admin"));
}

// The expert command element an AT command, answer line, spec or bare name is about; null when none.
const ConfigCommand* findExpertCommand(const TrackerConfig* profile, const QString& text)
{
    // The text is cut down to its command name before the lookup, so an AT command, an answer line
    // and a bare name for one command all find the same entry.
    return profilefields::findExpertCommand(profile, profilefields::commandNameIn(text));
}

} // namespace

// Every outgoing command passes through here; when the links take no commands, the text is dropped
// with only a debug note and the caller gets no failure.
void MainWindow::sendToActiveLink(const QString& strCommand, int iTimeout)
{
    if (!links.acceptsCommands()) {
        qDebug() << "Send to off exchanger";
        return;
    }
    // The signal is picked by the active link kind through a table of member-signal pointers, so
    // the text reaches only the link active now.
    emit(this->*linkSignals(links.active()).send)(strCommand, iTimeout);
}

QString MainWindow::commandPassword(const QString& strText) const
{
    // Commands whose profile entry has an Admin password mode get the master password; all others,
    // including commands absent from the profile, get the device password.
    const ConfigCommand* command = findExpertCommand(currentProfile(), strText);
    if (command && isAdmin(command->passwordmode))
        return ui->lePasswordMaster->text();
    return ui->lePasswordDevice->text();
}

QString MainWindow::commandWriteTimeout(const QString& strText) const
{
    // The profile's own write timeout wins when set; otherwise the settings' store delay is
    // returned as text, e.g. 3000 gives "3000".
    const ConfigCommand* command = findExpertCommand(currentProfile(), strText);
    if (command && !command->writetimeout.isEmpty())
        return command->writetimeout;
    return QString::number(settings.storeDelay);
}

void MainWindow::registerEditorEntry(EditorEntry* entry)
{
    // Each entry lives in two places that must change together: the owning list, walked by the
    // read and set handlers, and the index, which finds entries by command for answers.
    editorEntries.append(entry);
    editorIndex.add(entry);
}

void MainWindow::clearEditorEntries()
{
    // The index is emptied before the entries are deleted, so it never holds pointers to freed
    // entries.
    editorIndex.clear();
    qDeleteAll(editorEntries);
    editorEntries.clear();
}

void MainWindow::syncSessionValue(const EditorEntry& entry)
{
    ParameterValues& values = parameterSession.values();
    // Only keys the session already holds are synced, and only when the shown text differs, so an
    // unchanged editor changes nothing.
    if (!values.contains(entry.fieldKey))
        return;
    const QString shown = editorValue(entry);
    if (shown == values.value(entry.fieldKey))
        return;
    // The flag is restored rather than cleared, so a call made while already following, as from
    // applyAnswer, leaves it set for the caller.
    const bool wasFollowing = followingField;
    followingField = true;
    values.setValue(entry.fieldKey, shown);
    followingField = wasFollowing;
}

QString MainWindow::editorValue(const EditorEntry& entry) const
{
    // A binding is made for each call from the widget and its type; a widget with no binding reads
    // as an empty string.
    const std::unique_ptr<editors::EditorBinding> binding = editors::bindingFor(entry.widget, entry.type);
    return binding ? binding->value() : QString();
}

void MainWindow::fillEditor(const EditorEntry& entry, const QString& value)
{
    // Read-only means the exact text "true" in the parameter; an entry without a parameter stays
    // editable.
    const bool readOnly = entry.parameter && entry.parameter->readonly == QLatin1String("true");
    if (const std::unique_ptr<editors::EditorBinding> binding = editors::bindingFor(entry.widget, entry.type))
        binding->show(value, readOnly);
}

void MainWindow::applyAnswer(const QString& strLine)
{
    // A line given without a source is handled as the tracker's.
    applyAnswer(strLine, AnswerSource::Tracker);
}

void MainWindow::applyAnswer(const QString& strLine, AnswerSource source)
{
    // Unparsed lines are ignored, and error answers return before any editor changes; a
    // not-connected answer also drops the connection.
    const commandtext::Answer answer = commandtext::parseAnswer(strLine);
    if (!answer.valid)
        return;
    switch (commandtext::answerError(answer)) {
    case commandtext::AnswerError::NotConnected:
        on_bDisconnect_clicked();
        return;
    case commandtext::AnswerError::Command:
        qDebug() << "Error command: " << answer.fields.first();
        return;
    case commandtext::AnswerError::Other:
        return;
    case commandtext::AnswerError::None:
        break;
    }
    // The values are the session's: it has taken a tracker's answer already, a file's line goes there
    // first. The editors show the line and become usable.
    if (source == AnswerSource::File)
        parameterSession.values().applyAnswer(strLine, ParameterValues::LineSource::File);
    const bool wasFollowing = followingField;
    followingField = true;
    // Copy: filling an editor runs the change handlers, which must not disturb this walk.
    const QList<EditorEntry*> entries = editorIndex.byCommand(answer.key);
    for (EditorEntry* entry : entries) {
        QString value;
        // Each entry picks its own field through its read spec, so one answer can fill several
        // editors; an entry whose spec finds no field is skipped.
        if (!commandtext::fieldForReadSpec(answer, entry->readSpec, &value))
            continue;
        // A file leaves a field empty when its parameter is not stored: there is no value to show.
        if (source == AnswerSource::File && value.isEmpty())
            continue;
        fillEditor(*entry, value);
        // The session is then synced from what the editor shows, so it holds the editor's text
        // rather than the raw field.
        syncSessionValue(*entry);
    }
    followingField = wasFollowing;
    // The picture is refreshed once after the walk, not once per editor.
    updateWizardPicture();
}

void MainWindow::on_get_button_clicked()
{
    const QObject* button = sender();
    // One handler serves every read button; sender() names it, and a direct call with no sender
    // ends here.
    if (!button || !isCommandElementName(button->objectName()))
        return;
    // An element's editors are named after it plus an underscore, e.g. "C_EXP2" owns "C_EXP2_1";
    // only the first match is used.
    const QString elementPrefix = button->objectName() + QLatin1Char('_');
    for (const EditorEntry* entry : qAsConst(editorEntries)) {
        if (!entry->name.startsWith(elementPrefix))
            continue;
        // The command name is the first five characters of the read spec; the full read text is
        // only checked and logged, while the bare name is what gets queued.
        const QString name = entry->readSpec.left(5);
        const QString text = commandtext::readCommand(name);
        if (text.isEmpty()) {
            qDebug() << "No readable command for" << button->objectName();
            return;
        }
        qDebug() << text;
        // The link carries one command at a time: during a run the runner reads bare names first, so
        // the read still leaves next.
        parameterSession.runner().append(name, entry->readTimeout.toInt());
        parameterSession.runner().kick();
        // One read per click: the loop ends after the first matching editor.
        return;
    }
}

void MainWindow::on_set_button_clicked()
{
    // qobject_cast gives null for any sender that is not a push button, which ends the call.
    const auto* button = qobject_cast<const QPushButton*>(sender());
    if (!button || !isCommandElementName(button->objectName()))
        return;
    const QString buttonName = button->objectName();
    // The command text is taken from the button's accessible description.
    const QString command = button->accessibleDescription();

    bool master = false;
    QVector<commandwrites::ElementField> fields;
    QString firstReadSpec;
    // Every editor of the element adds a field with its current value; one Admin write or password
    // mode among their parameters puts the whole command under the master password.
    for (const EditorEntry* entry : qAsConst(editorEntries)) {
        if (!commandwrites::sameCommandElement(entry->name, buttonName))
            continue;
        const ConfigParameter* parameter = entry->parameter;
        if (parameter && (isAdmin(parameter->write) || isAdmin(parameter->passwordmode)))
            master = true;
        commandwrites::ElementField field;
        field.readSpec = entry->readSpec;
        field.readTimeout = entry->readTimeout;
        field.writeTimeout = entry->writeTimeout;
        field.readOnly = parameter && parameter->readonly == QLatin1String("true");
        field.value = editorValue(*entry);
        fields.append(field);
        // The first editor whose read spec parses is kept for reading the value back after the
        // write.
        if (firstReadSpec.isEmpty() && commandtext::parseFieldSpec(entry->readSpec).valid)
            firstReadSpec = entry->readSpec;
    }
    if (!master) {
        // With no Admin field, the profile's entry for the command decides.
        const ConfigCommand* profileCommand = findExpertCommand(currentProfile(), command);
        master = profileCommand && isAdmin(profileCommand->passwordmode);
    }
    const QString password = master ? ui->lePasswordMaster->text() : settings.passwordDevice;
    // An element with no editors is an action, so the user must confirm it; declining logs and
    // sends nothing.
    if (fields.isEmpty() && !confirmAction(command))
        return;

    const commandwrites::SetCommand set = commandwrites::composeSetCommand(command, password, fields);
    qDebug() << "Final command: " << command;
    // An empty text means composeSetCommand refused the values; the log tells the user that
    // nothing was sent.
    if (set.text.isEmpty()) {
        qDebug() << "Set refused for" << buttonName << ":" << set.reason;
        WriteToLog(tr("Команда %1 не отправлена: значение содержит запятую или управляющий символ.").arg(command));
        return;
    }

    // Only actions are remembered; RecieveString rereads every page when this command's answer
    // arrives.
    if (fields.isEmpty())
        actionAwaitingAnswer = command;
    CommandRunner& runner = parameterSession.runner();
    runner.append(set.text, set.writeTimeout.toInt());
    runner.kick();
    if (!set.readBackName.isEmpty()) {
        // A bare name is read before anything queued; while the write still waits, a read spec waits
        // behind it instead.
        const bool writeWaits = !runner.pending().isEmpty();
        runner.append(writeWaits && !firstReadSpec.isEmpty() ? firstReadSpec : set.readBackName,
                      set.readTimeout.toInt());
    }
}

void MainWindow::RecieveString(QString strString)
{
    // The session has logged the line; the runner hears it after the window.
    if (handleRelayRefusal(strString))
        return;
    const bool asksUser = commandtext::needsUserDecision(strString);
    // Every answer is recorded, marked when it needs the user's decision.
    ledger.answered(strString, asksUser);
    if (commandtext::answerError(commandtext::parseAnswer(strString)) == commandtext::AnswerError::None)
        trackerAnswered = true;
    applyAnswer(strString);
    updateStoreMark();
    const commandtext::Answer answer = commandtext::parseAnswer(strString);
    // The answer's key is compared with the remembered action's command text.
    if (!actionAwaitingAnswer.isEmpty() && answer.key == actionAwaitingAnswer) {
        actionAwaitingAnswer.clear();
        // An action (reboot, factory reset) may have changed any value: every page is read again.
        if (currentProfile() && !isRefusal(answer)) {
            // The version query is queued ahead of the page reads.
            queueWork(QStringLiteral("+TVER"), QString());
            requeueProfileReads();
        }
    }
}

bool MainWindow::handleRelayRefusal(const QString& strLine)
{
    // The relay answers the first command itself when it will not pass it on; later refusals are the
    // tracker's own.
    if (links.active() != LinkKind::Relay || trackerAnswered || !linkUp)
        return false;
    QString cause;
    switch (commandtext::relayRefusal(commandtext::parseAnswer(strLine))) {
    case commandtext::RelayRefusal::None:
        return false;
    case commandtext::RelayRefusal::Password:
        cause = tr("неверный пароль сервера");
        break;
    case commandtext::RelayRefusal::NotConnected:
        cause = tr("трекер не подключён к серверу");
        break;
    }
    const QString text = tr("Сервер отказал в подключении: ") + cause + QLatin1Char('.');
    WriteToLog(text);
    // The queue is cleared and the link dropped before the modal box opens, so the state is
    // already reset while the user reads it.
    clearQueue();
    on_bDisconnect_clicked();
    velmora::showCritical(this, windowTitle(), text);
    return true;
}

void MainWindow::askAboutCommandError(const QString& maskedCommand, const QString& strLine)
{
    velmora::MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = tr("Ошибка");
    request.text = tr("Ошибка при выполнении команды. ") + QLatin1Char('\n') + tr("Результат: ") + strLine;
    request.informativeText = explainRefusal(strLine);
    // An empty command text shows as a dash in the details.
    request.detailedText = tr("Ответ трекера: ") + strLine + QLatin1Char('\n') + tr("Отправленная команда: ") +
                           (maskedCommand.isEmpty() ? QStringLiteral("-") : maskedCommand);
    request.buttons = QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Retry;
    const QMessageBox::StandardButton answer = velmora::ask(this, request);
    // The runner waits for the answer: nothing leaves while the box is open.
    switch (answer) {
    case QMessageBox::Cancel:
        // The run ends here with what it did; the queue goes with it.
        ledger.decided(CommandLedger::Decision::Cancel);
        parameterSession.answerRefusal(CommandRunner::Decision::Cancel);
        break;
    case QMessageBox::Retry:
        ledger.decided(CommandLedger::Decision::Retry);
        parameterSession.answerRefusal(CommandRunner::Decision::Retry);
        break;
    default:
        ledger.decided(CommandLedger::Decision::Ignore);
        parameterSession.answerRefusal(CommandRunner::Decision::Ignore);
        break;
    }
}

QString MainWindow::commandDescription(const QString& name) const
{
    // The expert description comes first, then command items named exactly so in the simple and
    // wizard modes; the name itself is returned when none has a description.
    if (const ConfigCommand* command = findExpertCommand(currentProfile(), name)) {
        if (!command->description.isEmpty())
            return command->description;
    }
    if (const TrackerConfig* profile = currentProfile()) {
        for (const ConfigMode* mode : {profile->simple, profile->wizard}) {
            if (!mode)
                continue;
            for (const ConfigPage* page : mode->pages) {
                for (const ConfigItem* item : page->items) {
                    // Only items of command kind are cast; all others are skipped.
                    const auto* command =
                        item->kind == ConfigItem::CommandKind ? static_cast<const ConfigCommand*>(item) : nullptr;
                    if (command && command->command == name && !command->description.isEmpty())
                        return command->description;
                }
            }
        }
    }
    return name;
}

QString MainWindow::explainRefusal(const QString& strLine) const
{
    const commandtext::Answer answer = commandtext::parseAnswer(strLine);
    // The codes the tracker gives: "ERROR_..." words anywhere, and the reason field after a plain "ERROR".
    QStringList codes;
    // Field 0 is skipped. E.g. {"X","ERROR","COMMAND"}: at i=2 field 1 is exactly "ERROR", so
    // "COMMAND" is taken; {"X","ERROR","ERROR_PASSWORD"} gives "ERROR_PASSWORD" through the prefix
    // test.
    for (int i = 1; i < answer.fields.size(); ++i) {
        const QString& field = answer.fields.at(i);
        if (field.startsWith(QLatin1String("ERROR_")))
            codes << field;
        else if (i == 2 && answer.fields.at(1) == QLatin1String("ERROR") && !field.isEmpty())
            codes << field;
    }
    QStringList reasons;
    for (const QString& code : qAsConst(codes)) {
        QString reason;
        if (code.startsWith(QLatin1String("ERROR_PASSWORD")))
            reason = tr("неверный пароль (проверьте пароль на устройство и мастер-пароль на стартовой странице)");
        else if (code.startsWith(QLatin1String("ERROR_PERMISSION")))
            reason = tr("нет прав на эту команду (она требует мастер-пароль)");
        else if (code.startsWith(QLatin1String("ERROR_COMMAND")) || code.startsWith(QLatin1String("COMMAND")))
            reason = tr("трекер не принял команду или её значения");
        else if (code.startsWith(QLatin1String("NOT_CONNECTED")))
            reason = tr("трекер не на связи");
        else
            reason = tr("код ошибки %1").arg(code);
        // Codes that map to one reason appear once, e.g. two password codes give a single password
        // reason.
        if (!reasons.contains(reason))
            reasons << reason;
    }
    if (reasons.isEmpty())
        reasons << tr("причина не указана");
    const QString name = answer.valid ? answer.key : QString();
    const QString description = commandDescription(name);
    // When the description is just the name, the name stands alone; otherwise the quoted
    // description is followed by the name in brackets.
    const QString command = description == name ? name : tr("«%1» (%2)").arg(description, name);
    return tr("Трекер отклонил команду %1: %2.").arg(command, reasons.join(QStringLiteral("; ")));
}

bool MainWindow::confirmAction(const QString& command)
{
    // No is the default button, so only an explicit Yes confirms.
    const QMessageBox::StandardButton answer =
        velmora::askUser(this, windowTitle(), tr("Выполнить «%1»?").arg(commandDescription(command)),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        return true;
    WriteToLog(tr("Команда %1 не отправлена: отменено пользователем.").arg(command));
    return false;
}

void MainWindow::RecieveTableRows(QStringList StringList)
{
    // Each valid row goes to every table editor; rows that do not parse are dropped.
    for (const QString& text : qAsConst(StringList)) {
        const commandtext::TableRow row = commandtext::parseTableRow(text);
        if (!row.valid)
            continue;
        for (QTableWidget* table : qAsConst(tableEditors))
            editors::TableBinding(table).showRow(row);
    }
}

void MainWindow::on_ReSendCommand(QString strCommand, int iTimeout)
{
    // Only the masked form reaches the debug log; the text sent is unchanged.
    qDebug() << "Re Send Comand" << maskCommandPassword(strCommand) << iTimeout;
    sendToActiveLink(strCommand, iTimeout);
}
