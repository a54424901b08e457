// The "Video" tab (VIDEODLG): device, input and TV standard, the channel spin and the frame grab.
// Without a device in its list every control stays disabled; the selections and the channel are
// settings already.
#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarkel {

struct EnableState;
class UpDownControl;

class VideoTab : public QWidget {
    Q_OBJECT
public:
    explicit VideoTab(QWidget* parent);

    bool hasDevices() const;
    void applyEnabling(const EnableState& state);

private:
    QComboBox* device_;
    QComboBox* input_;
    QComboBox* standard_;
    QPushButton* set_;
    UpDownControl* channel_;
    QPushButton* start_;
    QLineEdit* frames_;
};

}  // namespace tarkel
