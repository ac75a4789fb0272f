/*
 * Draws one numeric sensor field over a sliding time window and records reports to CSV. addReport
 * stores each report in the history `recent`, passes it to the recorder while a recording runs,
 * then sets `dirty` and starts the refresh timer. Each tick calls refresh, which redraws only when
 * `dirty` is set, the plot is not paused and the panel is visible, and stops the timer on a tick
 * with nothing new. setSensors resets the history, the recording and the field lists. The minutes
 * box, a new field and showEvent force a redraw by setting `dirty` and calling refresh.
 */
#include "app/sensorplotpanel.h"

#include "app/dialogs.h"
#include "profile/trackerconfig.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#ifdef VELMORA_HAVE_CHARTS
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
QT_CHARTS_USE_NAMESPACE // Qt 6 has the chart classes in the global namespace
#endif
#endif

    struct SensorPlotPanel::Chart {
#ifdef VELMORA_HAVE_CHARTS
    QChart* chart = nullptr; // owned by the chart view
    // addSeries and addAxis hand these to the chart, so the panel never deletes them.
    QLineSeries* series = nullptr;
    QDateTimeAxis* timeAxis = nullptr;
    QValueAxis* valueAxis = nullptr;
#endif
};

#include <algorithm>

SensorPlotPanel::SensorPlotPanel(QWidget* parent)
    : QWidget(parent), cbPlotField(new QComboBox(this)), cbPlotMinutes(new QComboBox(this)),
      bPlotPause(new QPushButton(this)), bCsvRecord(new QPushButton(this)), lCsvState(new QLabel(this)),
      lPlotCaption(new QLabel(this)), plot(std::make_unique<Chart>())
{
    setObjectName(QStringLiteral("SensorPlotPanel"));
    cbPlotField->setObjectName(QStringLiteral("cbPlotField"));
    cbPlotMinutes->setObjectName(QStringLiteral("cbPlotMinutes"));
    bPlotPause->setObjectName(QStringLiteral("bPlotPause"));
    bCsvRecord->setObjectName(QStringLiteral("bCsvRecord"));
    lCsvState->setObjectName(QStringLiteral("lCsvState"));
    bPlotPause->setCheckable(true);
    bCsvRecord->setCheckable(true);
    // Each item's data holds its minutes. retranslate builds the item texts from that data.
    for (int minutes : {1, 5, 15})
        cbPlotMinutes->addItem(QString(), minutes);
    // The minutes box is connected only further down, so the history's window is set by hand to
    // match index 1: 5 × 60 × 1000 = 300000 ms.
    cbPlotMinutes->setCurrentIndex(1);
    recent.setWindowMs(5 * 60 * 1000);

    auto* controls = new QHBoxLayout;
    controls->addWidget(lPlotCaption);
    controls->addWidget(cbPlotField, 1);
    controls->addWidget(cbPlotMinutes);
    controls->addWidget(bPlotPause);
    controls->addSpacing(12);
    controls->addWidget(bCsvRecord);
    controls->addWidget(lCsvState, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(controls);

#ifdef VELMORA_HAVE_CHARTS
    plot->chart = new QChart;
    plot->chart->legend()->hide();
    plot->series = new QLineSeries;
    plot->series->setObjectName(QStringLiteral("seriesSensorPlot"));
    plot->chart->addSeries(plot->series);
    plot->timeAxis = new QDateTimeAxis;
    plot->timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    plot->valueAxis = new QValueAxis;
    plot->chart->addAxis(plot->timeAxis, Qt::AlignBottom);
    plot->chart->addAxis(plot->valueAxis, Qt::AlignLeft);
    plot->series->attachAxis(plot->timeAxis);
    plot->series->attachAxis(plot->valueAxis);
    auto* view = new QChartView(plot->chart, this);
    view->setObjectName(QStringLiteral("chartSensorPlot"));
    // Without antialiasing a redraw of a full window costs a fraction: the plot is redrawn several times a
    // second while the page is shown.
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setMinimumHeight(220);
    column->addWidget(view, 1);
#else
    lPlotUnavailable = new QLabel(this);
    lPlotUnavailable->setObjectName(QStringLiteral("lPlotUnavailable"));
    column->addWidget(lPlotUnavailable);
#endif

    // The timer is not started here. addReport starts it, and refresh stops it.
    refreshTimer.setInterval(refreshMs);
    connect(&refreshTimer, &QTimer::timeout, this, &SensorPlotPanel::refresh);
    connect(cbPlotField, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SensorPlotPanel::fieldChosen);
    // Turns minutes into milliseconds (15 becomes 900000) and sets `dirty`, so the plot redraws
    // with the new window even when no report has come in.
    connect(cbPlotMinutes, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        recent.setWindowMs(qint64(cbPlotMinutes->currentData().toInt()) * 60 * 1000);
        dirty = true;
        refresh();
    });
    // Pausing needs nothing here, because refresh returns early while the button is checked.
    // Unpausing draws at once what came in the meantime.
    connect(bPlotPause, &QPushButton::toggled, this, [this](bool paused) {
        if (!paused)
            refresh();
    });
    connect(bCsvRecord, &QPushButton::clicked, this, &SensorPlotPanel::recordClicked);
    // The recorder has stopped on its own, so updateRecordState unchecks the button before the
    // message is shown.
    connect(&csv, &velmora::SensorRecorder::failed, this, [this](const QString& reason) {
        updateRecordState();
        velmora::showCritical(this, tr("Запись в CSV"), tr("Запись остановлена: ") + reason);
    });
    retranslate();
}

SensorPlotPanel::~SensorPlotPanel() = default;

void SensorPlotPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SensorPlotPanel::retranslate()
{
    lPlotCaption->setText(tr("График:"));
    bPlotPause->setText(tr("Пауза"));
    // Texts come from the item data: the item holding 15 reads "15 мин" in Russian.
    for (int i = 0; i < cbPlotMinutes->count(); ++i)
        cbPlotMinutes->setItemText(i, tr("%1 мин").arg(cbPlotMinutes->itemData(i).toInt()));
    if (lPlotUnavailable)
        lPlotUnavailable->setText(tr("Графики недоступны: программа собрана без Qt Charts."));
    updateRecordState();
}

void SensorPlotPanel::setSensors(const SensorsConfig* sensors)
{
    // A recording is stopped because the set of columns changes with the sensors.
    csv.stop();
    recent.clear();
    fields = sensors ? velmora::sensorFields(*sensors) : QVector<velmora::SensorFieldInfo>();
    recordedFields.clear();
    // Blocks the signals while the box is cleared and refilled, so fieldChosen runs once at the
    // end rather than once for each item.
    const QSignalBlocker quiet(cbPlotField);
    cbPlotField->clear();
    for (const velmora::SensorFieldInfo& f : qAsConst(fields)) {
        // Every field is recorded to CSV, but only numeric fields can be plotted. A null config
        // leaves both lists empty, and this disables the record button.
        recordedFields << f.field;
        if (f.numeric)
            cbPlotField->addItem(f.unit.isEmpty() ? f.caption : f.caption + QStringLiteral(", ") + f.unit, f.field);
    }
    updateRecordState();
    fieldChosen();
}

void SensorPlotPanel::addReport(const QVector<velmora::SensorLabelText>& cells, const QDateTime& time)
{
    // An invalid `time` means the report arrived now, in UTC.
    const QDateTime now = time.isValid() ? time : QDateTime::currentDateTimeUtc();
    recent.addReport(now.toMSecsSinceEpoch(), cells);
    // The row count on screen follows with the plot's refresh, not per report.
    if (csv.isRecording())
        csv.addReport(now, cells);
    dirty = true;
    if (!refreshTimer.isActive())
        refreshTimer.start();
}

QVector<QPointF> SensorPlotPanel::plottedPoints() const
{
#ifdef VELMORA_HAVE_CHARTS
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return plot->series->points();
#else
    return plot->series->pointsVector();
#endif
#else
    return recent.points(cbPlotField->currentData().toString());
#endif
}

void SensorPlotPanel::fieldChosen()
{
#ifdef VELMORA_HAVE_CHARTS
    for (const velmora::SensorFieldInfo& f : qAsConst(fields))
        if (f.field == cbPlotField->currentData().toString())
            plot->valueAxis->setTitleText(f.unit);
    plot->series->clear();
#endif
    dirty = true;
    refresh();
}

void SensorPlotPanel::refresh()
{
    if (csv.isRecording())
        updateRecordState();
    // A tick with nothing new stops the timer. The next addReport starts it again.
    if (!dirty) {
        refreshTimer.stop();
        return;
    }
    // `dirty` stays set, so the timer keeps ticking and the first tick after unpausing draws.
    if (bPlotPause->isChecked())
        return; // the picture stays as it is; the history goes on filling
    // `dirty` stays set here as well. showEvent sets it again and redraws.
    if (!isVisible())
        return; // drawn when the page is shown again
    dirty = false;
#ifdef VELMORA_HAVE_CHARTS
    const QVector<QPointF>& points = recent.points(cbPlotField->currentData().toString());
    const qint64 window = recent.window();
    // The window ends at the newest point, or at the current time when there are none. With a
    // 300000 ms window and a newest point at 1000300000, oldest is 1000000000.
    const double newest = points.isEmpty() ? double(QDateTime::currentMSecsSinceEpoch()) : points.last().x();
    const double oldest = newest - double(window);
    // Only the points inside the window are drawn; the history keeps a few older ones between its trims.
    const auto first =
        std::lower_bound(points.begin(), points.end(), oldest, [](const QPointF& p, double x) { return p.x() < x; });
    const QVector<QPointF> shown = velmora::plotPoints(first, points.end(), plotColumns());
    plot->series->replace(shown);
    plot->timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(oldest)),
                             QDateTime::fromMSecsSinceEpoch(qint64(newest)));
    // With no points in the window the value axis keeps its last range.
    if (!shown.isEmpty()) {
        double low = shown.first().y();
        double high = low;
        for (const QPointF& p : shown) {
            low = qMin(low, p.y());
            high = qMax(high, p.y());
        }
        // For a spread of values the margin is 5% of the spread: 10..30 gives 9..31. For flat
        // values it is at least 1: a constant 200 gives 190..210, and a constant 0 gives -1..1.
        const double margin = high > low ? (high - low) * 0.05 : qMax(1.0, qAbs(high) * 0.05);
        plot->valueAxis->setRange(low - margin, high + margin);
        // applyNiceNumbers then widens the range to round tick values.
        plot->valueAxis->applyNiceNumbers();
    }
#endif
}

int SensorPlotPanel::plotColumns() const
{
    // Two points (lowest and highest) per column of two pixels is all a line can show.
    return qMax(100, plot->chart->plotArea().toRect().width() / 2);
}

void SensorPlotPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // refresh skips drawing while the panel is hidden, so showing it forces a redraw.
    dirty = true;
    refresh();
}

void SensorPlotPanel::recordClicked(bool checked)
{
    if (!checked) {
        csv.stop();
        updateRecordState();
        return;
    }
    // The proposed file name carries the local time in the form yyyyMMdd-hhmmss.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QString path =
        velmora::chooseSaveFile(this, tr("Запись в CSV"), QStringLiteral("sensors-") + stamp + QStringLiteral(".csv"),
                                tr("Таблицы CSV (*.csv)"));
    QString error;
    // A cancelled dialog gives an empty path and ends quietly. Only a failed start shows an error.
    if (path.isEmpty() || !csv.start(path, recordedFields, &error)) {
        if (!path.isEmpty())
            velmora::showCritical(this, tr("Запись в CSV"), tr("Файл не создан: ") + error);
    }
    // The click has already checked the button. If no recording started, this unchecks it again.
    updateRecordState();
}

void SensorPlotPanel::updateRecordState()
{
    const bool recording = csv.isRecording();
    bCsvRecord->setChecked(recording);
    bCsvRecord->setText(recording ? tr("Остановить запись") : tr("Запись в CSV"));
    // While recording, the button stays enabled so the recording can be stopped. Otherwise it
    // needs at least one field to record.
    bCsvRecord->setEnabled(recording || !recordedFields.isEmpty());
    // Shows only the file name and the row count so far. refresh brings the count up to date on
    // each tick.
    lCsvState->setText(recording ? tr("%1: строк %2").arg(QFileInfo(csv.path()).fileName()).arg(csv.rows())
                                 : QString());
}
