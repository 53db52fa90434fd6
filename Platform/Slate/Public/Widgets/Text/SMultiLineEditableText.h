// SMultiLineEditableText: an editable text of several lines, wrapped like a text block; Enter
// starts a new line and Ctrl+Enter commits.
#pragma once

#include "Widgets/Input/SEditableText.h"

class SLATE_API SMultiLineEditableText : public SEditableText
{
public:
	SMultiLineEditableText() { bMultiLine = true; }
};
