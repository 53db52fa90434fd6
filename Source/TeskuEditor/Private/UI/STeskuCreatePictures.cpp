// The Create page's pictures: the chosen image, the candidates and the last result, and the
// condition image's picker.
#include "UI/STeskuCreate.h"

#include "Services/TeskuGenerateService.h"
#include "UI/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"

#define LOCTEXT_NAMESPACE "STeskuCreate"

TSharedRef<SWidget> STeskuCreate::MakeChosenPicture()
{
	return SNew(SBox)
		.WidthOverride_Lambda([this]() { return FOptionalSize(PreviewSize); })
		.HeightOverride_Lambda([this]() { return FOptionalSize(PreviewSize); });
}

TSharedRef<SWidget> STeskuCreate::MakeCandidatePicture(const FString& ImagePath)
{
	return SNew(SBox).WidthOverride(96.0f).HeightOverride(96.0f);
}

TSharedRef<SWidget> STeskuCreate::MakeResultPicture()
{
	return SNew(SBox).WidthOverride(64.0f).HeightOverride(64.0f);
}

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
