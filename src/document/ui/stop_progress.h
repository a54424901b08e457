// The progress box of long work in the window: its Stop button or Esc asks the work to stop.
#pragma once

#include <QProgressDialog>

namespace tarkel {

class StopProgress {
public:
    // Shown once the work has run `showAfterMs` (0: at once). Window-modal, so that setting its
    // value lets Esc and painting through while the work runs on the window's thread.
    StopProgress(QWidget* parent, const QString& work, int total, int showAfterMs = 0)
        : dialog_(work, QStringLiteral("Stop"), 0, total, parent)
    {
        dialog_.setWindowModality(Qt::WindowModal);
        QObject::connect(&dialog_, &QProgressDialog::rejected, &dialog_, &QProgressDialog::cancel);  // Esc
        dialog_.setMinimumDuration(showAfterMs);
        dialog_.setValue(0);
    }
    // False once the user has stopped the work.
    bool goOn(int done)
    {
        dialog_.setValue(done);
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
};

}  // namespace tarkel
