#include "document/ui/line_interrupt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "script/interp.h"

namespace tarkel {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

InterpState* g_running = nullptr;
// Esc asked the running line to stop. It stands until the line ends and every poll raises the
// interrupt again: the timer's interrupt flag is cleared whenever a poll is served, so a flag
// shared with the key would lose the key to a tick landing while the key is delivered.
bool g_stopAsked = false;

bool isInterruptKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Escape || (key->key() == Qt::Key_Pause && key->modifiers() & Qt::ControlModifier) ||
           key->key() == Qt::Key_Cancel;
}

// Lets paint and timer events through; input starts nothing while the line runs.
class InputWhileBusy : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (g_running && isInterruptKey(static_cast<QKeyEvent*>(event)))
                g_stopAsked = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Close:
        case QEvent::InputMethod: return true;
        default: return false;
        }
    }
};

void pollEvents(InterpState& st)
{
    if (!QCoreApplication::instance())
        return;
    InputWhileBusy filter;
    QCoreApplication::instance()->installEventFilter(&filter);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::instance()->removeEventFilter(&filter);
    if (g_stopAsked)
        st.interruptRequested.store(true);
}

// Asks the watched interpreter to poll every interval. The flags are set under the lock, so
// once watch(nullptr) returns the timer touches that interpreter no more.
class PollTimer {
public:
    PollTimer() : thread_([this] { run(); }) {}
    ~PollTimer()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void watch(InterpState* st)
    {
        {
            std::lock_guard lock(mutex_);
            watched_ = st;
        }
        wake_.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            wake_.wait(lock, [this] { return watched_ || quit_; });
            InterpState* st = watched_;
            if (quit_ || wake_.wait_for(lock, kPollInterval, [&] { return watched_ != st || quit_; }))
                continue;
            st->pollRequested.store(true);
            st->interruptRequested.store(true);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    InterpState* watched_ = nullptr;
    bool quit_ = false;
    std::thread thread_;  // last: it starts running in the constructor
};

PollTimer& pollTimer()
{
    static PollTimer timer;
    return timer;
}

}  // namespace

InterruptibleLine::InterruptibleLine(InterpState& st) : st_(st)
{
    // An Esc pressed while nothing ran must not stop this line.
    g_stopAsked = false;
    st_.interruptRequested.store(false);
    st_.pollRequested.store(false);
    st_.pollHook = &pollEvents;
    g_running = &st_;
    pollTimer().watch(&st_);
}

InterruptibleLine::~InterruptibleLine()
{
    pollTimer().watch(nullptr);
    // The timer may have announced a poll the line never served: it must not stop the next one.
    st_.pollHook = nullptr;
    st_.pollRequested.store(false);
    st_.interruptRequested.store(false);
    g_stopAsked = false;
    g_running = nullptr;
}

bool InterruptibleLine::running() { return g_running != nullptr; }

}  // namespace tarkel
