/*
 * Builds one Slate style set, registers it for the editor and hands it out to widgets that look up
 * colours, brushes and the chip's check box look by key. Create fills the set from hex colours,
 * SVG pictures and rounded boxes, then keeps it in GStyle and registers it. That single pointer is
 * the shared state: Get needs it set, IsCreated reports it, and Shutdown clears it, after which
 * Create can build the set afresh.
 */
#include "UI/Kit/TeskuStyle.h"

#include "Interfaces/IPluginManager.h"
#include "Styling/SlateBrush.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateStyleRegistry.h"
#include "Styling/SlateTypes.h"

namespace Tesku::Private::Style
{
	// Owns the set from Create to Shutdown and is null otherwise.
	TSharedPtr<FSlateStyleSet> GStyle;

	/** The pictures' folder; empty when the plug-in is unknown, so brushes name bare files. */
	FString IconsDir()
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Tesku"));
		return Plugin.IsValid() ? Plugin->GetBaseDir() / TEXT("Resources") / TEXT("Icons") : FString();
	}

	// Takes six hex digits without a leading "#". Alpha comes out opaque, and the conversion to
	// FLinearColor turns the sRGB bytes into linear values.
	FLinearColor Hex(const TCHAR* RRGGBB)
	{
		return FLinearColor(FColor::FromHex(RRGGBB));
	}

	// File is a bare name under the content root; ".svg" is added here. The brush is a raw new
	// because the style set that receives it through Set deletes it.
	FSlateBrush* Picture(const FSlateStyleSet& Style, const FString& File, const FVector2D& Size)
	{
		return new FSlateVectorImageBrush(Style.RootToContentDir(File, TEXT(".svg")), Size);
	}

	// Returned by value, unlike Picture, since FCheckBoxStyle holds its brushes as members.
	FSlateBrush ChipImage(const TCHAR* Fill, const TCHAR* Outline, float OutlineWidth)
	{
		return FSlateRoundedBoxBrush(Hex(Fill), 9.0f, Hex(Outline), OutlineWidth, FVector2D(0.0, 0.0));
	}

	// Two looks make up the chip: dark with a grey outline when off, violet when on. Pressing
	// shows the look the click will lead to, and hovering an on chip only thickens the outline
	// from 1 to 1.5.
	FCheckBoxStyle ChipToggle()
	{
		FCheckBoxStyle Chip;
		Chip.SetCheckBoxType(ESlateCheckBoxType::ToggleButton);
		Chip.SetPadding(FMargin(8.0f, 2.0f));
		Chip.SetUncheckedImage(ChipImage(TEXT("121318"), TEXT("32363f"), 1.0f));
		Chip.SetUncheckedHoveredImage(ChipImage(TEXT("1f2227"), TEXT("32363f"), 1.0f));
		Chip.SetUncheckedPressedImage(ChipImage(TEXT("231d33"), TEXT("b48bff"), 1.0f));
		Chip.SetCheckedImage(ChipImage(TEXT("231d33"), TEXT("b48bff"), 1.0f));
		Chip.SetCheckedHoveredImage(ChipImage(TEXT("231d33"), TEXT("b48bff"), 1.5f));
		// Pressing an on chip previews the off look it is about to take.
		Chip.SetCheckedPressedImage(ChipImage(TEXT("121318"), TEXT("32363f"), 1.0f));
		return Chip;
	}
}

// Create loops over this list, so a name added here also needs its SVG in the icons folder.
const TArray<const TCHAR*>& FTeskuStyle::IconNames()
{
	static const TArray<const TCHAR*> Names = {TEXT("create"), TEXT("create_alert"), TEXT("create_check"), TEXT("create_clear"),
		TEXT("create_coin"), TEXT("create_finish"), TEXT("create_image"), TEXT("create_library"), TEXT("create_mesh"), TEXT("create_pause"),
		TEXT("create_pbr"), TEXT("create_remove"), TEXT("create_retry"), TEXT("create_show"), TEXT("create_stage"), TEXT("create_stop"),
		TEXT("create_upload"), TEXT("create_wand"), TEXT("downloaded"), TEXT("failed"), TEXT("favourites"), TEXT("flag"), TEXT("folder"),
		TEXT("info"), TEXT("pbr"), TEXT("placeholder"), TEXT("project"), TEXT("queued"), TEXT("recent"), TEXT("refresh"), TEXT("remote"),
		TEXT("search"), TEXT("simready"), TEXT("star"), TEXT("star_on"), TEXT("update")};
	return Names;
}

// "object" is not listed although Create gives it a glyph key too.
const TArray<const TCHAR*>& FTeskuStyle::GlyphNames()
{
	static const TArray<const TCHAR*> Names = {TEXT("furniture"), TEXT("kitchen"), TEXT("tool"), TEXT("plant"), TEXT("light"),
		TEXT("storage"), TEXT("electronics"), TEXT("sport"), TEXT("decor")};
	return Names;
}

void FTeskuStyle::Create()
{
	using namespace Tesku::Private::Style;
	// A second call leaves the existing set, and references to it, untouched.
	if (GStyle.IsValid()) { return; }
	TSharedRef<FSlateStyleSet> Style = MakeShared<FSlateStyleSet>(GetStyleSetName());
	// Must precede the first Picture call, which resolves its file against this root.
	Style->SetContentRoot(IconsDir());

	const TCHAR* const Colors[][2] = {
		{TEXT("Tesku.Colors.Ink"), TEXT("f8f8fb")},
		{TEXT("Tesku.Colors.InkSecondary"), TEXT("9ea7b8")},
		{TEXT("Tesku.Colors.Muted"), TEXT("7a8290")},
		{TEXT("Tesku.Colors.Accent"), TEXT("b48bff")},
		{TEXT("Tesku.Colors.Ok"), TEXT("3fd98a")},
		{TEXT("Tesku.Colors.Warn"), TEXT("f4c352")},
		{TEXT("Tesku.Colors.Danger"), TEXT("f5746d")},
		{TEXT("Tesku.Colors.NodeBody"), TEXT("060607")},
		{TEXT("Tesku.Colors.Tile"), TEXT("1f2227")},
		{TEXT("Tesku.Colors.TileSelected"), TEXT("231d33")},
		{TEXT("Tesku.Colors.Chip"), TEXT("121318")},
		{TEXT("Tesku.Colors.Line"), TEXT("32363f")},
	};
	for (const auto& Color : Colors) { Style->Set(Color[0], Hex(Color[1])); }

	// The mark's artwork is 101 x 74; at 20 high that is 20 * 101 / 74 wide.
	const FString Mark(TEXT("tesku_mark"));
	Style->Set(TEXT("Tesku.Mark"), Picture(*Style, Mark, FVector2D(27.297297f, 20.0f)));
	Style->Set(TEXT("Tesku.TabIcon"), Picture(*Style, Mark, FVector2D(16.0, 16.0)));
	Style->Set(TEXT("Tesku.ToolbarIcon"), Picture(*Style, Mark, FVector2D(20.0, 20.0)));
	Style->Set(TEXT("Tesku.ToolbarIcon.Large"), Picture(*Style, Mark, FVector2D(40.0, 40.0)));

	for (const TCHAR* Name : IconNames())
	{
		Style->Set(FName(*FString::Printf(TEXT("Tesku.Icon.%s"), Name)), Picture(*Style, Name, FVector2D(16.0, 16.0)));
	}
	for (const TCHAR* Name : GlyphNames())
	{
		// For example "tool" becomes the key "Tesku.Glyph.tool" with the file cat_tool.svg.
		Style->Set(FName(*FString::Printf(TEXT("Tesku.Glyph.%s"), Name)), Picture(*Style, FString(TEXT("cat_")) + Name, FVector2D(40.0, 40.0)));
	}
	// Has no "cat_" file of its own and borrows the mesh icon.
	Style->Set(TEXT("Tesku.Glyph.object"), Picture(*Style, TEXT("create_mesh"), FVector2D(40.0, 40.0)));

	// These three fills repeat the Tile, Chip and NodeBody colours as literals, so a change in the
	// table above has to be made here as well.
	Style->Set(TEXT("Tesku.Tile"), new FSlateRoundedBoxBrush(Hex(TEXT("1f2227")), 6.0f, FLinearColor::Transparent, 0.0f, FVector2D(0.0, 0.0)));
	Style->Set(TEXT("Tesku.Chip"), new FSlateRoundedBoxBrush(Hex(TEXT("121318")), 9.0f, FLinearColor::Transparent, 0.0f, FVector2D(0.0, 0.0)));
	Style->Set(TEXT("Tesku.Thumb"), new FSlateRoundedBoxBrush(Hex(TEXT("060607")), 4.0f, FLinearColor::Transparent, 0.0f, FVector2D(0.0, 0.0)));

	Style->Set(TEXT("Tesku.ChipToggle"), ChipToggle());

	// The registry keeps only a plain pointer, so GStyle has to hold the set for as long as it is
	// registered.
	GStyle = Style;
	FSlateStyleRegistry::RegisterSlateStyle(*Style);
}

void FTeskuStyle::Shutdown()
{
	using namespace Tesku::Private::Style;
	if (!GStyle.IsValid()) { return; }
	// Unregistering comes first, while the object the registry points to is still alive.
	FSlateStyleRegistry::UnRegisterSlateStyle(*GStyle);
	GStyle.Reset();
}

const ISlateStyle& FTeskuStyle::Get()
{
	check(Tesku::Private::Style::GStyle.IsValid());
	return *Tesku::Private::Style::GStyle;
}

bool FTeskuStyle::IsCreated()
{
	return Tesku::Private::Style::GStyle.IsValid();
}

FName FTeskuStyle::GetStyleSetName()
{
	static const FName Name(TEXT("TeskuStyle"));
	return Name;
}
