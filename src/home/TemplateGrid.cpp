/*
 * Keeps the cards in the order they were added and gives each one the cell that GridGeometry works
 * out from its index and the grid's width. Adding a card lays out the whole grid again at once.
 */
#include "TemplateGrid.h"

#include "TemplateCard.h"

namespace tavrello {

TemplateGrid::TemplateGrid(QWidget* parent) : AdaptiveGrid(parent) {
    setObjectName(QStringLiteral("templates-grid"));
}

void TemplateGrid::addCard(TemplateCard* card) {
    card->setParent(this);
    cards_.append(card);
    // One more card can start a new row, so the parent layout has to ask for the size again.
    updateGeometry();
    layoutItems();
}

int TemplateGrid::itemHeight() const {
    return TemplateCard::tileHeight(font());
}

QSize TemplateGrid::minimumSizeHint() const {
    return {GridGeometry::minimumColumnWidth, heightForWidth(GridGeometry::minimumColumnWidth)};
}

void TemplateGrid::layoutItems() {
    const GridGeometry geometry = GridGeometry::forWidth(width());
    const int height = itemHeight();
    for (int i = 0; i < int(cards_.size()); ++i) {
        cards_[i]->setGeometry(geometry.cell(i, height));
        // setParent leaves a widget hidden, so a newly added card would stay invisible without
        // this.
        cards_[i]->show();
    }
}

} // namespace tavrello
