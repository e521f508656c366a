#pragma once

#include "ProjectGrid.h"

#include <QList>

namespace tavrello {

class TemplateCard;

// The templates page's cards in an adaptive grid: as many columns of 220 to 280 as the width
// holds with 20 between them (rows 20 apart), filled from the leading column, the band of
// columns centred.
class TemplateGrid : public AdaptiveGrid {
    Q_OBJECT
public:
    explicit TemplateGrid(QWidget* parent = nullptr);

    // The card becomes a child of the grid, placed after the ones added before.
    void addCard(TemplateCard* card);
    const QList<TemplateCard*>& cards() const { return cards_; }

    QSize minimumSizeHint() const override;

protected:
    int itemCount() const override { return int(cards_.size()); }
    int itemHeight() const override;
    void layoutItems() override;

private:
    QList<TemplateCard*> cards_;
};

} // namespace tavrello
