#include "app/windowaids.h"

#include "ui_mainwindow.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace
{

const char* const kGuardProperty = "velmoraControlGuard";
const char* const kRevealAction = "aShowPassword";
const char* const kOpenPageProperty = "openPage";
constexpr int kHidConnection = 1;     // cbConType index of USB HID
constexpr int kReadableLogLines = 14; // lines the opened log panel shows at least, room permitting

QString aidText(const char* text)
{
    return QCoreApplication::translate("WindowAids", text);
}

// An eye, drawn here so the show button needs no icon theme.
QIcon eyeIcon(bool open)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1.5));
    QPainterPath lid;
    lid.moveTo(1, 8);
    lid.quadTo(8, 1, 15, 8);
    lid.quadTo(8, 15, 1, 8);
    painter.drawPath(lid);
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(QPointF(8, 8), 2.5, 2.5);
    if (!open)
        painter.drawLine(QPointF(2, 14), QPointF(14, 2));
    return QIcon(pixmap);
}

void setRevealTexts(QAction* action)
{
    action->setToolTip(action->isChecked() ? aidText("Скрыть пароль") : aidText("Показать пароль"));
    action->setText(action->toolTip());
}

bool isValueControl(QObject* object)
{
    return qobject_cast<QAbstractSpinBox*>(object) || qobject_cast<QComboBox*>(object);
}

} // namespace

void ControlGuard::installOnApplication()
{
    if (!qApp || qApp->property(kGuardProperty).toBool())
        return;
    qApp->setProperty(kGuardProperty, true);
    qApp->installEventFilter(new ControlGuard(qApp));
}

void ControlGuard::addRevealButton(QLineEdit* field)
{
    if (field->findChild<QAction*>(QLatin1String(kRevealAction), Qt::FindDirectChildrenOnly))
        return;
    auto* action = new QAction(eyeIcon(true), QString(), field);
    action->setObjectName(QLatin1String(kRevealAction));
    action->setCheckable(true);
    setRevealTexts(action);
    QObject::connect(action, &QAction::toggled, field, [field, action](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        action->setIcon(eyeIcon(!shown));
        setRevealTexts(action);
    });
    field->addAction(action, QLineEdit::TrailingPosition);
}

bool ControlGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
        if (isValueControl(watched)) {
            // A wheel would otherwise give the control the focus and then change it at once.
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
        } else if (auto* field = qobject_cast<QLineEdit*>(watched)) {
            if (field->echoMode() == QLineEdit::Password)
                addRevealButton(field);
        }
        break;
    case QEvent::Wheel:
        if (isValueControl(watched) && !static_cast<QWidget*>(watched)->hasFocus()) {
            // Ignored and filtered: the event goes on to the parents, so the page scrolls.
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

WindowAids::WindowAids(Ui::MainWindow* form, QWidget* mainWindow) : QObject(mainWindow), ui(form)
{
    ControlGuard::installOnApplication();

    for (QLineEdit* field : {ui->lePasswordDevice, ui->lePasswordMaster, ui->leSocketPassword}) {
        field->setEchoMode(QLineEdit::Password);
        ControlGuard::addRevealButton(field);
    }

    addLanguageRow();
    addLogTools();

    // The open page's button stands out in the dark column.
    for (QPushButton* b :
         {ui->bWizardMode, ui->bSimpleMode, ui->bExpertMode, ui->bSensorData, ui->bParams, ui->bFirmware}) {
        b->setStyleSheet(QStringLiteral("QPushButton[openPage=\"true\"] { background-color: rgb(40, 95, 160); "
                                        "border-left: 4px solid rgb(255, 190, 60); }"));
    }
    connect(ui->twMain, &QTabWidget::currentChanged, this, &WindowAids::markOpenPage);
    markOpenPage(ui->twMain->currentIndex());

    // The firmware button follows the connection made (updateFirmwareButton); until then it is usable.
    setFirmwareTip();

    // Page names are never cut short; a long row of tabs scrolls instead.
    for (QTabWidget* tabs : {ui->twSimpleMode, ui->twExpertMode}) {
        tabs->setElideMode(Qt::ElideNone);
        tabs->setUsesScrollButtons(true);
    }

    // The parameter-file buttons had a fixed place and size: that size is now their least, and a longer
    // text (another language) widens them.
    auto* fileButtons = new QHBoxLayout(ui->tab_4);
    fileButtons->setContentsMargins(10, 10, 10, 10);
    for (QPushButton* b : {ui->bSaveParamsData, ui->bLoadParamsData}) {
        b->setMinimumSize(b->size());
        fileButtons->addWidget(b, 0, Qt::AlignTop);
    }
    fileButtons->addStretch(1);
}

void WindowAids::addLanguageRow()
{
    languageLabel = new QLabel(ui->tabStartScreen);
    languageLabel->setObjectName(QStringLiteral("lLanguage"));
    languageBox = new QComboBox(ui->tabStartScreen);
    languageBox->setObjectName(QStringLiteral("cbLanguage"));
    // Each language is named in itself, so it can be found whatever language is shown.
    languageBox->addItem(QStringLiteral("Русский"), QStringLiteral("ru"));
    languageBox->addItem(QStringLiteral("English"), QStringLiteral("en"));
    // The rows of the connection types are put back at fixed places near the top: this one goes last.
    ui->lSettings->addRow(languageLabel, languageBox);
    connect(languageBox, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { emit languageChosen(languageBox->itemData(index).toString()); });
}

void WindowAids::addLogTools()
{
    logSearch = new QLineEdit(ui->frame_4);
    logSearch->setObjectName(QStringLiteral("leLogSearch"));
    logSearch->setClearButtonEnabled(true);
    logSearch->setStyleSheet(QStringLiteral("background-color: white; color: black;"));
    logCopy = new QPushButton(ui->frame_4);
    logCopy->setObjectName(QStringLiteral("bLogCopy"));
    const int at = ui->horizontalLayout_3->indexOf(ui->bLogShow);
    ui->horizontalLayout_3->insertWidget(at, logSearch);
    ui->horizontalLayout_3->insertWidget(at + 1, logCopy);
    logSearch->hide();
    logCopy->hide();

    connect(logSearch, &QLineEdit::returnPressed, this, &WindowAids::findInLog);
    connect(logCopy, &QPushButton::clicked, this, &WindowAids::copyLog);
    // The form's own slots have run by then: the panel is open or closed.
    connect(ui->bLogShow, &QPushButton::clicked, this, &WindowAids::showLogPanel);
    connect(ui->bLogHide, &QPushButton::clicked, this, [this] {
        logSearch->hide();
        logCopy->hide();
    });
}

void WindowAids::showLogPanel()
{
    logSearch->show();
    logCopy->show();
    // The newest line is the first one.
    ui->pteLog->moveCursor(QTextCursor::Start);
    ui->pteLog->verticalScrollBar()->setValue(ui->pteLog->verticalScrollBar()->minimum());

    // Tall enough to read a stretch of the log, but never more than half of the window's height.
    QList<int> sizes = ui->splitter->sizes();
    const int logIndex = ui->splitter->indexOf(ui->frame);
    if (sizes.size() < 2 || logIndex < 0)
        return;
    int total = 0;
    for (int s : sizes)
        total += s;
    const int wanted = qMin(total / 2, kReadableLogLines * ui->pteLog->fontMetrics().lineSpacing() +
                                           ui->frame_4->maximumHeight() + 2 * ui->pteLog->frameWidth() + 8);
    if (sizes.at(logIndex) >= wanted)
        return;
    const int pageIndex = ui->splitter->indexOf(ui->frame_2);
    sizes[pageIndex] -= wanted - sizes.at(logIndex);
    sizes[logIndex] = wanted;
    ui->splitter->setSizes(sizes);
}

void WindowAids::findInLog()
{
    const QString text = logSearch->text();
    if (text.isEmpty())
        return;
    // Next match after the cursor, then once more from the top.
    if (ui->pteLog->find(text))
        return;
    ui->pteLog->moveCursor(QTextCursor::Start);
    ui->pteLog->find(text);
}

void WindowAids::copyLog()
{
    const QTextCursor cursor = ui->pteLog->textCursor();
    QApplication::clipboard()->setText(cursor.hasSelection() ? cursor.selection().toPlainText()
                                                             : ui->pteLog->toPlainText());
}

void WindowAids::retranslate(const QString& lang)
{
    languageLabel->setText(aidText("Язык"));
    const int index = languageBox->findData(lang);
    if (index >= 0)
        languageBox->setCurrentIndex(index);
    logSearch->setPlaceholderText(aidText("Поиск в логе"));
    logSearch->setToolTip(aidText("Enter — следующее совпадение"));
    logCopy->setText(aidText("Копировать"));
    logCopy->setToolTip(aidText("Копирует выделенное или весь лог"));
    for (QLineEdit* field : {ui->lePasswordDevice, ui->lePasswordMaster, ui->leSocketPassword}) {
        if (auto* action = field->findChild<QAction*>(QLatin1String(kRevealAction), Qt::FindDirectChildrenOnly))
            setRevealTexts(action);
    }
    setFirmwareTip();
}

void WindowAids::markOpenPage(int page)
{
    const QList<QPair<int, QPushButton*>> buttons = {
        {1, ui->bSimpleMode}, {2, ui->bExpertMode}, {3, ui->bSensorData}, {5, ui->bParams}, {6, ui->bFirmware}};
    for (const auto& entry : buttons) {
        QPushButton* b = entry.second;
        const bool open = entry.first == page;
        if (b->property(kOpenPageProperty).toBool() == open && b->property(kOpenPageProperty).isValid())
            continue;
        b->setProperty(kOpenPageProperty, open);
        b->style()->unpolish(b);
        b->style()->polish(b);
        b->update();
    }
}

void WindowAids::updateFirmwareButton(int connectionType)
{
    ui->bFirmware->setEnabled(connectionType == kHidConnection);
    setFirmwareTip();
}

void WindowAids::setFirmwareTip()
{
    ui->bFirmware->setToolTip(ui->bFirmware->isEnabled()
                                  ? aidText("Загрузка новой прошивки в трекер")
                                  : aidText("Прошивка загружается только по USB: выберите тип подключения "
                                            "«HID-устройство» и подключитесь снова"));
    ui->bFirmware->setStatusTip(ui->bFirmware->toolTip());
}
