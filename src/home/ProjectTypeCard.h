#pragma once

#include <QString>
#include <QWidget>

namespace tavrello {

// A selectable card of one project type in the new-project sheet: a white preview box with
// the type's name, the name below, blue while selected.
class ProjectTypeCard : public QWidget {
    Q_OBJECT
public:
    ProjectTypeCard(const QString& name, bool isSelected, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    bool isSelected() const { return isSelected_; }
    // Also switches the identifier between "selected-project-type-<slug>" and
    // "project-type-<slug>".
    void setSelected(bool selected);
    // "project-type-<slug>", whatever the selection.
    QString identity() const;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    bool isSelected_ = false;
};

} // namespace tavrello
