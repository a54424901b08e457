/*
 * Builds the View tab and connects its controls to the workstation. These are zoom tracking, a
 * combo of labels that scrolls the canvas to the chosen one, a text edit whose Enter posts a
 * label, Post to arm label placement, the contour-number box and Print. Each combo item's data
 * holds the label's index into the current image's labels, and findLabel checks that index before
 * using it. Actions that change labels refresh the whole view, while findLabel only sets the
 * scroll positions and asks the canvas to update.
 */
#include "annotation/ui/view_tab.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

#include "annotation/canvas_view.h"
#include "annotation/gesture.h"
#include "annotation/ui/canvas_widget.h"
#include "annotation/ui/zoom_strip.h"
#include "document/app_state.h"
#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"
#include "annotation/ui/printing.h"
#include "document/ui/workstation.h"

namespace tarkel {

ViewTab::ViewTab(Workstation& workstation, QWidget* parent) : QWidget(parent), ws_(workstation)
{
    setObjectName(QStringLiteral("VIEWDLG"));
    const Units u = Units::Page;
    addGroup(this, QStringLiteral("Zoom"), dialogRect(u, 1, 0, 24, 17));
    zoom_ = addEdit(this, 1000, dialogRect(u, 2, 7, 15, 9), EditKind::ReadOnly, QStringLiteral("Zoom factor"));
    tracking_ = addButton(this, 1001, {}, dialogRect(u, 17, 9, 6, 6), QStringLiteral("Zoom tracking"));
    tracking_->setIcon(QIcon(QStringLiteral(":/zoom.png")));
    // The icon is sized to the button so it fills the flat 6 by 6 unit square.
    tracking_->setIconSize(tracking_->size());
    tracking_->setFlat(true);
    addGroup(this, QStringLiteral("Labels"), dialogRect(u, 26, 0, 196, 18));
    labels_ = addCombo(this, 1002, dialogRect(u, 26, 7, 79, 9), QStringLiteral("Find label"));
    text_ = addEdit(this, 1003, dialogRect(u, 106, 7, 78, 9), EditKind::Text,
                    QStringLiteral("Input label-press ENTER when finish"));
    post_ = addButton(this, 1004, QStringLiteral("Post"), dialogRect(u, 185, 7, 20, 9),
                      QStringLiteral("Point label position"));
    numbers_ = addCheckBox(this, 1005, QStringLiteral("#"), dialogRect(u, 206, 7, 14, 9),
                           QStringLiteral("Add/Remove contour numbers"));
    print_ =
        addButton(this, 1006, QStringLiteral("Print"), dialogRect(u, 223, 7, 20, 9), QStringLiteral("Print canvas"));

    connect(tracking_, &QPushButton::clicked, this, [this] { startZoomTracking(ws_, tracking_, zoom_); });
    connect(labels_, &QComboBox::activated, this, &ViewTab::findLabel);
    connect(text_, &QLineEdit::returnPressed, this, &ViewTab::postLabel);
    connect(post_, &QPushButton::clicked, this, [this] {
        armMouseMode(ws_.gesture(), MouseMode::LabelPlace);
        ws_.setAppCursor(AppCursor::IBeam);
    });
    connect(numbers_, &QCheckBox::clicked, this, &ViewTab::numberLabels);
    connect(print_, &QPushButton::clicked, this, [this] { printCanvas(ws_); });
}

void ViewTab::showLabels(const std::vector<Label>& labels)
{
    labels_->clear();
    // The item data keeps the label's index, so two labels with the same text still lead to
    // different positions.
    for (size_t i = 0; i < labels.size(); ++i)
        labels_->addItem(QString::fromLocal8Bit(labels[i].text), static_cast<int>(i));
}

// The chosen label comes to the middle of the canvas.
void ViewTab::findLabel(int item)
{
    AppState& app = ws_.app();
    ImageEntry* entry = app.current;
    int index = labels_->itemData(item).toInt();
    // The index is checked against the current entry, because the combo is filled separately
    // through showLabels.
    if (!entry || entry->raster.empty() || index < 0 || index >= static_cast<int>(entry->labels.size()))
        return;
    QSize viewport = ws_.canvas()->viewport()->size();
    cv::Size client(viewport.width(), viewport.height());
    ViewState& view = ws_.viewState();
    cv::Point scroll(view.hScrollPos, view.vScrollPos);
    // The wanted position comes from the current origin and scroll. It is then clamped to the
    // range the zoomed image allows, so a label near an edge scrolls only as far as the bars
    // reach.
    cv::Point origin = canvasOrigin(entry->raster.size(), view.zoom, client, scroll);
    cv::Point wanted = labelScrollPosition(entry->labels[index], view.zoom, origin, scroll, client);
    cv::Size zoomed = zoomedSize(entry->raster.size(), view.zoom);
    view.hScrollPos = clampScrollPosition(wanted.x, zoomed.width, client.width);
    view.vScrollPos = clampScrollPosition(wanted.y, zoomed.height, client.height);
    ws_.canvas()->updateView();
}

void ViewTab::postLabel()
{
    // The text is converted to local 8-bit bytes, the encoding showLabels decodes, and the view
    // refreshes only when postLabelText reports success.
    if (postLabelText(ws_.app(), ws_.gesture(), text_->text().toLocal8Bit().toStdString()))
        ws_.refreshView();
}

void ViewTab::numberLabels(bool on)
{
    ImageEntry* entry = ws_.app().current;
    if (!entry)
        return;
    if (on)
        addNumberLabels(*entry);
    else
        releaseLabels(*entry);
    ws_.refreshView();
}

void ViewTab::focusLabelEdit()
{
    // Enabling comes first because a disabled edit cannot take focus.
    text_->setEnabled(true);
    text_->setFocus();
}

void ViewTab::showZoom(double zoom) { zoom_->setText(QString::fromStdString(zoomText(zoom))); }

void ViewTab::applyEnabling(const EnableState& s)
{
    zoom_->setEnabled(s.raster);
    tracking_->setEnabled(s.raster);
    post_->setEnabled(s.raster);
    labels_->setEnabled(s.labels);
    text_->setEnabled(s.labelText);
    // The # box and Print follow the outline state rather than the raster, so an image without
    // outlines cannot be printed from this tab.
    numbers_->setEnabled(s.outline);
    print_->setEnabled(s.outline);
}

}  // namespace tarkel
