// Runs the editor's commands.
#pragma once

#include "app/editor/EditorCommand.h"

namespace orvelin {

class TSynEdit;

void RunCommand(TSynEdit& editor, TEditorCommand command);

} // namespace orvelin
