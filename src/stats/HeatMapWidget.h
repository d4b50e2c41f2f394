#pragma once
// The weekday × hour heat map of the statistics window: 7 rows (Monday first) of 24 cells,
// each shaded by its share of the busiest cell.
#include <QWidget>

#include <array>

namespace stats {

class HeatMapWidget : public QWidget {
    Q_OBJECT
public:
    explicit HeatMapWidget(QWidget* parent = nullptr);
    void setCounts(const std::array<std::array<qint64, 24>, 7>& counts);
    QSize sizeHint() const override { return {640, 250}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<std::array<qint64, 24>, 7> m_counts{};
};

}  // namespace stats
