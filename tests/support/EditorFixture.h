// One editor control for a Qt test: made and shown before each test (MakeEditor, from init()),
// gone after it (DropEditor, from cleanup()), with its text put in and read back as bytes and
// its messages sent through the editor's own typed wrapper.
#pragma once

#include "app/editor/Scintilla.h"
#include "app/editor/TSynEdit.h"

#include <QByteArray>
#include <QSize>
#include <QTest>

#include <memory>
#include <string_view>

namespace orvelin {

class TEditorFixture {
protected:
    // A new editor of `size`, shown, exposed and with the focus. False if it never got on the
    // screen.
    [[nodiscard]] bool MakeEditor(QSize size) {
        editor = std::make_unique<TSynEdit>();
        editor->resize(size);
        editor->show();
        if (!QTest::qWaitForWindowExposed(editor.get())) return false;
        editor->activateWindow();
        editor->setFocus();
        return true;
    }
    void DropEditor() { editor.reset(); }

    TScintilla Sci() const { return TScintilla(*editor); }

    // Puts `text` in as the only lines, as Open does, with the caret at byte `caret`.
    void SetText(const QByteArray& text, TSciPos caret = 0) {
        editor->ClearAll();
        editor->AppendBytes({text.constData(), static_cast<std::size_t>(text.size())}, true);
        Sci().GoTo(caret);
    }
    QByteArray Text() const {
        const std::string_view bytes = editor->Bytes();
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    TSciPos CaretPos() const { return Sci().CurrentPos(); }

    std::unique_ptr<TSynEdit> editor;
};

} // namespace orvelin
