// Small controls the panels share: a radio choice among a few words, the icon-and-label content
// of a panel button, and the cut of a length-limited text box.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"
#include "Styling/SlateColor.h"
#include "Templates/Function.h"

class SWidget;

namespace TeskuUi
{
	/** A check box in the application's "RadioButton" look, checked while IsChosen says so (read on every
	 *  paint); any click runs Choose, so clicking the chosen entry keeps it chosen. Tagged with the id. */
	TESKUEDITOR_API TSharedRef<SWidget> MakeRadio(const FString& Id, const FText& Label, const FText& ToolTip, TFunction<bool()> IsChosen,
		TFunction<void()> Choose);

	/** The style brush of that name (in its own colours unless a tint is given), a 4-unit gap, then the
	 *  label; both centred vertically. */
	TESKUEDITOR_API TSharedRef<SWidget> MakeIconLabel(FName Brush, const FText& Label, TOptional<FSlateColor> Tint = {});

	/** The first MaxLength characters of a typed text, one fewer when the cut would split a surrogate pair. */
	TESKUEDITOR_API FString CutText(const FString& Text, int32 MaxLength);
}
