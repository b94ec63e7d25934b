// What assistive technology sees of the editor: a plain editable-text widget.
//
// The control's own accessible interface reports every caret move and every edit with its
// offset in characters from the start of the document, which it counts each time: a keystroke
// at the end of a 200 MB file took well over a second. This replaces that interface, for every
// editor, with Qt's generic one for widgets.
#pragma once

namespace orvelin {

// Installs the replacement; call after the first editor control exists, so that it is asked
// before the control's own. Safe to call more than once.
void UsePlainEditorAccessibility();

} // namespace orvelin
