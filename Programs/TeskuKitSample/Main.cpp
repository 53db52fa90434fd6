// TeskuKitSample [page.html]: the kit's sample window, laid out headless and saved as a snapshot
// page (default Saved/TeskuKitSample.html under the current folder).
#include "CoreMinimal.h"
#include "Commands/TeskuAccountState.h"
#include "Dom/JsonObject.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/WidgetSnapshot.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateTypes.h"
#include "UI/TeskuCostLine.h"
#include "UI/TeskuStyle.h"
#include "UI/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	void SetBalance(int64 Balance)
	{
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock Lock(&State.Lock);
		State.Credits = MakeShared<FJsonObject>();
		State.Credits->SetNumberField(TEXT("total_credits"), (double)Balance);
	}

	TSharedRef<SWidget> Heading(const TCHAR* Text)
	{
		return SNew(STextBlock).Text(FText::FromString(Text)).ColorAndOpacity(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.InkSecondary")));
	}

	TSharedRef<SWidget> Swatches()
	{
		TSharedRef<SWrapBox> Box = SNew(SWrapBox).PreferredSize(560.0f);
		for (const FName& Key : FTeskuStyle::Get().GetStyleKeys())
		{
			const FString Name = Key.ToString();
			if (!Name.StartsWith(TEXT("Tesku.Colors."))) { continue; }
			Box->AddSlot().Padding(2.0f)
			[
				SNew(SBorder).BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Chip"))).BorderBackgroundColor(FTeskuStyle::Get().GetColor(Key)).Padding(FMargin(6.0f, 2.0f))
				[
					SNew(STextBlock).Text(FText::FromString(Name.RightChop(13))).ColorAndOpacity(FLinearColor::Black)
				]
			];
		}
		return Box;
	}

	TSharedRef<SWidget> Pictures(const FString& Prefix, const TArray<const TCHAR*>& Names)
	{
		TSharedRef<SWrapBox> Box = SNew(SWrapBox).PreferredSize(560.0f);
		for (const TCHAR* Name : Names)
		{
			Box->AddSlot().Padding(3.0f)[SNew(SImage).Image(FTeskuStyle::Get().GetBrush(FName(*(Prefix + Name))))];
		}
		return Box;
	}

	TSharedRef<SWidget> Chips()
	{
		const FCheckBoxStyle* Chip = &FTeskuStyle::Get().GetWidgetStyle<FCheckBoxStyle>(TEXT("Tesku.ChipToggle"));
		TSharedRef<SHorizontalBox> Row = SNew(SHorizontalBox);
		const TCHAR* const Labels[] = {TEXT("storage 12"), TEXT("light 3"), TEXT("wood 7")};
		for (int32 Index = 0; Index < 3; ++Index)
		{
			Row->AddSlot().AutoWidth().Padding(2.0f)
			[
				TeskuUi::Tag(SNew(SCheckBox).Style(Chip).IsChecked(Index == 0 ? ECheckBoxState::Checked : ECheckBoxState::Unchecked)
					[SNew(STextBlock).Text(FText::FromString(Labels[Index]))], FString::Printf(TEXT("Sample.Chip.%d"), Index))
			];
		}
		return Row;
	}
}

int main(int ArgC, char** ArgV)
{
	const FString Page = ArgC > 1 ? FString(UTF8_TO_TCHAR(ArgV[1])) : FPaths::ConvertRelativePathToFull(TEXT("Saved/TeskuKitSample.html"));
	FSlateApplication::Create();
	FTeskuStyle::Create();
	SetBalance(12500);

	TSharedRef<SWindow> Window = SNew(SWindow).Title(FText::FromString(TEXT("Tesku kit"))).ClientSize(FVector2D(600.0, 760.0))
	[
		SNew(SBorder).BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Thumb"))).Padding(12.0f)
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 0.0f, 0.0f, 8.0f)
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)[SNew(SImage).Image(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Mark")))]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(8.0f, 0.0f)
				[
					SNew(STextBlock).Text(FText::FromString(TEXT("Tesku interface kit"))).ColorAndOpacity(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Ink")))
				]
			]
			+ SVerticalBox::Slot().AutoHeight()[Heading(TEXT("Colours"))]
			+ SVerticalBox::Slot().AutoHeight()[Swatches()]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Icons"))]
			+ SVerticalBox::Slot().AutoHeight()[Pictures(TEXT("Tesku.Icon."), FTeskuStyle::IconNames())]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Category glyphs"))]
			+ SVerticalBox::Slot().AutoHeight()[Pictures(TEXT("Tesku.Glyph."), FTeskuStyle::GlyphNames())]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Filter chips"))]
			+ SVerticalBox::Slot().AutoHeight()[Chips()]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Cost lines: covered, short, unknown"))]
			+ SVerticalBox::Slot().AutoHeight()[TeskuUi::MakeCostLine(TEXT("Sample.Enough"), []() { return (int64)120; }, FText::FromString(TEXT("retexture")))]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SBox).WidthOverride(300.0f)
				[
					TeskuUi::MakeCostLine(TEXT("Sample.Short"), []() { return (int64)15000; }, FText::FromString(TEXT("create this asset")))
				]
			]
			+ SVerticalBox::Slot().AutoHeight()[TeskuUi::MakeCostLine(TEXT("Sample.Unknown"), []() { return (int64)-1; }, FText::FromString(TEXT("generate")))]
		]
	];
	FSlateApplication::Get().AddWindow(Window);
	FSlateApplication::Get().ArrangeWindow(Window);
	const bool bSaved = FWidgetSnapshot::SaveHtml(Window, Page);
	FTeskuStyle::Shutdown();
	FSlateApplication::Shutdown();
	if (!bSaved)
	{
		fprintf(stderr, "Could not write %s\n", TCHAR_TO_UTF8(*Page));
		return 1;
	}
	printf("%s\n", TCHAR_TO_UTF8(*Page));
	return 0;
}
