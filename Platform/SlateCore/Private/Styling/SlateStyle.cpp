/*
 * Stores style values by name in one map per kind and answers lookups with a fallback when a name
 * is missing. Setters also note the name in a common key list, so the same name may exist in
 * several kinds at once. Most getters first join the property name with an optional specifier, and
 * the joined name must match the one used when setting. Brushes and widget styles are owned by the
 * set, and their getters return bare pointers into it.
 */
#include "Styling/SlateStyle.h"

#include "Misc/Paths.h"

FSlateStyleSet::FSlateStyleSet(const FName& InStyleSetName) : StyleSetName(InStyleSetName) {}
FSlateStyleSet::~FSlateStyleSet() = default;

FString FSlateStyleSet::RootToContentDir(const FString& RelativePath, const TCHAR* Extension) const
{
	// The extension is added after the join, so "Common/Search" with ".svg" becomes the root
	// followed by Common/Search.svg. With no root set, the relative path is used as it is.
	return (ContentRootDir.IsEmpty() ? RelativePath : FPaths::Combine(ContentRootDir, RelativePath)) + Extension;
}

FString FSlateStyleSet::RootToCoreContentDir(const FString& RelativePath, const TCHAR* Extension) const
{
	return (CoreContentRootDir.IsEmpty() ? RelativePath : FPaths::Combine(CoreContentRootDir, RelativePath)) + Extension;
}

void FSlateStyleSet::NoteKey(FName PropertyName)
{
	// Setting a name again, even for another kind of value, leaves one entry at its first
	// position.
	if (!Keys.Contains(PropertyName))
	{
		Keys.Add(PropertyName);
	}
}

void FSlateStyleSet::Set(const FName PropertyName, const FLinearColor& InColor) { Set(PropertyName, FSlateColor(InColor)); }
void FSlateStyleSet::Set(const FName PropertyName, const FSlateColor& InColor)
{
	Colors.Add(PropertyName, InColor);
	// LinearColors holds just the colours with a fixed value, because GetColor must return a
	// reference to one.
	if (InColor.IsColorSpecified())
	{
		LinearColors.Add(PropertyName, InColor.GetSpecifiedColor());
	}
	else
	{
		// Drops the value from an earlier Set; otherwise GetColor would keep returning a colour
		// this name no longer has.
		LinearColors.Remove(PropertyName);
	}
	NoteKey(PropertyName);
}
void FSlateStyleSet::Set(const FName PropertyName, float InFloat) { Floats.Add(PropertyName, InFloat); NoteKey(PropertyName); }
void FSlateStyleSet::Set(const FName PropertyName, const FVector2D& InVector) { Vectors.Add(PropertyName, InVector); NoteKey(PropertyName); }
void FSlateStyleSet::Set(const FName PropertyName, const FMargin& InMargin) { Margins.Add(PropertyName, InMargin); NoteKey(PropertyName); }
void FSlateStyleSet::Set(const FName PropertyName, const FSlateFontInfo& InFont) { Fonts.Add(PropertyName, InFont); NoteKey(PropertyName); }

void FSlateStyleSet::Set(const FName PropertyName, FSlateBrush* InBrush)
{
	// Takes ownership of the brush. Replacing a name releases the set's hold on the previous
	// brush, so pointers obtained earlier from GetBrush may become invalid.
	Brushes.Add(PropertyName, TSharedPtr<FSlateBrush>(InBrush));
	NoteKey(PropertyName);
}

void FSlateStyleSet::SetWidgetStyle(FName PropertyName, TSharedRef<FSlateWidgetStyle> InStyle)
{
	WidgetStyles.Add(PropertyName, InStyle);
	NoteKey(PropertyName);
}

const FLinearColor& FSlateStyleSet::GetColor(const FName PropertyName, const ANSICHAR* Specifier) const
{
	// Static because the function returns a reference, which must stay valid after the call. A
	// colour that follows the foreground also ends up here, since it has no linear entry.
	static const FLinearColor Missing = FLinearColor::White;
	const FLinearColor* Found = LinearColors.Find(Join(PropertyName, Specifier));
	return Found != nullptr ? *Found : Missing;
}

const FSlateColor FSlateStyleSet::GetSlateColor(const FName PropertyName, const ANSICHAR* Specifier) const
{
	const FSlateColor* Found = Colors.Find(Join(PropertyName, Specifier));
	return Found != nullptr ? *Found : FSlateColor(FLinearColor::White);
}

const FSlateBrush* FSlateStyleSet::GetBrush(const FName PropertyName, const ANSICHAR* Specifier) const
{
	// Asks with a null default so that a missing brush can be told apart and replaced by the
	// visible marker.
	const FSlateBrush* Found = GetOptionalBrush(PropertyName, Specifier, nullptr);
	return Found != nullptr ? Found : GetDefaultBrush();
}

const FSlateBrush* FSlateStyleSet::GetOptionalBrush(const FName PropertyName, const ANSICHAR* Specifier, const FSlateBrush* const DefaultBrush) const
{
	const TSharedPtr<FSlateBrush>* Found = Brushes.Find(Join(PropertyName, Specifier));
	// A name registered with a null brush counts as found and returns null, not DefaultBrush.
	return Found != nullptr ? Found->Get() : DefaultBrush;
}

const FSlateBrush* FSlateStyleSet::GetDefaultBrush() const
{
	// A missing brush draws as a marked box so that it shows up in a picture.
	static const FSlateImageBrush Default(TEXT("Default"), FVector2D(16.0, 16.0), FLinearColor(1.0f, 0.0f, 1.0f, 1.0f));
	return &Default;
}

FSlateFontInfo FSlateStyleSet::GetFontStyle(const FName PropertyName, const ANSICHAR* Specifier) const
{
	const FSlateFontInfo* Found = Fonts.Find(Join(PropertyName, Specifier));
	return Found != nullptr ? *Found : FSlateFontInfo();
}

float FSlateStyleSet::GetFloat(const FName PropertyName, const ANSICHAR* Specifier, float DefaultValue) const
{
	const float* Found = Floats.Find(Join(PropertyName, Specifier));
	return Found != nullptr ? *Found : DefaultValue;
}

FVector2D FSlateStyleSet::GetVector(const FName PropertyName, const ANSICHAR* Specifier, FVector2D DefaultValue) const
{
	const FVector2D* Found = Vectors.Find(Join(PropertyName, Specifier));
	return Found != nullptr ? *Found : DefaultValue;
}

const FMargin& FSlateStyleSet::GetMargin(const FName PropertyName, const ANSICHAR* Specifier, const FMargin& DefaultValue) const
{
	const FMargin* Found = Margins.Find(Join(PropertyName, Specifier));
	// May return a reference to the caller's own default, so that default must live as long as the
	// result is used.
	return Found != nullptr ? *Found : DefaultValue;
}

TArray<FName> FSlateStyleSet::GetStyleKeys() const
{
	return Keys;
}

const FSlateWidgetStyle* FSlateStyleSet::GetWidgetStyleInternal(const FName DesiredTypeName, const FName StyleName) const
{
	const TSharedPtr<FSlateWidgetStyle>* Found = WidgetStyles.Find(StyleName);
	// A style stored under the right name but of another type is treated as missing, which
	// protects callers that cast the result to the type they asked for.
	if (Found == nullptr || (*Found)->GetTypeName() != DesiredTypeName)
	{
		return nullptr;
	}
	return Found->Get();
}
