// The mode pages built from the profile (simple, expert, wizard), the wizard's navigation and the
// switches to the parameter-file and firmware pages.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/editors/editorfactory.h"
#include "forms/simpleform.h"
#include "profile/trackerconfig.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{

// Indices of twMain tabs; they must follow the tab order of the designed form.
enum MainPage { StartPage = 0, SimplePage = 1, ExpertPage = 2, ParamsPage = 5, FirmwarePage = 6 };

QFrame* makeContentFrame()
{
    auto* frame = new QFrame;
    frame->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    return frame;
}

// Puts the filled content frame into a scroll area that fills the mode tab. The frame is filled before
// it joins the window, so its editors are polished and laid out once, not one by one.
void attachScrolledContent(QWidget* tabPage, QFrame* content)
{
    // The tab page must not have a layout yet, because this constructor sets its layout.
    auto* box = new QVBoxLayout(tabPage);
    box->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    scroll->setWidget(content);
    box->addWidget(scroll);
}

QFrame* makeSeparatorLine()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    return line;
}

bool isReadCommand(const ConfigCommand* command)
{
    // Any polldata other than exactly "false", an empty one included, counts as read.
    return command->polldata != QLatin1String("false");
}

} // namespace

void MainWindow::queueWork(const QString& entry, const QString& timeout)
{
    // Commands and time-outs sit in two lists paired by index, so both are always appended
    // together; an empty time-out is allowed.
    pendingCommands.append(entry);
    pendingTimeouts.append(timeout);
}

void MainWindow::queueSensorModeZero()
{
    // Queued with no time-out; the device password from settings is the first argument.
    queueWork(QStringLiteral("AT+SDAD=") + settings.passwordDevice + QStringLiteral(",,0,,,,,,"), QString());
}

void MainWindow::openStartModePage()
{
    // Index 0 of cbModeSelect means the simple mode; a current profile is expected. Queued
    // AT+SDAD= requests are removed first, so only the zero request remains.
    const bool simple = ui->cbModeSelect->currentIndex() == 0;
    const ConfigMode* mode = simple ? currentProfile->simple : currentProfile->expert;
    if (!mode)
        return; // the profile lacks that mode: the page the connect step opened stays
    // The mode page stops the sensor reports as every page switch does, so the connect step's request
    // for them need not go out first. The connect step built the page; the caller kicks the queue.
    removeQueuedByPrefix(QStringLiteral("AT+SDAD="));
    queueSensorModeZero();
    ui->twMain->setCurrentIndex(simple ? SimplePage : ExpertPage);
}

void MainWindow::ensureTabs(QTabWidget* tabs, int count)
{
    // Only adds placeholder tabs and never removes any; callers rename them with setTabText.
    while (tabs->count() < count)
        tabs->addTab(new QWidget, tr("New tab"));
}

void MainWindow::discardTabs(QTabWidget* tabs)
{
    // The page widgets go with their tabs, so no editor of a dropped profile lives on hidden.
    while (tabs->count() > 0) {
        // removeTab leaves the page widget alive, hence the delete; taking tab 0 each time runs
        // until none remain.
        QWidget* page = tabs->widget(0);
        tabs->removeTab(0);
        delete page;
    }
}

// One page of the simple mode or the wizard: labelled rows in a form layout.
void MainWindow::fillFormPage(QFormLayout* form, const ConfigPage* page, int p, editors::Mode mode)
{
    for (int i = 0; i < page->items.size(); ++i) {
        ConfigItem* item = page->items.at(i);
        // A command's read is queued whenever isReadCommand holds, even with no parameters, unlike
        // on the expert page.
        if (item->kind == ConfigItem::CommandKind) {
            auto* command = static_cast<ConfigCommand*>(item);
            form->addRow(createCommandElement(editors::commandElementName(mode, p, i), command));
            // A command the profile marks as never read is not read here either.
            if (isReadCommand(command))
                queueWork(command->command, command->readtimeout);
            continue;
        }
        auto* parameter = static_cast<ConfigParameter*>(item);
        if (parameter->type == QLatin1String("splitter")) {
            // A splitter with no description is a plain line; with a description it is a centred
            // heading.
            if (parameter->description.isEmpty()) {
                form->addRow(makeSeparatorLine());
            } else {
                auto* heading = new QLabel(parameter->description);
                heading->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
                heading->setAlignment(Qt::AlignHCenter);
                form->addRow(heading);
            }
            continue;
        }
        auto* caption = new QLabel(parameter->description);
        caption->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The read is queued before the widget exists; an empty read spec queues nothing.
        if (!parameter->read.isEmpty())
            queueWork(parameter->read, parameter->readtimeout);
        QWidget* widget = createParamWidget(editors::parameterWidgetName(mode, p, i), parameter);
        if (widget)
            form->addRow(caption, widget);
        else
            delete caption;
    }
}

// One page of the expert mode: every item alone, top to bottom.
void MainWindow::fillExpertPage(QVBoxLayout* column, const ConfigPage* page, int p)
{
    for (int i = 0; i < page->items.size(); ++i) {
        ConfigItem* item = page->items.at(i);
        if (item->kind == ConfigItem::CommandKind) {
            auto* command = static_cast<ConfigCommand*>(item);
            column->addWidget(createCommandElement(editors::commandElementName(editors::Mode::Expert, p, i), command));
            // In the expert mode a command is read only when it has parameters and is not marked
            // never read.
            if (!command->parameters.isEmpty() && isReadCommand(command))
                queueWork(command->command, command->readtimeout);
            continue;
        }
        auto* parameter = static_cast<ConfigParameter*>(item);
        if (!parameter->read.isEmpty())
            queueWork(parameter->read, parameter->readtimeout);
        if (QWidget* widget = createParamWidget(editors::parameterWidgetName(editors::Mode::Expert, p, i), parameter))
            column->addWidget(widget);
    }
    // The expanding spacer keeps the items packed at the top.
    column->addItem(new QSpacerItem(1, 1, QSizePolicy::Maximum, QSizePolicy::MinimumExpanding));
}

void MainWindow::on_bSimpleMode_clicked()
{
    // Pages are built once per profile, tracked by simpleBuilt. The first build queues the pages'
    // reads while filling them and only switches the page. Later visits queue the sensor request,
    // switch the page and call OnRestoreTimer.
    if (!currentProfile || !currentProfile->simple)
        return;
    if (currentProfile->simpleBuilt) {
        queueSensorModeZero();
        ui->twMain->setCurrentIndex(SimplePage);
        OnRestoreTimer();
        return;
    }
    const QList<ConfigPage*>& pages = currentProfile->simple->pages;
    // Tabs beyond the page count stay; tab p gets the scrolled content of page p.
    ensureTabs(ui->twSimpleMode, pages.size());
    for (int p = 0; p < pages.size(); ++p) {
        ui->twSimpleMode->setTabText(p, pages.at(p)->name);
        QFrame* content = makeContentFrame();
        fillFormPage(new QFormLayout(content), pages.at(p), p, editors::Mode::Simple);
        attachScrolledContent(ui->twSimpleMode->widget(p), content);
    }
    currentProfile->simpleBuilt = true;
    ui->twMain->setCurrentIndex(SimplePage);
}

void MainWindow::on_bExpertMode_clicked()
{
    // Same build-once pattern as the simple mode, tracked by expertBuilt, with one column per
    // page.
    if (!currentProfile || !currentProfile->expert)
        return;
    if (currentProfile->expertBuilt) {
        ui->twMain->setCurrentIndex(ExpertPage);
        queueSensorModeZero();
        OnRestoreTimer();
        return;
    }
    const QList<ConfigPage*>& pages = currentProfile->expert->pages;
    ensureTabs(ui->twExpertMode, pages.size());
    for (int p = 0; p < pages.size(); ++p) {
        ui->twExpertMode->setTabText(p, pages.at(p)->name);
        QFrame* content = makeContentFrame();
        fillExpertPage(new QVBoxLayout(content), pages.at(p), p);
        attachScrolledContent(ui->twExpertMode->widget(p), content);
    }
    currentProfile->expertBuilt = true;
    ui->twMain->setCurrentIndex(ExpertPage);
}

void MainWindow::on_bWizardMode_clicked()
{
    // With no wizard pages, wizardWindow is reset to null. The first click builds the dialog with
    // one picture label per page but does not exec it. Later clicks restart at step 0, store the
    // current main page in returnPage for Cancel, and run the dialog modally.
    if (!currentProfile || !currentProfile->wizard || currentProfile->wizard->pages.isEmpty()) {
        wizardWindow = nullptr;
        return;
    }
    if (currentProfile->wizardBuilt) {
        if (!wizardWindow)
            return;
        queueSensorModeZero();
        wizardWindow->tabWidget()->setCurrentIndex(0);
        on_twWizardMode_currentChanged(0);
        OnRestoreTimer();
        updateWizardPicture();
        // A style sheet re-polishes every editor below it, so the steps get theirs when the dialog is
        // first shown rather than while all pages are being built.
        QTabWidget* steps = wizardWindow->tabWidget();
        if (steps->styleSheet().isEmpty())
            steps->setStyleSheet(QStringLiteral("QTabWidget{ border: 0; }"));
        returnPage = ui->twMain->currentIndex();
        wizardWindow->exec();
        return;
    }

    wizardWindow = new SimpleForm(this);
    // Cleared so labels are appended from index 0, keeping each label's index equal to its tab
    // index.
    wizardPictures.clear();
    QTabWidget* tabs = wizardWindow->tabWidget();
    const QList<ConfigPage*>& pages = currentProfile->wizard->pages;
    ensureTabs(tabs, pages.size());
    for (int p = 0; p < pages.size(); ++p) {
        tabs->setTabText(p, pages.at(p)->name);
        QFrame* content = makeContentFrame();
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        auto* formFrame = new QFrame;
        fillFormPage(new QFormLayout(formFrame), pages.at(p), p, editors::Mode::Wizard);
        row->addWidget(formFrame);
        auto* picture = new QLabel(QStringLiteral(" "));
        // Named per page: the third page's label is "lWizardPicture_2".
        picture->setObjectName(QStringLiteral("lWizardPicture_%1").arg(p));
        picture->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
        picture->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(picture);
        wizardPictures.append(picture);
        attachScrolledContent(tabs->widget(p), content);
    }
    currentProfile->wizardBuilt = true;
    // With the tab bar hidden, steps change only through Back and Next.
    tabs->tabBar()->hide();
    tabs->setCurrentIndex(0);
    // Called directly because currentChanged is connected only at the end, so building the pages
    // does not trigger it.
    on_twWizardMode_currentChanged(0);

    connect(wizardWindow->backButton(), &QPushButton::clicked, this, &MainWindow::on_bWizardBack_clicked);
    connect(wizardWindow->nextButton(), &QPushButton::clicked, this, &MainWindow::on_bWizardNext_clicked);
    connect(wizardWindow->cancelButton(), &QPushButton::clicked, this, &MainWindow::on_bWizardCancel_clicked);
    connect(wizardWindow->saveButton(), &QPushButton::clicked, this, &MainWindow::on_bWizardSave_clicked);
    connect(tabs, &QTabWidget::currentChanged, this, &MainWindow::on_twWizardMode_currentChanged);
}

void MainWindow::on_twWizardMode_currentChanged(int index)
{
    if (!wizardWindow)
        return;
    QTabWidget* tabs = wizardWindow->tabWidget();
    // Back is off on the first step and Next on the last. With three steps at index 2, Back is on
    // and Next is off. The caption goes into the window title; the caption label is filled but
    // hidden.
    wizardWindow->backButton()->setEnabled(index != 0);
    wizardWindow->nextButton()->setEnabled(index != tabs->count() - 1);
    const QString caption = tr("Мастер настройки - ") + tabs->tabText(index);
    wizardWindow->setWindowTitle(caption);
    wizardWindow->captionLabel()->setText(caption);
    wizardWindow->captionLabel()->hide();
    wizardWindow->showStep(index, tabs->count());
    updateWizardPicture();
}

void MainWindow::stepWizard(int step)
{
    if (!wizardWindow)
        return;
    if (!currentProfile) {
        wizardWindow->close();
        return;
    }
    QTabWidget* tabs = wizardWindow->tabWidget();
    // A step past either end is ignored: Back on step 0 gives target -1, and the step stays.
    const int target = tabs->currentIndex() + step;
    if (target >= 0 && target < tabs->count())
        tabs->setCurrentIndex(target);
    updateWizardPicture();
}

void MainWindow::on_bWizardNext_clicked()
{
    stepWizard(1);
}

void MainWindow::on_bWizardBack_clicked()
{
    stepWizard(-1);
}

void MainWindow::on_bWizardCancel_clicked()
{
    // Cancel only hides the dialog, so the built wizard keeps its editors; with no profile the
    // dialog is closed instead. The main page returns to returnPage.
    if (!wizardWindow)
        return;
    if (!currentProfile) {
        wizardWindow->close();
        return;
    }
    wizardWindow->hide();
    ui->frameLeft->show();
    ui->twMain->setCurrentIndex(returnPage);
}

void MainWindow::on_bParams_clicked()
{
    ui->twMain->setCurrentIndex(ParamsPage);
    queueSensorModeZero();
    OnRestoreTimer();
}

void MainWindow::on_bFirmware_clicked()
{
    ui->twMain->setCurrentIndex(FirmwarePage);
    queueSensorModeZero();
    OnRestoreTimer();
    // Every firmware step widget is hidden first; the load step reappears only when a file name is
    // already set.
    for (QWidget* w : {static_cast<QWidget*>(ui->lFW2), static_cast<QWidget*>(ui->lFW3),
                       static_cast<QWidget*>(ui->lFW4), static_cast<QWidget*>(ui->IFWResult),
                       static_cast<QWidget*>(ui->bFwLoadToTrack), static_cast<QWidget*>(ui->bFwResetTracker),
                       static_cast<QWidget*>(ui->bFwToParams), static_cast<QWidget*>(ui->pbFwWork)})
        w->hide();
    if (!ui->leFwFileName->text().isEmpty()) {
        ui->lFW2->show();
        ui->pbFwWork->setValue(0);
        ui->pbFwWork->show();
        ui->bFwLoadToTrack->show();
    }
}

void MainWindow::on_bToParams_clicked() {}

void MainWindow::on_pushButton_clicked() {}
