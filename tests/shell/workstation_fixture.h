// What the Qt suites need to drive the real main window without a person at the screen: answers
// for the core's questions (No), file dialog choices, and small image files.
#pragma once

#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "document/image_io.h"
#include "document/ui/file_chooser.h"
#include "shell/ui/main_window.h"
#include "../common/recording_interface.h"

namespace tarkel::test {

// Answers the file dialogs in the order queued; an empty queue cancels.
struct ScriptedFiles final : FileChooser {
    std::deque<std::vector<std::string>> opened;
    std::deque<std::string> saved;
    std::deque<std::string> folders;
    std::vector<FileFilter> lastFilters;

    std::vector<std::string> openFiles(const std::vector<FileFilter>& filters, int&, bool) override
    {
        lastFilters = filters;
        return take(opened);
    }
    std::string saveFile(const std::vector<FileFilter>& filters, int&) override
    {
        lastFilters = filters;
        return take(saved);
    }
    std::string chooseFolder(const QString&) override { return take(folders); }

private:
    template <class T>
    static T take(std::deque<T>& queue)
    {
        if (queue.empty())
            return T{};
        T answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

// A main window with scripted answers, shown offscreen.
struct TestWindow {
    RecordingInterface ui;
    ScriptedFiles files;
    std::unique_ptr<MainWindow> window;

    explicit TestWindow(const QStringList& arguments = {})
    {
        window = std::make_unique<MainWindow>(arguments, &ui, &files);
        window->show();
    }
    MainWindow& operator*() { return *window; }
    MainWindow* operator->() { return window.get(); }
    AppState& app() { return window->app(); }

    QWidget* dialog(const char* name) { return findDialog(window.get(), name); }
    template <class T>
    T* at(const char* dialogName, int id)
    {
        T* found = control<T>(dialog(dialogName), id);
        if (!found)
            qFatal("no control %d in %s", id, dialogName);
        return found;
    }
    void click(const char* dialogName, int id) { QTest::mouseClick(at<QWidget>(dialogName, id), Qt::LeftButton); }
};

// A grey image of `width` x `height` filled with `value`, written with the workstation's own writer.
inline std::string writeGreyImage(const QString& path, int width, int height, int value)
{
    std::string name = path.toStdString();
    if (!saveImageFile(name, cv::Mat(height, width, CV_8UC1, cv::Scalar(value))))
        qFatal("cannot write %s", name.c_str());
    return name;
}

}  // namespace tarkel::test
