#include "shell/ui/tab_strip.h"

#include <algorithm>

namespace tarkel {

TabStrip::TabStrip(int id, const QString& tip, QWidget* parent) : QTabBar(parent)
{
    setObjectName(QString::number(id));
    setToolTip(tip);
    setDrawBase(false);
    setExpanding(false);
    setDocumentMode(true);
    connect(this, &QTabBar::currentChanged, this, &TabStrip::showPage);
}

void TabStrip::addPage(const QString& caption, QWidget* page)
{
    pages_.push_back(page);
    page->setVisible(pages_.size() == 1);
    addTab(caption);
}

// The strip has its template height; a tab of the style's taller height would put its caption
// below the strip's edge, under the page.
QSize TabStrip::tabSizeHint(int index) const
{
    QSize hint = QTabBar::tabSizeHint(index);
    hint.setHeight(std::min(hint.height(), height()));
    return hint;
}

void TabStrip::showPage(int index)
{
    for (size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->setVisible(static_cast<int>(i) == index);
}

}  // namespace tarkel
