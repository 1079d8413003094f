#pragma once

#include "protocol/level_history.h"

#include <QWidget>

namespace vorlo {

// TK over the last minute with the Ton/Toff band and the reference, drawn
// from what polling already read: a technician sees the switching margin at
// a glance. Axes with their units (seconds back from now, TK in measurement
// digits), the thresholds and the reference labelled with their values, the
// newest TK as a number.
class LevelChart : public QWidget {
    Q_OBJECT
public:
    explicit LevelChart(QWidget* parent = nullptr);

    // A successful polling read-all at time tMs (the window's clock).
    void Add(double tMs, const StatusRecord& record);
    void Clear();
    const LevelHistory& History() const { return history_; }

    // Colours, for the picture and its tests.
    static QColor BandColor();
    static QColor LevelColor();
    static QColor ReferenceColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LevelHistory history_;
};

} // namespace vorlo
