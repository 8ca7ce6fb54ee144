/*
 * Routes files dragged onto the renderer's window to drop interactions in the platform view tree.
 * An application-wide event filter takes drag-enter, drag-move and drop events for that window,
 * hit-tests the view tree through the renderer's view-to-widget map, and accepts a copy only over
 * a view with an interaction; performDrop runs on the final Drop alone.
 */
#include "file_drop_qt.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QRegion>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

#include "renderer.h"

namespace letterpad::desktop {

namespace {

// Non-local URLs are skipped, so a web link alone yields an empty list.
std::vector<std::filesystem::path> localFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> files;
    if (!data || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

}  // namespace

FileDropFilter::FileDropFilter(Renderer& renderer) : renderer_(renderer) {
    renderer_.surface()->window()->setAcceptDrops(true);
    // Filtering on qApp catches drag events delivered to any child widget under the pointer, not
    // only the window itself.
    qApp->installEventFilter(this);
}

FileDropFilter::~FileDropFilter() {
    qApp->removeEventFilter(this);
}

std::shared_ptr<platform::UIDropInteraction> FileDropFilter::targetAt(QPoint inWindow) const {
    std::shared_ptr<platform::UIDropInteraction> target;
    QWidget* window = renderer_.surface()->window();
    // Later subviews lie on top: the last hit in tree order wins.
    std::function<void(const platform::UIView&)> visit = [&](const platform::UIView& view) {
        // Only a view's first interaction is used; a view is hit when its widget is visible and
        // its visible region, which leaves out parts covered by other widgets, holds the point
        // mapped into the widget's coordinates.
        if (!view.interactions().empty()) {
            if (QWidget* widget = renderer_.widgetFor(&view);
                widget && widget->isVisible() &&
                widget->visibleRegion().contains(widget->mapFrom(window, inWindow))) {
                target = view.interactions().front();
            }
        }
        for (const auto& child : view.subviews()) {
            visit(*child);
        }
    };
    if (const auto& root = renderer_.window()) {
        visit(*root);
    }
    return target;
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != renderer_.surface()->window()) {
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const auto files = localFiles(drop->mimeData());
    // Drags without local files, such as text, fall through to the widgets.
    if (files.empty()) {
        return false;
    }
    const QPoint inWindow = widget->mapTo(widget->window(), drop->position().toPoint());
    auto target = targetAt(inWindow);
    // Consuming the ignored event refuses the drop so no text widget receives the path.
    if (!target) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        target->performDrop(files);
    }
    return true;
}

}  // namespace letterpad::desktop
