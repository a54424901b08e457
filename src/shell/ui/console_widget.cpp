#include "shell/ui/console_widget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>

namespace tarkel {

ConsoleWidget::ConsoleWidget(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("1070"));
    setToolTip(QStringLiteral("ATL command console"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setMaximumBlockCount(kLinesKept);
    // Tight lines: the console shows as many as its height holds.
    document()->setDocumentMargin(0);
    setViewportMargins(3, 0, 0, 0);
}

void ConsoleWidget::print(std::string_view text)
{
    moveCursor(QTextCursor::End);
    insertPlainText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
    ensureCursorVisible();  // as typed characters are: the newest output is in view
}

void ConsoleWidget::clear() { QPlainTextEdit::clear(); }

std::string ConsoleWidget::lastLine() const { return document()->lastBlock().text().toLocal8Bit().toStdString(); }

void ConsoleWidget::scrollDown(int lines) { verticalScrollBar()->setValue(verticalScrollBar()->value() + lines); }

int ConsoleWidget::heightForLines(int lines) const
{
    return lines * fontMetrics().lineSpacing() + 2 * frameWidth() + 2;
}

void ConsoleWidget::useHistoryFile(const QString& path)
{
    historyPath_ = path;
    history_.clear();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                history_.append(QString::fromLocal8Bit(line));
    if (history_.size() > kHistoryKept)
        history_ = history_.mid(history_.size() - kHistoryKept);
    recalled_ = static_cast<int>(history_.size());
}

// A line entered again right after itself is kept once, as shells do.
void ConsoleWidget::remember(const QString& line)
{
    if (!line.trimmed().isEmpty() && (history_.isEmpty() || history_.back() != line)) {
        history_.append(line);
        if (history_.size() > kHistoryKept)
            history_.removeFirst();
        if (!historyPath_.isEmpty()) {
            QDir().mkpath(QFileInfo(historyPath_).absolutePath());
            // Written whole and swapped in: a crash leaves the old file, never half of one.
            QSaveFile file(historyPath_);
            if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
                for (const QString& entry : history_)
                    file.write(entry.toLocal8Bit() + '\n');
                file.commit();
            }
        }
    }
    recalled_ = static_cast<int>(history_.size());
    typed_.clear();
}

void ConsoleWidget::recall(int step)
{
    const int at = recalled_ + step;
    if (at < 0 || at > history_.size())
        return;
    if (recalled_ == history_.size())
        typed_ = document()->lastBlock().text();
    recalled_ = at;
    replaceLastLine(at == history_.size() ? typed_ : history_[at]);
}

void ConsoleWidget::replaceLastLine(const QString& text)
{
    QTextCursor cursor(document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    moveCursor(QTextCursor::End);
}

bool ConsoleWidget::caretOnLastLine() const { return textCursor().block() == document()->lastBlock(); }

// The keys the console handles itself go to it, not to the window's shortcuts: besides typing
// and editing (which the text edit claims already), paging through the output.
bool ConsoleWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ConsoleWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QString line = document()->lastBlock().text();
        emit enterPressed();
        remember(line);
        moveCursor(QTextCursor::End);
    } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier &&
               caretOnLastLine()) {
        recall(key == Qt::Key_Up ? -1 : 1);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace tarkel
