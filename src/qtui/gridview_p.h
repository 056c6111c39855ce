#pragma once

#include "forms/types.h"

class QMouseEvent;
class QObject;
class QWidget;

namespace orcev {

class TDBGrid;
class TDBNavigator;
class TFormView;

// The data grid as a QTableView over a table model that asks the grid for
// the text of the rows it paints, and only those; the model's current cell,
// in-place editor and cell buttons drawn over it.
QWidget* CreateGridWidget(TFormView& view, TDBGrid* grid, QWidget* parent);
// Answers false for changes the generic control code handles.
bool SyncGridWidget(TFormView& view, TDBGrid* grid, QWidget* widget, TChange what);
bool GridMousePress(TFormView& view, TDBGrid* grid, QObject* watched, QMouseEvent* event);
// Paints a grid's cells again (its highlight follows the focus).
void RepaintGridCells(QWidget* widget);
// Whether a grid paints the cells whose texts it keeps itself (the default)
// or leaves all of them to the view's item painting; the two look the same.
void SetGridOwnPainting(QWidget* widget, bool own);
// The table view of a grid widget, or null for any other widget.
QWidget* GridFocusTarget(QWidget* widget);

// A grid's or navigator's control is being destroyed: its widget lets go
// of it (the widget itself is deleted later).
void DetachDataWidget(QWidget* widget);

QWidget* CreateNavigatorWidget(TFormView& view, TDBNavigator* nav, QWidget* parent);
bool SyncNavigatorWidget(TFormView& view, TDBNavigator* nav, QWidget* widget, TChange what);

}  // namespace orcev
