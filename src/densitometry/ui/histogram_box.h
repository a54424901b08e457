// The density tab's histogram box (1009): the intensity histogram of the current image over a
// grid, redrawn after every refresh.
#pragma once

#include <QWidget>

#include "densitometry/histogram.h"

namespace tarkel {

struct AppState;

class HistogramBox : public QWidget {
    Q_OBJECT
public:
    HistogramBox(const AppState& app, QWidget* parent);

    // The counts of the current image; the box keeps them until the next ones.
    void setHistogram(const Histogram& bins);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const AppState& app_;
    Histogram bins_{};
    bool computed_ = false;
};

}  // namespace tarkel
