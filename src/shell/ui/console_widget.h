// The command console under the canvas (1070): interpreter output and echoed command lines are
// appended as if typed; Enter sends its last line to the interpreter.
#pragma once

#include <QPlainTextEdit>

#include <string>

#include "script/console.h"

namespace tarkel {

class ConsoleWidget : public QPlainTextEdit, public Console {
    Q_OBJECT
public:
    explicit ConsoleWidget(QWidget* parent);

    void print(std::string_view text) override;
    void clear() override;

    // The last line of the text, wherever the caret is.
    std::string lastLine() const;
    void scrollDown(int lines);

signals:
    // Enter was pressed; the line break follows once the line has run.
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tarkel
