#include "renderer.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMetaObject>
#include <QObject>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "presentations.h"
#include "widgets.h"

namespace letterpad::desktop {

using namespace platform;

// Qt-side helper: deferred syncs and the surface's resizes.
class RendererAgent final : public QObject {
  public:
    explicit RendererAgent(Renderer& renderer) : renderer_(renderer) {}

  protected:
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

QRect toPixels(const CGRect& frame, double scale) {
    const int x = static_cast<int>(std::lround(frame.origin.x * scale));
    const int y = static_cast<int>(std::lround(frame.origin.y * scale));
    const int right = static_cast<int>(std::lround((frame.origin.x + frame.width()) * scale));
    const int bottom = static_cast<int>(std::lround((frame.origin.y + frame.height()) * scale));
    return {x, y, std::max(0, right - x), std::max(0, bottom - y)};
}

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

Renderer::Renderer(QWidget* surface)
    : surface_(surface),
      stage_(new QWidget(surface)),
      agent_(std::make_unique<RendererAgent>(*this)),
      presenter_(std::make_unique<Presenter>(*this)) {
    stage_->setObjectName("stage");
    surface_->setAutoFillBackground(true);
    surface_->installEventFilter(agent_.get());
    setViewChangeObserver([this](UIView*) { scheduleSync(); });
    UIApplication::shared().setChangeObserver([this] { scheduleSync(); });
}

Renderer::~Renderer() {
    setViewChangeObserver({});
    UIApplication::shared().setChangeObserver({});
    surface_->removeEventFilter(agent_.get());
    presenter_.reset();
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

void Renderer::layoutStage() {
    CGSize model = window_ ? window_->frame().size : UIScreen::mainScreen().bounds().size;
    if (model.width <= 0 || model.height <= 0) {
        model = {390, 844};
    }
    const QSize room = surface_->size() - QSize(0, topInset_);
    scale_ = std::max(0.05, std::min(room.width() / model.width, room.height() / model.height));
    const int w = static_cast<int>(std::lround(model.width * scale_));
    const int h = static_cast<int>(std::lround(model.height * scale_));
    stage_->setGeometry((room.width() - w) / 2, topInset_ + (room.height() - h) / 2, w, h);
    // The margins around the stage take the colour of the screen's root view.
    std::optional<UIColor> background;
    if (window_) {
        background = window_->backgroundColor();
        if (!window_->subviews().empty() && window_->subviews().front()->backgroundColor()) {
            background = window_->subviews().front()->backgroundColor();
        }
    }
    QPalette palette = surface_->palette();
    palette.setColor(QPalette::Window, toQColor(background.value_or(UIColor{0.97, 0.97, 0.99, 1})));
    surface_->setPalette(palette);
}

void Renderer::sync() {
    if (syncing_) {
        scheduleSync();
        return;
    }
    syncing_ = true;
    syncScheduled_ = false;
    ++generation_;
    layoutStage();
    editing_.reset();
    if (window_) {
        syncView(*window_, stage_);
    }
    syncAccessory();
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.generation != generation_) {
            if (it->second.widget) {
                it->second.widget->hide();
                it->second.widget->deleteLater();
            }
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(presentations_, [](const auto& p) { return p.second.view.expired(); });
    presenter_->sync();
    syncing_ = false;
}

QWidget* Renderer::widgetFor(const UIView* view) const {
    auto it = entries_.find(view);
    if (it == entries_.end() || it->second.model.lock().get() != view) {
        return nullptr;
    }
    return it->second.widget;
}

QWidget* Renderer::createWidget(UIView& view, QWidget* parent) {
    QWidget* widget = nullptr;
    auto self = view.shared_from_this();
    if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(self)) {
        widget = new PagingScrollWidget(scroll, parent);
    } else if (auto dots = std::dynamic_pointer_cast<UIPageControl>(self)) {
        widget = new PageDotsWidget(dots, parent);
    } else if (auto button = std::dynamic_pointer_cast<UIButton>(self)) {
        widget = new ButtonWidget(button, parent);
    } else if (std::dynamic_pointer_cast<UILabel>(self)) {
        auto* label = new LabelWidget(parent);
        label->setTextFormat(Qt::PlainText);
        widget = label;
    } else if (auto text = std::dynamic_pointer_cast<UITextView>(self)) {
        widget = new TextViewWidget(text, parent);
    } else if (std::dynamic_pointer_cast<UIImageView>(self)) {
        widget = new ImageWidget(parent);
    } else if (auto toolbar = std::dynamic_pointer_cast<UIToolbar>(self)) {
        widget = new ToolbarWidget(toolbar, parent);
    } else {
        widget = new ViewWidget(parent);
    }
    widget->setObjectName(QString::fromStdString(view.identifier()));
    return widget;
}

QWidget* Renderer::syncView(UIView& view, QWidget* parent) {
    Entry& entry = entries_[&view];
    if (!entry.widget || entry.model.lock().get() != &view) {
        if (entry.widget) {
            entry.widget->hide();
            entry.widget->deleteLater();
        }
        entry.model = view.weak_from_this();
        entry.widget = createWidget(view, parent);
    }
    entry.generation = generation_;
    QWidget* widget = entry.widget;
    if (widget->parentWidget() != parent) {
        widget->setParent(parent);
    }
    apply(view, widget);
    widget->raise();
    widget->setVisible(!view.isHidden());
    if (auto* text = dynamic_cast<UITextView*>(&view);
        text && text->isFirstResponder() && text->inputAccessoryView() && !view.isHidden()) {
        editing_ = std::static_pointer_cast<UITextView>(text->shared_from_this());
    }
    QWidget* childParent = widget;
    if (auto* scroll = dynamic_cast<PagingScrollWidget*>(widget)) {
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
    if (alpha >= 0.999) {
        if (effect) {
            widget->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void Renderer::apply(UIView& view, QWidget* widget) {
    applyGeometry(view, widget);
    applyAlpha(view, widget);
    Look look;
    if (view.backgroundColor()) {
        look.background = toQColor(*view.backgroundColor());
    }
    look.cornerRadius = view.layer().cornerRadius * scale_;
    look.masksToBounds = view.layer().masksToBounds;

    if (auto* scroll = dynamic_cast<PagingScrollWidget*>(widget)) {
        auto& model = static_cast<UIScrollView&>(view);
        scroll->setScale(scale_);
        const QSize content(static_cast<int>(std::lround(model.contentSize().width * scale_)),
                            static_cast<int>(std::lround(model.contentSize().height * scale_)));
        if (scroll->content()->size() != content) {
            scroll->content()->resize(content);
        }
        CGPoint offset = model.contentOffset();
        if (auto* p = presentationFor(&view); p && p->offset) {
            offset = *p->offset;
        }
        scroll->showOffset(offset);
        scroll->setAutoFillBackground(false);
    } else if (auto* dots = dynamic_cast<PageDotsWidget*>(widget)) {
        dots->showModel(static_cast<UIPageControl&>(view), scale_);
    } else if (auto* button = dynamic_cast<ButtonWidget*>(widget)) {
        auto& model = static_cast<UIButton&>(view);
        const QString title = QString::fromStdString(model.title());
        if (button->text() != title) {
            button->setText(title);
        }
        const QFont font = systemFont(17 * scale_, true);
        if (button->font() != font) {
            button->setFont(font);
        }
        button->setEnabled(model.isEnabled());
        button->setLook(look);
    } else if (auto* label = dynamic_cast<LabelWidget*>(widget)) {
        auto& model = static_cast<UILabel&>(view);
        const QString text = QString::fromStdString(model.text());
        if (label->text() != text) {
            label->setText(text);
        }
        const QFont font = systemFont(model.font().pointSize * scale_, model.font().bold);
        if (label->font() != font) {
            label->setFont(font);
        }
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, toQColor(model.textColor()));
        label->setPalette(palette);
        label->setAlignment(toAlignment(model.textAlignment()));
        label->setWordWrap(model.numberOfLines() != 1);
        label->setLook(look);
    } else if (auto* text = dynamic_cast<TextViewWidget*>(widget)) {
        text->showModel(static_cast<UITextView&>(view), scale_);
    } else if (auto* image = dynamic_cast<ImageWidget*>(widget)) {
        image->showModel(static_cast<UIImageView&>(view), look);
    } else if (auto* toolbar = dynamic_cast<ToolbarWidget*>(widget)) {
        toolbar->showModel(static_cast<UIToolbar&>(view), scale_);
    } else if (auto* plain = dynamic_cast<ViewWidget*>(widget)) {
        plain->setLook(look);
    }
}

void Renderer::syncAccessory() {
    auto editing = editing_.lock();
    if (!editing) {
        return;
    }
    auto accessory = editing->inputAccessoryView();
    QWidget* bar = syncView(*accessory, stage_);
    // Where a keyboard would rise: along the bottom of the screen.
    const int height = static_cast<int>(std::lround(accessory->frame().height() * scale_));
    bar->setGeometry(0, stage_->height() - height, stage_->width(), height);
    bar->raise();
    bar->show();
}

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
    if (auto* scroll = dynamic_cast<PagingScrollWidget*>(widgetFor(view.get()))) {
        scroll->showOffset(offset);
    }
}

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
    auto model = p->view.lock();
    if (!p->alpha && !p->frame && !p->offset) {
        presentations_.erase(view);
    }
    if (QWidget* widget = widgetFor(view); widget && model) {
        apply(*model, widget);
    }
}

}  // namespace letterpad::desktop
