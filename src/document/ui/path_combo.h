// The combo box of a recent file: it holds the whole path, and when the path is wider than the
// box it shows the path's end, where the file's name is, rather than its beginning.
#pragma once

#include <QComboBox>

namespace tarkel {

class PathCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarkel
