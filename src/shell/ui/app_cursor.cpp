/*
 * Maps each AppCursor to a Qt cursor. The Ref cursor is built from the ":/ref.png" resource.
 */
#include "shell/ui/app_cursor.h"

#include <QPixmap>

namespace tarkel {

QCursor appCursor(AppCursor cursor)
{
    switch (cursor) {
    case AppCursor::IBeam: return QCursor(Qt::IBeamCursor);
    case AppCursor::Wait: return QCursor(Qt::WaitCursor);
    case AppCursor::Cross: return QCursor(Qt::CrossCursor);
    case AppCursor::Ref: {
        QPixmap ref(QStringLiteral(":/ref.png"));
        return QCursor(ref, ref.width() / 2, ref.height() / 2);  // the hot spot is the ring's centre
    }
    // Arrow, and any value outside the enumeration, ends up at the system arrow below.
    case AppCursor::Arrow: break;
    }
    return QCursor(Qt::ArrowCursor);
}

}  // namespace tarkel
