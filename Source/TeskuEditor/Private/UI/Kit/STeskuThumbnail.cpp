/*
 * Draws a square tile from stacked layers: background, category glyph, picture and, for an asset,
 * a Retry button. Construct builds the layers once, and Slate then polls the getters for whatever
 * can change. ResolvePath settles which file to show, and the picture and the glyph ask the
 * thumbnail cache for it with the same path and pixel size, so the glyph gives way when the
 * picture has a brush. Retry only tells the cache; the tile picks up the result through the same
 * getters.
 */
#include "UI/Kit/STeskuThumbnail.h"

#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "Styling/SlateTypes.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SOverlay.h"

#define LOCTEXT_NAMESPACE "STeskuThumbnail"

namespace Tesku::Private::ThumbnailTile
{
	// Stands in when the size is unset or NaN. The widget's Size argument starts at the same 120
	// in the header, so keep the two equal.
	constexpr float DefaultSize = 120.0f;
	/** The largest side a sharp tile asks for; beyond it no bucket is sharper anyway. */
	constexpr float MaxRequestedSize = 4096.0f;

	// Keyword must be lower case, since GlyphBrushName lowers the category and then compares
	// case-sensitively. Glyph is the last part of a "Tesku.Glyph." brush name.
	struct FGlyphRow
	{
		const TCHAR* Keyword;
		const TCHAR* Glyph;
	};

	// Order matters: "tableware" must win over "table", "tool" over "box".
	const FGlyphRow GlyphRows[] = {
		{TEXT("furnit"), TEXT("furniture")},
		{TEXT("chair"), TEXT("furniture")},
		{TEXT("tableware"), TEXT("kitchen")},
		{TEXT("table"), TEXT("furniture")},
		{TEXT("seat"), TEXT("furniture")},
		{TEXT("sofa"), TEXT("furniture")},
		{TEXT("stool"), TEXT("furniture")},
		{TEXT("kitchen"), TEXT("kitchen")},
		{TEXT("cook"), TEXT("kitchen")},
		{TEXT("food"), TEXT("kitchen")},
		{TEXT("drink"), TEXT("kitchen")},
		{TEXT("mug"), TEXT("kitchen")},
		{TEXT("tool"), TEXT("tool")},
		{TEXT("hardware"), TEXT("tool")},
		{TEXT("weapon"), TEXT("tool")},
		{TEXT("plant"), TEXT("plant")},
		{TEXT("flower"), TEXT("plant")},
		{TEXT("tree"), TEXT("plant")},
		{TEXT("garden"), TEXT("plant")},
		{TEXT("light"), TEXT("light")},
		{TEXT("lamp"), TEXT("light")},
		{TEXT("storage"), TEXT("storage")},
		{TEXT("container"), TEXT("storage")},
		{TEXT("packag"), TEXT("storage")},
		{TEXT("box"), TEXT("storage")},
		{TEXT("crate"), TEXT("storage")},
		{TEXT("electr"), TEXT("electronics")},
		{TEXT("device"), TEXT("electronics")},
		{TEXT("appliance"), TEXT("electronics")},
		{TEXT("comput"), TEXT("electronics")},
		{TEXT("sport"), TEXT("sport")},
		{TEXT("toy"), TEXT("sport")},
		{TEXT("ball"), TEXT("sport")},
		{TEXT("decor"), TEXT("decor")},
		{TEXT("ornament"), TEXT("decor")},
		{TEXT("art"), TEXT("decor")},
		{TEXT("vase"), TEXT("decor")},
	};
}

STeskuThumbnail::~STeskuThumbnail() = default;

void STeskuThumbnail::Construct(const FArguments& InArgs)
{
	using namespace Tesku::Private::ThumbnailTile;
	AssetId = InArgs._AssetId;
	ImagePath = InArgs._ImagePath;
	Category = InArgs._Category;
	Size = InArgs._Size;
	bRequestIfMissing = InArgs._bRequestIfMissing;
	bSharp = InArgs._bSharp;

	const ISlateStyle& Style = FTeskuStyle::Get();
	const FSlateBrush* const Background = Style.GetBrush(TEXT("Tesku.Thumb"));
	const FSlateBrush* const RetryIcon = Style.GetBrush(TEXT("Tesku.Icon.create_retry"));
	const FSlateColor GlyphTint = Style.GetSlateColor(TEXT("Tesku.Colors.Line"));
	const FSlateColor RetryTint = Style.GetSlateColor(TEXT("Tesku.Colors.InkSecondary"));

	// The box follows a bound size; an unset one stands for the default.
	const TAttribute<float> BoxSize = Size.IsSet() ? Size : TAttribute<float>(DefaultSize);
	// Turns the float into the type SBox wants. The lambda holds its own copy of the attribute,
	// not the widget, and evaluates it on each call, so a bound size is followed.
	const TAttribute<FOptionalSize> SideOverride = TAttribute<FOptionalSize>::CreateLambda([BoxSize]() { return FOptionalSize(BoxSize.Get()); });

	// Slots added later draw over earlier ones, so the order below matters: the background lies
	// under the glyph, the picture covers both, and Retry comes last to stay visible and clickable
	// on top.
	TSharedRef<SOverlay> Overlay = SNew(SOverlay).ToolTipText(this, &STeskuThumbnail::GetStateToolTip);
	Overlay->AddSlot()[SNew(SBorder).BorderImage(Background).Padding(0.0f)];
	Overlay->AddSlot()
		.HAlign(HAlign_Center)
		.VAlign(VAlign_Center)
		[
			SNew(SImage)
				.Image(this, &STeskuThumbnail::GetGlyphBrush)
				.ColorAndOpacity(GlyphTint)
				.Visibility(this, &STeskuThumbnail::GetGlyphVisibility)
		];
	Overlay->AddSlot()[SNew(SImage).Image(this, &STeskuThumbnail::GetPictureBrush)];

	// Asks whether the argument was given, not whether the id is empty: a bound id may be empty
	// now and filled later. Until then GetRetryVisibility keeps the button collapsed.
	if (InArgs._AssetId.IsSet())
	{
		TSharedRef<SButton> Retry = SNew(SButton)
			.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
			.ContentPadding(3.0f)
			.ToolTipText(LOCTEXT("RetryTip", "Fetch the thumbnail again (load_thumbnails)"))
			.OnClicked(this, &STeskuThumbnail::OnRetryClicked)
			.Visibility(this, &STeskuThumbnail::GetRetryVisibility)
			[
				SNew(SImage).Image(RetryIcon).ColorAndOpacity(RetryTint)
			];
		if (!InArgs._RetryId.IsEmpty())
		{
			TeskuUi::Tag(Retry, InArgs._RetryId);
		}
		Overlay->AddSlot().HAlign(HAlign_Right).VAlign(VAlign_Bottom).Padding(3.0f)[Retry];
	}

	ChildSlot
	[
		SNew(SBox)
			.WidthOverride(SideOverride)
			.HeightOverride(SideOverride)
			[
				Overlay
			]
	];
}

// Takes the first row whose keyword occurs anywhere in the text. "Garden furniture" matches
// "furnit" long before "garden" and gives "Tesku.Glyph.furniture"; "Toolbox" matches "tool" before
// "box" and gives "Tesku.Glyph.tool".
FName STeskuThumbnail::GlyphBrushName(const FString& InCategory)
{
	using namespace Tesku::Private::ThumbnailTile;
	const FString Lower = InCategory.ToLower();
	if (!Lower.IsEmpty())
	{
		for (const FGlyphRow& Row : GlyphRows)
		{
			if (Lower.Contains(Row.Keyword, ESearchCase::CaseSensitive))
			{
				return FName(*FString::Printf(TEXT("Tesku.Glyph.%s"), Row.Glyph));
			}
		}
	}
	return FName(TEXT("Tesku.Glyph.object"));
}

int32 STeskuThumbnail::RequestedPixelSize() const
{
	using namespace Tesku::Private::ThumbnailTile;
	// Tiles that are not sharp ask for one fixed size whatever their own, so they can share one
	// cached picture per file.
	if (!bSharp) { return 128; }
	float Side = Size.Get(DefaultSize);
	// A NaN or absurd bound size must not reach the float-to-int conversion.
	if (FMath::IsNaN(Side)) { Side = DefaultSize; }
	// Gives a whole size from 1 to 4096 after rounding up: 120.4 becomes 121, 0 becomes 1 and
	// 10000 becomes 4096.
	Side = FMath::Clamp(Side, 1.0f, MaxRequestedSize);
	return FMath::CeilToInt(Side);
}

// An empty result means there is neither an image path nor a known thumbnail file; GetPictureBrush
// takes that as its cue to request one.
FString STeskuThumbnail::ResolvePath() const
{
	const FString Image = ImagePath.Get(FString());
	if (!Image.IsEmpty()) { return Image; }
	return FTeskuThumbnailCache::Get().PathFor(AssetId.Get(FString()));
}

// Though const, this getter sets work going in the cache. Slate calls it repeatedly, so
// RequestMissing is asked again for as long as no path turns up and has to stand such repeats.
const FSlateBrush* STeskuThumbnail::GetPictureBrush() const
{
	FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
	const FString Path = ResolvePath();
	if (Path.IsEmpty() && bRequestIfMissing && ImagePath.Get(FString()).IsEmpty())
	{
		Cache.RequestMissing(AssetId.Get(FString()));
	}
	const FSlateBrush* Brush = Cache.FindOrQueue(Path, RequestedPixelSize());
	// A null brush means the cache has no picture to give for now. "NoBrush" draws nothing, which
	// lets the glyph underneath show through.
	return Brush != nullptr ? Brush : FAppStyle::Get().GetBrush(TEXT("NoBrush"));
}

const FSlateBrush* STeskuThumbnail::GetGlyphBrush() const
{
	return FTeskuStyle::Get().GetBrush(GlyphBrushName(Category.Get(FString())));
}

EVisibility STeskuThumbnail::GetGlyphVisibility() const
{
	// Must use the same path and size as GetPictureBrush. With a different size the glyph could
	// vanish before the picture is ready, or linger behind it.
	const FSlateBrush* Brush = FTeskuThumbnailCache::Get().FindOrQueue(ResolvePath(), RequestedPixelSize());
	// HitTestInvisible keeps the glyph from catching the mouse.
	return Brush != nullptr ? EVisibility::Collapsed : EVisibility::HitTestInvisible;
}

bool STeskuThumbnail::ShowsAssetState(FString& OutAssetId) const
{
	// Filled even when the result is false, so callers must go by the return value and not by the
	// id.
	OutAssetId = AssetId.Get(FString());
	return !OutAssetId.IsEmpty() && ImagePath.Get(FString()).IsEmpty();
}

EVisibility STeskuThumbnail::GetRetryVisibility() const
{
	FString Id;
	if (!ShowsAssetState(Id)) { return EVisibility::Collapsed; }
	// Asks with the same arguments as GetStateToolTip, so the button and the tooltip tell of the
	// same state. The button is collapsed while loading and comes back if that fails.
	const ETeskuThumbnailStatus State = FTeskuThumbnailCache::Get().AssetStatus(Id, true);
	return State == ETeskuThumbnailStatus::Missing || State == ETeskuThumbnailStatus::Failed ? EVisibility::Visible : EVisibility::Collapsed;
}

FText STeskuThumbnail::GetStateToolTip() const
{
	FString Id;
	if (!ShowsAssetState(Id)) { return FText::GetEmpty(); }
	switch (FTeskuThumbnailCache::Get().AssetStatus(Id, true))
	{
	case ETeskuThumbnailStatus::Missing:
		return LOCTEXT("Missing", "No picture yet. Retry asks Tesku for it (a material's is made from its colour map).");
	case ETeskuThumbnailStatus::Loading:
		return LOCTEXT("Loading", "Loading the thumbnail...");
	case ETeskuThumbnailStatus::Failed:
		return LOCTEXT("Failed", "The thumbnail could not be read. Retry fetches it again.");
	default:
		return FText::GetEmpty();
	}
}

FReply STeskuThumbnail::OnRetryClicked()
{
	// Nothing is updated on the tile itself: the next poll of the getters reads the new state from
	// the cache.
	FTeskuThumbnailCache::Get().Retry(AssetId.Get(FString()));
	return FReply::Handled();
}

#undef LOCTEXT_NAMESPACE
