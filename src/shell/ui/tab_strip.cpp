#include "shell/ui/tab_strip.h"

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

void TabStrip::showPage(int index)
{
    for (size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->setVisible(static_cast<int>(i) == index);
}

}  // namespace tarkel
