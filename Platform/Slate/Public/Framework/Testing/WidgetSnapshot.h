// FWidgetSnapshot: a picture of an arranged window for people: a self-contained HTML page of
// absolutely placed boxes with the brushes' fills, outlines and radii, the texts in the measuring
// font, pictures by file (icons in their tint), and what widgets' own paint drew (boxes with their UV
// region, lines).
// Scripts/widget-picture.sh turns it into a PNG with a headless browser.
#pragma once

#include "CoreMinimal.h"

class SWindow;
class UObject;

class SLATE_API FWidgetSnapshot
{
public:
	/** The page of a window as it was last arranged (arrange or tick it first). */
	static FString ToHtml(const TSharedRef<SWindow>& Window);
	/** Writes the page to a file, with the pictures and fonts it uses copied into snapshot-files/ beside it and
	 *  linked by relative paths, so the page names no path of this computer; false when it could not be written. */
	static bool SaveHtml(const TSharedRef<SWindow>& Window, const FString& FilePath);
	/** How a brush's resource object (a texture) shows: the file or URL of its picture, empty for
	 *  none (an outline then). Unset, every such box shows as an outline. */
	static void SetResourcePicture(TFunction<FString(const UObject*)> InResourcePicture);
};
