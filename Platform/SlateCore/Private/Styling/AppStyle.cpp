/*
 * Builds the application's style set, a table of named colours, fonts, brushes and widget styles,
 * and hands it out as one shared instance. The first request builds the set and registers it by
 * name, so that icons and other lookups by style set name can find it; later requests return the
 * same object. Within the build, simple brushes and styles come first because the compound styles
 * further down copy them.
 */
#include "Styling/AppStyle.h"

#include "Styling/CoreStyle.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateStyleRegistry.h"
#include "Styling/SlateTypes.h"

namespace Tesku::Private::AppStyle
{
	// Reads the digits as an sRGB colour and converts it to linear: "c0c0c0" is 192 / 255 = 0.75
	// in sRGB and about 0.53 in linear space.
	FLinearColor Hex(const TCHAR* Text)
	{
		return FLinearColor::FromSRGBColor(FColor::FromHex(Text));
	}

	/** A button's looks; a disabled one shows its own, flatter brush (its text is dimmed where it is drawn). */
	FButtonStyle MakeButton(const FSlateBrush& Normal, const FSlateBrush& Hovered, const FSlateBrush& Pressed, const FSlateBrush& Disabled, const FMargin& Padding)
	{
		FButtonStyle Style;
		// Normal and pressed padding are the same, so the content does not shift when the button
		// is pressed.
		Style.SetNormal(Normal).SetHovered(Hovered).SetPressed(Pressed).SetDisabled(Disabled).SetNormalPadding(Padding).SetPressedPadding(Padding);
		return Style;
	}

	FCheckBoxStyle MakeCheckBox(ESlateCheckBoxType::Type Type, const FSlateBrush& Off, const FSlateBrush& On)
	{
		FCheckBoxStyle Style;
		// Hovering and pressing do not change the picture, and an undetermined box looks the same
		// as an unchecked one.
		Style.SetCheckBoxType(Type)
			.SetUncheckedImage(Off).SetUncheckedHoveredImage(Off).SetUncheckedPressedImage(Off)
			.SetCheckedImage(On).SetCheckedHoveredImage(On).SetCheckedPressedImage(On)
			.SetUndeterminedImage(Off).SetUndeterminedHoveredImage(Off).SetUndeterminedPressedImage(Off)
			.SetPadding(FMargin(2.0f));
		return Style;
	}

	/** The application's style set with the keys the editor's widgets use. */
	TSharedRef<FSlateStyleSet> Build()
	{
		// This name is the key under which the registry finds the set.
		TSharedRef<FSlateStyleSet> Style = MakeShared<FSlateStyleSet>(FName(TEXT("EditorStyle")));
		// The engine's own pictures are not here: simple ones of our own stand in, at the engine's paths.
		Style->SetContentRoot(TEXT(SLATECORE_RESOURCES_DIR "/Slate"));

		// A colour set here can be read back both as a linear colour and as a slate colour, since
		// the style set stores it in both forms.
		Style->Set(TEXT("Colors.Foreground"), Hex(TEXT("c0c0c0")));
		Style->Set(TEXT("Colors.ForegroundHover"), Hex(TEXT("ffffff")));
		Style->Set(TEXT("Colors.Panel"), Hex(TEXT("242424")));
		Style->Set(TEXT("Colors.Recessed"), Hex(TEXT("1a1a1a")));
		Style->Set(TEXT("Colors.Header"), Hex(TEXT("2f2f2f")));
		Style->Set(TEXT("Colors.Primary"), Hex(TEXT("0070e0")));
		Style->Set(TEXT("Colors.Error"), Hex(TEXT("ef3535")));
		Style->Set(TEXT("Colors.Warning"), Hex(TEXT("ffb800")));
		Style->Set(TEXT("Colors.Success"), Hex(TEXT("1fe44b")));
		// The colour that marks the chosen one of several items.
		Style->Set(TEXT("SelectionColor"), FSlateColor(Hex(TEXT("0070e0"))));

		// Sizes are in points, so 10 measures as 13.33 pixels per em. The typeface name is matched
		// by the words it contains when text is measured: "Bold" selects the bold face and
		// "Regular" the default one.
		Style->Set(TEXT("NormalFont"), FSlateFontInfo(TEXT("Regular"), 10.0f));
		Style->Set(TEXT("SmallFont"), FSlateFontInfo(TEXT("Regular"), 8.0f));
		Style->Set(TEXT("BoldFont"), FSlateFontInfo(TEXT("Bold"), 10.0f));
		Style->Set(TEXT("SmallFontBold"), FSlateFontInfo(TEXT("Bold"), 8.0f));
		Style->Set(TEXT("HeadingExtraSmall"), FSlateFontInfo(TEXT("Bold"), 11.0f));
		Style->Set(TEXT("LargeFont"), FSlateFontInfo(TEXT("Bold"), 14.0f));
		Style->Set(TEXT("HeadingSmall"), FSlateFontInfo(TEXT("Bold"), 14.0f));
		Style->Set(TEXT("PropertyWindow.NormalFont"), FSlateFontInfo(TEXT("Regular"), 8.0f));
		Style->Set(TEXT("PropertyWindow.BoldFont"), FSlateFontInfo(TEXT("Bold"), 8.0f));
		Style->Set(TEXT("DetailsView.CategoryFontStyle"), FSlateFontInfo(TEXT("Bold"), 10.0f));

		FTextBlockStyle NormalText;
		// The text has no fixed colour; it takes the foreground colour in effect where it is
		// drawn.
		NormalText.SetFont(FSlateFontInfo(TEXT("Regular"), 10.0f)).SetColorAndOpacity(FSlateColor::UseForeground());
		Style->Set(TEXT("NormalText"), NormalText);
		// Starts as a copy, so the small text differs from the normal text in size alone and keeps
		// its foreground colour.
		FTextBlockStyle SmallText = NormalText;
		SmallText.SetFontSize(8.0f);
		Style->Set(TEXT("SmallText"), SmallText);

		// The style set takes ownership of each brush passed as a pointer, so every entry needs an
		// allocation of its own; registering one pointer under two keys would delete it twice.
		Style->Set(TEXT("WhiteBrush"), new FSlateColorBrush(FLinearColor::White));
		// The same key is used again below for a button style. The two do not collide, because
		// brushes and widget styles are kept in separate maps.
		Style->Set(TEXT("NoBorder"), new FSlateNoResource());
		Style->Set(TEXT("Border"), new FSlateRoundedBoxBrush(Hex(TEXT("2f2f2f")), 4.0f));
		Style->Set(TEXT("Brushes.Panel"), new FSlateColorBrush(Hex(TEXT("242424"))));
		Style->Set(TEXT("Brushes.Recessed"), new FSlateColorBrush(Hex(TEXT("1a1a1a"))));
		Style->Set(TEXT("Brushes.Header"), new FSlateColorBrush(Hex(TEXT("2f2f2f"))));
		Style->Set(TEXT("ToolPanel.GroupBorder"), new FSlateRoundedBoxBrush(Hex(TEXT("242424")), 4.0f));
		Style->Set(TEXT("ToolPanel.DarkGroupBorder"), new FSlateRoundedBoxBrush(Hex(TEXT("1a1a1a")), 4.0f));
		Style->Set(TEXT("Menu.Background"), new FSlateRoundedBoxBrush(Hex(TEXT("383838")), 4.0f, Hex(TEXT("4a4a4a")), 1.0f));

		const TCHAR* const Icons[] = {TEXT("Error"), TEXT("Warning"), TEXT("Info"), TEXT("Check"), TEXT("Success"), TEXT("Refresh"),
			TEXT("Search"), TEXT("Delete"), TEXT("Plus"), TEXT("PlusCircle"), TEXT("X"), TEXT("Download"), TEXT("Import"), TEXT("Cloud"),
			TEXT("Star"), TEXT("Layout"), TEXT("Help"), TEXT("Settings"), TEXT("FolderOpen"), TEXT("FilledCircle"), TEXT("Edit"),
			TEXT("Duplicate"), TEXT("ChevronUp"), TEXT("ChevronDown"), TEXT("ChevronRight"), TEXT("SelectInViewport")};
		for (const TCHAR* Icon : Icons)
		{
			// Each name gives both the key and the file: "Search" becomes the key "Icons.Search"
			// and the path Common/Search.svg under the content root. A new entry therefore needs a
			// picture of the same name.
			const FString Key = FString::Printf(TEXT("Icons.%s"), Icon);
			// RootToContentDir joins the path immediately, so the content root has to be set
			// before this point.
			Style->Set(FName(*Key), new FSlateVectorImageBrush(Style->RootToContentDir(FString(TEXT("Common/")) + Icon, TEXT(".svg")), FVector2D(16.0, 16.0)));
		}
		Style->Set(TEXT("ClassIcon.Texture2D"), new FSlateVectorImageBrush(Style->RootToContentDir(TEXT("ClassIcons/Texture2D"), TEXT(".svg")), FVector2D(16.0, 16.0)));
		Style->Set(TEXT("LevelViewport.HighResScreenshot"), new FSlateVectorImageBrush(Style->RootToContentDir(TEXT("Viewport/HighResScreenshot"), TEXT(".svg")), FVector2D(16.0, 16.0)));

		// These are plain local values rather than allocations, because the widget styles store
		// copies of them.
		const FSlateRoundedBoxBrush ButtonNormal(Hex(TEXT("383838")), 4.0f);
		const FSlateRoundedBoxBrush ButtonHovered(Hex(TEXT("575757")), 4.0f);
		const FSlateRoundedBoxBrush ButtonPressed(Hex(TEXT("2a2a2a")), 4.0f);
		// Disabled: the panel's own colour with a faint outline, so the button reads as unavailable.
		const FSlateRoundedBoxBrush ButtonDisabled(Hex(TEXT("262626")), 4.0f, Hex(TEXT("333333")), 1.0f);
		Style->Set(TEXT("Button"), MakeButton(ButtonNormal, ButtonHovered, ButtonPressed, ButtonDisabled, FMargin(8.0f, 2.0f)));
		const FSlateRoundedBoxBrush PrimaryNormal(Hex(TEXT("0070e0")), 4.0f);
		const FSlateRoundedBoxBrush PrimaryHovered(Hex(TEXT("0e86ff")), 4.0f);
		// Pressing returns to the normal colour, so the press shows as the hover highlight going
		// away; the disabled look is shared with the ordinary button.
		Style->Set(TEXT("PrimaryButton"), MakeButton(PrimaryNormal, PrimaryHovered, PrimaryNormal, ButtonDisabled, FMargin(8.0f, 2.0f)));
		const FSlateNoResource Nothing;
		// Invisible until the pointer is over it; disabled, it draws no background at all.
		Style->Set(TEXT("SimpleButton"), MakeButton(Nothing, ButtonHovered, ButtonPressed, Nothing, FMargin(0.0f)));
		Style->Set(TEXT("NoBorder"), MakeButton(Nothing, Nothing, Nothing, Nothing, FMargin(0.0f)));
		// The hint is white at a tenth of full opacity, which lightens whatever colour lies behind
		// it.
		Style->Set(TEXT("HoverHintOnly"), MakeButton(Nothing, FSlateRoundedBoxBrush(FLinearColor(1.0f, 1.0f, 1.0f, 0.1f), 4.0f), Nothing, Nothing, FMargin(0.0f)));

		const FSlateRoundedBoxBrush BoxOff(Hex(TEXT("1a1a1a")), 3.0f, Hex(TEXT("575757")), 1.0f, FVector2D(16.0, 16.0));
		const FSlateRoundedBoxBrush BoxOn(Hex(TEXT("0070e0")), 3.0f, Hex(TEXT("0070e0")), 1.0f, FVector2D(16.0, 16.0));
		Style->Set(TEXT("Checkbox"), MakeCheckBox(ESlateCheckBoxType::CheckBox, BoxOff, BoxOn));
		// A radius of 8 on a 16 by 16 box is half its side, which turns the box into a circle.
		// Otherwise the style is built like the check box, including its type.
		Style->Set(TEXT("RadioButton"), MakeCheckBox(ESlateCheckBoxType::CheckBox, FSlateRoundedBoxBrush(Hex(TEXT("1a1a1a")), 8.0f, Hex(TEXT("575757")), 1.0f, FVector2D(16.0, 16.0)),
			FSlateRoundedBoxBrush(Hex(TEXT("0070e0")), 8.0f, Hex(TEXT("0070e0")), 1.0f, FVector2D(16.0, 16.0))));
		// The button brushes are used as check states here: unchecked looks like a normal button
		// and checked like a blue one.
		Style->Set(TEXT("ToggleButtonCheckbox"), MakeCheckBox(ESlateCheckBoxType::ToggleButton, ButtonNormal, FSlateRoundedBoxBrush(Hex(TEXT("0070e0")), 4.0f)));

		FProgressBarStyle Progress;
		// The fill is white so that a tint multiplied onto it comes out as exactly that tint.
		Progress.SetBackgroundImage(FSlateRoundedBoxBrush(Hex(TEXT("1a1a1a")), 2.0f))
			.SetFillImage(FSlateColorBrush(FLinearColor::White))
			.SetMarqueeImage(FSlateColorBrush(FLinearColor(1.0f, 1.0f, 1.0f, 0.5f)));
		Style->Set(TEXT("ProgressBar"), Progress);

		FSliderStyle Slider;
		// The thumb is 12 by 12 with a radius of 6, so it is round. Its transparent outline of
		// width 0 draws nothing and is there to reach the size argument.
		Slider.SetNormalBarImage(FSlateRoundedBoxBrush(Hex(TEXT("575757")), 2.0f))
			.SetNormalThumbImage(FSlateRoundedBoxBrush(Hex(TEXT("c0c0c0")), 6.0f, FLinearColor::Transparent, 0.0f, FVector2D(12.0, 12.0)));
		Slider.BarThickness = 4.0f;
		Style->Set(TEXT("Slider"), Slider);

		FEditableTextBoxStyle TextBox;
		// Focus changes the outline colour alone; the width stays at 1, so the box keeps its size
		// when it gains focus.
		TextBox.SetBackgroundImageNormal(FSlateRoundedBoxBrush(Hex(TEXT("0f0f0f")), 4.0f, Hex(TEXT("383838")), 1.0f))
			.SetBackgroundImageFocused(FSlateRoundedBoxBrush(Hex(TEXT("0f0f0f")), 4.0f, Hex(TEXT("0070e0")), 1.0f))
			.SetPadding(FMargin(4.0f, 2.0f))
			.SetTextStyle(NormalText);
		Style->Set(TEXT("NormalEditableTextBox"), TextBox);
		Style->Set(TEXT("SearchBox"), TextBox);

		FTableRowStyle Row;
		// Rows have no background of their own, so the list's background shows through. The
		// brushes on the next line mark selected rows, blue while the list has focus and grey
		// otherwise.
		Row.SetEvenRowBackgroundBrush(FSlateNoResource()).SetOddRowBackgroundBrush(FSlateNoResource())
			.SetActiveBrush(FSlateColorBrush(Hex(TEXT("0070e0")))).SetInactiveBrush(FSlateColorBrush(Hex(TEXT("383838"))));
		Style->Set(TEXT("TableView.Row"), Row);

		FComboButtonStyle ComboButton;
		ComboButton.SetButtonStyle(MakeButton(ButtonNormal, ButtonHovered, ButtonPressed, ButtonDisabled, FMargin(4.0f, 2.0f)))
			.SetDownArrowImage(FSlateVectorImageBrush(Style->RootToContentDir(TEXT("Common/ChevronDown"), TEXT(".svg")), FVector2D(16.0, 16.0)))
			.SetContentPadding(FMargin(4.0f, 2.0f));
		Style->Set(TEXT("ComboButton"), ComboButton);
		// Copies the finished combo button, so the arrow and content padding carry over and just
		// the button's look is replaced.
		FComboButtonStyle SimpleComboButton = ComboButton;
		SimpleComboButton.SetButtonStyle(MakeButton(Nothing, ButtonHovered, ButtonPressed, Nothing, FMargin(0.0f)));
		Style->Set(TEXT("SimpleComboButton"), SimpleComboButton);
		FComboBoxStyle ComboBox;
		// Embeds a copy of ComboButton, so changes made to that style after this line would not
		// reach the combo box.
		ComboBox.SetComboButtonStyle(ComboButton).SetContentPadding(FMargin(4.0f, 2.0f));
		Style->Set(TEXT("ComboBox"), ComboBox);
		return Style;
	}
}

const ISlateStyle& FAppStyle::Get()
{
	// The initialiser runs once, on the first call. The static reference keeps the set alive,
	// which the registry relies on because it stores a bare pointer.
	static const TSharedRef<FSlateStyleSet> Style = []()
	{
		TSharedRef<FSlateStyleSet> Built = Tesku::Private::AppStyle::Build();
		FSlateStyleRegistry::RegisterSlateStyle(*Built);
		return Built;
	}();
	return *Style;
}

const FName FAppStyle::GetAppStyleSetName()
{
	// Going through Get means that asking for the name also builds and registers the set, so a
	// registry lookup with the result can succeed.
	return Get().GetStyleSetName();
}

FSlateFontInfo FCoreStyle::GetDefaultFontStyle(const FName TypefaceFontName, const float Size)
{
	return FSlateFontInfo(TypefaceFontName, Size);
}
