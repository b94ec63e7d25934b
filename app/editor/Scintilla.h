// The control's messages, typed: positions, lengths and lines are pointer-sized signed
// integers, as the control keeps them, and every conversion to the integer types of
// QsciScintillaBase::SendScintilla happens here, once. Callers name the control's constants
// through TSci (TSci::SCI_GOTOPOS, TSci::SC_SEL_RECTANGLE) and send them through TScintilla:
// the messages read often have a function of their own, any other goes through Call().
#pragma once

#include <Qsci/qsciscintillabase.h>

#include <cstdint>

namespace orvelin {

// The class that names the control's messages and constants.
using TSci = QsciScintillaBase;

// A byte position or a length in the document.
using TSciPos = std::intptr_t;
// A line, from 0.
using TSciLine = std::intptr_t;

class TScintilla {
public:
    explicit TScintilla(const QsciScintillaBase& control) : control_(control) {}

    // Any message with integer arguments.
    std::intptr_t Call(unsigned int message, std::intptr_t wParam = 0,
                       std::intptr_t lParam = 0) const {
        // The control takes lParam as a pointer-sized integer, and its pointer overloads are
        // the ones that hand it on whole where `long` is 32 bits (Win64).
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the integer only passes through the pointer
        return Send(message, wParam, reinterpret_cast<const char*>(lParam));
    }
    // A message whose second argument is text the control reads.
    std::intptr_t CallText(unsigned int message, std::intptr_t wParam, const char* text) const {
        return Send(message, wParam, text);
    }
    // A message whose second argument is memory the control fills.
    std::intptr_t CallInto(unsigned int message, std::intptr_t wParam, void* out) const {
        return Send(message, wParam, static_cast<const char*>(out));
    }

    // SCI_GETTEXTRANGE and SCI_GETSTYLEDTEXT: the bytes (or bytes and styles) of [from, to)
    // into `out`, which holds them and a terminating zero.
    std::intptr_t CallRange(unsigned int message, TSciPos from, TSciPos to, char* out) const {
        // The control's range structure holds `long`s: on Win64 this reaches 2 GB.
        return control_.SendScintilla(message, static_cast<long>(from), static_cast<long>(to), out);
    }

    // The document.
    TSciPos Length() const { return Call(TSci::SCI_GETLENGTH); }
    TSciLine LineCount() const { return Call(TSci::SCI_GETLINECOUNT); }
    TSciLine LineOf(TSciPos position) const { return Call(TSci::SCI_LINEFROMPOSITION, position); }
    TSciPos LineStart(TSciLine line) const { return Call(TSci::SCI_POSITIONFROMLINE, line); }
    // The end of the line's text, before its break.
    TSciPos LineEnd(TSciLine line) const { return Call(TSci::SCI_GETLINEENDPOSITION, line); }
    // The character start after and before `position`.
    TSciPos After(TSciPos position) const { return Call(TSci::SCI_POSITIONAFTER, position); }
    TSciPos Before(TSciPos position) const { return Call(TSci::SCI_POSITIONBEFORE, position); }
    // The byte at `position`, 0 to 255.
    int ByteAt(TSciPos position) const {
        return static_cast<int>(Call(TSci::SCI_GETCHARAT, position)) & 0xFF;
    }
    int StyleAt(TSciPos position) const {
        return static_cast<int>(Call(TSci::SCI_GETSTYLEAT, position));
    }

    // The caret and the selection.
    TSciPos CurrentPos() const { return Call(TSci::SCI_GETCURRENTPOS); }
    TSciPos Anchor() const { return Call(TSci::SCI_GETANCHOR); }
    bool SelectionEmpty() const { return Call(TSci::SCI_GETSELECTIONEMPTY) != 0; }
    int SelectionMode() const { return static_cast<int>(Call(TSci::SCI_GETSELECTIONMODE)); }
    void GoTo(TSciPos position) const { Call(TSci::SCI_GOTOPOS, position); }
    void SetEmptySelection(TSciPos position) const { Call(TSci::SCI_SETEMPTYSELECTION, position); }
    void SetCurrentPos(TSciPos position) const { Call(TSci::SCI_SETCURRENTPOS, position); }
    // Up and Down keep the column the caret stands in now.
    void ChooseCaretX() const { Call(TSci::SCI_CHOOSECARETX); }
    void ScrollCaret() const { Call(TSci::SCI_SCROLLCARET); }

    // Edits.
    void InsertText(TSciPos position, const char* text) const {
        CallText(TSci::SCI_INSERTTEXT, position, text);
    }
    void DeleteRange(TSciPos position, TSciPos length) const {
        Call(TSci::SCI_DELETERANGE, position, length);
    }
    void ReplaceSelection(const char* text) const { CallText(TSci::SCI_REPLACESEL, 0, text); }
    void BeginUndoAction() const { Call(TSci::SCI_BEGINUNDOACTION); }
    void EndUndoAction() const { Call(TSci::SCI_ENDUNDOACTION); }

private:
    // Of QsciScintillaBase::SendScintilla's overloads, the one that takes wParam as a
    // std::uintptr_t and lParam as a pointer hands both on at the control's own width on every
    // platform; those of `unsigned long` and `long` cut them to 32 bits on Win64. What it
    // returns is a `long`, so on Win64 a position reads back whole up to 2 GB.
    std::intptr_t Send(unsigned int message, std::intptr_t wParam, const char* lParam) const {
        return control_.SendScintilla(message, static_cast<std::uintptr_t>(wParam), lParam);
    }

    const QsciScintillaBase& control_;
};

} // namespace orvelin
