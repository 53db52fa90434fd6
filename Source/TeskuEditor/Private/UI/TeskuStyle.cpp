/*
 * Builds the plug-in's Slate style set once, registers it and holds it in GStyle, which the other
 * methods read. Create has to run before Get; Shutdown undoes it, after which Create builds a
 * fresh set.
 */
#include "UI/TeskuStyle.h"

#include "Interfaces/IPluginManager.h"
#include "Styling/SlateBrush.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateStyleRegistry.h"

namespace Tesku::Private::Style
{
	TSharedPtr<FSlateStyleSet> GStyle;

	FString ResourcesDir()
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Tesku"));
		// If the plug-in is not found the relative folder name is used, so the set is still built.
		return Plugin.IsValid() ? Plugin->GetBaseDir() / TEXT("Resources") : FString(TEXT("Resources"));
	}
}

void FTeskuStyle::Create()
{
	using namespace Tesku::Private::Style;
	if (GStyle.IsValid()) { return; }
	TSharedRef<FSlateStyleSet> Style = MakeShared<FSlateStyleSet>(GetStyleSetName());
	// Has to precede the RootToContentDir calls below, which build their paths from this root.
	Style->SetContentRoot(ResourcesDir());
	const FVector2D Icon16(16.0, 16.0);
	const FVector2D Icon20(20.0, 20.0);
	Style->Set(TEXT("Tesku.TabIcon"), new FSlateVectorImageBrush(Style->RootToContentDir(TEXT("TabIcon"), TEXT(".svg")), Icon16));
	Style->Set(TEXT("Tesku.ToolbarIcon"), new FSlateVectorImageBrush(Style->RootToContentDir(TEXT("ToolbarIcon"), TEXT(".svg")), Icon20));
	for (const TCHAR* Name : {TEXT("create_wand"), TEXT("create_library"), TEXT("pbr"), TEXT("create_retry")})
	{
		// The style set owns the brushes handed to Set and deletes them with itself.
		Style->Set(FName(*(FString(TEXT("Tesku.Icon.")) + Name)), new FSlateVectorImageBrush(Style->RootToContentDir(Name, TEXT(".svg")), Icon16));
	}
	Style->Set(TEXT("Tesku.Colors.Ok"), FLinearColor(0.20f, 0.72f, 0.33f));
	Style->Set(TEXT("Tesku.Colors.Danger"), FLinearColor(0.86f, 0.20f, 0.18f));
	// The hex value is sRGB and needs converting; the two colours above are already linear.
	Style->Set(TEXT("Tesku.Colors.Accent"), FLinearColor::FromSRGBColor(FColor::FromHex(TEXT("b48bff"))));
	FSlateStyleRegistry::RegisterSlateStyle(*Style);
	GStyle = Style;
}

void FTeskuStyle::Shutdown()
{
	using namespace Tesku::Private::Style;
	if (!GStyle.IsValid()) { return; }
	// The registry keeps a plain pointer to the set, so it has to let go before the last reference
	// is dropped.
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
