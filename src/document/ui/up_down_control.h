// A pair of arrow buttons with a range and a position, optionally showing the position in a
// buddy edit whose arrow keys step it too. A step first tells the owner the proposed change,
// then moves the position within the range.
#pragma once

#include <QWidget>

class QLineEdit;

namespace tarkel {

class UpDownControl : public QWidget {
    Q_OBJECT
public:
    UpDownControl(QWidget* parent);

    void setRange(int minimum, int maximum);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int position() const { return position_; }
    // Clamped into the range; the buddy shows it.
    void setPosition(int position);
    void setBuddy(QLineEdit* buddy);

    // An arrow (or arrow key): +1 up, -1 down.
    void step(int delta);

signals:
    // Before the position changes: the position and the change asked for.
    void deltaPosition(int position, int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
    QLineEdit* buddy_ = nullptr;
};

}  // namespace tarkel
