// The Create page's pictures: the chosen image, the candidates and the last result, and the
// condition image's picker.
#include "UI/STeskuCreate.h"

#include "Services/TeskuGenerateService.h"
#include "UI/STeskuThumbnail.h"
#include "UI/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"

#define LOCTEXT_NAMESPACE "STeskuCreate"

// Path and size are bound as lambdas, not copied, so the picture follows the generate service's
// state and PreviewSize without being rebuilt. The size lambda holds a bare this, so the widget
// belongs inside the page that made it.
TSharedRef<SWidget> STeskuCreate::MakeChosenPicture()
{
	return SNew(STeskuThumbnail)
		.ImagePath_Lambda([]() { return FTeskuGenerateService::Get().GetState().ImagePath; })
		.Size_Lambda([this]() { return PreviewSize; })
		.bSharp(true);
}

// Unlike the chosen picture, the path is fixed when the widget is made; showing another candidate
// takes a new widget.
TSharedRef<SWidget> STeskuCreate::MakeCandidatePicture(const FString& ImagePath)
{
	return SNew(STeskuThumbnail).ImagePath(ImagePath).Size(96.0f);
}

// Looks its picture up by asset id instead of by file path, reading ResultAssetId through a lambda
// so that a new result shows in the same widget.
TSharedRef<SWidget> STeskuCreate::MakeResultPicture()
{
	return SNew(STeskuThumbnail)
		.AssetId_Lambda([this]() { return ResultAssetId; })
		.Size(64.0f)
		.bRequestIfMissing(true)
		.RetryId(TEXT("Create.RetryThumbnail"));
}

// The text box keeps no state of its own on the page: it shows the service's ConditionImage and
// writes each edit straight back through SetConditionPath, on every change and not only on commit.
// A path set elsewhere in the service therefore appears here too.
TSharedRef<SWidget> STeskuCreate::MakeConditionPicker()
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(1.0f)
		[
			TeskuUi::Tag(SNew(SEditableTextBox)
				.Text_Lambda([]() { return FText::FromString(FTeskuGenerateService::Get().GetState().ConditionImage); })
				.HintText(LOCTEXT("ConditionHint", "PBR condition image (.png, .jpg, .webp), optional"))
				.OnTextChanged_Lambda([](const FText& Text) { FTeskuGenerateService::Get().SetConditionPath(Text.ToString()); }),
				TEXT("Create.Condition"))
		]
		+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::Tag(SNew(SButton).Text(LOCTEXT("Browse", "Browse...")), TEXT("Create.ConditionBrowse"))];
}

#undef LOCTEXT_NAMESPACE
