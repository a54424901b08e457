// The workstation's start as far as the first paint of its canvas: the main window is made and
// shown, and the program ends once the canvas has painted. Prints the milliseconds from the
// start of main() to the end of that paint.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>

#include "annotation/ui/canvas_widget.h"
#include "shell/ui/main_window.h"

namespace {

// Ends the program after the first paint has been handled.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    QApplication application(argc, argv);
    tarkel::MainWindow window(application.arguments().mid(1));
    FirstPaint firstPaint;
    window.canvas()->viewport()->installEventFilter(&firstPaint);
    window.show();
    application.exec();
    std::printf("%.3f\n", clock.nsecsElapsed() / 1e6);
    return 0;
}
