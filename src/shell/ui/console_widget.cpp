#include "shell/ui/console_widget.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace tarkel {

ConsoleWidget::ConsoleWidget(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("1070"));
    setToolTip(QStringLiteral("ATL command console"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The console is only 30 pixels high: without the document's margin above and below it shows
    // two lines, the line just echoed or printed over the empty one being typed into.
    document()->setDocumentMargin(0);
    setViewportMargins(3, 0, 0, 0);
}

void ConsoleWidget::print(std::string_view text)
{
    moveCursor(QTextCursor::End);
    insertPlainText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
}

void ConsoleWidget::clear() { QPlainTextEdit::clear(); }

std::string ConsoleWidget::lastLine() const { return document()->lastBlock().text().toLocal8Bit().toStdString(); }

void ConsoleWidget::scrollDown(int lines) { verticalScrollBar()->setValue(verticalScrollBar()->value() + lines); }

void ConsoleWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit enterPressed();
        moveCursor(QTextCursor::End);
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace tarkel
