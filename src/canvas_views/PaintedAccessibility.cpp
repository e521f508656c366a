#include "canvas_views/PaintedAccessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tavrello {

namespace {

const char* const itemIndexProperty = "tavrelloPaintedItemIndex";

const char* const passThroughProperty = "tavrelloAccessiblePassThrough";

PaintedAccessibleItems* paintedItemsOf(QObject* object) {
    return object && object->isWidgetType() ? dynamic_cast<PaintedAccessibleItems*>(object) : nullptr;
}

bool isPassThrough(const QObject* object) {
    return object && object->isWidgetType() && object->property(passThroughProperty).toBool();
}

// The child widgets of a widget with painted layers as assistive technologies see them: those
// of the holders that pass through in the holder's place. Like Qt's own list, it leaves out
// windows and keeps hidden widgets (exposed as invisible), but for a popup (a context menu)
// while it is open: Qt lists popups under no window at all, and a screen reader walking the
// application would never come to the menu the widget opened.
QList<QWidget*> accessibleChildWidgets(const QWidget* widget) {
    QList<QWidget*> out;
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w)
            continue;
        if (w->isWindow()) {
            if (w->windowType() == Qt::Popup && w->isVisible())
                out.push_back(w);
            continue;
        }
        if (!isPassThrough(w)) {
            out.push_back(w);
            continue;
        }
        for (QObject* held : w->children())
            if (auto* h = qobject_cast<QWidget*>(held); h && !h->isWindow())
                out.push_back(h);
    }
    return out;
}

// The object that stands for painted layer `index` of `widget`: a plain QObject child named
// after the layer's identifier, made on first use.
QObject* itemHandle(QWidget* widget, int index) {
    for (QObject* child : widget->children()) {
        if (!child->isWidgetType() && child->property(itemIndexProperty).toInt() == index + 1)
            return child;
    }
    auto* handle = new QObject(widget);
    handle->setProperty(itemIndexProperty, index + 1); // 0 would read as "no property"
    return handle;
}

// One painted layer. It reads the widget's current list at every call, so it never goes stale.
class PaintedItemAccessible : public QAccessibleInterface {
public:
    explicit PaintedItemAccessible(QObject* handle)
        : handle_(handle), widget_(qobject_cast<QWidget*>(handle->parent())),
          index_(handle->property(itemIndexProperty).toInt() - 1) {}

    bool isValid() const override { return handle_ && widget_ && item().has_value(); }
    QObject* object() const override { return handle_; }
    QWindow* window() const override {
        return widget_ && widget_->window() ? widget_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(widget_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        const auto current = item();
        if (!current)
            return {};
        switch (t) {
        case QAccessible::Name:
            return current->label;
        case QAccessible::Description:
            return current->hint;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto current = item();
        if (!current || !widget_)
            return {};
        return QRect(widget_->mapToGlobal(current->rect.topLeft()), current->rect.size());
    }
    QAccessible::Role role() const override {
        const auto current = item();
        return current ? current->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const auto current = item();
        s.invisible = !current || current->hidden || !widget_ || !widget_->isVisible();
        return s;
    }

private:
    std::optional<PaintedAccessibleItem> item() const {
        PaintedAccessibleItems* items = paintedItemsOf(widget_);
        if (!items || !handle_)
            return std::nullopt;
        const QList<PaintedAccessibleItem> all = items->paintedAccessibleItems();
        if (index_ < 0 || index_ >= all.size())
            return std::nullopt;
        return all[index_];
    }

    QPointer<QObject> handle_;
    QPointer<QWidget> widget_;
    int index_;
};

// The widget with its painted layers first, then its child widgets (see accessibleChildWidgets).
class PaintedWidgetAccessible : public QAccessibleWidget {
public:
    explicit PaintedWidgetAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    int childCount() const override {
        return paintedCount() + static_cast<int>(accessibleChildWidgets(widget()).size());
    }
    QAccessibleInterface* child(int index) const override {
        const int painted = paintedCount();
        if (index < 0)
            return nullptr;
        if (index < painted) {
            QObject* handle = itemHandle(widget(), index);
            // The handle carries the identifier as its name, as every widget here does.
            handle->setObjectName(paintedItemsOf(widget())->paintedAccessibleItems()[index].identifier);
            return QAccessible::queryAccessibleInterface(handle);
        }
        const QList<QWidget*> widgets = accessibleChildWidgets(widget());
        return index - painted < widgets.size()
                   ? QAccessible::queryAccessibleInterface(widgets[index - painted])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        const int painted = paintedCount();
        for (int i = 0; i < painted; ++i)
            if (child->object() == itemHandle(widget(), i))
                return i;
        const int widgetIndex =
            child->object() && child->object()->isWidgetType()
                ? int(accessibleChildWidgets(widget()).indexOf(static_cast<QWidget*>(child->object())))
                : -1;
        return widgetIndex < 0 ? -1 : widgetIndex + painted;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Child widgets lie above the painted layers; QWidget::childAt honours their masks.
        QWidget* hit = widget()->childAt(widget()->mapFromGlobal(QPoint(x, y)));
        while (hit && hit->parentWidget() != widget() &&
               !(isPassThrough(hit->parentWidget()) && hit->parentWidget()->parentWidget() == widget()))
            hit = hit->parentWidget();
        if (hit && !isPassThrough(hit))
            if (QAccessibleInterface* widgetChild = QAccessible::queryAccessibleInterface(hit))
                return widgetChild;
        // Painted layers stack in list order: the last one that holds the point is on top.
        for (int i = paintedCount() - 1; i >= 0; --i) {
            QAccessibleInterface* item = child(i);
            if (item && !item->state().invisible && item->rect().contains(x, y))
                return item;
        }
        return nullptr;
    }

private:
    int paintedCount() const {
        PaintedAccessibleItems* items = paintedItemsOf(widget());
        return items ? static_cast<int>(items->paintedAccessibleItems().size()) : 0;
    }
};

// A widget held by a holder that passes through: its parent is the holder's parent.
class HeldWidgetAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QAccessibleInterface* parent() const override {
        QWidget* holder = widget()->parentWidget();
        return QAccessible::queryAccessibleInterface(isPassThrough(holder) ? holder->parentWidget() : holder);
    }
};

QAccessibleInterface* paintedAccessibleFactory(const QString&, QObject* object) {
    if (paintedItemsOf(object))
        return new PaintedWidgetAccessible(static_cast<QWidget*>(object));
    if (object && object->isWidgetType() && isPassThrough(static_cast<QWidget*>(object)->parentWidget()))
        return new HeldWidgetAccessible(static_cast<QWidget*>(object));
    if (object && !object->isWidgetType() && object->property(itemIndexProperty).isValid() &&
        paintedItemsOf(object->parent()))
        return new PaintedItemAccessible(object);
    return nullptr;
}

} // namespace

void PaintedAccessibleItems::install() {
    static const bool installed = [] {
        QAccessible::installFactory(&paintedAccessibleFactory);
        return true;
    }();
    (void)installed;
}

void PaintedAccessibleItems::passThrough(QWidget* holder) {
    install();
    holder->setProperty(passThroughProperty, true);
}

} // namespace tavrello
