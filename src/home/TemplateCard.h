#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace tavrello {

// One built-in template on the templates page: an icon area with "Start with <type>" above
// the template's name and type. It grows slightly while the pointer is over it. A click is
// announced; the home screen decides what it does.
class TemplateCard : public QWidget {
    Q_OBJECT
public:
    // An empty id is made from the name and type (resolvedId).
    TemplateCard(const QString& name, const QString& type, const QString& id, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    const QString& type() const { return type_; }
    const QString& id() const { return id_; }
    bool isHovered() const { return isHovered_; }
    double scale() const { return scale_; }

    // A non-empty id unchanged; else lower-case name + "-" + lower-case type + "-template".
    static QString resolvedId(const QString& name, const QString& type, const QString& id);
    static int tileHeight(const QFont& font);

signals:
    void clicked(const QString& id);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    QString name_;
    QString type_;
    QString id_;
    bool isHovered_ = false;
    double scale_ = 1.0;
    QVariantAnimation* scaleAnimation_ = nullptr;
};

} // namespace tavrello
