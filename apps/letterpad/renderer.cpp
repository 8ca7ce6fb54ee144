/*
 * Mirrors a tree of model views into Qt widgets placed under a stage widget that is sized and
 * scaled as a phone-shaped column. Model and application changes call scheduleSync, which folds
 * them into one queued sync per turn of the event loop. Each sync lays out the stage and walks the
 * tree, creating or reusing one widget per view through the widget-kind table and stamping it with
 * the current generation. Widgets whose views were not visited are then deleted. Animations store
 * presentation values keyed by view address and token; apply prefers these over the model until
 * endPresentation clears them.
 */
#include "renderer.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMetaObject>
#include <QObject>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

#include <letterpad/resources/scene_kit.h>
#include "presentations.h"
#include "widgets.h"

namespace letterpad::desktop {

using namespace platform;

// Qt-side helper: deferred syncs and the surface's resizes.
class RendererAgent final : public QObject {
  public:
    explicit RendererAgent(Renderer& renderer) : renderer_(renderer) {}

  protected:
    // A surface resize changes the stage size and every scale, so it syncs at once; returning
    // false still lets the surface handle the resize itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == renderer_.surface_ && event->type() == QEvent::Resize) {
            renderer_.sync();
        }
        return false;
    }

  private:
    Renderer& renderer_;
};

namespace {

QRect toPixels(const CGRect& frame, Scale scale) {
    const int x = static_cast<int>(std::lround(frame.origin.x * scale.x));
    const int y = static_cast<int>(std::lround(frame.origin.y * scale.y));
    const int right = static_cast<int>(std::lround((frame.origin.x + frame.width()) * scale.x));
    const int bottom = static_cast<int>(std::lround((frame.origin.y + frame.height()) * scale.y));
    return {x, y, std::max(0, right - x), std::max(0, bottom - y)};
}

// Left and any unlisted value fall through to left alignment; text that is not centred is still
// centred vertically.
Qt::Alignment toAlignment(NSTextAlignment alignment) {
    switch (alignment) {
        case NSTextAlignment::Center:
            return Qt::AlignCenter;
        case NSTextAlignment::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case NSTextAlignment::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// What `apply` hands each kind besides the view and its widget.
struct ApplyContext {
    // Both axis factors; sizes that must not stretch use uniform().
    Scale scale;
    // Built by Renderer::apply from the view's background colour and its layer's corner radius and
    // masking.
    Look look;
    // Set only while an offset animation holds a presented value for this view.
    std::optional<CGPoint> presentedOffset;
};

// One row per kind of model view: which views it shows, how its widget is
// made, and how the view is shown in that widget. The row that made a
// widget is the one that applies to it, so the two never disagree.
struct WidgetKind {
    std::function<bool(const UIView&)> shows;
    std::function<QWidget*(const std::shared_ptr<UIView>&, QWidget* parent)> create;
    std::function<void(UIView&, QWidget&, const ApplyContext&)> apply;
};

namespace {

// Adapts a typed create/apply pair to an untyped table row. The UIView row matches without a cast
// and the others test with dynamic_cast; the static casts below hold only because kindFor picked
// this same row through shows.
template <typename Model, typename Widget>
WidgetKind widgetKind(Widget* (*create)(const std::shared_ptr<Model>&, QWidget*),
                      void (*apply)(Model&, Widget&, const ApplyContext&)) {
    return {[](const UIView& view) {
                if constexpr (std::is_same_v<Model, UIView>) {
                    return true;
                } else {
                    return dynamic_cast<const Model*>(&view) != nullptr;
                }
            },
            [create](const std::shared_ptr<UIView>& view, QWidget* parent) -> QWidget* {
                return create(std::static_pointer_cast<Model>(view), parent);
            },
            [apply](UIView& view, QWidget& widget, const ApplyContext& context) {
                apply(static_cast<Model&>(view), static_cast<Widget&>(widget), context);
            }};
}

// The content size goes from points to pixels axis by axis, and the widget is resized only when
// that changes. A presented animation offset takes precedence over the model's offset.
void applyScroll(UIScrollView& model, PagingScrollWidget& scroll, const ApplyContext& c) {
    scroll.setScale(c.scale);
    const QSize content(static_cast<int>(std::lround(model.contentSize().width * c.scale.x)),
                        static_cast<int>(std::lround(model.contentSize().height * c.scale.y)));
    if (scroll.content()->size() != content) {
        scroll.content()->resize(content);
    }
    scroll.showOffset(c.presentedOffset.value_or(model.contentOffset()));
    scroll.setAutoFillBackground(false);
}

void applyButton(UIButton& model, ButtonWidget& button, const ApplyContext& c) {
    const QString title = QString::fromStdString(model.title());
    // As in every apply function here, each setter runs only on a change, so a sync that changes
    // nothing causes no relayout or repaint.
    if (button.text() != title) {
        button.setText(title);
    }
    // A desktop control's text: the system's size, not a phone's.
    const QFont font = systemFont(15 * c.scale.uniform(), false);
    if (button.font() != font) {
        button.setFont(font);
    }
    button.setEnabled(model.isEnabled());
    button.setLook(c.look);
    std::optional<QColor> color;
    if (model.titleColor()) {
        color = toQColor(*model.titleColor());
    }
    // Only Left alignment is honoured; any other alignment centres the title.
    button.setTitleLook(color, model.contentHorizontalAlignment() == NSTextAlignment::Left
                                   ? Qt::AlignLeft
                                   : Qt::AlignHCenter);
}

void applyLabel(UILabel& model, LabelWidget& label, const ApplyContext& c) {
    const QString text = QString::fromStdString(model.text());
    if (label.text() != text) {
        label.setText(text);
    }
    const QFont font = systemFont(model.font().pointSize * c.scale.uniform(), model.font().bold);
    if (label.font() != font) {
        label.setFont(font);
    }
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, toQColor(model.textColor()));
    label.setPalette(palette);
    label.setAlignment(toAlignment(model.textAlignment()));
    // Only a one-line limit turns wrapping off; zero or several lines wrap.
    label.setWordWrap(model.numberOfLines() != 1);
    Look look = c.look;
    // A pill is a visible background with text to show, for example a toast.
    const bool pill = look.background && look.background->alpha() > 0 && !text.isEmpty();
    // An alpha of 0.5 is raised to 0.88; an alpha of 0.95 stays.
    if (pill) {
        // Text over other text must read: a see-through pill is made
        // nearly opaque.
        look.background->setAlphaF(std::max(look.background->alphaF(), 0.88f));
    }
    label.setLook(look);
    // A one-line label on its own background (a toast) keeps its text clear
    // of the rounded ends, and widens about its centre when the text needs
    // more room than the frame gives: it is shown whole, not clipped.
    const int inset = pill ? std::max(static_cast<int>(std::lround(look.cornerRadius)), 6) : 0;
    if (label.contentsMargins() != QMargins(inset, 0, inset, 0)) {
        label.setContentsMargins(inset, 0, inset, 0);
    }
    // applyGeometry has already reset the widget to the model's frame in this pass, so the
    // widening starts again from that rect on every sync.
    if (pill && !label.wordWrap()) {
        const QSize need = label.sizeHint();
        QRect frame = label.geometry();
        if (need.width() > frame.width()) {
            // Grows both sides by half the shortfall, rounded up: a frame 100 wide that needs 105
            // gets 3 px on each side and becomes 106 wide.
            frame.adjust(-(need.width() - frame.width() + 1) / 2, 0,
                         (need.width() - frame.width() + 1) / 2, 0);
        }
        if (need.height() > frame.height()) {
            frame.adjust(0, -(need.height() - frame.height() + 1) / 2, 0,
                         (need.height() - frame.height() + 1) / 2);
        }
        if (frame != label.geometry()) {
            label.setGeometry(frame);
        }
    }
}

// Ordered from the most derived: the first row that shows a view wins.
const std::vector<WidgetKind>& widgetKinds() {
    // Built once, on first use. The UIView row comes last and accepts every view, so a lookup
    // always finds a row.
    static const std::vector<WidgetKind> kinds = {
        widgetKind<UIScrollView, PagingScrollWidget>(
            [](const std::shared_ptr<UIScrollView>& m, QWidget* p) {
                return new PagingScrollWidget(m, p);
            },
            applyScroll),
        widgetKind<UIPageControl, PageDotsWidget>(
            [](const std::shared_ptr<UIPageControl>& m, QWidget* p) {
                return new PageDotsWidget(m, p);
            },
            [](UIPageControl& m, PageDotsWidget& w, const ApplyContext& c) {
                // Uses the uniform factor so the dots keep their shape in a stretched column.
                w.showModel(m, c.scale.uniform());
            }),
        widgetKind<UIButton, ButtonWidget>(
            [](const std::shared_ptr<UIButton>& m, QWidget* p) { return new ButtonWidget(m, p); },
            applyButton),
        widgetKind<UILabel, LabelWidget>(
            [](const std::shared_ptr<UILabel>&, QWidget* p) {
                auto* label = new LabelWidget(p);
                // With plain text format, model text shows as written and is never read as markup.
                label->setTextFormat(Qt::PlainText);
                // As on the phone, a label takes no touches: a click goes
                // to what lies under it.
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
                return label;
            },
            applyLabel),
        widgetKind<UITextView, TextViewWidget>(
            [](const std::shared_ptr<UITextView>& m, QWidget* p) {
                return new TextViewWidget(m, p);
            },
            [](UITextView& m, TextViewWidget& w, const ApplyContext& c) {
                w.showModel(m, c.scale.uniform());
            }),
        widgetKind<UIImageView, ImageWidget>(
            [](const std::shared_ptr<UIImageView>&, QWidget* p) { return new ImageWidget(p); },
            [](UIImageView& m, ImageWidget& w, const ApplyContext& c) { w.showModel(m, c.look); }),
        widgetKind<UIToolbar, ToolbarWidget>(
            [](const std::shared_ptr<UIToolbar>& m, QWidget* p) { return new ToolbarWidget(m, p); },
            [](UIToolbar& m, ToolbarWidget& w, const ApplyContext& c) {
                w.showModel(m, c.scale.uniform());
            }),
        widgetKind<UIView, ViewWidget>(
            [](const std::shared_ptr<UIView>&, QWidget* p) { return new ViewWidget(p); },
            [](UIView&, ViewWidget& w, const ApplyContext& c) { w.setLook(c.look); }),
    };
    return kinds;
}

// The find_if never reaches end, because the final UIView row's shows accepts everything.
const WidgetKind& kindFor(const UIView& view) {
    const auto& kinds = widgetKinds();
    return *std::find_if(kinds.begin(), kinds.end(),
                         [&](const WidgetKind& k) { return k.shows(view); });
}

}  // namespace

// stage_ and dimmer_ are children of the surface, and the destructor deletes them itself. The
// observers are installed last, once every member they reach exists.
Renderer::Renderer(QWidget* surface)
    : surface_(surface),
      stage_(new QWidget(surface)),
      agent_(std::make_unique<RendererAgent>(*this)),
      presenter_(std::make_unique<Presenter>(*this)),
      dimmer_(new DimWidget(surface)) {
    dimmer_->setObjectName("dimmer");
    dimmer_->hide();
    stage_->setObjectName("stage");
    // Fills the surface with its palette colour, which layoutStage sets so the margins beside the
    // column are painted.
    surface_->setAutoFillBackground(true);
    surface_->installEventFilter(agent_.get());
    setViewChangeObserver([this](UIView*) { scheduleSync(); });
    UIApplication::shared().setChangeObserver([this] { scheduleSync(); });
}

// The observers are cleared first so no model change during teardown can queue a sync on this
// renderer. The filter, the presenter and the two owned widgets are then removed.
Renderer::~Renderer() {
    setViewChangeObserver({});
    UIApplication::shared().setChangeObserver({});
    surface_->removeEventFilter(agent_.get());
    presenter_.reset();
    delete dimmer_;
    delete stage_;
}

void Renderer::setWindow(std::shared_ptr<UIWindow> window) {
    window_ = std::move(window);
    sync();
}

void Renderer::setTopInset(int pixels) {
    if (pixels != topInset_) {
        topInset_ = pixels;
        sync();
    }
}

// Any number of changes in one turn queue a single sync. If sync runs directly in the meantime it
// clears the flag, and the queued call then does nothing.
void Renderer::scheduleSync() {
    if (syncScheduled_) {
        return;
    }
    syncScheduled_ = true;
    QMetaObject::invokeMethod(
        agent_.get(),
        [this] {
            if (syncScheduled_) {
                sync();
            }
        },
        Qt::QueuedConnection);
}

// The column width is the room's width capped at kColumnWidth and the height is the room below the
// inset, with each axis scaled apart. Model 390×844 in a 1000×900 room gives w 720 and h 900,
// scales ≈ 1.85 and ≈ 1.07, and stage x (1000 − 720) / 2 = 140.
void Renderer::layoutStage() {
    CGSize model = window_ ? window_->frame().size : UIScreen::mainScreen().bounds().size;
    if (model.width <= 0 || model.height <= 0) {
        // A window or screen with no size yet falls back to kPhoneScreen, which keeps the scale
        // divisions away from zero.
        model = kPhoneScreen;
    }
    const QSize room = surface_->size() - QSize(0, topInset_);
    const int w = std::max(1, std::min(room.width(), kColumnWidth));
    const int h = std::max(1, room.height());
    scale_ = {w / model.width, h / model.height};
    stage_->setGeometry((room.width() - w) / 2, topInset_, w, h);
    // The margins around the stage take the colour of the screen's root view.
    std::optional<UIColor> background;
    if (window_) {
        background = window_->backgroundColor();
        // The first subview's colour, when it has one, overrides the window's.
        if (!window_->subviews().empty() && window_->subviews().front()->backgroundColor()) {
            background = window_->subviews().front()->backgroundColor();
        }
    }
    QPalette palette = surface_->palette();
    palette.setColor(QPalette::Window, toQColor(background.value_or(resources::kit::kPaper)));
    surface_->setPalette(palette);
}

// A sync requested while one is running, for example by a model change it sets off, is put off to
// the next turn instead of nesting.
void Renderer::sync() {
    if (syncing_) {
        scheduleSync();
        return;
    }
    syncing_ = true;
    syncScheduled_ = false;
    // Every view visited in this pass gets the new generation; entries left with an older one
    // belong to views that have left the tree.
    ++generation_;
    layoutStage();
    // Reset so that only a backdrop found in this pass shows the dimmer.
    dim_.reset();
    if (window_) {
        syncView(*window_, stage_);
    }
    showDim();
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.generation != generation_) {
            if (it->second.widget) {
                it->second.widget->hide();
                // Hidden now and destroyed from the event loop, so a widget whose own event led
                // here is not freed under it.
                it->second.widget->deleteLater();
            }
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    // Drops presentation slots whose views no longer exist.
    std::erase_if(presentations_, [](const auto& p) { return p.second.view.expired(); });
    presenter_->sync();
    syncing_ = false;
    if (synced) {
        synced();
    }
}

// Entries are keyed by raw address, and a new view could reuse a freed one, so the stored weak
// model must still be this very view.
QWidget* Renderer::widgetFor(const UIView* view) const {
    auto it = entries_.find(view);
    if (it == entries_.end() || it->second.model.lock().get() != view) {
        return nullptr;
    }
    return it->second.widget;
}

QWidget* Renderer::syncView(UIView& view, QWidget* parent) {
    // operator[] makes an empty entry for a new view; a reused address with a different or dead
    // model is rebuilt below with a fresh widget of the right kind.
    Entry& entry = entries_[&view];
    if (!entry.widget || entry.model.lock().get() != &view) {
        if (entry.widget) {
            entry.widget->hide();
            entry.widget->deleteLater();
        }
        entry.model = view.weak_from_this();
        entry.kind = &kindFor(view);
        // shared_from_this requires the view to be owned by a shared_ptr.
        entry.widget = entry.kind->create(view.shared_from_this(), parent);
        entry.widget->setObjectName(QString::fromStdString(view.identifier()));
    }
    entry.generation = generation_;
    QWidget* widget = entry.widget;
    // Reparents when the view has moved to another superview since the last sync.
    if (widget->parentWidget() != parent) {
        widget->setParent(parent);
    }
    apply(view, entry);
    // Raising in visiting order stacks siblings as the subview list orders them, with the last one
    // on top.
    widget->raise();
    widget->setVisible(!view.isHidden());
    // A visible, childless view with a partly see-through background that covers the whole stage
    // counts as a backdrop, and its colour also tints the margins. If several views match, the
    // last one visited wins.
    if (!view.isHidden() && view.alpha() > 0 && view.subviews().empty() && view.backgroundColor() &&
        view.backgroundColor()->alpha > 0 && view.backgroundColor()->alpha < 1 &&
        widget->mapTo(stage_, QPoint(0, 0)) == QPoint(0, 0) && widget->size() == stage_->size()) {
        dim_ = toQColor(*view.backgroundColor());
    }
    QWidget* childParent = widget;
    // A scroll view's children go into its content widget so they move with the offset.
    if (auto* scroll = qobject_cast<PagingScrollWidget*>(widget)) {
        childParent = scroll->content();
    }
    // Copied: syncing a child never changes the list, but be safe.
    const auto children = view.subviews();
    for (const auto& child : children) {
        syncView(*child, childParent);
    }
    return widget;
}

Renderer::Presentation* Renderer::presentationFor(const UIView* view) {
    auto it = presentations_.find(view);
    if (it == presentations_.end() || it->second.view.lock().get() != view) {
        return nullptr;
    }
    return &it->second;
}

// If the address was last used by another view, the slot is reset, so no stale values or tokens
// carry over.
Renderer::Presentation& Renderer::presentationSlot(const std::shared_ptr<UIView>& view) {
    Presentation& slot = presentations_[view.get()];
    if (slot.view.lock() != view) {
        slot = Presentation{};
        slot.view = view;
    }
    return slot;
}

void Renderer::applyGeometry(UIView& view, QWidget* widget) {
    CGRect frame = view.frame();
    if (auto* p = presentationFor(&view); p && p->frame) {
        frame = *p->frame;
    }
    // The window is drawn at the stage's origin whatever its frame's origin is.
    if (&view == window_.get()) {
        frame.origin = {0, 0};
    }
    const QRect rect = toPixels(frame, scale_);
    if (widget->geometry() != rect) {
        widget->setGeometry(rect);
    }
}

void Renderer::applyAlpha(UIView& view, QWidget* widget) {
    double alpha = view.alpha();
    if (auto* p = presentationFor(&view); p && p->alpha) {
        alpha = *p->alpha;
    }
    alpha = std::clamp(alpha, 0.0, 1.0);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    // Alpha at or above 0.999 counts as opaque, and the opacity effect is removed rather than set
    // to 1.
    if (alpha >= 0.999) {
        if (effect) {
            widget->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!effect) {
        // Created only when needed; setGraphicsEffect makes the widget own it.
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

// Geometry and alpha come first, so a kind's apply (such as the label's widening) can still adjust
// the result.
void Renderer::apply(UIView& view, const Entry& entry) {
    QWidget* widget = entry.widget;
    applyGeometry(view, widget);
    applyAlpha(view, widget);
    ApplyContext context{scale_, {}, std::nullopt};
    if (view.backgroundColor()) {
        context.look.background = toQColor(*view.backgroundColor());
    }
    // The corner radius is in points and scales by the uniform factor, like text.
    context.look.cornerRadius = view.layer().cornerRadius * scale_.uniform();
    context.look.masksToBounds = view.layer().masksToBounds;
    if (auto* p = presentationFor(&view); p && p->offset) {
        context.presentedOffset = p->offset;
    }
    entry.kind->apply(view, *widget, context);
}

// The dimmer fills the whole surface but is stacked under the stage, so only the margins beside
// the column show its tint.
void Renderer::showDim() {
    if (!dim_) {
        dimmer_->hide();
        return;
    }
    dimmer_->setGeometry(surface_->rect());
    dimmer_->setColor(*dim_);
    dimmer_->show();
    dimmer_->stackUnder(stage_);
}

// Records the value and its token and updates the widget at once, without a full sync; a view with
// no widget yet keeps the value for its next apply.
void Renderer::presentAlpha(const std::shared_ptr<UIView>& view, double alpha,
                            std::uint64_t token) {
    Presentation& slot = presentationSlot(view);
    slot.alpha = alpha;
    slot.alphaToken = token;
    if (QWidget* widget = widgetFor(view.get())) {
        applyAlpha(*view, widget);
    }
}

void Renderer::presentFrame(const std::shared_ptr<UIView>& view, CGRect frame,
                            std::uint64_t token) {
    Presentation& slot = presentationSlot(view);
    slot.frame = frame;
    slot.frameToken = token;
    if (QWidget* widget = widgetFor(view.get())) {
        applyGeometry(*view, widget);
    }
}

void Renderer::presentOffset(const std::shared_ptr<UIView>& view, CGPoint offset,
                             std::uint64_t token) {
    Presentation& slot = presentationSlot(view);
    slot.offset = offset;
    slot.offsetToken = token;
    // Offsets are shown only by scroll widgets; for other widgets the value is just stored.
    if (auto* scroll = qobject_cast<PagingScrollWidget*>(widgetFor(view.get()))) {
        scroll->showOffset(offset);
    }
}

// Clears only the values whose token still matches, so a newer animation keeps its value: if
// transaction 3 took the frame after 2 began, ending 2 leaves the frame alone. The widget is then
// reapplied from the model and any remaining values.
void Renderer::endPresentation(const UIView* view, std::uint64_t token) {
    Presentation* p = presentationFor(view);
    if (!p) {
        return;
    }
    if (p->alphaToken == token) {
        p->alpha.reset();
    }
    if (p->frameToken == token) {
        p->frame.reset();
    }
    if (p->offsetToken == token) {
        p->offset.reset();
    }
    // Locked before the erase, which would leave p dangling.
    auto model = p->view.lock();
    if (!p->alpha && !p->frame && !p->offset) {
        presentations_.erase(view);
    }
    if (widgetFor(view) && model) {
        apply(*model, entries_.at(view));
    }
}

}  // namespace letterpad::desktop
