/*
 * Two stacked tool buttons step a position that every change routes through setPosition, so it
 * stays within minimum_..maximum_ and the buddy's text follows it. The buddy's Up and Down keys
 * reach step through the event filter.
 */
#include "document/ui/up_down_control.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarkel {

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Up is added first, so it sits on top; auto-repeat keeps stepping while a button is held.
    for (int delta : {1, -1}) {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setAutoRepeat(true);
        arrow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        arrow->setObjectName(delta > 0 ? QStringLiteral("up") : QStringLiteral("down"));
        // Without focus, a click leaves the keyboard focus in the buddy edit.
        arrow->setFocusPolicy(Qt::NoFocus);
        connect(arrow, &QToolButton::clicked, this, [this, delta] { step(delta); });
        layout->addWidget(arrow);
    }
}

void UpDownControl::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    // An inverted range collapses to its minimum: setRange(10, 5) gives 10..10.
    maximum_ = std::max(minimum, maximum);
    // Re-clamps the current position: 50 becomes 20 under setRange(0, 20).
    setPosition(position_);
}

void UpDownControl::setPosition(int position)
{
    position_ = std::clamp(position, minimum_, maximum_);
    if (buddy_)
        buddy_->setText(QString::number(position_));
}

void UpDownControl::setBuddy(QLineEdit* buddy)
{
    buddy_ = buddy;
    // The buddy shows the current position as soon as it is set.
    buddy_->installEventFilter(this);
    setPosition(position_);
}

void UpDownControl::step(int delta)
{
    // A disabled control ignores arrows and keys alike, without emitting.
    if (!isEnabled())
        return;
    int proposed = position_ + delta;
    // The signal carries the unclamped request: at 100 of 0..100, step(1) emits (100, 1) and the
    // position stays 100. proposed is taken before the emit, so any position a slot sets is then
    // replaced by it.
    emit deltaPosition(position_, delta);
    setPosition(proposed);
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? 1 : -1);
            // Consumes Up and Down so the edit does not also handle them; other keys pass through.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tarkel
