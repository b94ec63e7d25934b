/*
 * Sets up a Scintilla control for UTF-8 text with LF line ends and loads or clears it without
 * notifications or undo steps. Because such changes are not announced, the methods that make them
 * update the change marks and the "no lines" state themselves; typed text reaches that state
 * through SCN_MODIFIED.
 */
#include "TSynEdit.h"

#include "ChangeMarks.h"

namespace orvelin {

TSynEdit::TSynEdit(QWidget* parent) : QsciScintilla(parent) {
    setUtf8(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    SendScintilla(SCI_SETEOLMODE, SC_EOL_LF);
    marks_ = new TChangeMarks(this);
    // The mask has to include SC_MOD_BEFOREINSERT, or the handler below would not hear of typing.
    SendScintilla(SCI_SETMODEVENTMASK, TChangeMarks::kEventMask);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char*, int, int, int, int, int, int, int) {
                if (type & SC_MOD_BEFOREINSERT) noLines_ = false;
            });
}

template <typename F> void TSynEdit::Silently(F&& change) {
    const long mask = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, 0);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    change();
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    // Steps recorded earlier no longer fit a text changed without recording, so the whole history
    // goes, on an append too.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETMODEVENTMASK, mask);
}

void TSynEdit::ClearAll() {
    Silently([this] { SendScintilla(SCI_CLEARALL); });
    marks_->Reset();
    noLines_ = true;
    SendScintilla(SCI_SETXOFFSET, 0);
    setFirstVisibleLine(0);
}

void TSynEdit::AppendBytes(std::string_view bytes, bool hasLines) {
    Silently([&] {
        SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.data());
    });
    if (hasLines) noLines_ = false;
}

std::string_view TSynEdit::Bytes() {
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    const auto* text = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return {text, length};
}

} // namespace orvelin
