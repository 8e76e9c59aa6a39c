#include "gui/WindowPlacement.h"

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "platform/HostWindow.h"

namespace {

// Places its window by the outer rectangle at every show, and again when the window manager's
// frame becomes known: Qt asks for the frame only after the window is mapped, and a window
// manager adds it a moment later, so the frame is looked for every 20 ms for up to five seconds.
class OuterRectPlacer : public QObject {
  public:
    OuterRectPlacer(QWidget* window, std::function<QRect()> area, QSize outerSize,
                    std::function<QRect()> bounds)
        : QObject(window),
          window_(window),
          area_(std::move(area)),
          bounds_(std::move(bounds)),
          outerSize_(outerSize) {
        timer_.setInterval(kPollMs);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            OwnByEditorWhereUnplaced(window_);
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
    std::function<QRect()> bounds_;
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
        const QRect area = area_();
        const OuterPlacement placement = PlaceByOuterRect(
            area, margins, window_->size(), outerSize_, bounds_ ? bounds_() : QRect());
        if (outerSize_.isValid()) {
            window_->resize(placement.inside);
        }
        if (!area.isValid()) {
            return;
        }
        if (QWindow* handle = window_->windowHandle()) {
            handle->setFramePosition(placement.framePosition);
        } else {
            window_->move(placement.framePosition);
        }
    }
};

}  // namespace

QPoint CentredOnWorkArea(const QRect& workArea, const QSize& windowSize) {
    return {workArea.left() + (workArea.width() - windowSize.width()) / 2,
            workArea.top() + (workArea.height() - windowSize.height()) / 2};
}

QPoint KeptInside(const QRect& bounds, const QPoint& corner, const QSize& size) {
    // The right and bottom edges are pulled in first, so that a rectangle larger than bounds
    // ends with its left and top edges on those of bounds.
    const int x = std::max(std::min(corner.x(), bounds.left() + bounds.width() - size.width()),
                           bounds.left());
    const int y = std::max(std::min(corner.y(), bounds.top() + bounds.height() - size.height()),
                           bounds.top());
    return {x, y};
}

OuterPlacement PlaceByOuterRect(const QRect& area, const QMargins& reported, const QSize& inside,
                                const QSize& outerSize, const QRect& bounds) {
    const platform::FrameExtents drawn = platform::DrawnFrame(
        {reported.left(), reported.right(), reported.top(), reported.bottom()});
    const QSize frame(drawn.left + drawn.right, drawn.top + drawn.bottom);
    OuterPlacement placement;
    placement.inside = outerSize.isValid() ? outerSize - frame : inside;
    const QSize outer = placement.inside + frame;
    QPoint corner = CentredOnWorkArea(area, outer);
    if (bounds.isValid()) {
        corner = KeptInside(bounds, corner, outer);
    }
    // The shadow lies outside the drawn frame, on the side of the whole frame's corner.
    placement.framePosition =
        corner - QPoint(reported.left() - drawn.left, reported.top() - drawn.top);
    return placement;
}

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void CentreByOuterRect(QWidget* window, std::function<QRect()> area, QSize outerSize,
                       std::function<QRect()> bounds) {
    new OuterRectPlacer(window, std::move(area), outerSize, std::move(bounds));
}

void CentreOnWorkArea(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    window->move(CentredOnWorkArea(screen->availableGeometry(), window->frameGeometry().size()));
}

void MakeTransientFor(QWidget* window, std::uint32_t owner) {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || window->windowHandle() == nullptr) {
        return;
    }
    platform::SetTransientFor(x11->connection(), static_cast<std::uint32_t>(window->winId()),
                              owner);
}

void OwnByEditorWhereUnplaced(QWidget* window, const QString& platform) {
    if (!platform.startsWith(QLatin1String("wayland"))) {
        return;
    }
    QWidget* editor = nullptr;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (candidate->objectName() == QLatin1String("frmMain") && candidate->isVisible()) {
            editor = candidate;
        }
    }
    if (editor == nullptr || editor == window || editor->windowHandle() == nullptr) {
        return;
    }
    window->winId();  // makes the native window that carries the relation
    if (QWindow* handle = window->windowHandle()) {
        handle->setTransientParent(editor->windowHandle());
    }
}
