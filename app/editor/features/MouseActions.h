// The editor's mouse, all of it. The control's own handling stays where it does the right thing
// (placing the caret, selecting and extending while dragging, scrolling when a drag leaves the
// text, scrolling on the wheel), and after it the caret and the selection's ends are put back
// between character cells; everything else is taken off it:
//
//   where   button  press                     does
//   text    left    single                    caret to the pointer, a new selection starts
//                                             (also inside the selection: text is never
//                                             dragged away)
//   text    left    single, Shift             extends the selection from its anchor
//   text    left    single, Alt               nothing
//   text    left    2nd / 3rd / 4th quick     selects the word / line / paragraph
//   text    middle  any                       caret to the pointer, pastes the primary
//                                             selection where the platform has one
//   any     right   any                       nothing, and there is no context menu
//   gutter  any     any                       nothing
//
// Ctrl counts for nothing: the control would start a rectangular selection on Ctrl+drag and
// zoom on Ctrl+wheel. The pointer is an arrow over the gutter and an I-beam over the text.
#pragma once

#include "app/editor/features/EditorFeature.h"

#include <QEvent>
#include <QPoint>

class QInputEvent;
class QMouseEvent;

namespace orvelin {

class TMouseActions : public TEditorFeature {
    Q_OBJECT
public:
    explicit TMouseActions(QsciScintilla& editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the control must not see the press.
    bool OnPress(QMouseEvent& e);
    // Gives the control the event, then takes the caret and the selection out of the cells the
    // control may have left them in. True: the event was handled.
    bool PassOn(QEvent& event);
    // Which click of a quick run at one place a press is: 1 to 4, a fifth counting as a fourth.
    int CountClick(const QMouseEvent& e);
    void SelectAround(QPoint at, int clicks);
    static void DropCtrl(QInputEvent& e);
    // Puts the pointer right where the control showed another one.
    void ShowPointer();
    // The width of the margins left of the text; gives every margin the arrow pointer on the
    // way, so that margins added later get it too.
    int GutterWidth();
    TSciPos PositionAt(QPoint at) const;

    // Kept apart: the viewport still sends events while the editor is destroyed around it, when
    // the editor can no longer be asked for it.
    QObject* viewport_;
    bool passingOn_ = false; // while the control is handed an event of the viewport
    // Buttons whose press the control was given: it gets their release too, others it does not.
    Qt::MouseButtons passed_;
    QPoint pointer_; // where the pointer was last seen over the viewport
    int clicks_ = 0;
    quint64 lastClickTime_ = 0;
    QPoint lastClickAt_;
};

} // namespace orvelin
