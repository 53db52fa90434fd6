// FSlateStyleSet: a style set filled by code: a content root for picture files and keys added once.
#pragma once

#include "CoreMinimal.h"
#include "Styling/ISlateStyle.h"

// Holds the named style values that widgets look up, with a separate map for each kind of value.
// Code fills the set through the Set overloads, where the argument's type picks the map, and
// widgets read it back through the ISlateStyle getters under the same key. The content roots
// matter only to the path helpers, which build the file names that brushes are made from. Brushes
// and widget styles are held by shared pointer, the other values directly in their maps.
class SLATECORE_API FSlateStyleSet : public ISlateStyle
{
public:
	explicit FSlateStyleSet(const FName& InStyleSetName);
	virtual ~FSlateStyleSet() override;

	// Replaces the root for later calls only: a path already returned by RootToContentDir is a
	// separate string and keeps the old root. Set the root before building brush paths.
	void SetContentRoot(const FString& InContentRootDir) { ContentRootDir = InContentRootDir; }
	void SetCoreContentRoot(const FString& InCoreContentRootDir) { CoreContentRootDir = InCoreContentRootDir; }
	/** The content root joined with a relative path and an extension (".svg", ".png"). */
	FString RootToContentDir(const FString& RelativePath, const TCHAR* Extension = TEXT("")) const;
	FString RootToCoreContentDir(const FString& RelativePath, const TCHAR* Extension = TEXT("")) const;

	void Set(const FName PropertyName, const FLinearColor& InColor);
	void Set(const FName PropertyName, const FSlateColor& InColor);
	void Set(const FName PropertyName, float InFloat);
	void Set(const FName PropertyName, const FVector2D& InVector);
	void Set(const FName PropertyName, const FMargin& InMargin);
	void Set(const FName PropertyName, const FSlateFontInfo& InFont);
	/** Takes ownership of the brush. */
	void Set(const FName PropertyName, FSlateBrush* InBrush);
	// The condition keeps this template to real widget styles. Without it, a call such as Set(Key,
	// 2) would match the template exactly with int and win over the float overload.
	template <typename WidgetStyleType, std::enable_if_t<std::is_base_of_v<FSlateWidgetStyle, WidgetStyleType>, int> = 0>
	void Set(const FName PropertyName, const WidgetStyleType& InStyle)
	{
		// The style is copied into a new shared object, so a temporary built with chained setters
		// can be passed, and later edits to the caller's object do not reach the set.
		SetWidgetStyle(PropertyName, MakeShared<WidgetStyleType>(InStyle));
	}

	virtual const FName& GetStyleSetName() const override { return StyleSetName; }
	virtual const FLinearColor& GetColor(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const override;
	virtual const FSlateColor GetSlateColor(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const override;
	virtual const FSlateBrush* GetBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const override;
	virtual const FSlateBrush* GetOptionalBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr, const FSlateBrush* const DefaultBrush = nullptr) const override;
	virtual const FSlateBrush* GetDefaultBrush() const override;
	virtual FSlateFontInfo GetFontStyle(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const override;
	virtual float GetFloat(const FName PropertyName, const ANSICHAR* Specifier = nullptr, float DefaultValue = 0.0f) const override;
	virtual FVector2D GetVector(const FName PropertyName, const ANSICHAR* Specifier = nullptr, FVector2D DefaultValue = FVector2D(0.0, 0.0)) const override;
	virtual const FMargin& GetMargin(const FName PropertyName, const ANSICHAR* Specifier = nullptr, const FMargin& DefaultValue = FMargin()) const override;
	virtual TArray<FName> GetStyleKeys() const override;
	virtual FString GetContentRootDir() const override { return ContentRootDir; }

protected:
	virtual const FSlateWidgetStyle* GetWidgetStyleInternal(const FName DesiredTypeName, const FName StyleName) const override;

private:
	void SetWidgetStyle(FName PropertyName, TSharedRef<FSlateWidgetStyle> InStyle);
	void NoteKey(FName PropertyName);

	FName StyleSetName;
	FString ContentRootDir;
	FString CoreContentRootDir;
	TArray<FName> Keys;
	TMap<FName, FSlateColor> Colors;
	// GetColor returns a reference and so needs a stored FLinearColor to refer to; FSlateColor
	// gives its colour out by value only.
	TMap<FName, FLinearColor> LinearColors;
	TMap<FName, float> Floats;
	TMap<FName, FVector2D> Vectors;
	TMap<FName, FMargin> Margins;
	TMap<FName, FSlateFontInfo> Fonts;
	TMap<FName, TSharedPtr<FSlateBrush>> Brushes;
	// Holds every widget style type through the common base. A map has one value per key, so a
	// button style and a text style cannot both sit under one name.
	TMap<FName, TSharedPtr<FSlateWidgetStyle>> WidgetStyles;
};
