// SRichTextBlock: a text with inline style tags ("<Bold>x</>"), shown here as its plain text.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/Text/STextBlock.h"

class SLATE_API SRichTextBlock : public STextBlock
{
public:
	/** The text without its tags: "<Tag attr=\"v\">x</>" shows "x". */
	static FString StripMarkup(const FString& Text);

protected:
	virtual FString GetDisplayString() const override { return StripMarkup(GetText().ToString()); }
};
