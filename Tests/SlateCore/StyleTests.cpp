// Style sets and the registry: keys in add order, typed look-ups with their defaults, brushes as
// records, and the application style's names.
#include <gtest/gtest.h>

#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateStyleRegistry.h"
#include "Styling/SlateTypes.h"
#include "TeskuTestHelpers.h"

// Six Set calls leave five keys because Test.Color is set twice: the second call swaps the value
// and keeps the key's place at index 0, ahead of Icon, Round, Font and Chip.
TEST(SlateStyle, KeysLookupsAndDefaults)
{
	FSlateStyleSet Style(TEXT("StyleTestSet"));
	// The root has to be set before RootToContentDir is called below, since that call builds the
	// brush's path at once: the root, a slash, "icon", then ".svg".
	Style.SetContentRoot(TEXT("/Plugin/Resources"));
	Style.Set(TEXT("Test.Color"), FLinearColor(0.25f, 0.5f, 0.75f, 1.0f));
	Style.Set(TEXT("Test.Icon"), new FSlateVectorImageBrush(Style.RootToContentDir(TEXT("icon"), TEXT(".svg")), FVector2D(16.0, 16.0)));
	Style.Set(TEXT("Test.Round"), new FSlateRoundedBoxBrush(FLinearColor::Black, 6.0f, FLinearColor::Red, 1.5f));
	Style.Set(TEXT("Test.Font"), FSlateFontInfo(TEXT("Bold"), 12.0f));
	FCheckBoxStyle Chip;
	Chip.SetCheckBoxType(ESlateCheckBoxType::ToggleButton).SetPadding(FMargin(8.0f, 2.0f));
	Style.Set(TEXT("Test.Chip"), Chip);
	Style.Set(TEXT("Test.Color"), FLinearColor::Green);

	const TArray<FName> Keys = Style.GetStyleKeys();
	ASSERT_EQ(Keys.Num(), 5) << "replacing a key keeps one entry";
	EXPECT_EQ(Utf8(Keys[0].ToString()), "Test.Color");
	EXPECT_EQ(Utf8(Keys[4].ToString()), "Test.Chip");

	EXPECT_EQ(Style.GetColor(TEXT("Test.Color")), FLinearColor::Green);
	EXPECT_EQ(Style.GetColor(TEXT("Test.Missing")), FLinearColor::White);
	const FSlateBrush* Icon = Style.GetBrush(TEXT("Test.Icon"));
	EXPECT_EQ(Utf8(Icon->GetImagePath()), "/Plugin/Resources/icon.svg");
	EXPECT_EQ(Icon->ImageType, ESlateBrushImageType::Vector);
	EXPECT_EQ(Icon->ImageSize, FVector2D(16.0, 16.0));
	const FSlateBrush* Round = Style.GetBrush(TEXT("Test.Round"));
	EXPECT_EQ(Round->DrawAs, ESlateBrushDrawType::RoundedBox);
	// The single radius of 6 given to the constructor is spread over all four corners.
	EXPECT_EQ(Round->OutlineSettings.CornerRadii, FVector4(6.0, 6.0, 6.0, 6.0));
	EXPECT_EQ(Round->OutlineSettings.Width, 1.5f);
	EXPECT_EQ(Round->OutlineSettings.RoundingType, ESlateBrushRoundingType::FixedRadius);
	EXPECT_EQ(Round->ImageSize, FVector2D(0.0, 0.0));
	EXPECT_EQ(Style.GetBrush(TEXT("Test.Missing")), Style.GetDefaultBrush()) << "never null";
	// This look-up is the one that tells a missing key from a present one; GetBrush hides the
	// difference behind the default brush.
	EXPECT_EQ(Style.GetOptionalBrush(TEXT("Test.Missing")), nullptr);
	EXPECT_EQ(Style.GetFontStyle(TEXT("Test.Font")).Size, 12.0f);

	const FCheckBoxStyle& Read = Style.GetWidgetStyle<FCheckBoxStyle>(TEXT("Test.Chip"));
	EXPECT_EQ(Read.CheckBoxType, ESlateCheckBoxType::ToggleButton);
	EXPECT_EQ(Read.Padding, FMargin(8.0f, 2.0f));
	EXPECT_EQ(Style.GetWidgetStyle<FButtonStyle>(TEXT("Test.Chip")).NormalPadding, FMargin()) << "another type reads as its default";
	EXPECT_TRUE(Style.HasWidgetStyle<FCheckBoxStyle>(TEXT("Test.Chip")));
	EXPECT_FALSE(Style.HasWidgetStyle<FButtonStyle>(TEXT("Test.Chip")));
}

TEST(SlateStyle, TheRegistryFindsSetsByNameOnceEach)
{
	// Both sets are locals with the same name, while the registry is reached through static calls
	// and hands back the address of the set itself. First must therefore be unregistered before
	// the test ends, or the registry would go on pointing at a dead object.
	FSlateStyleSet First(TEXT("RegistryTestSet"));
	FSlateStyleSet Second(TEXT("RegistryTestSet"));
	EXPECT_TRUE(FSlateStyleRegistry::RegisterSlateStyle(First));
	EXPECT_FALSE(FSlateStyleRegistry::RegisterSlateStyle(Second)) << "a taken name";
	EXPECT_EQ(FSlateStyleRegistry::FindSlateStyle(TEXT("RegistryTestSet")), &First);
	FSlateStyleRegistry::UnRegisterSlateStyle(First);
	EXPECT_EQ(FSlateStyleRegistry::FindSlateStyle(TEXT("RegistryTestSet")), nullptr);
	// Taking out a set that is no longer registered must be accepted quietly, so an owner may
	// unregister twice.
	FSlateStyleRegistry::UnRegisterSlateStyle(First);
}

TEST(SlateStyle, TheApplicationStyleHasTheNamesTheEditorLooksUp)
{
	EXPECT_NE(FSlateStyleRegistry::FindSlateStyle(FAppStyle::GetAppStyleSetName()), nullptr);
	EXPECT_EQ(FAppStyle::GetFontStyle(TEXT("SmallFont")).Size, 8.0f);
	EXPECT_TRUE(FAppStyle::GetFontStyle(TEXT("BoldFont")).IsBold());
	for (const TCHAR* Brush : {TEXT("WhiteBrush"), TEXT("NoBorder"), TEXT("Icons.Error"), TEXT("Menu.Background"), TEXT("Brushes.Panel")})
	{
		// GetBrush would answer an unknown name with the default brush and the check could never
		// fail, so the optional look-up is used.
		EXPECT_NE(FAppStyle::GetOptionalBrush(Brush), nullptr) << Utf8(Brush);
	}
	for (const TCHAR* Button : {TEXT("SimpleButton"), TEXT("PrimaryButton"), TEXT("Button"), TEXT("HoverHintOnly")})
	{
		EXPECT_TRUE(FAppStyle::Get().HasWidgetStyle<FButtonStyle>(Button)) << Utf8(Button);
	}
	EXPECT_EQ(FAppStyle::GetWidgetStyle<FCheckBoxStyle>(TEXT("ToggleButtonCheckbox")).CheckBoxType, ESlateCheckBoxType::ToggleButton);
	// The subdued foreground is a rule for which colour to take, not a colour in itself, so it
	// reports that none is specified.
	EXPECT_EQ(FSlateColor::UseSubduedForeground().GetColorUseRule(), ESlateColorStylingMode::UseColor_Foreground_Subdued);
	EXPECT_FALSE(FSlateColor::UseSubduedForeground().IsColorSpecified());
}
