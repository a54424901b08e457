// The workstation: `tarkel [FILE.atl | IMAGE...]`.
#include <QApplication>

#include "shell/memory_settings.h"
#include "shell/ui/main_window.h"

int main(int argc, char** argv)
{
    // Called before any Qt object exists.
    tarkel::keepFreedMemoryForReuse();
    QApplication application(argc, argv);
    // mid(1) drops the program's name, leaving only the file arguments.
    tarkel::MainWindow window(application.arguments().mid(1));
    window.show();
    return application.exec();
}
