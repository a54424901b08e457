// The "Video" tab (VIDEODLG): device, input and TV standard, the channel spin and the frame grab.
// Without a device in its list every control stays disabled; the selections and the channel are
// settings already.
#pragma once

#include <QWidget>

namespace tarkel {

class VideoTab : public QWidget {
    Q_OBJECT
public:
    explicit VideoTab(QWidget* parent);
};

}  // namespace tarkel
