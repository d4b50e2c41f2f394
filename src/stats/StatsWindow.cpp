/*
 * A modal dialog that shows statistics for an account or a conversation as Qt Charts next to a
 * plain-text summary, and recounts whenever a new date range is asked for. start() launches a
 * worker thread that opens its own connection and posts results back in up to three stages:
 * showTimes (charts over time, as countMessages reports them), showCounts (summary, type pie and
 * ranking) and showTexts (words and faces). Each run bumps m_generation and replaces the shared
 * stop flag, so posts from an older run or for a destroyed window are dropped. Charts sit in a
 * two-column grid at fixed rows 0–5; clearCharts empties it before each redraw.
 */
#include "stats/StatsWindow.h"

#include "stats/HeatMapWidget.h"
#include "stats/StatsReport.h"

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Workers.h"
#include "store/Database.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBarSeries>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QThread>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace stats {
namespace {

// The same colour as the exported SVG charts' "#536da5".
const QColor kBarColour(83, 109, 165);  // the list's selection colour

// The view takes ownership of the chart. The legend is hidden because each chart carries a single
// series, named after the title.
QChartView* chartView(QChart* chart)
{
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    QFont title = chart->titleFont();
    title.setPixelSize(14);
    title.setBold(true);
    chart->setTitleFont(title);
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(250);
    return view;
}

QValueAxis* countAxis(qint64 most)
{
    auto* axis = new QValueAxis;
    // The maximum is raised to at least 1, so empty data still gets a 0..1 range; applyNiceNumbers
    // then rounds the range ends and tick spacing to round values.
    axis->setRange(0, double(std::max<qint64>(most, 1)));
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->applyNiceNumbers();
    return axis;
}

// Vertical bars over named categories.
QChartView* barChart(const QString& title, const QStringList& labels, const QList<qint64>& values)
{
    // Appending hands the set to the series, and addSeries hands the series to the chart, so only
    // the returned view needs an owner.
    auto* set = new QBarSet(title);
    set->setColor(kBarColour);
    qint64 most = 0;
    for (const qint64 v : values) {
        *set << double(v);
        most = std::max(most, v);
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.8);
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QValueAxis* y = countAxis(most);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    return chartView(chart);
}

// Messages over time as a line: for many months, where bars would crowd their labels.
QChartView* timeLine(const QString& title, const QList<QPair<QDateTime, qint64>>& points, const QString& format)
{
    auto* series = new QLineSeries;
    series->setColor(kBarColour);
    qint64 most = 0;
    for (const auto& [when, n] : points) {
        // QDateTimeAxis reads x as milliseconds since the epoch, so each month point is converted
        // to that.
        series->append(double(when.toMSecsSinceEpoch()), double(n));
        most = std::max(most, n);
    }
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->addSeries(series);
    auto* x = new QDateTimeAxis;
    x->setFormat(format);
    // At most 10 ticks, fewer when there are fewer points.
    x->setTickCount(std::min<int>(int(points.size()), 10));
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QValueAxis* y = countAxis(most);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    return chartView(chart);
}

// Horizontal bars, largest on top: rankings.
QChartView* rankChart(const QString& title, const std::vector<std::pair<QString, qint64>>& items)
{
    auto* set = new QBarSet(title);
    set->setColor(kBarColour);
    set->setLabelColor(Qt::black);
    QStringList labels;
    qint64 most = 0;
    // Items arrive largest first. Categories on a left-hand axis are stacked from the bottom, so
    // appending them in reverse puts items[0] at the top.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        *set << double(it->second);
        labels << it->first;
        most = std::max(most, it->second);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->addSeries(series);
    auto* y = new QBarCategoryAxis;
    y->append(labels);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    QValueAxis* x = countAxis(most);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QChartView* view = chartView(chart);
    // 24 px per row beyond a 60 px frame; 15 items give 60 + 360 = 420 px, while short lists keep
    // the 250 px floor.
    view->setMinimumHeight(std::max(250, 60 + 24 * int(items.size())));
    return view;
}

QChartView* kindPie(const std::vector<Counted>& kinds)
{
    auto* series = new QPieSeries;
    qint64 total = 0;
    for (const Counted& k : kinds)
        total += k.count;
    for (const Counted& k : kinds) {
        QPieSlice* slice = series->append(k.label, double(k.count));
        // Each slice is labelled with its count and share; a total of 0 is raised to 1 to avoid
        // dividing by zero.
        slice->setLabel(QStringLiteral("%1 %2（%3%）").arg(k.label).arg(k.count).arg(100.0 * double(k.count) / double(std::max<qint64>(total, 1)), 0, 'f', 1));
        // Labels of slices under 2 % are hidden so they don't pile up; 30 of 2000 messages (1.5 %)
        // shows no label.
        slice->setLabelVisible(double(k.count) / double(std::max<qint64>(total, 1)) >= 0.02);
    }
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("消息类型"));
    chart->addSeries(series);
    return chartView(chart);
}

}  // namespace

// Stores copies of the account, request, name table and title, builds a toolbar above a splitter
// (text summary left, chart grid right), then calls start(), so counting begins before the dialog
// is shown.
TStatsWindow::TStatsWindow(QWidget* parent, const store::AccountState& account, const StatsRequest& request,
                           const QHash<QString, QString>& names, const QString& title)
    : QDialog(parent), m_account(account), m_request(request), m_names(names), m_title(title)
{
    setObjectName(QStringLiteral("TStatsWindow"));
    setWindowTitle(QStringLiteral("统计 - ") + title);
    resize(1180, 800);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    RangeCheckBox1 = new QCheckBox(QStringLiteral("按日期统计"), this);
    RangeCheckBox1->setObjectName(QStringLiteral("RangeCheckBox1"));
    FromDateEdit1 = new QDateEdit(this);
    FromDateEdit1->setObjectName(QStringLiteral("FromDateEdit1"));
    ToDateEdit1 = new QDateEdit(this);
    ToDateEdit1->setObjectName(QStringLiteral("ToDateEdit1"));
    // Both date boxes start at today and stay disabled until the checkbox turns on, through the
    // toggled connection.
    for (QDateEdit* edit : {FromDateEdit1, ToDateEdit1}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
        edit->setDate(QDate::currentDate());
        connect(RangeCheckBox1, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    }
    // A request that already has a range checks the box, which enables the boxes, and fills in
    // whichever ends are valid; an open end keeps today.
    if (!request.range.whole()) {
        RangeCheckBox1->setChecked(true);
        if (request.range.from.isValid())
            FromDateEdit1->setDate(request.range.from);
        if (request.range.to.isValid())
            ToDateEdit1->setDate(request.range.to);
    }
    StatButton1 = new QPushButton(QStringLiteral("统计"), this);
    StatButton1->setObjectName(QStringLiteral("StatButton1"));
    SaveButton1 = new QPushButton(QStringLiteral("保存图片"), this);
    SaveButton1->setObjectName(QStringLiteral("SaveButton1"));
    // Saving stays off until showCounts has drawn charts.
    SaveButton1->setEnabled(false);
    BusyLabel1 = new QLabel(this);
    BusyLabel1->setStyleSheet(QStringLiteral("color: rgb(128,0,0);"));
    bar->addWidget(RangeCheckBox1);
    bar->addWidget(FromDateEdit1);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(ToDateEdit1);
    bar->addWidget(StatButton1);
    bar->addSpacing(12);
    bar->addWidget(BusyLabel1);
    bar->addStretch(1);
    bar->addWidget(SaveButton1);
    layout->addLayout(bar);

    auto* splitter = new QSplitter(this);
    auto* textScroll = new QScrollArea(splitter);
    FiguresLabel1 = new QLabel;
    FiguresLabel1->setObjectName(QStringLiteral("FiguresLabel1"));
    FiguresLabel1->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    FiguresLabel1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text, so names from the records are never read as rich-text markup.
    FiguresLabel1->setTextFormat(Qt::PlainText);
    FiguresLabel1->setMargin(8);
    textScroll->setWidget(FiguresLabel1);
    textScroll->setWidgetResizable(true);
    textScroll->setMinimumWidth(250);
    auto* chartScroll = new QScrollArea(splitter);
    m_charts = new QWidget;
    m_charts->setObjectName(QStringLiteral("charts"));
    m_charts->setStyleSheet(QStringLiteral("#charts { background: white; }"));
    m_chartGrid = new QGridLayout(m_charts);
    m_chartGrid->setColumnStretch(0, 1);
    m_chartGrid->setColumnStretch(1, 1);
    chartScroll->setWidget(m_charts);
    chartScroll->setWidgetResizable(true);
    splitter->addWidget(textScroll);
    splitter->addWidget(chartScroll);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({270, 900});
    layout->addWidget(splitter, 1);

    connect(StatButton1, &QPushButton::clicked, this, &TStatsWindow::StatButton1Click);
    connect(SaveButton1, &QPushButton::clicked, this, &TStatsWindow::SaveButton1Click);
    start();
}

// Raising the stop flag lets a running text scan end early. Posts still in flight are dropped by
// the QPointer check once the window is gone.
TStatsWindow::~TStatsWindow()
{
    if (m_stop)
        m_stop->store(true);
}

// With the box checked, both ends come from the edits, and a reversed pair only warns and keeps
// the current request. Unchecked, a default-built DateRange replaces the old one.
void TStatsWindow::StatButton1Click()
{
    store::DateRange range;
    if (RangeCheckBox1->isChecked()) {
        if (FromDateEdit1->date() > ToDateEdit1->date()) {
            platform::warn(this, store::dateRangeReversedMessage());
            return;
        }
        range.from = FromDateEdit1->date();
        range.to = ToDateEdit1->date();
    }
    m_request.range = range;
    start();
}

void TStatsWindow::start()
{
    // The previous run gets its own flag raised; the new run gets a fresh flag, so clearing it
    // cannot restart the old worker.
    if (m_stop)
        m_stop->store(true);
    m_stop = std::make_shared<std::atomic<bool>>(false);
    const int generation = ++m_generation;
    // No stage of the new run has been shown yet; showTimes reads m_countsShown to skip stale time
    // charts.
    m_timesShown = m_countsShown = m_textsShown = false;
    SaveButton1->setEnabled(false);
    BusyLabel1->setText(QStringLiteral("正在统计……"));
    FiguresLabel1->setText(m_title + m_request.range.titleSuffix());

    // The worker captures a QPointer and copies of the request data, never the window's members,
    // because the window may change or disappear while it runs.
    QPointer<TStatsWindow> self(this);
    const store::AccountState account = m_account;
    const StatsRequest request = m_request;
    const QHash<QString, QString> names = m_names;
    const std::shared_ptr<std::atomic<bool>> stop = m_stop;
    // The worker reads the database on a connection of its own: the window's connection
    // belongs to the GUI thread.
    QThread* worker = QThread::create([self, account, request, names, stop, generation] {
        // Queues the call on the application object, so it runs on the GUI thread. It runs only if
        // the window still exists and no newer run has started; two quick clicks on 统计 make every
        // result of the first run arrive as a no-op.
        auto post = [&](auto&& what) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, what] {
                    if (self && self->m_generation == generation)
                        what(self.data());
                },
                Qt::QueuedConnection);
        };
        store::Connection connection;
        QString error;
        if (!connection.open(account.accountFolder + QStringLiteral("QQ.db"), &error)) {
            post([error](TStatsWindow* w) { w->showFailure(error); });
            return;
        }
        // The charts over time are shown as soon as they are counted, the rest when it is.
        Figures figures = countMessages(connection.handle(), account, request, names, nullptr,
                                        [&post](const Figures& times) {
                                            post([times](TStatsWindow* w) { w->showTimes(times); });
                                        });
        if (!figures.ok) {
            post([error = figures.error](TStatsWindow* w) { w->showFailure(error); });
            return;
        }
        // The counts are posted before the text scan, so the summary and charts appear while words
        // are still being cut. A stop raised meanwhile ends the run here.
        post([figures](TStatsWindow* w) { w->showCounts(figures); });
        if (stop->load())
            return;
        if (!countTexts(connection.handle(), account, request, &figures, stop.get())) {
            post([error = figures.error](TStatsWindow* w) { w->showFailure(error); });
            return;
        }
        // countTexts returns true but leaves textsCounted false when it was stopped mid-scan, so a
        // stopped run posts no word or face charts.
        if (figures.textsCounted)
            post([figures](TStatsWindow* w) { w->showTexts(figures); });
    });
    platform::startWorker(worker);
}

// takeAt(0) until the grid is empty, deleting each chart widget; the heat map was among them, so
// its pointer is cleared too.
void TStatsWindow::clearCharts()
{
    while (QLayoutItem* item = m_chartGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_heatMap = nullptr;
}

void TStatsWindow::showFailure(const QString& error)
{
    BusyLabel1->clear();
    platform::showEngineError(this, error);
}

// Ignored once showCounts has run, since it redraws the time charts itself, and when no day was
// counted.
void TStatsWindow::showTimes(const Figures& f)
{
    if (m_countsShown || f.byDay.isEmpty())
        return;
    clearCharts();
    addTimeCharts(f);
    m_timesShown = true;
}

// Keeps the figures and rebuilds the whole grid, replacing any time charts drawn by showTimes.
// With no messages the dialog says so and leaves saving disabled.
void TStatsWindow::showCounts(const Figures& f)
{
    m_shown = f;
    m_countsShown = true;
    FiguresLabel1->setText(figuresText(f, m_request, m_title));
    clearCharts();
    if (f.total == 0 || f.byDay.isEmpty()) {
        BusyLabel1->setText(QStringLiteral("当前无聊天数据"));
        return;
    }
    BusyLabel1->setText(QStringLiteral("正在统计常用表情和词语……"));
    SaveButton1->setEnabled(true);
    addTimeCharts(f);
    // The type pie sits in row 2 beside the heat map, which addTimeCharts puts in column 0.
    m_chartGrid->addWidget(kindPie(f.byKind), 2, 1);

    std::vector<std::pair<QString, qint64>> ranking;
    QString rankingTitle;
    // For the whole account, the top 10 conversations; for a conversation with member figures, the
    // top 10 members; otherwise a two-bar comparison of sent and received.
    if (m_request.scope == Scope::Account) {
        rankingTitle = QStringLiteral("聊得最多");
        for (std::size_t i = 0; i < f.top.size() && i < 10; ++i)
            ranking.emplace_back(f.top[i].name, f.top[i].count);
    } else if (!f.members.empty()) {
        rankingTitle = QStringLiteral("发言最多的成员");
        for (std::size_t i = 0; i < f.members.size() && i < 10; ++i)
            ranking.emplace_back(f.members[i].name, f.members[i].count);
    } else {
        rankingTitle = QStringLiteral("发出与收到");
        ranking = {{QStringLiteral("我"), f.sent}, {QStringLiteral("对方"), f.received}};
    }
    m_chartGrid->addWidget(rankChart(rankingTitle, ranking), 3, 0, 1, 2);
}

// The charts over time: messages per day or month, per hour, and the weekday × hour heat map.
void TStatsWindow::addTimeCharts(const Figures& f)
{
    // The date boxes start at the days the figures cover.
    if (!RangeCheckBox1->isChecked()) {
        // While no range is chosen, the date boxes take the first and last counted days, so
        // checking the box starts from the span actually covered.
        FromDateEdit1->setDate(QDate::fromString(f.byDay.firstKey(), QStringLiteral("yyyy-MM-dd")));
        ToDateEdit1->setDate(QDate::fromString(f.byDay.lastKey(), QStringLiteral("yyyy-MM-dd")));
    }

    // Messages per day for a short span, per month otherwise; every day or month shown.
    const QDate firstDay = QDate::fromString(f.byDay.firstKey(), QStringLiteral("yyyy-MM-dd"));
    const QDate lastDay = QDate::fromString(f.byDay.lastKey(), QStringLiteral("yyyy-MM-dd"));
    QChartView* overTime = nullptr;
    // The same 92-day threshold as the exported page: daily bars with MM-dd labels and zero-filled
    // days.
    if (firstDay.daysTo(lastDay) < 92) {
        QStringList labels;
        QList<qint64> values;
        for (QDate d = firstDay; d <= lastDay; d = d.addDays(1)) {
            labels << d.toString(QStringLiteral("MM-dd"));
            values << f.byDay.value(d.toString(QStringLiteral("yyyy-MM-dd")));
        }
        overTime = barChart(QStringLiteral("每天消息数"), labels, values);
    } else {
        const QDate startMonth(firstDay.year(), firstDay.month(), 1);
        // Counts calendar months inclusively; 2023-11 to 2024-02 gives 1 × 12 + 2 − 11 + 1 = 4.
        const int months = (lastDay.year() - startMonth.year()) * 12 + lastDay.month() - startMonth.month() + 1;
        if (months <= 36) {
            QStringList labels;
            QList<qint64> values;
            for (QDate m = startMonth; m <= lastDay; m = m.addMonths(1)) {
                // Up to 12 months the labels carry only the month; up to 36 they add a two-digit
                // year.
                labels << m.toString(months <= 12 ? QStringLiteral("M月") : QStringLiteral("yy-MM"));
                values << f.byMonth.value(m.toString(QStringLiteral("yyyy-MM")));
            }
            overTime = barChart(QStringLiteral("每月消息数"), labels, values);
        } else {
            // Beyond 36 months a line is drawn through the months present in byMonth only; a month
            // without messages is skipped rather than plotted as 0.
            QList<QPair<QDateTime, qint64>> points;
            for (auto it = f.byMonth.constBegin(); it != f.byMonth.constEnd(); ++it)
                points.append({QDateTime(QDate::fromString(it.key(), QStringLiteral("yyyy-MM")), QTime(0, 0)),
                               it.value()});
            overTime = timeLine(QStringLiteral("每月消息数"), points, QStringLiteral("yyyy-MM"));
        }
    }
    m_chartGrid->addWidget(overTime, 0, 0, 1, 2);

    QStringList hours;
    QList<qint64> perHour;
    for (int h = 0; h < 24; ++h) {
        hours << QString::number(h);
        perHour << f.byHour[std::size_t(h)];
    }
    // Rows of the whole width where labels need the room: hours, rankings, words, faces.
    m_chartGrid->addWidget(barChart(QStringLiteral("每个时段的消息数"), hours, perHour), 1, 0, 1, 2);
    // The grid's widget takes the heat map as its child; m_heatMap is only a pointer to it,
    // cleared by clearCharts.
    m_heatMap = new HeatMapWidget;
    m_heatMap->setCounts(f.byWeekdayHour);
    m_chartGrid->addWidget(m_heatMap, 2, 0);
}

// Updates the summary with the text figures and appends word and face rankings below the charts
// showCounts built, without clearing them; each ranking is capped at 15 entries.
void TStatsWindow::showTexts(const Figures& f)
{
    m_shown = f;
    m_textsShown = true;
    BusyLabel1->clear();
    FiguresLabel1->setText(figuresText(f, m_request, m_title));
    if (f.total == 0 || f.byDay.isEmpty())
        return;
    std::vector<std::pair<QString, qint64>> words, faces;
    for (std::size_t i = 0; i < f.words.size() && i < 15; ++i)
        words.emplace_back(f.words[i].label, f.words[i].count);
    for (std::size_t i = 0; i < f.faces.size() && i < 15; ++i)
        faces.emplace_back(f.faces[i].label, f.faces[i].count);
    if (!words.empty())
        m_chartGrid->addWidget(rankChart(QStringLiteral("常用词"), words), 4, 0, 1, 2);
    if (!faces.empty())
        m_chartGrid->addWidget(rankChart(QStringLiteral("常用表情"), faces), 5, 0, 1, 2);
}

void TStatsWindow::SaveButton1Click()
{
    // An empty file name means the dialog was cancelled.
    const QString file = platform::chooseSaveFile(this, QStringLiteral("保存图片"), m_title + QStringLiteral(".png"),
                                                  QStringLiteral("PNG 图片 (*.png)"), nullptr, QStringLiteral(".png"));
    if (file.isEmpty())
        return;
    // grab() renders the whole chart area, including rows scrolled out of view, into one image.
    if (!m_charts->grab().save(file, "PNG"))
        platform::fail(this, QStringLiteral("图片保存失败：") + file);
}

void openStatsWindow(QWidget* parent, const store::AccountState& account, const StatsRequest& request,
                     const QHash<QString, QString>& names)
{
    // The dialog lives on the stack: exec() blocks until it closes, and its destructor then raises
    // the stop flag of any run still going.
    TStatsWindow window(parent, account, request, names, statsTitle(request, account.account, names));
    window.exec();
}

}  // namespace stats
