// What assistive technology sees of the editor: an editable text named "Editor", with its
// lines, caret and selection, and its text attributes in runs of the control's styles (each
// bounded by its line), told of every caret move, selection and edit while a screen reader
// listens.
//
// The control's own interface counts characters from the start of the text on every call and
// every caret move (a keystroke at the end of 200 MB took over a second). This one converts
// through the control's index of characters per line (TTextOffsets), and does nothing at all
// while no assistive technology is active.
#pragma once

class QsciScintillaBase;

namespace orvelin {

// Gives the editor control this interface (in place of the control's own, for every editor)
// and sends its events. Call once per control, after the control exists.
void MakeEditorAccessible(QsciScintillaBase& edit);

} // namespace orvelin
