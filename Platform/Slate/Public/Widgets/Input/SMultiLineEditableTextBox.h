// SMultiLineEditableTextBox: a multi-line editable text inside a styled box.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/Input/SEditableTextBox.h"

class SLATE_API SMultiLineEditableTextBox : public SEditableTextBox
{
public:
	void Construct(const FArguments& InArgs);
};
