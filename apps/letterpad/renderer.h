#pragma once

// Renders the retained view model into Qt widgets and keeps them in step:
// after any model change the renderer brings the widgets in line once per
// turn of the event loop (or at once through `sync`). Each model view gets
// one widget of its kind, from one table that both creates the widget and
// shows the view in it; a view that leaves the tree loses its widget.
//
// The model is laid out in points on a phone's screen. The renderer draws
// it as a column as tall as its surface and at most `kColumnWidth` pixels
// wide, centred: widths and heights scale apart (text boxes take the height
// of a tall window), text and other sizes by the smaller factor, so text
// never stretches and stays legible down to the window's minimum size.
// Running animations override the model's final values with presentation
// values until they end.
//
// A see-through view that covers the whole screen (a menu's dimmed
// backdrop) dims the margins beside the column too.
//
// Limits: one window; input accessory views (a phone keyboard's bar) are
// not shown, as a desktop has a keyboard; presented alerts and activity
// sheets are handed to `Presenter`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include <QPointer>

#include <letterpad/platform/ui/application.h>
#include <letterpad/platform/ui/controls.h>
#include "widgets.h"

class QObject;
class QWidget;

namespace letterpad::desktop {

class DimWidget;
class Presenter;
class RendererAgent;
struct WidgetKind;

// The screen the model is laid out on, in points.
inline constexpr platform::CGSize kPhoneScreen{390, 844};
// The widest the column grows, in pixels: a comfortable reading width.
inline constexpr int kColumnWidth = 720;
// The smallest scale at which text stays legible (16 points: 12.8 pixels).
inline constexpr double kLegibleScale = 0.8;

class Renderer {
  public:
    // Draws into `surface` (usually the top-level window), through a stage
    // widget that it places inside it. Installs the view-model observers.
    explicit Renderer(QWidget* surface);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void setWindow(std::shared_ptr<platform::UIWindow> window);
    const std::shared_ptr<platform::UIWindow>& window() const { return window_; }

    void sync();
    void scheduleSync();

    // Pixels along the top of the surface that the screen leaves free.
    void setTopInset(int pixels);

    QWidget* surface() const { return surface_; }
    // Runs after every sync, when the widgets show the model.
    std::function<void()> synced;
    QWidget* stage() const { return stage_; }
    // Text and sizes: the smaller of the two axes' factors.
    double scale() const { return scale_.uniform(); }
    Scale axes() const { return scale_; }
    // The widget that shows a view, if the view is on screen.
    QWidget* widgetFor(const platform::UIView* view) const;
    Presenter& presenter() { return *presenter_; }

    // Presentation values of running animations.
    void presentAlpha(const std::shared_ptr<platform::UIView>& view, double alpha,
                      std::uint64_t token);
    void presentFrame(const std::shared_ptr<platform::UIView>& view, platform::CGRect frame,
                      std::uint64_t token);
    void presentOffset(const std::shared_ptr<platform::UIView>& view, platform::CGPoint offset,
                       std::uint64_t token);
    void endPresentation(const platform::UIView* view, std::uint64_t token);

  private:
    struct Entry {
        std::weak_ptr<platform::UIView> model;
        QPointer<QWidget> widget;
        const WidgetKind* kind = nullptr;
        std::uint64_t generation = 0;
    };
    struct Presentation {
        std::weak_ptr<platform::UIView> view;
        std::optional<double> alpha;
        std::optional<platform::CGRect> frame;
        std::optional<platform::CGPoint> offset;
        std::uint64_t alphaToken = 0, frameToken = 0, offsetToken = 0;
    };

    void layoutStage();
    QWidget* syncView(platform::UIView& view, QWidget* parent);
    void apply(platform::UIView& view, const Entry& entry);
    void applyGeometry(platform::UIView& view, QWidget* widget);
    void applyAlpha(platform::UIView& view, QWidget* widget);
    void showDim();
    Presentation* presentationFor(const platform::UIView* view);
    Presentation& presentationSlot(const std::shared_ptr<platform::UIView>& view);

    QWidget* surface_;
    QWidget* stage_;
    std::unique_ptr<RendererAgent> agent_;
    std::unique_ptr<Presenter> presenter_;
    std::shared_ptr<platform::UIWindow> window_;
    std::unordered_map<const platform::UIView*, Entry> entries_;
    std::unordered_map<const platform::UIView*, Presentation> presentations_;
    DimWidget* dimmer_;
    std::optional<QColor> dim_;
    std::uint64_t generation_ = 0;
    Scale scale_;
    int topInset_ = 0;
    bool syncScheduled_ = false;
    bool syncing_ = false;
    friend class RendererAgent;
};

}  // namespace letterpad::desktop
