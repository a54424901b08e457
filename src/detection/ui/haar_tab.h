// The "Haar" tab (HAARDLG): training and detection parameters. Its buttons stay disabled until
// the detection words are wired to them; the edits and the boosting combo are settings already,
// and the contour tab's "Put" reads the sample size from them.
#pragma once

#include <QWidget>

namespace tarkel {

class HaarTab : public QWidget {
    Q_OBJECT
public:
    explicit HaarTab(QWidget* parent);

    // Whether "Start" and "Detect" do anything yet: the refresh enables the tab only then.
    static constexpr bool kActionsWired = false;
};

}  // namespace tarkel
