// Runs the editor's commands.
#pragma once

#include "EditorCommand.h"

namespace orvelin {

class TSynEdit;

void RunCommand(TSynEdit& editor, TEditorCommand command);

} // namespace orvelin
