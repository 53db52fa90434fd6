// The image row several panels share (a path box, a Browse button and a preview of the file), the
// file dialog behind Browse, and the image file of a drag from outside the editor.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class FDragDropEvent;
class SWidget;

namespace TeskuUi
{
	/** The one filter of the image dialog: the formats the service takes. */
	TESKUEDITOR_API extern const TCHAR* const ImageFileFilter;

	/** Whether the file's extension is one of png, jpg, jpeg and webp, in any case. */
	TESKUEDITOR_API bool IsImageFileName(const FString& Path);

	/** Shows the system's open-file dialog for one image; the absolute path, or empty when cancelled,
	 *  when there is no desktop, or while automation tests run (no dialog then). Game thread. */
	TESKUEDITOR_API FString BrowseForImage();

	/** A "Browse..." button tagged with the id; a chosen file goes to OnPicked, a cancel calls nothing. */
	TESKUEDITOR_API TSharedRef<SWidget> MakeBrowseButton(const FString& Id, TFunction<void(const FString&)> OnPicked);

	/**
	 * The image row: the path box (id IdPrefix) showing Path as it is, handing every commit (Enter or
	 * focus loss) to OnChanged unchecked; Browse (IdPrefix + "Browse"); below, a 96 px preview
	 * (IdPrefix + "Preview") shown while the trimmed path names an existing file. Stores nothing.
	 */
	TESKUEDITOR_API TSharedRef<SWidget> MakeImagePicker(const FString& IdPrefix, const FText& Hint, const FText& Tooltip,
		TFunction<FString()> Path, TFunction<void(const FString&)> OnChanged);

	/** The first image file of a drag of files from outside the editor, absolute, its case kept;
	 *  empty for any other drag. For drag-over (accept or refuse) and drop alike. */
	TESKUEDITOR_API FString DroppedImagePath(const FDragDropEvent& Event);
}
