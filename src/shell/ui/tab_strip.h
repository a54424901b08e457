// A tab strip of the main window and the pages it switches: all pages of one strip share one
// rectangle; choosing a tab shows its page and hides the strip's others, and no other strip's.
#pragma once

#include <QTabBar>

#include <vector>

namespace tarkel {

class TabStrip : public QTabBar {
    Q_OBJECT
public:
    TabStrip(int id, const QString& tip, QWidget* parent);

    // Pages in tab order; the first is shown.
    void addPage(const QString& caption, QWidget* page);
    QWidget* page(int index) const { return pages_.at(static_cast<size_t>(index)); }

protected:
    QSize tabSizeHint(int index) const override;

private:
    void showPage(int index);

    std::vector<QWidget*> pages_;
};

}  // namespace tarkel
