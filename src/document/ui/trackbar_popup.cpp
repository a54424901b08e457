/*
 * Holds a slider that only displays the value while the popup takes all input. open places the
 * popup, grabs the mouse and keyboard and moves the cursor onto it. Subclasses skip the move that
 * this causes with movedByUser and call releaseInput when done. WA_DeleteOnClose deletes the popup
 * when it closes.
 */
#include "document/ui/trackbar_popup.h"

#include <QCursor>
#include <QMouseEvent>
#include <QSlider>

namespace tarkel {

TrackbarPopup::TrackbarPopup(int minimum, int maximum) : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName("BMPTBDLG");
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    trackbar_ = new QSlider(Qt::Horizontal, this);
    trackbar_->setObjectName("1016");
    trackbar_->setRange(minimum, maximum);
    // The popup reads the mouse itself: the trackbar only shows the value.
    trackbar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    trackbar_->setFocusPolicy(Qt::NoFocus);
}

void TrackbarPopup::open(QRect geometry, int cursorX)
{
    setGeometry(geometry);
    trackbar_->setGeometry(rect());
    show();
    grabMouse();
    grabKeyboard();
    // Kept in global coordinates because mouse events are compared by globalPosition; the point is
    // the popup's vertical middle.
    cursorPutAt_ = mapToGlobal(QPoint(cursorX, height() / 2));
    QCursor::setPos(*cursorPutAt_);
}

bool TrackbarPopup::movedByUser(const QMouseEvent* event)
{
    if (cursorPutAt_ && event->globalPosition().toPoint() == *cursorPutAt_)
        return false;
    // The first event anywhere else clears the mark, so every later move counts, even one back at
    // that point.
    cursorPutAt_.reset();
    return true;
}

void TrackbarPopup::releaseInput()
{
    releaseMouse();
    releaseKeyboard();
}

}  // namespace tarkel
