// Names of imported packages: safe asset names and folders, and the display name chosen from the
// enrichment, class labels, prim names and file name.
#include "Import/TeskuAssetNaming.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuUsdAssetInfo.h"

#include "Internationalization/Regex.h"
#include "Misc/Paths.h"
#include "ObjectTools.h"
#include "Settings/TeskuProjectSettings.h"

namespace Tesku::Private::AssetNaming
{
	// The asset name has an underscore because it goes into package paths; the display name is
	// only shown.
	const TCHAR* const FallbackAssetName = TEXT("Tesku_Asset");
	const TCHAR* const FallbackDisplayName = TEXT("Tesku Asset");
	const TCHAR* const DefaultProject = TEXT("Ungrouped");

	// Compared with the whole trimmed name, ignoring case: "World" is generic, "worldmap" is not.
	const TCHAR* const GenericPrimNames[] = {
		TEXT("world"), TEXT("root"), TEXT("geometry"), TEXT("geom"), TEXT("looks"), TEXT("materials"), TEXT("physicsmaterials"),
		TEXT("mesh"), TEXT("meshes"), TEXT("model"), TEXT("scene"), TEXT("render"), TEXT("proxy"), TEXT("collision"),
		TEXT("colliders"), TEXT("material"), TEXT("shader"), TEXT("previewsurface"), TEXT("default"), TEXT("prototypes"),
		TEXT("asset"), TEXT("object"), TEXT("group"), TEXT("xform"), TEXT("node")};

	// Compiled once; each test makes its own matcher, so any thread may use them.
	const FRegexPattern& GenericPrimPattern()
	{
		// Also catches numbered forms such as "Mesh_012", "group-3" and "node 7". The anchors keep
		// "mesh_chair" out.
		static const FRegexPattern Pattern(TEXT("^(mesh|material|object|geometry|geom|shape|node|xform|group)[_\\-. ]*\\d*$"), ERegexPatternFlags::CaseInsensitive);
		return Pattern;
	}
	const FRegexPattern& IdentifierPattern()
	{
		// Three forms count: hex groups of 8-4-4-4 digits with or without separators, 16 or more
		// hex digits in a row, and an ending of an underscore and at least three digits. So
		// "chair_001" counts as an identifier and "chair_01" does not. The first two may stand
		// anywhere in the name.
		static const FRegexPattern Pattern(TEXT("[0-9a-f]{8}([_-]?[0-9a-f]{4}){3}|[0-9a-f]{16,}|_\\d{3,}$"), ERegexPatternFlags::CaseInsensitive);
		return Pattern;
	}
	const FRegexPattern& NumberedImagePattern()
	{
		static const FRegexPattern Pattern(TEXT("^\\d+-image-\\d+$"), ERegexPatternFlags::CaseInsensitive);
		return Pattern;
	}
	const FRegexPattern& ImageWordPattern()
	{
		// The word must not touch another letter, so "image_2" matches and "imagery" does not.
		// Digits and underscores count as borders.
		static const FRegexPattern Pattern(TEXT("(^|[^a-z])(image|generated?|edited)([^a-z]|$)"), ERegexPatternFlags::CaseInsensitive);
		return Pattern;
	}

	// Searches anywhere in the text, so a pattern meant for the whole name has to carry its own
	// anchors.
	bool Finds(const FRegexPattern& Pattern, const FString& Text)
	{
		FRegexMatcher Matcher(Pattern, Text);
		return Matcher.FindNext();
	}

	// ASCII only on purpose of the callers' rule: accented and other letters are not kept in asset
	// names.
	bool IsAsciiAlnum(TCHAR Character)
	{
		return (Character >= TEXT('a') && Character <= TEXT('z')) || (Character >= TEXT('A') && Character <= TEXT('Z'))
			|| (Character >= TEXT('0') && Character <= TEXT('9'));
	}

	// Any character that is not a letter starts the count again: with 3 wanted, "box2" passes and
	// "ab1cd" does not.
	bool HasLetterRun(const FString& Text, int32 Wanted)
	{
		int32 Run = 0;
		for (const TCHAR Character : Text)
		{
			Run = FChar::IsAlpha(Character) ? Run + 1 : 0;
			if (Run >= Wanted) { return true; }
		}
		return false;
	}

	void RemoveTrailingUnderscores(FString& Text)
	{
		while (Text.EndsWith(TEXT("_"), ESearchCase::CaseSensitive)) { Text.LeftChopInline(1); }
	}
}

// Reduces any text to ASCII letters, digits and single underscores. "Oak Chair (v2)" becomes
// "Oak_Chair_v2": the space and the bracket become underscores, the second of two in a row is
// dropped, and the one at the end is cut off. Different names can therefore give the same result.
FString FTeskuImportPipeline::SanitizeAssetName(const FString& Name)
{
	using namespace Tesku::Private::AssetNaming;
	const FString Safe = ObjectTools::SanitizeObjectName(Name.TrimStartAndEnd());
	FString Out;
	Out.Reserve(Safe.Len());
	for (const TCHAR Character : Safe)
	{
		if (IsAsciiAlnum(Character)) { Out.AppendChar(Character); }
		else if (!Out.IsEmpty() && IsAsciiAlnum(Out[Out.Len() - 1])) { Out.AppendChar(TEXT('_')); }
	}
	RemoveTrailingUnderscores(Out);
	// Package text must not make names past the engine's name limit or a 255-byte file name; the cut
	// is deterministic, so an asset is still found again by its path.
	if (Out.Len() > MaxAssetNameLength)
	{
		Out.LeftInline(MaxAssetNameLength);
		// The cut can fall right after an underscore, so the end is cleaned again.
		RemoveTrailingUnderscores(Out);
	}
	// Text without a single ASCII letter or digit ends up here, so the result is never empty.
	return Out.IsEmpty() ? FString(FallbackAssetName) : Out;
}

// Gives root, project, optional subfolder and a last folder named after the asset. The root
// "Game\Props\" with no project or subfolder and the name "Oak Chair" gives
// "/Game/Props/Ungrouped/Oak_Chair".
FString FTeskuImportPipeline::AssetFolder(const FString& Root, const FString& Project, const FString& Subfolder, const FString& Name)
{
	using namespace Tesku::Private::AssetNaming;
	FString Folder = Root.TrimStartAndEnd();
	if (Folder.IsEmpty()) { Folder = UTeskuProjectSettings::DefaultContentRoot; }
	Folder.ReplaceInline(TEXT("\\"), TEXT("/"));
	while (Folder.EndsWith(TEXT("/"), ESearchCase::CaseSensitive)) { Folder.LeftChopInline(1); }
	if (!Folder.StartsWith(TEXT("/"), ESearchCase::CaseSensitive)) { Folder = TEXT("/") + Folder; }

	const FString TrimmedProject = Project.TrimStartAndEnd();
	// The blank project is caught before the sanitizer, which would turn it into the fallback
	// asset name instead of "Ungrouped".
	Folder += TEXT("/") + SanitizeAssetName(TrimmedProject.IsEmpty() ? FString(DefaultProject) : TrimmedProject);
	// A blank subfolder is left out for the same reason.
	if (!Subfolder.TrimStartAndEnd().IsEmpty()) { Folder += TEXT("/") + SanitizeAssetName(Subfolder); }
	Folder += TEXT("/") + SanitizeAssetName(Name);
	// A root of "/" was stripped to nothing and given its slash back, so the joins above can leave
	// a double slash. The loop repeats until none is left, as one pass over a longer run can leave
	// another pair.
	while (Folder.Contains(TEXT("//"), ESearchCase::CaseSensitive)) { Folder.ReplaceInline(TEXT("//"), TEXT("/"), ESearchCase::CaseSensitive); }
	return Folder;
}

// Changes only an ASCII lower-case first letter; the rest keeps its case.
FString CapitalizeFirst(const FString& Text)
{
	FString Out = Text;
	if (!Out.IsEmpty() && Out[0] >= TEXT('a') && Out[0] <= TEXT('z')) { Out[0] = (TCHAR)(Out[0] - TEXT('a') + TEXT('A')); }
	return Out;
}

// Turns "oak_chair-02" into "Oak chair 02".
FString HumanizeName(const FString& Name)
{
	return CapitalizeFirst(Name.Replace(TEXT("_"), TEXT(" ")).Replace(TEXT("-"), TEXT(" ")).TrimStartAndEnd());
}

// A blank name counts as generic, so ResolveDisplayName passes over it.
bool IsGenericPrimName(const FString& Name)
{
	using namespace Tesku::Private::AssetNaming;
	const FString Lower = Name.TrimStartAndEnd().ToLower();
	if (Lower.IsEmpty()) { return true; }
	for (const TCHAR* Generic : GenericPrimNames)
	{
		if (Lower.Equals(Generic, ESearchCase::IgnoreCase)) { return true; }
	}
	return Finds(GenericPrimPattern(), Lower);
}

bool LooksLikeIdentifier(const FString& Name)
{
	return Tesku::Private::AssetNaming::Finds(Tesku::Private::AssetNaming::IdentifierPattern(), Name);
}

// True for blank names and for ones that speak of an image or its making, such as "3-image-12" or
// "Edited chair", which say little about the object.
bool IsPlaceholderName(const FString& Name)
{
	using namespace Tesku::Private::AssetNaming;
	const FString Trimmed = Name.TrimStartAndEnd();
	if (Trimmed.IsEmpty()) { return true; }
	if (Trimmed.Equals(TEXT("generated"), ESearchCase::IgnoreCase) || Trimmed.Equals(TEXT("edited"), ESearchCase::IgnoreCase)) { return true; }
	if (Finds(NumberedImagePattern(), Trimmed)) { return true; }
	return Finds(ImageWordPattern(), Trimmed);
}

// Tries the sources in a fixed order and returns the first usable name: enrichment, class labels,
// prim names, file name. The result is never empty.
FString ResolveDisplayName(const FTeskuUsdAssetInfo& Info, const TArray<FString>& PrimNames)
{
	using namespace Tesku::Private::AssetNaming;
	const FString Enriched = Info.Enrichment.DisplayName.TrimStartAndEnd();
	if (!Enriched.IsEmpty() && !IsPlaceholderName(Enriched)) { return Enriched; }

	// Labels are read from the last to the first, and the last one that is not blank wins.
	for (int32 Index = Info.ClassLabels.Num() - 1; Index >= 0; --Index)
	{
		const FString Label = Info.ClassLabels[Index].TrimStartAndEnd();
		if (!Label.IsEmpty()) { return CapitalizeFirst(Label); }
	}

	for (const FString& PrimName : PrimNames)
	{
		if (IsGenericPrimName(PrimName) || LooksLikeIdentifier(PrimName)) { continue; }
		const FString Humanized = HumanizeName(PrimName);
		// The placeholder test sees the humanized text, the form that would be shown. Three
		// letters in a row are required, so "A1 b2" is passed over.
		if (!IsPlaceholderName(Humanized) && HasLetterRun(Humanized, 3)) { return Humanized; }
	}

	// The file name is the last resort and is taken without the tests above.
	const FString Stem = FPaths::GetBaseFilename(Info.SourcePath).TrimStartAndEnd();
	return Stem.IsEmpty() ? FString(FallbackDisplayName) : Stem;
}
