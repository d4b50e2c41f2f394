#pragma once
// The "统计" window: the figures of one conversation or of the whole account, as charts
// (Qt Charts; the heat map drawn by us) and as text beside them, for all days or a chosen
// range. The counting runs on a worker thread with a connection of its own, the counts
// first and the faces and words after them, so the window never freezes; "保存图片" saves
// the charts as a PNG picture.
#include "stats/Stats.h"

#include <QDialog>
#include <QHash>

#include <atomic>
#include <memory>

class QCheckBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace stats {

class HeatMapWidget;

class TStatsWindow : public QDialog {
    Q_OBJECT
public:
    TStatsWindow(QWidget* parent, const store::AccountState& account, const StatsRequest& request,
                 const QHash<QString, QString>& names, const QString& title);
    ~TStatsWindow() override;

    // For tests: true once the counts (and, with `texts`, the faces and words) are shown.
    bool countsShown() const { return m_countsShown; }
    bool timesShown() const { return m_timesShown; }  // the charts over time, before the rest
    bool textsShown() const { return m_textsShown; }
    QWidget* chartsArea() const { return m_charts; }

public slots:
    void StatButton1Click();  // "统计": count again for the chosen days
    void SaveButton1Click();  // "保存图片"

private:
    void start();
    void showTimes(const Figures& figures);
    void showCounts(const Figures& figures);
    void addTimeCharts(const Figures& figures);
    void showTexts(const Figures& figures);
    void showFailure(const QString& error);
    void clearCharts();

    store::AccountState m_account;
    StatsRequest m_request;
    QHash<QString, QString> m_names;
    QString m_title;
    std::shared_ptr<std::atomic<bool>> m_stop;  // tells the running count to end
    int m_generation = 0;                       // which count the results belong to
    bool m_timesShown = false;
    bool m_countsShown = false;
    bool m_textsShown = false;
    Figures m_shown;

    QCheckBox* RangeCheckBox1 = nullptr;
    QDateEdit* FromDateEdit1 = nullptr;
    QDateEdit* ToDateEdit1 = nullptr;
    QPushButton* StatButton1 = nullptr;
    QPushButton* SaveButton1 = nullptr;
    QLabel* FiguresLabel1 = nullptr;  // the figures as text
    QLabel* BusyLabel1 = nullptr;     // "正在统计……"
    QWidget* m_charts = nullptr;
    QGridLayout* m_chartGrid = nullptr;
    HeatMapWidget* m_heatMap = nullptr;
};

// Opens the window modally for `request` on the open account of `records`.
void openStatsWindow(QWidget* parent, const store::AccountState& account, const StatsRequest& request,
                     const QHash<QString, QString>& names);

}  // namespace stats
