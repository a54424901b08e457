// The command console under the canvas (1070): interpreter output and echoed command lines are
// appended as if typed; Enter sends its last line to the interpreter. Up and Down walk through
// the lines entered before, kept between runs in a history file as a shell keeps one.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

#include <string>

#include "script/console.h"

namespace tarkel {

class ConsoleWidget : public QPlainTextEdit, public Console {
    Q_OBJECT
public:
    // Output beyond this many lines goes from the top.
    static constexpr int kLinesKept = 10000;
    // Entries of the history file.
    static constexpr int kHistoryKept = 1000;

    explicit ConsoleWidget(QWidget* parent);

    void print(std::string_view text) override;
    void clear() override;

    // The last line of the text, wherever the caret is.
    std::string lastLine() const;
    void scrollDown(int lines);

    // Reads the entries kept in `path` (a missing file is an empty history); each line entered
    // from now on is added to it.
    void useHistoryFile(const QString& path);
    const QStringList& history() const { return history_; }
    // The height that shows `lines` lines of text.
    int heightForLines(int lines) const;

signals:
    // Enter was pressed; the line break follows once the line has run.
    void enterPressed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void remember(const QString& line);
    void recall(int step);
    void replaceLastLine(const QString& text);
    bool caretOnLastLine() const;

    QStringList history_;
    QString historyPath_;
    int recalled_ = 0;  // history_.size() while the line being typed is shown
    QString typed_;     // that line, kept while earlier ones are recalled
};

}  // namespace tarkel
