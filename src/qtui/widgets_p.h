#pragma once

#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QStaticText>
#include <QTabBar>

#include "forms/dbctrls.h"
#include "forms/dbgrids.h"
#include "forms/stdctrls.h"

namespace orcev {

class TFormView;

// A panel with the model's two bevels and its caption.
class TPanelWidget : public QFrame {
public:
    TPanelWidget(TPanel* panel, QWidget* parent) : QFrame(parent), panel_(panel) {}
    void Detach() { panel_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TPanel* panel_;
};

// An edit that shows the model's text, caret and selection. It never
// changes its text itself: the driver's filter takes its keys to the model.
class TEditWidget : public QLineEdit {
public:
    explicit TEditWidget(QWidget* parent);
};

// A data-aware text: the field's text as it is (never read as markup), on
// its own background, drawn as the label would draw it from a layout made
// once per text. The layouts of the texts it showed last are kept: moving
// through rows shows the same few texts again and again.
class TFieldTextWidget : public QLabel {
public:
    explicit TFieldTextWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    static constexpr qsizetype kKeptLayouts = 64;
    QHash<QString, QStaticText> shown_;
    QFont shownFont_;
};

// A page control: the tabs on top; the pages are child widgets at the
// places the model gives them.
class TPageWidget : public QWidget {
public:
    TPageWidget(TPageControl* pc, QWidget* parent);
    QTabBar* Tabs() const { return tabs_; }
    void SyncTabs();
    void Detach() { pc_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TPageControl* pc_;
    QTabBar* tabs_;
};

// Builds the widget for a control under `parent`, as the control's kind
// asks; the caller syncs its properties.
QWidget* CreateControlWidget(TFormView& view, TControl* control, QWidget* parent);

// Brings one property of the control's widget up to date.
void SyncControlWidget(TFormView& view, TControl* control, QWidget* widget, TChange what);

// The control of `widget` is being destroyed: the widget and its children
// let go of it and of the model, and are deleted later.
void DetachWidget(QWidget* widget);

// The event a widget posts itself for a step it takes before it paints
// again (reading the texts it will show), so that a burst of changes ends
// in one step. While a call to the server waits for its answer, the driver
// runs the waiting steps and then the paints (TQtDriver::RunBlocking).
QEvent::Type BeforePaintEvent();

// The widget that takes the keyboard focus for a control's widget.
QWidget* FocusTarget(QWidget* widget);

// Positions in a QString (UTF-16 units) and in the model (characters).
int ToUtf16Pos(const QString& s, int chars);
int ToCharPos(const QString& s, int utf16);

}  // namespace orcev
