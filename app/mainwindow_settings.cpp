/*
 * Keeps the start page's connection and profile fields in step with the settings file and switches
 * the interface language. loadSettings reads the file into the settings member, switches the
 * language, then fills the widgets; saveSettings copies the widgets back into the member and
 * writes it, reporting a failed write in the log and a dialog. A language change loads the
 * program's translation and Qt's own, then re-applies the form's texts while keeping texts the
 * program wrote at run time. chooseLanguage writes only the language key before switching, so
 * unsaved edits on the start page are not written with it.
 */
#include "app/mainwindow.h"
#include "profile/installpaths.h"

#include "app/windowaids.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>

namespace
{

// An index the combo box does not have would leave it with no selection at all (index -1); such a
// value is treated like a text that matches no item: the selection stays as it is.
void setIndexIfOffered(QComboBox* comboBox, int index)
{
    if (index >= 0 && index < comboBox->count())
        comboBox->setCurrentIndex(index);
}

} // namespace

void MainWindow::on_bSettingsSave_clicked()
{
    saveSettings();
}

void MainWindow::on_bSettingsReset_clicked()
{
    loadSettings();
}

void MainWindow::loadSettings()
{
    // The member is replaced as a whole by what the file holds. The language is switched before
    // the fields are filled, so re-applying the form's texts happens before the values below are
    // set.
    settings = AppSettings::read(AppSettings::filePath());
    switchLanguage(settings.lang);

    // Setting the type first lets its slot rearrange the start page before the fields are filled.
    setIndexIfOffered(ui->cbConType, settings.connType);
    selectPort(settings.portName);
    // For a box that is not editable, a speed the list does not offer leaves the current item as
    // it is.
    ui->cbPortSpeed->setCurrentText(QString::number(settings.portSpeed));
    ui->cbHidIds->setCurrentText(settings.hidSerial);
    ui->leAdres->setText(settings.socketAddress);
    ui->lePort->setText(settings.socketPort);
    ui->lePasswordDevice->setText(settings.passwordDevice);
    ui->lePasswordMaster->setText(settings.passwordMaster);
    ui->leXMLFileName->setText(settings.xmlFileName);
    setIndexIfOffered(ui->cbModeSelect, settings.mode);
    ui->leSocketPassword->setText(settings.socketPassword);
    ui->leTrackerId->setText(settings.trackerId);
}

void MainWindow::saveSettings()
{
    settings.connType = ui->cbConType->currentIndex();
    settings.portName = ui->cbPortName->currentText();
    // Both port names get the same text from the box.
    settings.portNameLong = settings.portName;
    // A text that is not a number, such as an empty one, gives 0.
    settings.portSpeed = ui->cbPortSpeed->currentText().toInt(nullptr, 10);
    settings.hidSerial = ui->cbHidIds->currentText();
    settings.socketAddress = ui->leAdres->text();
    settings.socketPort = ui->lePort->text();
    settings.passwordDevice = ui->lePasswordDevice->text();
    settings.passwordMaster = ui->lePasswordMaster->text();
    settings.xmlFileName = ui->leXMLFileName->text();
    settings.mode = ui->cbModeSelect->currentIndex();
    settings.socketPassword = ui->leSocketPassword->text();
    settings.trackerId = ui->leTrackerId->text();
    const QString path = AppSettings::filePath();
    const QSettings::Status status = settings.write(path);
    // Any status other than NoError counts as a failure; every status other than FormatError gets
    // the access reason.
    if (status != QSettings::NoError) {
        const QString reason = status == QSettings::FormatError ? tr("ошибка формата файла")
                                                                : tr("файл недоступен для записи или диск заполнен");
        const QString text = tr("Настройки не сохранены: ") + QFileInfo(path).absoluteFilePath() +
                             QStringLiteral(" (") + reason + QLatin1Char(')');
        WriteToLog(text);
        velmora::showCritical(this, windowTitle(), text);
        return;
    }
    // A successful save goes only to the log, with no dialog.
    MessageToLog(tr("Настройки сохранены."));
}

void MainWindow::switchLanguage(const QString& lang)
{
    // The same language again does nothing, so translators are not reloaded and the form is not
    // retranslated.
    if (lang == currentLang)
        return;
    currentLang = lang;
    const QLocale locale(lang);
    QLocale::setDefault(locale);
    // The file name is built from the language code, e.g. "de" gives Quorvane_de.qm in the
    // program's languages folder.
    loadTranslation(translator, QStringLiteral("Quorvane_%1.qm").arg(lang));
    // Qt's own texts: the system's Qt translations, or ones beside the program's own.
    QApplication::removeTranslator(&qtTranslator);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString qtTranslations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    const QString qtTranslations = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
    // The system folder is tried first, then the program's languages folder; the translator is
    // installed only if one of them loads, otherwise Qt's texts stay untranslated.
    if (qtTranslator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), qtTranslations) ||
        qtTranslator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QApplication::applicationDirPath() + QStringLiteral("/languages/")))
        QApplication::installTranslator(&qtTranslator);
    // Runs after the translators are installed, since retranslation looks texts up through them.
    retranslateKeepingRuntimeTexts();
    qDebug() << "Language switched: " << QLocale::languageToString(locale.language());
}

void MainWindow::retranslateKeepingRuntimeTexts()
{
    // Re-applying the form's texts would also put back the form's placeholders where the program has
    // written texts of its own: the last event, the firmware result and the generated pages' tab names.
    const QString lastEvent = ui->lLastEvent->text();
    const QString firmwareResult = ui->IFWResult->text();
    QList<QPair<QTabWidget*, QStringList>> tabTexts;
    for (QTabWidget* tabs : {ui->twSimpleMode, ui->twExpertMode, ui->twWizardMode}) {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        tabTexts.append({tabs, texts});
    }
    // The tab texts are put back by index; the program generates these tabs and their names.
    ui->retranslateUi(this);
    retranslateStatusArea();
    if (aids)
        aids->retranslate(currentLang);
    if (parameterSearch)
        retranslateCompareTools();
    ui->lLastEvent->setText(lastEvent);
    ui->IFWResult->setText(firmwareResult);
    for (const auto& saved : tabTexts) {
        for (int i = 0; i < saved.second.size(); ++i)
            saved.first->setTabText(i, saved.second.at(i));
    }
}

void MainWindow::chooseLanguage(const QString& lang)
{
    // An empty or unchanged language is ignored and nothing is written.
    if (lang.isEmpty() || lang == settings.lang)
        return;
    settings.lang = lang;
    // Only this key is written: other edits of the start page still wait for "Сохранить".
    QSettings file(AppSettings::filePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("Base/Lang"), lang);
    // The key is flushed to the file at once instead of waiting for the object's destruction.
    file.sync();
    switchLanguage(lang);
}

void MainWindow::loadTranslation(QTranslator& languageTranslator, const QString& fileName)
{
    // The old translator is removed first and installed again only if the new file loads.
    QApplication::removeTranslator(&languageTranslator);
    const QString path = velmora::programFile(QStringLiteral("languages/") + fileName);
    qDebug() << "Load language" << path;
    if (languageTranslator.load(path)) {
        QApplication::installTranslator(&languageTranslator);
        qDebug() << "Load language OK";
    } else {
        qDebug() << "Load language ERROR";
    }
}

void MainWindow::fillSpeedList(QComboBox* comboBox, const QString& current)
{
    comboBox->clear();
    // Each rate is also stored as the item's data. In a box that is not editable, the first added
    // item becomes current, so a value not in the list, e.g. "19200", leaves 9600 selected.
    for (int rate : {9600, 38400, 57600, 115200, 460800})
        comboBox->addItem(QString::number(rate), rate);
    comboBox->setCurrentText(current);
}
