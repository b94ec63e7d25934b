// The code editor control. The document is bytes: it is read and written only through
// Scintilla's byte interface, never as QString, so that every byte of a line survives.
#pragma once

#include "app/editor/Scintilla.h"
#include "app/editor/features/EditorFeature.h"

#include <Qsci/qsciscintilla.h>

#include <string_view>
#include <vector>

namespace orvelin {

class TSynPHPSyn;

class TSynEdit : public QsciScintilla {
    Q_OBJECT
public:
    explicit TSynEdit(QWidget* parent = nullptr);
    ~TSynEdit() override;

    // True while the editor holds no line at all: at start and after ClearAll(), until text
    // is put in or typed. An empty editor that was typed in holds one empty line.
    bool HasNoLines() const { return noLines_; }

    // Removes every line with its change marks and bookmarks. Drops the undo and redo history
    // and puts the caret at line 1, column 1 with the view at the top.
    void ClearAll();

    // Appends bytes at the end as they are: no change marks, nothing to undo. `hasLines`
    // ends the "no lines" state even when `bytes` is empty (one empty line put in).
    void AppendBytes(std::string_view bytes, bool hasLines);
    // Makes room for `bytes` more bytes (and some for edits), so that a text appended in
    // pieces is never moved while it grows.
    void ReserveBytes(std::size_t bytes);

    // The whole document as bytes, lines separated by their breaks. Valid until the next
    // change.
    std::string_view Bytes();

    // How Shift+movements select: a character stream, a rectangle, or whole lines.
    enum class TSelectionMode { Normal, Column, Line };
    TSelectionMode SelectionMode() const { return selectionMode_; }
    void SetSelectionMode(TSelectionMode mode) { selectionMode_ = mode; }

    // Overwrite mode, with its block caret; insert mode has a line caret.
    bool Overwrite() const;
    void SetOverwrite(bool overwrite);

    // The feature of type T (TBookmarks, TChangeMarks, ...) the editor was made with.
    template <typename T> T& Feature() const;

    TSynPHPSyn& Highlighter() { return *highlighter_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Makes a feature of type T on this editor (T(*this, args...)) and puts it at the end of the
    // list.
    template <typename T, typename... TArgs> T* Attach(TArgs&&... args);
    // The edit notifications the editor asks of the control: the union of what its features
    // declare and what it needs itself.
    int ModEventMask() const;
    TScintilla Sci() const { return TScintilla(*this); }
    void ApplySettings();
    // Types the key's text, in overwrite mode over whole cells.
    void TypeOneCharacter(QKeyEvent* event);
    void ApplyStyles();
    // Runs `change` with no modification notifications and no undo recording.
    template <typename F> void Silently(F&& change);

    QFont font_;
    TSynPHPSyn* highlighter_ = nullptr;
    // The features, children of the editor, in the order they are told of notifications.
    std::vector<TEditorFeature*> features_;
    // The control's notifications, handed on to the features.
    QMetaObject::Connection modified_;
    QMetaObject::Connection updateUi_;
    bool noLines_ = true;
    bool markerTablePending_ = false;
    TSelectionMode selectionMode_ = TSelectionMode::Normal;
};

template <typename T> T& TSynEdit::Feature() const {
    for (TEditorFeature* feature : features_)
        if (T* found = qobject_cast<T*>(feature)) return *found;
    qFatal("The editor has no such feature");
}

} // namespace orvelin
