// The Create page's pictures: the chosen image, the candidates and the last result, and the
// condition image's picker.
#include "UI/Create/STeskuCreate.h"

#include "Services/TeskuGenerateService.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuImagePicker.h"

// Supplies the thumbnails and the condition image's picker that the layout and the candidate tiles
// embed, reading through lambdas whatever can change while a widget lives.
#define LOCTEXT_NAMESPACE "STeskuCreate"

TSharedRef<SWidget> STeskuCreate::MakeChosenPicture()
{
	return SNew(STeskuThumbnail)
		.ImagePath_Lambda([]() { return FTeskuGenerateService::Get().GetState().ImagePath; })
		.Size_Lambda([this]() { return PreviewSize; })
		.bSharp(true);
}

TSharedRef<SWidget> STeskuCreate::MakeCandidatePicture(const FString& ImagePath)
{
	// A fixed path is enough, because RebuildCandidates makes new tiles when a candidate's file
	// changes.
	return SNew(STeskuThumbnail).ImagePath(ImagePath).Size(96.0f);
}

TSharedRef<SWidget> STeskuCreate::MakeResultPicture()
{
	// Refresh replaces ResultAssetId, and the lambda hands the new id to the same widget.
	return SNew(STeskuThumbnail)
		.AssetId_Lambda([this]() { return ResultAssetId; })
		.Size(64.0f)
		.bRequestIfMissing(true)
		.RetryId(TEXT("Create.RetryThumbnail"));
}

TSharedRef<SWidget> STeskuCreate::MakeConditionPicker()
{
	// The path is read from and written to the service, so the page keeps no copy.
	return TeskuUi::MakeImagePicker(TEXT("Create.Condition"), LOCTEXT("ConditionHint", "PBR condition image (.png, .jpg, .webp), optional"),
		LOCTEXT("ConditionTip",
			"Optional. An image of your own that guides the look of the 3D asset's maps: Tesku matches the PBR maps to it. Leave it empty and Tesku chooses what to go by. PNG, JPEG or WebP, 5 MB at most."),
		[]() { return FTeskuGenerateService::Get().GetState().ConditionImage; },
		[](const FString& Path) { FTeskuGenerateService::Get().SetConditionPath(Path); });
}

#undef LOCTEXT_NAMESPACE
