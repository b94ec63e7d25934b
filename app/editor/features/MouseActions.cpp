#include "app/editor/features/MouseActions.h"

#include "app/editor/CellCaret.h"
#include "app/editor/Scintilla.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace orvelin {

TMouseActions::TMouseActions(QsciScintilla& editor)
    : TEditorFeature(editor), viewport_(editor.viewport()) {
    // No context menu: the Menu key's request goes past the control, and a right click never
    // reaches it (see eventFilter), where it would move the caret.
    editor_.setContextMenuPolicy(Qt::NoContextMenu);
    GutterWidth();
    viewport_->installEventFilter(this);
}

bool TMouseActions::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_) return false;
    // What the control does with an event handed on is its own, but for the pointer it shows.
    if (passingOn_ && event->type() != QEvent::CursorChange) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return OnPress(static_cast<QMouseEvent&>(*event)) || PassOn(*event);
    case QEvent::MouseButtonRelease: {
        auto& e = static_cast<QMouseEvent&>(*event);
        if (!passed_.testFlag(e.button())) return true;
        passed_.setFlag(e.button(), false);
        DropCtrl(e);
        return PassOn(e);
    }
    case QEvent::MouseMove:
        pointer_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        DropCtrl(static_cast<QInputEvent&>(*event));
        return PassOn(*event);
    case QEvent::Wheel:
        DropCtrl(static_cast<QInputEvent&>(*event));
        return false;
    case QEvent::ContextMenu:
        return true;
    case QEvent::CursorChange:
        ShowPointer();
        return false;
    default:
        return false;
    }
}

bool TMouseActions::PassOn(QEvent& event) {
    passingOn_ = true;
    QCoreApplication::sendEvent(viewport_, &event);
    passingOn_ = false;
    // A click or a drag puts the caret at the boundary nearest the pointer.
    if (KeepSelectionOnCells(editor_, TSnap::Nearest)) Sci().ChooseCaretX();
    return true;
}

bool TMouseActions::OnPress(QMouseEvent& e) {
    const QPoint at = e.position().toPoint();
    if (at.x() < GutterWidth()) return true;

    if (e.button() == Qt::MiddleButton) {
        if (e.type() == QEvent::MouseButtonDblClick) {
            // The control takes a double click of the middle button for nothing: a press again.
            QMouseEvent press(QEvent::MouseButtonPress, e.position(), e.scenePosition(),
                              e.globalPosition(), e.button(), e.buttons(), e.modifiers(),
                              e.pointingDevice());
            press.setTimestamp(e.timestamp());
            QCoreApplication::sendEvent(editor_.viewport(), &press);
            return true;
        }
        Sci().Call(TSci::SCI_SETEMPTYSELECTION, PositionAt(at));
        Sci().Call(TSci::SCI_CHOOSECARETX);
        // The control pastes the primary selection itself.
        if (!QApplication::clipboard()->supportsSelection()) return true;
        passed_.setFlag(Qt::MiddleButton);
        DropCtrl(e);
        return false;
    }
    if (e.button() != Qt::LeftButton) return true;

    const int clicks = CountClick(e);
    if (clicks > 1) SelectAround(at, clicks);
    if (clicks > 1 || e.modifiers().testFlag(Qt::AltModifier)) return true;
    // With the selection gone the press cannot start a drag of the selected text.
    if (!e.modifiers().testFlag(Qt::ShiftModifier))
        Sci().Call(TSci::SCI_SETEMPTYSELECTION, PositionAt(at));
    passed_.setFlag(Qt::LeftButton);
    DropCtrl(e);
    return false;
}

int TMouseActions::CountClick(const QMouseEvent& e) {
    const QPoint at = e.position().toPoint();
    const bool near = (at - lastClickAt_).manhattanLength() < QApplication::startDragDistance();
    const bool doubleClick = e.type() == QEvent::MouseButtonDblClick;
    const bool quick =
        clicks_ > 0 && near &&
        e.timestamp() - lastClickTime_ < static_cast<quint64>(QApplication::doubleClickInterval());
    clicks_ = quick ? std::min(clicks_ + 1, 4) : doubleClick ? 2 : 1;
    lastClickTime_ = e.timestamp();
    lastClickAt_ = at;
    return clicks_;
}

void TMouseActions::SelectAround(QPoint at, int clicks) {
    const auto lineStart = [this](TSciLine line) {
        return Sci().Call(TSci::SCI_POSITIONFROMLINE, line);
    };
    const auto lineEnd = [this](TSciLine line) {
        return Sci().Call(TSci::SCI_GETLINEENDPOSITION, line);
    };
    const auto isEmpty = [&](TSciLine line) { return lineStart(line) == lineEnd(line); };

    // The character under the pointer, not the gap nearest to it; past the end of a line its
    // last character.
    TSciPos ch = Sci().Call(TSci::SCI_CHARPOSITIONFROMPOINT, at.x(), at.y());
    const TSciLine line = Sci().Call(TSci::SCI_LINEFROMPOSITION, ch);
    if (ch >= lineEnd(line) && !isEmpty(line))
        ch = Sci().Call(TSci::SCI_POSITIONBEFORE, lineEnd(line));

    TSciPos start = lineStart(line);
    TSciPos end = start;
    if (clicks == 2) {
        // The run of word characters, of spaces or of punctuation the character belongs to.
        if (!isEmpty(line)) {
            const TSciPos after = Sci().Call(TSci::SCI_POSITIONAFTER, ch);
            start = Sci().Call(TSci::SCI_WORDSTARTPOSITION, after, 0);
            end = Sci().Call(TSci::SCI_WORDENDPOSITION, ch, 0);
            NarrowToThaiWord(editor_, ch, start, end);
        }
    } else {
        // The line with its line break, or the run of non-empty lines around it.
        TSciLine first = line;
        TSciLine last = line;
        if (clicks == 4 && !isEmpty(line)) {
            const TSciLine lines = Sci().Call(TSci::SCI_GETLINECOUNT);
            while (first > 0 && !isEmpty(first - 1)) --first;
            while (last + 1 < lines && !isEmpty(last + 1)) ++last;
        }
        start = lineStart(first);
        end = lineStart(last + 1);
    }
    Sci().Call(TSci::SCI_SETSELECTION, end, start);
    Sci().Call(TSci::SCI_CHOOSECARETX);
}

void TMouseActions::DropCtrl(QInputEvent& e) {
    e.setModifiers(e.modifiers() & ~Qt::ControlModifier);
}

void TMouseActions::ShowPointer() {
    QWidget* viewport = editor_.viewport();
    const Qt::CursorShape shape = viewport->cursor().shape();
    // The control shows an arrow over selected text, where it would start a drag; any other
    // pointer it chose stays.
    if (shape != Qt::ArrowCursor && shape != Qt::IBeamCursor) return;
    const Qt::CursorShape wanted = pointer_.x() < GutterWidth() ? Qt::ArrowCursor : Qt::IBeamCursor;
    if (shape != wanted) viewport->setCursor(wanted);
}

int TMouseActions::GutterWidth() {
    TSciPos width = 0;
    const TSciPos margins = Sci().Call(TSci::SCI_GETMARGINS);
    for (TSciPos i = 0; i < margins; ++i) {
        width += Sci().Call(TSci::SCI_GETMARGINWIDTHN, i);
        if (Sci().Call(TSci::SCI_GETMARGINCURSORN, i) != TSci::SC_CURSORARROW)
            Sci().Call(TSci::SCI_SETMARGINCURSORN, i, TSci::SC_CURSORARROW);
    }
    return static_cast<int>(width);
}

TSciPos TMouseActions::PositionAt(QPoint at) const {
    return Sci().Call(TSci::SCI_POSITIONFROMPOINT, at.x(), at.y());
}

} // namespace orvelin
