#pragma once

class QEvent;
class QObject;

namespace orcev {

class TQtDriver;
class TFormView;
class TControl;

// The user's keys and clicks on a form's widgets, taken to the model.
// Answers true when the event was used up.
bool HandleInput(TQtDriver& driver, TFormView& view, QObject* watched, QEvent* event);

// A click on a button widget (push, tool, radio, check): the model decides
// what it does, and the widget shows the model's state again afterwards.
void ClickFromWidget(TFormView& view, TControl* control);

}  // namespace orcev
