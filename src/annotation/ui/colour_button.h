// The contour tab's colour toggle (1021): a grey frame, a white frame inside it and, while the
// button is enabled, the current drawing colour.
#pragma once

#include <QAbstractButton>

namespace tarkel {

class ColourButton : public QAbstractButton {
    Q_OBJECT
public:
    // `colour` is the drawing colour as the contours hold it (0x00BBGGRR).
    ColourButton(const int& colour, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const int& colour_;
};

}  // namespace tarkel
