// The document commands behind Open, the two saves and the script switch. Each works on the
// editor's lines and the codec under CurrentScript, which it reads once and hands down, runs
// its lines on the line runner (LineRunner.h), and lets the file layer's errors through.
#pragma once

#include <QString>

#include <cstdint>

namespace orvelin {

class TEditorLines;

// Reads the file, then puts one line per line of the file into the editor as OpenRule.h
// says: every line as read when the file is UTF-8 throughout, and otherwise a line that holds
// UTF-8 Thai as it was read and every other line encoded from the ANSI form. The editor is
// touched only after the whole file was read, so a file that cannot be read leaves it as it
// was.
void OpenDocument(TEditorLines& editor, const QString& path);

// "Save Type ANSI": every line folded into the ANSI form, each followed by CR LF. The
// editor's text and marks are not touched.
void SaveDocumentAnsi(const TEditorLines& editor, const QString& path);

// "Save Type UTF8": the editor's lines as they are, each followed by CR LF; modified lines
// are marked saved once the file is complete.
void SaveDocumentUtf8(TEditorLines& editor, const QString& path);

// Carries the document over to another row of the script table: each character at an
// assigned position of the current row becomes the character at the same position of `row`,
// which becomes current; every other byte stays as it is.
void SwitchScript(TEditorLines& editor, std::int32_t row);

} // namespace orvelin
