#include "gui/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace {

// Places its window by the outer rectangle at every show, and again when the window manager's
// frame becomes known: Qt asks for the frame only after the window is mapped, and a window
// manager adds it a moment later, so the frame is looked for every 20 ms for up to five seconds.
class OuterRectPlacer : public QObject {
  public:
    OuterRectPlacer(QWidget* window, std::function<QRect()> area, QSize outerSize)
        : QObject(window), window_(window), area_(std::move(area)), outerSize_(outerSize) {
        timer_.setInterval(kPollMs);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            Place(Margins());
            polls_ = 0;
            if (Margins().isNull()) {
                timer_.start();
            }
        } else if (watched == window_ && event->type() == QEvent::Hide) {
            timer_.stop();
        }
        return false;
    }

  private:
    static constexpr int kPollMs = 20;
    static constexpr int kPolls = 250;  // five seconds

    QWidget* window_;
    std::function<QRect()> area_;
    QSize outerSize_;
    QTimer timer_;
    int polls_ = 0;

    QMargins Margins() const {
        const QWindow* handle = window_->windowHandle();
        return handle != nullptr ? handle->frameMargins() : QMargins();
    }

    void Poll() {
        const QMargins margins = Margins();
        if (!margins.isNull()) {
            timer_.stop();
            Place(margins);
        } else if (++polls_ >= kPolls) {
            timer_.stop();
        }
    }

    void Place(const QMargins& margins) {
        const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
        if (outerSize_.isValid()) {
            window_->resize(outerSize_ - frame);
        }
        const QRect area = area_();
        if (!area.isValid()) {
            return;
        }
        const QPoint corner = CentredOnWorkArea(area, window_->size() + frame);
        if (QWindow* handle = window_->windowHandle()) {
            handle->setFramePosition(corner);
        } else {
            window_->move(corner);
        }
    }
};

}  // namespace

QPoint CentredOnWorkArea(const QRect& workArea, const QSize& windowSize) {
    return {workArea.left() + (workArea.width() - windowSize.width()) / 2,
            workArea.top() + (workArea.height() - windowSize.height()) / 2};
}

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void CentreByOuterRect(QWidget* window, std::function<QRect()> area, QSize outerSize) {
    new OuterRectPlacer(window, std::move(area), outerSize);
}

void CentreOnWorkArea(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    window->move(CentredOnWorkArea(screen->availableGeometry(), window->frameGeometry().size()));
}
