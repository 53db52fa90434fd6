// SSearchBox: a text box for search words, with "Search" as its hint; it holds an editable text.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/Input/SEditableTextBox.h"

class SLATE_API SSearchBox : public SEditableTextBox
{
public:
	void Construct(const FArguments& InArgs);
};
