/*
 * Makes the names and paths that looks and uploads use: the folder for a look, cleaned asset and
 * file names, and a name for every material slot. Both the folder choice and the read-only check
 * ask CanSaveBeside, so they agree on where content can be saved. The functions read the mesh they
 * are given and change nothing.
 */
#include "Texture/TeskuLookNames.h"

#include "Engine/StaticMesh.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"

namespace Tesku::Private::LookNames
{
	// Plain ranges keep this to ASCII; an accented letter fails and becomes an underscore in the
	// names below.
	bool IsAsciiLetterOrDigit(TCHAR Char)
	{
		return (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('0') && Char <= TEXT('9'));
	}

	/** Looks are saved beside their mesh; a mesh where nothing can be saved (/Engine, /Temp) has them in the plug-in's folder. */
	bool CanSaveBeside(const FString& PackageName)
	{
		return !FPackageName::IsReadOnlyPath(PackageName) && !FPackageName::IsInMemoryPath(PackageName);
	}
}

FString TeskuTexture::LookFolder(const UStaticMesh* Mesh, const FString& LookName)
{
	using namespace Tesku::Private::LookNames;
	const UPackage* Package = Mesh ? Mesh->GetOutermost() : nullptr;
	FString PackageName = Package ? Package->GetName() : FString();
	// The last part, "Mesh", is there to be cut off by GetLongPackagePath.
	// "/Engine/BasicShapes/Cube" with look "Red" therefore goes to "/Game/Tesku/Looks/Looks/Red".
	if (PackageName.IsEmpty() || !CanSaveBeside(PackageName)) { PackageName = TEXT("/Game/Tesku/Looks/Mesh"); }
	return FString::Printf(TEXT("%s/Looks/%s"), *FPackageName::GetLongPackagePath(PackageName), *CleanLookName(LookName));
}

TOptional<FTeskuError> TeskuTexture::ReadOnlyMeshError(const UStaticMesh* Mesh)
{
	const UPackage* Package = Mesh ? Mesh->GetOutermost() : nullptr;
	// No mesh means no error. This test also guards the message below, which dereferences both the
	// mesh and its package.
	if (!Package || Tesku::Private::LookNames::CanSaveBeside(Package->GetName())) { return {}; }
	return FTeskuError::Service(FString::Printf(TEXT("%s is read-only content (%s), so it cannot take a look. Use a copy of it in the project."),
		*Mesh->GetName(), *Package->GetName()), TEXT("read_only"));
}

FString TeskuTexture::CleanLookName(const FString& Text)
{
	using namespace Tesku::Private::LookNames;
	FString Out;
	for (const TCHAR Char : Text.TrimStartAndEnd())
	{
		const TCHAR Kept = IsAsciiLetterOrDigit(Char) ? Char : TEXT('_');
		// Collapsing while building leaves the same text as replacing "__" until none is left.
		if (Kept == TEXT('_') && Out.EndsWith(TEXT("_"), ESearchCase::CaseSensitive)) { continue; }
		Out.AppendChar(Kept);
	}
	// Cutting after the runs are joined makes the limit count final characters.
	Out.LeftInline(MaxLookNameLength);
	// The fallback is for blank text; "!!!" is not empty after cleaning and gives "_".
	return Out.IsEmpty() ? FString(TEXT("Look")) : Out;
}

FString TeskuTexture::CleanFileName(const FString& Text)
{
	using namespace Tesku::Private::LookNames;
	FString Out;
	for (const TCHAR Char : Text.TrimStartAndEnd())
	{
		// Spaces and hyphens stay and runs are not joined, unlike in CleanLookName: "Oak door/2"
		// becomes "Oak door_2". Dots are replaced too, so the extension a caller appends is the
		// only one.
		const bool bKept = IsAsciiLetterOrDigit(Char) || Char == TEXT(' ') || Char == TEXT('-') || Char == TEXT('_');
		Out.AppendChar(bKept ? Char : TEXT('_'));
	}
	Out.LeftInline(MaxFileNameLength);
	return Out.IsEmpty() ? FString(TEXT("mesh")) : Out;
}

TArray<FString> TeskuTexture::SlotNamesOf(const UStaticMesh* Mesh)
{
	TArray<FString> Names;
	if (!Mesh) { return Names; }
	const TArray<FStaticMaterial>& Slots = Mesh->GetStaticMaterials();
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		const FName SlotName = Slots[Index].MaterialSlotName;
		// Unnamed slots need a stable name to match results by. The second of three becomes
		// "slot_1", counted from 0, while a lone one becomes "default".
		if (!SlotName.IsNone()) { Names.Add(SlotName.ToString()); }
		else { Names.Add(Slots.Num() == 1 ? FString(TEXT("default")) : FString::Printf(TEXT("slot_%d"), Index)); }
	}
	return Names;
}
