// STeskuThumbnail: the square picture tile of a library asset (by id) or of an image file, with a
// category glyph while no picture can be drawn and, for an asset, its thumbnail's state and a Retry.
// Every changing part is a getter that asks the thumbnail cache afresh, so the tile keeps no state.
#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "Layout/Visibility.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

struct FSlateBrush;

class TESKUEDITOR_API STeskuThumbnail : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuThumbnail) : _Size(120.0f), _bRequestIfMissing(false), _bSharp(false) {}
		/** Library asset whose thumbnail is shown. Given at all (even empty), the tile has a Retry button. */
		SLATE_ATTRIBUTE(FString, AssetId)
		/** Image file to show; a non-empty path wins over the asset id and shows no state. */
		SLATE_ATTRIBUTE(FString, ImagePath)
		/** The asset's category text; picks the glyph. */
		SLATE_ATTRIBUTE(FString, Category)
		/** Width and height in Slate units; may be bound, the tile follows it. */
		SLATE_ATTRIBUTE(float, Size)
		/** Queue a download when the asset has no thumbnail file yet. */
		SLATE_ARGUMENT(bool, bRequestIfMissing)
		/** Ask for a picture of the tile's own size rather than the shared small one. */
		SLATE_ARGUMENT(bool, bSharp)
		/** UI id of the Retry button; empty gives it no id tag. */
		SLATE_ARGUMENT(FString, RetryId)
	SLATE_END_ARGS()

	virtual ~STeskuThumbnail() override;

	void Construct(const FArguments& InArgs);

	/** The style brush of the glyph for a category text ("Tesku.Glyph.object" when nothing matches). */
	static FName GlyphBrushName(const FString& Category);

	/** The pixel size the tile asks the cache for: 128 unless sharp, else the size rounded up. */
	int32 RequestedPixelSize() const;

private:
	FString ResolvePath() const;
	const FSlateBrush* GetPictureBrush() const;
	const FSlateBrush* GetGlyphBrush() const;
	EVisibility GetGlyphVisibility() const;
	EVisibility GetRetryVisibility() const;
	FText GetStateToolTip() const;
	FReply OnRetryClicked();
	/** The asset id when the tile tells an asset's state: given, not empty, and no image path wins. */
	bool ShowsAssetState(FString& OutAssetId) const;

	TAttribute<FString> AssetId;
	TAttribute<FString> ImagePath;
	TAttribute<FString> Category;
	TAttribute<float> Size;
	bool bRequestIfMissing = false;
	bool bSharp = false;
};
