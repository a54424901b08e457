#include "annotation/ui/zoom_strip.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QWidget>

#include <cmath>

#include "annotation/canvas_view.h"
#include "annotation/ui/canvas_widget.h"
#include "document/app_state.h"
#include "shell/ui/workstation.h"

namespace tarkel {

namespace {

// A popup: while it is open every mouse and key event of the program comes here.
class ZoomStrip : public QWidget {
public:
    ZoomStrip(Workstation& workstation, QLineEdit* zoomEdit)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), ws_(workstation), zoomEdit_(zoomEdit)
    {
        setObjectName("BMPTBDLG");
        setAttribute(Qt::WA_DeleteOnClose);
        setMouseTracking(true);
        setFixedSize(200, 20);
        slider_ = new QSlider(Qt::Horizontal, this);
        slider_->setObjectName("1016");
        slider_->setRange(1, 100);
        slider_->setGeometry(rect());
        slider_->setAttribute(Qt::WA_TransparentForMouseEvents);
        slider_->setFocusPolicy(Qt::NoFocus);
        slider_->setValue(stripPosition(ws_.app().zoom) / 2);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        AppState& app = ws_.app();
        double zoom = zoomFromStrip(event->position().toPoint().x());
        slider_->setValue(static_cast<int>(std::lround(zoom * 25)));
        if (zoomEdit_)
            zoomEdit_->setText(QString::fromStdString(zoomText(zoom)));
        CanvasWidget* canvas = ws_.canvas();
        if (zoom == app.zoom || !canvas)
            return;
        QSize page = canvas->viewport()->size();
        app.hScrollPos = rezoomScrollPosition(app.zoom, zoom, page.width(), app.hScrollPos);
        app.vScrollPos = rezoomScrollPosition(app.zoom, zoom, page.height(), app.vScrollPos);
        app.zoom = zoom;
        canvas->updateView();
    }
    void mousePressEvent(QMouseEvent*) override { finish(); }
    void keyPressEvent(QKeyEvent*) override { finish(); }

private:
    void finish()
    {
        releaseMouse();
        releaseKeyboard();
        ws_.refreshView();
        close();
    }

    Workstation& ws_;
    QLineEdit* zoomEdit_;
    QSlider* slider_;
};

}  // namespace

void startZoomTracking(Workstation& workstation, QWidget* button, QLineEdit* zoomEdit)
{
    auto* strip = new ZoomStrip(workstation, zoomEdit);
    strip->move(button->mapToGlobal(QPoint(button->width(), button->height())));
    strip->show();
    strip->grabMouse();
    strip->grabKeyboard();
    QCursor::setPos(strip->mapToGlobal(QPoint(stripPosition(workstation.app().zoom), strip->height() / 2)));
}

}  // namespace tarkel
