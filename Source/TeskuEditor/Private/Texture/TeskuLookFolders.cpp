/*
 * Builds the content path of a look's folder from the mesh's package path and a cleaned look name.
 */
#include "Texture/TeskuLookFolders.h"

#include "Engine/StaticMesh.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"

FString TeskuTexture::SanitizeLookName(const FString& LookName)
{
	FString Out;
	for (const TCHAR Char : LookName.TrimStartAndEnd())
	{
		const bool bKeep = (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('0') && Char <= TEXT('9'));
		const TCHAR Next = bKeep ? Char : TEXT('_');
		// Looking at the text built so far joins runs of replaced characters: "Old  brick!"
		// becomes "Old_brick_".
		if (Next == TEXT('_') && Out.EndsWith(TEXT("_"), ESearchCase::CaseSensitive)) { continue; }
		Out.AppendChar(Next);
	}
	Out = Out.Left(MaxLookNameLength);
	return Out.IsEmpty() ? FString(TEXT("Look")) : Out;
}

FString TeskuTexture::LookFolderForMesh(const UStaticMesh* Mesh, const FString& LookName)
{
	const FString PackageName = Mesh && Mesh->GetPackage() ? Mesh->GetPackage()->GetName() : FString(TEXT("/Game/Tesku/Looks/Mesh"));
	// The package's last part is dropped: "/Game/Props/Crate" with look "Red" gives
	// "/Game/Props/Looks/Red".
	return FString::Printf(TEXT("%s/Looks/%s"), *FPackageName::GetLongPackagePath(PackageName), *SanitizeLookName(LookName));
}
